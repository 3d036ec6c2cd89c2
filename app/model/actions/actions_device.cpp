// Device, recording and clipboard actions.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/planner.hpp"
#include "model/actions/actions.hpp"
#include "model/actions/actions_detail.hpp"
#include "model/actions/ui_state.hpp"
#include "model/texts/register_text.hpp"

namespace korvel::app::detail {

// Asks for the link, opens the device's tab and switches the view state it gets back to the wanted
// sub-tab. A state of another type is left alone.
void apply_open_device_view(ActionContext& ctx, std::size_t conn, std::uint8_t unit, DeviceView view) {
    queue_connect(ctx.app, conn);
    auto& state = open_tab_view(ctx.app, Tab{conn, tab_kind::Device{unit}});
    if (auto* d = std::get_if<DeviceViewState>(&state)) d->sub_tab = view;
}

// Opens the scan tab set to address ranges. The view picks its device by position, so the unit
// number is translated first: with units 3, 7 and 12, unit 7 becomes index 1. An unknown unit
// falls back to 0.
void apply_scan_address_ranges(ActionContext& ctx, std::size_t conn, std::uint8_t unit) {
    queue_connect(ctx.app, conn);
    std::size_t device = 0;
    if (conn < ctx.app.rows.size()) {
        const auto& units = ctx.app.rows[conn].units;
        const auto it =
            std::find_if(units.begin(), units.end(), [&](const UnitRow& u) { return u.unit == unit; });
        if (it != units.end()) device = static_cast<std::size_t>(it - units.begin());
    }
    auto& state = open_tab_view(ctx.app, Tab{conn, tab_kind::Scan{}});
    if (auto* s = std::get_if<ScanViewState>(&state)) {
        s->mode = ScanMode::AddressRanges;
        s->device_index = device;
    }
}

namespace {

// Also the answer when the profile, the device or its loaded map is missing. Like the transport
// reasons it is a string literal, so the view stays valid after the cloned profile is gone.
constexpr std::string_view kNoRegisterReason = "The device's map has no register to read";

// Why mbpoll cannot talk to the connection at all, whatever the map holds; none when it can.
std::optional<std::string_view> mbpoll_transport_reason(const engine::ConnectionProfile& p) {
    // Plain TCP passes this test; only a connection with SSH settings is turned away.
    if (const auto* tcp = std::get_if<engine::TcpTransport>(&p.transport); tcp && tcp->ssh)
        return "mbpoll cannot reach a connection through an SSH tunnel";
    if (std::holds_alternative<engine::RtuOverTcpTransport>(p.transport))
        return "mbpoll cannot reach an RTU-over-TCP connection";
    if (const auto* rtu = std::get_if<engine::RtuTransport>(&p.transport);
        rtu && rtu->line.data_bits != 7 && rtu->line.data_bits != 8)
        return "mbpoll reads only lines of 7 or 8 data bits";
    // RTU over TCP has already returned above, so what is neither RTU nor TCP at this point is the
    // simulator.
    if (!std::holds_alternative<engine::RtuTransport>(p.transport) &&
        !std::holds_alternative<engine::TcpTransport>(p.transport))
        return "mbpoll cannot reach the simulator";
    return std::nullopt;
}

// The command, or the reason there is none.
std::variant<std::string, std::string_view> mbpoll_command_for(ActionContext& ctx, std::size_t conn,
                                                               std::uint8_t unit) {
    const auto p = find_saved_profile(ctx.app, ctx.store, conn);
    if (!p) return kNoRegisterReason;
    if (const auto reason = mbpoll_transport_reason(*p)) return *reason;
    const auto dev = std::find_if(p->devices.begin(), p->devices.end(),
                                  [&](const engine::DeviceProfile& d) { return d.unit == unit; });
    if (dev == p->devices.end()) return kNoRegisterReason;
    const auto entry = ctx.store.map_files.find(dev->map_file);
    if (entry == ctx.store.map_files.end()) return kNoRegisterReason;
    // The entry for a map file may hold something other than a map, and the pointer itself may be
    // null; both count as having nothing to read.
    const auto* map = std::get_if<std::shared_ptr<const core::Map>>(&entry->second);
    if (map == nullptr || !*map) return kNoRegisterReason;
    const auto has = [&](core::RegisterKind k) {
        return std::any_of((*map)->registers.begin(), (*map)->registers.end(),
                           [k](const core::Register& r) { return r.kind == k; });
    };
    std::optional<core::RegisterKind> kind;
    // The order is the preference: the first kind with at least one register wins. A map with
    // coils and input registers therefore yields a command for the input registers.
    for (const auto k : {core::RegisterKind::Holding, core::RegisterKind::Input, core::RegisterKind::Coil,
                         core::RegisterKind::Discrete}) {
        if (has(k)) {
            kind = k;
            break;
        }
    }
    if (!kind) return kNoRegisterReason;
    const auto blocks = core::plan_read_blocks_for_kind(**map, *kind);
    if (blocks.empty()) return kNoRegisterReason;
    // Only the first planned block goes into the command, even when the plan has several.
    auto command = build_mbpoll_command(*p, unit, blocks.front());
    if (!command) return kNoRegisterReason;
    return std::move(*command);
}

}  // namespace

void apply_copy_mbpoll_command(ActionContext& ctx, std::size_t conn, std::uint8_t unit) {
    auto outcome = mbpoll_command_for(ctx, conn, unit);
    if (const auto* reason = std::get_if<std::string_view>(&outcome)) {
        show_failed_toast(ctx, "No mbpoll command", std::string(*reason));
        return;
    }
    auto& command = std::get<std::string>(outcome);
    // The clipboard takes a copy first, because the toast below takes over the string.
    ctx.ui.clipboard = command;
    show_toast(ctx, "mbpoll command copied", std::move(command), icon_copied);
}

// Edits a clone of the saved profile and passes it to store_profile_change, which saves it and
// reopens the connection in the engine. A missing profile or unit ends the call without a toast.
void apply_set_device_polling(ActionContext& ctx, std::size_t conn, std::uint8_t unit, bool enabled) {
    auto p = find_saved_profile(ctx.app, ctx.store, conn);
    if (!p) return;
    const auto dev = std::find_if(p->devices.begin(), p->devices.end(),
                                  [&](const engine::DeviceProfile& d) { return d.unit == unit; });
    if (dev == p->devices.end()) return;
    dev->enabled = enabled;
    // Read before the move below, which empties the profile and makes dev unusable.
    const std::string name = p->name;
    store_profile_change(ctx.app, ctx.store, std::move(*p));
    show_toast(ctx,
               enabled ? fmt::format("unit {} polled again", unit)
                       : fmt::format("unit {} skipped by the scheduler", unit),
               name);
}

void apply_remove_device(ActionContext& ctx, std::size_t conn, std::uint8_t unit) {
    auto p = find_saved_profile(ctx.app, ctx.store, conn);
    if (!p) return;
    const auto before = p->devices.size();
    std::erase_if(p->devices, [&](const engine::DeviceProfile& d) { return d.unit == unit; });
    // An unchanged count means the unit was not in the profile, so nothing is saved or announced.
    if (p->devices.size() == before) return;
    store_profile_change(ctx.app, ctx.store, std::move(*p));
    const Tab tab{conn, tab_kind::Device{unit}};
    const auto it = std::find(ctx.app.tabs.begin(), ctx.app.tabs.end(), tab);
    if (it != ctx.app.tabs.end()) {
        // The view state goes along with the tab, so a device later added under the same unit
        // number does not start with the old one.
        ctx.app.tab_views.erase(tab);
        remove_tab(ctx.app, static_cast<std::size_t>(it - ctx.app.tabs.begin()));
    }
    show_toast(ctx, fmt::format("unit {} removed", unit), "The map file stays on disk");
}

namespace {

std::string recordings_text(const ActionContext& ctx) {
    return ctx.store.folders.recordings.string();
}

void stop_recording(ActionContext& ctx) {
    // The command names no connection: it stops the recording that is running, whichever
    // connection it belongs to.
    ctx.app.engine_queue.emplace_back(engine::cmd::StopRecording{});
    // The recording seen stays noted: until the engine has stopped it, it does not set the clock again.
    ctx.app.recording_started.reset();
    show_toast(ctx, "Recording saved", recordings_text(ctx));
}

// Without an engine (and not in the demo world) nothing would record: say so instead.
bool refuse_without_engine(ActionContext& ctx) {
    if (ctx.fixture_mode || std::holds_alternative<EngineRunning>(ctx.app.engine)) return false;
    show_failed_toast(ctx, "Recording not started", "The engine is not running");
    return true;
}

// Needs conn to be a valid row index, which both callers make sure of. Clearing recording_seen
// makes the engine's next report count as the first, so follow_engine_recording keeps the clock
// set here.
void start_recording(ActionContext& ctx, std::size_t conn) {
    ctx.app.engine_queue.emplace_back(
        engine::cmd::StartRecording{ctx.app.rows[conn].id, ctx.store.folders.recordings});
    ctx.app.recording_started = ctx.now;
    ctx.app.recording_seen.reset();
}

}  // namespace

void apply_toggle_recording(ActionContext& ctx, bool running) {
    if (running) {
        stop_recording(ctx);
        return;
    }
    auto& app = ctx.app;
    // Records the active tab's connection. If there is no active tab, or it has no connection or
    // an outdated one, the first row is used, so the check for empty rows must come before the
    // start.
    std::size_t conn = 0;
    if (app.active_tab < app.tabs.size() && app.tabs[app.active_tab].connection &&
        *app.tabs[app.active_tab].connection < app.rows.size()) {
        conn = *app.tabs[app.active_tab].connection;
    }
    if (app.rows.empty()) return;
    if (refuse_without_engine(ctx)) return;
    start_recording(ctx, conn);
}

// When something is already running, conn plays no part and the recording is stopped. Otherwise
// the connect is queued ahead of the start command.
void apply_toggle_connection_recording(ActionContext& ctx, std::size_t conn, bool running) {
    if (running) {
        stop_recording(ctx);
        return;
    }
    if (conn >= ctx.app.rows.size()) return;
    if (refuse_without_engine(ctx)) return;
    queue_connect(ctx.app, conn);
    start_recording(ctx, conn);
    show_toast(ctx, fmt::format("Recording {}", ctx.app.rows[conn].name), "Every reading and every frame");
}

}  // namespace korvel::app::detail

