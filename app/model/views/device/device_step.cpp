/*
 * Turns the published engine status and a device tab's stored choices into what one frame shows,
 * then turns that frame's clicks into state changes and engine commands. The frame is worked out
 * first: it finds the connection, unit and map, settles the register kind and sub-tab back into
 * the state, and refreshes the caches there. The map summary must be brought up to date before the
 * alarm line, which reads the register indices it holds. The step runs afterwards with the same
 * frame, whose pointers lead into the published status, so both belong under one read lock.
 * Changes to the engine are not made here but queued as commands in the outcome.
 */
#include "model/views/device/device_step.hpp"

#include <algorithm>
#include <memory>
#include <span>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/planner.hpp"
#include "korvel/core/value.hpp"
#include "korvel/engine/commands.hpp"
#include "model/texts/chart_numbers.hpp"
#include "model/texts/register_text.hpp"
#include "model/views/device/readings_export.hpp"
#include "model/views/device/register_rows.hpp"
#include "model/views/device/writable_group.hpp"
#include "model/workbench/register_count.hpp"
#include "model/workbench/rows.hpp"

namespace korvel::app {
namespace {

using core::RegisterKind;

// In the unit of the history samples. Both comparisons are strict, so a change of exactly this
// size counts as steady.
constexpr float kTrendThreshold = 0.05f;
constexpr std::size_t kTrendSpan = 10;

// The mask keeps the index within 0 to 3 whatever value the enum carries.
bool has_kind(const KindCounts& counts, RegisterKind kind) {
    return counts[static_cast<std::size_t>(kind) & 3] > 0;
}

// The registers the alarm line reads: bit registers with named bits, an "alarm_code" enum, "temp_room".
bool alarm_register(const core::Register& reg) {
    // `alarm_line_of` repeats these three tests to tell the cases apart, so a new sort of alarm
    // register has to be added in both places.
    return (reg.type.kind == core::DataTypeKind::Bits && !reg.bits.empty()) ||
           (reg.type.kind == core::DataTypeKind::Enum && reg.name == "alarm_code") || reg.name == "temp_room";
}

// Declared ahead because the cache refresh below calls it before its definition.
AlarmLine alarm_line_of(const core::Map& map, const engine::UnitStatus& unit,
                        std::span<const std::size_t> registers);

// Integers and floats give a number; bit sets, enums and other values give none, and the alarm
// line then leaves the room part out.
std::optional<double> number_of(const core::DisplayValue& v) {
    if (const auto* i = std::get_if<core::display_value::Int>(&v)) return double(i->value);
    if (const auto* f = std::get_if<core::display_value::Float>(&v)) return f->value;
    return std::nullopt;
}

// The trend word of a history: the newest sample against the one ten places before it.
std::string_view trend_word(const engine::History& h) {
    // Ten samples are still too few: the newest needs one ten places before it, so eleven is the
    // minimum.
    if (h.samples.size() <= kTrendSpan) return {};
    const float newest = h.samples.back();
    // With 11 samples this is index 11 - 1 - 10 = 0, the oldest one; with 30 it is index 19.
    const float before = h.samples[h.samples.size() - 1 - kTrendSpan];
    const float change = newest - before;
    // The words start with a blank because they are appended straight after the number and its
    // unit.
    if (change > kTrendThreshold) return " and rising";
    if (change < -kTrendThreshold) return " and falling";
    return {};
}

// The alarm line kept in the cache, made again when the unit's revision moved.
void refresh_alarm_cache(DeviceViewCache& cache, const core::Map& map, const engine::UnitStatus& unit,
                         std::uint64_t revision) {
    if (cache.alarm_valid && cache.alarm_revision == revision) return;
    // Uses the indices in the summary, so `device_map_summary` must have run for this same map
    // first.
    AlarmLine line = alarm_line_of(map, unit, cache.summary.alarm_registers);
    cache.alarm_title = std::move(line.title);
    cache.alarm_detail = std::move(line.detail);
    cache.alarm_revision = revision;
    cache.alarm_valid = true;
}

// The mbpoll command kept in the cache, made again when the profile, the map or the kind changed: a poll
// changes none of them.
void refresh_mbpoll_cache(DeviceViewCache& cache, const engine::ConnStatus& conn, std::uint8_t unit,
                          const core::Map& map, RegisterKind kind) {
    // Comparing the map by address is enough because the summary's shared pointer keeps that map
    // alive, so another map cannot take its address meanwhile. A result of no command is cached
    // like any other.
    if (cache.mbpoll_kind == kind && cache.mbpoll_map == &map && cache.mbpoll_profile == conn.profile) return;
    cache.mbpoll_command = device_mbpoll_command(conn.profile, unit, map, kind);
    cache.mbpoll_profile = conn.profile;
    cache.mbpoll_map = &map;
    cache.mbpoll_kind = kind;
}

}  // namespace

// ---- The sub-tabs and the register kind ----

RegisterKind resolve_register_kind(const core::Map& map, std::optional<RegisterKind> stored) {
    return resolve_register_kind(count_register_kinds(map), stored);
}

const DeviceMapSummary& device_map_summary(DeviceViewCache& cache, const std::shared_ptr<const core::Map>& map) {
    DeviceMapSummary& s = cache.summary;
    // A null map does not take this shortcut; it resets the summary to empty below.
    if (s.map == map && map) return s;
    s = DeviceMapSummary{};
    s.map = map;
    if (!map) return s;
    s.kinds = count_register_kinds(*map);
    s.writable_group = has_writable_group(map->registers);
    for (std::size_t i = 0; i < map->registers.size(); ++i)
        if (alarm_register(map->registers[i])) s.alarm_registers.push_back(i);
    // The alarm line was read through the registers of another map.
    cache.alarm_valid = false;
    // The reference leads into the cache, so its contents change when a later call brings another
    // map.
    return s;
}

// Walks the registers to find a writable group. The frame calls the other overload with the answer
// kept in the summary.
bool block_write_offered(const engine::ConnectionProfile& profile, const core::Map& map) {
    return block_write_offered(profile, has_writable_group(map.registers));
}

bool block_write_offered(const engine::ConnectionProfile& profile, bool writable_group) {
    if (profile.read_only) return false;
    if (engine::is_simulator(profile.transport)) return false;
    return writable_group;
}

DeviceView resolve_sub_tab(std::optional<DeviceView> stored, bool block_write) {
    const DeviceView v = stored.value_or(DeviceView::Registers);
    // The stored choice can outlive the offer, for example when the profile becomes read-only
    // while Block write is open.
    if (v == DeviceView::BlockWrite && !block_write) return DeviceView::Registers;
    return v;
}

std::vector<DeviceSubTab> device_sub_tabs(const core::Map& map, bool block_write) {
    return device_sub_tabs(count_register_kinds(map), block_write);
}

std::vector<DeviceSubTab> device_sub_tabs(const KindCounts& kinds, bool block_write) {
    // Discrete inputs do not count here: coils with discrete inputs still read "Coils", while
    // discrete inputs alone read "Registers".
    const bool coils_only = !has_kind(kinds, RegisterKind::Holding) && !has_kind(kinds, RegisterKind::Input) &&
                            has_kind(kinds, RegisterKind::Coil);
    std::vector<DeviceSubTab> out;
    out.push_back({DeviceView::Registers, coils_only ? "Coils" : "Registers", Glyph::Rows3});
    out.push_back({DeviceView::Chart, "Chart", Glyph::ChartLine});
    out.push_back({DeviceView::Traffic, "Traffic", Glyph::ArrowLeftRight});
    if (block_write) out.push_back({DeviceView::BlockWrite, "Block write", Glyph::ListOrdered});
    return out;
}

std::optional<std::string> device_mbpoll_command(const engine::ConnectionProfile& profile, std::uint8_t unit,
                                                 const core::Map& map, RegisterKind kind) {
    const bool direct = std::holds_alternative<engine::RtuTransport>(profile.transport) ||
                        std::holds_alternative<engine::TcpTransport>(profile.transport);
    if (!direct) return std::nullopt;
    // The command covers the first block of the plan; a kind split over several blocks is not
    // copied whole.
    const std::vector<core::ReadBlock> plan = core::plan_read_blocks_for_kind(map, kind);
    if (plan.empty()) return std::nullopt;
    return build_mbpoll_command(profile, unit, plan.front());
}

// ---- The banners ----

std::vector<DeviceBanner> device_banners(const engine::ConnStatus& conn, const engine::UnitStatus& unit,
                                         const core::Map& map, bool alarm, bool registers_tab) {
    std::vector<DeviceBanner> out;
    // One chain, so at most one of these three shows. The failed link is tested first to get its
    // own banner rather than the closed one, and a unit's back-off counts once the link carries
    // readings.
    if (std::holds_alternative<engine::link_state::Failed>(conn.link))
        out.push_back(DeviceBanner::Connection);
    else if (!link_carries_readings(conn.link))
        out.push_back(DeviceBanner::Closed);
    else if (std::holds_alternative<engine::unit_state::BackingOff>(unit.state))
        out.push_back(DeviceBanner::Unit);
    if (alarm) out.push_back(DeviceBanner::Alarm);
    if (registers_tab && map.note) out.push_back(DeviceBanner::MapNote);
    return out;
}

// The uncached form: it gathers the indices itself, in ascending order as `alarm_line_of` needs
// them.
AlarmLine alarm_line(const core::Map& map, const engine::UnitStatus& unit) {
    std::vector<std::size_t> registers;
    for (std::size_t i = 0; i < map.registers.size(); ++i)
        if (alarm_register(map.registers[i])) registers.push_back(i);
    return alarm_line_of(map, unit, registers);
}

namespace {

// Gathers three parts in one pass, the code text, the set bits and the room temperature, and joins
// them afterwards, so the order of registers in the map does not change the order of the parts.
AlarmLine alarm_line_of(const core::Map& map, const engine::UnitStatus& unit,
                        std::span<const std::size_t> registers) {
    // Values are matched to registers by index, and the two lists may differ in length.
    const std::size_t n = std::min(map.registers.size(), unit.values.size());
    std::optional<std::string> alarm_text;
    std::vector<std::pair<std::size_t, std::string_view>> bits;
    std::string room;
    for (const std::size_t i : registers) {
        // Stopping instead of skipping relies on the indices being ascending.
        if (i >= n) break;
        const core::Register& reg = map.registers[i];
        const engine::ValueSlot& slot = unit.values[i];
        if (!slot.present) continue;
        const bool bits_reg = reg.type.kind == core::DataTypeKind::Bits && !reg.bits.empty();
        const bool code_reg = reg.type.kind == core::DataTypeKind::Enum && reg.name == "alarm_code";
        const bool room_reg = reg.name == "temp_room";
        if (!bits_reg && !code_reg && !room_reg) continue;
        const core::DecodedValue d = core::decode_register_value(reg, slot_words(slot));
        if (bits_reg) {
            if (const auto* b = std::get_if<core::display_value::Bits>(&d.value)) {
                for (std::size_t bit = 0; bit < reg.bits.size(); ++bit) {
                    const std::string& name = reg.bits[bit];
                    // `&` binds tighter than `&&`, so the bit is tested before the two conditions
                    // are joined. With a value of 0x0004 and "door_open" at index 2, the shift
                    // gives 1 and the pair (2, "door_open") is kept.
                    if ((name == "door_open" || name == "alarm") && (b->value >> (bit % 16)) & 1u)
                        bits.emplace_back(bit, name);
                }
            }
        }
        if (code_reg) {
            // Key 0 means no alarm. Key 7 without a label gives "alarm_code 7: unknown."; a later
            // code register with a nonzero key replaces the text.
            if (const auto* e = std::get_if<core::display_value::Enum>(&d.value); e && e->key != 0) {
                const auto label = reg.enum_labels.find(e->key);
                alarm_text =
                    fmt::format("{} {}: {}.", reg.name, e->key,
                                label == reg.enum_labels.end() ? std::string("unknown") : label->second);
            }
        }
        // The first "temp_room" that yields a number is used; further ones are ignored.
        if (room_reg && room.empty()) {
            if (const std::optional<double> number = number_of(d.value)) {
                room = "Room at ";
                format_register_number(room, reg, *number, true);
                if (!reg.unit.empty()) {
                    room += ' ';
                    room += reg.unit;
                }
                // Histories are indexed like the registers but may be fewer, in which case the
                // trend is left out.
                if (i < unit.histories.size()) room += trend_word(unit.histories[i]);
                room += "; ";
            }
        }
    }
    // A room temperature by itself is no alarm, so without a code or a set bit the line stays
    // empty and has no title.
    if (!alarm_text && bits.empty()) return AlarmLine{};
    std::string detail = room;
    for (std::size_t k = 0; k < bits.size(); ++k) {
        if (k > 0) detail += "; ";
        detail += fmt::format("status bit {} {} is set", bits[k].first, bits[k].second);
    }
    // The room part ends in a separator for the bits to follow. With a code but no bits, "Room at
    // 21.5 C; " is cut back to "Room at 21.5 C" before the full stop.
    if (detail.ends_with("; ")) detail.resize(detail.size() - 2);
    // A code alone leaves nothing to end with a full stop.
    if (!detail.empty()) detail += '.';
    // Set bits without a code give a title that is present but empty, which still counts as an
    // alarm.
    return AlarmLine{alarm_text.value_or(std::string()), std::move(detail)};
}

}  // namespace

// ---- One frame ----

DeviceViewFrame device_view_frame(DeviceViewState& state, const engine::SharedState& status) {
    DeviceViewFrame f;
    f.conn = engine::find_conn_status(status.connections, state.connection);
    // The look keeps its default, `NotLoaded`, and the other pointers stay null.
    if (f.conn == nullptr) return f;
    f.unit = engine::find_unit_status(*f.conn, state.unit);
    if (f.unit == nullptr) {
        f.look = DeviceLook::NoUnit;
        return f;
    }
    if (!f.unit->map) {
        f.look = DeviceLook::MapFailed;
        return f;
    }
    f.look = DeviceLook::Ready;
    f.map = f.unit->map.get();
    // Comes before the alarm refresh below: it supplies the alarm indices and marks the cached
    // line stale when the map is another one.
    const DeviceMapSummary& summary = device_map_summary(state.cache, f.unit->map);
    f.kind = resolve_register_kind(summary.kinds, state.kind);
    // The settled kind and sub-tab are written back, so a choice the map or profile no longer
    // allows is replaced and does not return by itself later.
    state.kind = f.kind;
    const bool block_write = block_write_offered(f.conn->profile, summary.writable_group);
    f.view = resolve_sub_tab(state.sub_tab, block_write);
    state.sub_tab = f.view;
    f.sub_tabs = device_sub_tabs(summary.kinds, block_write);
    refresh_mbpoll_cache(state.cache, *f.conn, state.unit, *f.map, f.kind);
    f.mbpoll_command = state.cache.mbpoll_command;
    refresh_alarm_cache(state.cache, *f.map, *f.unit, unit_revision(status.revision, *f.unit));
    // Tests that a title is present, not that it has text, since an alarm from bits has an empty
    // one.
    f.banners = device_banners(*f.conn, *f.unit, *f.map, state.cache.alarm_title.has_value(),
                               f.view == DeviceView::Registers);
    // Made on first showing and then kept, so switching to another sub-tab and back does not reset
    // it here.
    if (f.view == DeviceView::Traffic && !state.traffic)
        state.traffic = TrafficViewState{.connection = state.connection};
    return f;
}

DeviceViewStep device_view_step(DeviceViewState& state, const DeviceViewFrame& f, const DeviceViewInput& in) {
    DeviceViewStep step;
    ViewOutcome& out = step.outcome;
    // Before the look is checked, so an export that ends after the unit or its map has gone still
    // reports its result.
    if (std::optional<PendingToast> toast = poll_readings_export(state)) out.toast = std::move(toast);
    // Past this point the frame's connection, unit and map are not null.
    if (f.look != DeviceLook::Ready) return step;

    // The frame was drawn with the old sub-tab, hence the redraw; the next frame checks the pick
    // again through `resolve_sub_tab`.
    if (in.sub_tab_picked && *in.sub_tab_picked != f.view) {
        state.sub_tab = *in.sub_tab_picked;
        step.redraw = true;
    }
    if (in.copy_clicked && f.mbpoll_command) {
        step.clipboard = *f.mbpoll_command;
        out.toast = PendingToast{"Copied as mbpoll", *f.mbpoll_command, Glyph::Terminal};
    }
    if (in.edit_map_clicked) state.open_map = f.unit->map_file;
    if (in.scan_clicked) state.open_scan = true;
    // Asks for the opposite of the published setting, which stays as it is until the engine acts
    // on the command.
    if (in.polling_clicked)
        out.commands.push_back(engine::cmd::SetUnitEnabled{state.connection, state.unit, !f.unit->enabled});
    if (in.banner) {
        switch (*in.banner) {
            case BannerAction::Retry:
            case BannerAction::Connect:
                out.commands.push_back(engine::cmd::Connect{state.connection});
                break;
            case BannerAction::EditConnection:
                state.edit_connection = true;
                break;
            case BannerAction::TryNow:
                out.commands.push_back(engine::cmd::RetryUnitNow{state.connection, state.unit});
                break;
            case BannerAction::Bus:
                state.open_bus = true;
                break;
        }
    }
    return step;
}

}  // namespace korvel::app