namespace korvel::app {

// Brings the recording clock in line with what the engine reports. A recording is recognised by
// its connection id and start time together, so a second one on the same connection counts as new.
void follow_engine_recording(WorkbenchState& app, const engine::SharedState& status, double now) {
    if (!status.recording) {
        // A start the engine has not reported yet keeps its clock, unless recording_status is set
        // while nothing records. A recording seen earlier has ended, so both fields are cleared.
        if (app.recording_seen || (app.recording_started && status.recording_status)) {
            app.recording_started.reset();
            app.recording_seen.reset();
        }
        return;
    }
    std::pair<std::string, std::uint64_t> key{status.recording->connection_id, status.recording->start_us};
    // Repeated reports change nothing. This also covers the time between a stop request and the
    // engine's stop, when the old recording is still reported and must not bring the clock back.
    if (app.recording_seen == key) return;
    const bool first_report = !app.recording_seen;
    app.recording_seen = std::move(key);
    // The clock a start just set keeps its second; any other recording is counted from its own start.
    if (first_report && app.recording_started) return;
    // The comparison keeps the unsigned subtraction from wrapping when the start is later than the
    // last change.
    const std::uint64_t elapsed_us =
        status.changed_at > status.recording->start_us ? status.changed_at - status.recording->start_us : 0;
    // Moves the start back by the elapsed time: with a start at 5,000,000 µs, a change at
    // 12,500,000 µs and now = 100, the clock starts at 92.5.
    app.recording_started = now - double(elapsed_us) / 1e6;
}

}  // namespace korvel::app
