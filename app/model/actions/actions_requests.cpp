// Requests of the welcome page, the views and the side panel.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "korvel/core/log.hpp"
#include "korvel/core/map_json.hpp"
#include "korvel/core/overloaded.hpp"
#include "model/actions/actions_detail.hpp"
#include "model/actions/requests.hpp"
#include "model/actions/ui_state.hpp"
#include "model/saved/default_connections.hpp"
#include "model/workbench/rows.hpp"

namespace korvel::app {

using core::Level;

namespace {

// Reuses the first saved simulator profile, or makes one from the default connections, then queues
// the connect and opens the Simulator tab. For a new profile OpenConnectionNoPoll goes into the
// queue ahead of Connect, because Connect names the profile only by its id.
void start_simulator(ActionContext& ctx) {
    auto& app = ctx.app;
    auto& profiles = ctx.store.profiles;
    auto found = std::find_if(profiles.begin(), profiles.end(), [](const engine::ConnectionProfile& p) {
        return engine::is_simulator(p.transport);
    });
    std::string id;
    if (found != profiles.end()) {
        id = found->id;
    } else {
        // The first default connection is taken as the simulator profile, so the order of that
        // list matters here.
        auto sim = std::move(default_connections().front());
        // Never replace a saved connection of another kind that happens to hold the same id.
        if (find_profile(profiles, sim.id) != nullptr) sim.id = make_unique_id("Simulator", profiles);
        // Copied before the profile is moved into the engine command; everything after this branch
        // works with the id alone.
        id = sim.id;
        // The store gets a clone because the original is moved into the command below. A failed
        // save is logged and the start goes on.
        auto saved = ctx.store.upsert_connection(engine::clone_connection_profile(sim));
        if (!saved) core::logf(Level::Warn, "store", "simulator not saved: {}", saved.error().text);
        app.engine_queue.emplace_back(engine::cmd::OpenConnectionNoPoll{std::move(sim)});
        app.rows_stale = true;
    }
    // The rows may not hold the new profile yet: address it by its place among the saved profiles,
    // which is also its row index once the rows are rebuilt.
    const ConnectionProfile* saved = find_profile(profiles, id);
    // The distance from the start of the array is the index, so the third profile gives 2. The
    // pointer is looked up after the upsert because an insertion may move the elements.
    const std::size_t index = saved != nullptr ? static_cast<std::size_t>(saved - profiles.data()) : 0;
    app.engine_queue.emplace_back(engine::cmd::Connect{id});
    app.expanded.insert(TreeNode{TreeNodeKind::Connection, 0, index});
    open_tab(app, Tab{index, tab_kind::Simulator{}});
}

// Writes the text into a file that must not exist yet.
IoResult create_file_exclusive(const std::filesystem::path& path, std::string_view text) {
    // O_CREAT with O_EXCL tests for the file and creates it in one step, so a file that appears
    // just before the call is reported as EEXIST and not overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return core::err(io_error_from_errno(errno));
    std::size_t done = 0;
    // A write may take fewer bytes than it was given, so the loop resumes at the first unwritten
    // one: if 200 of 300 bytes go out, the next call starts at offset 200 with 100 left. Empty
    // text skips the loop and leaves an empty file.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            // A signal came before anything was written, so the same range is tried again.
            if (errno == EINTR) continue;
            // Kept because close may overwrite errno.
            const int e = errno;
            ::close(fd);
            return core::err(io_error_from_errno(e));
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so this result decides success too.
    if (::close(fd) != 0) return core::err(io_error_from_errno(errno));
    return io_ok();
}

// Upper bound on the numbers tried, so a folder full of names cannot keep the frame busy.
constexpr unsigned new_map_attempts = 10000;

// Tries new-map-1, new-map-2 and so on until a name is free both in the store and on disk. A taken
// name moves on to the next number; another error ends the search, since a different name would
// hardly help.
void new_map(ActionContext& ctx) {
    core::Map map;
    map.schema = 1;
    map.title = "New map";
    map.address_base = 0;
    map.max_per_read = 64;
    const std::string text = core::map_to_json(map);
    std::optional<IoError> failure;
    for (unsigned n = 1; n <= new_map_attempts; ++n) {
        std::string name = fmt::format("new-map-{}.korvelmap.json", n);
        if (ctx.store.map_files.count(name) != 0) continue;
        const auto path = ctx.store.folders.maps / name;
        std::error_code ec;
        // The link itself is examined, so a dangling symbolic link also counts as taken. If the
        // status can't be read, the name counts as free and the create call reports the real
        // error.
        if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) continue;
        auto written = create_file_exclusive(path, text);
        if (!written) {
            if (written.error().code == EEXIST) continue;  // made by someone else just now
            failure = written.error();
            break;
        }
        // The name is copied here because the tab takes it by move below.
        ctx.store.map_files.insert_or_assign(name, std::make_shared<const core::Map>(map));
        ctx.app.rows_stale = true;
        open_tab(ctx.app, Tab{std::nullopt, tab_kind::Map{std::move(name)}});
        return;
    }
    // An empty failure means that the loop ran through all its numbers. No system call failed,
    // hence code 0.
    if (!failure) failure = IoError{0, "no free name for a new map"};
    show_failed_toast(ctx, "Map not created", failure->text);
}

}  // namespace

// There is one lambda per alternative and no catch-all, so a new kind of welcome request doesn't
// compile until it is handled here. NewConnection is only queued as an action; the others act at
// once.
void apply_welcome_request(ActionContext& ctx, const WelcomeRequest& request) {
    std::visit(
        core::Overloaded{
            [&](const welcome::NewConnection&) { ctx.ui.actions.emplace_back(action::NewConnection{}); },
            [&](const welcome::OpenDecoder&) {
                open_tab(ctx.app, Tab{std::nullopt, tab_kind::Decoder{}});
            },
            [&](const welcome::SearchEverything&) { open_palette(ctx.ui.palette); },
            [&](const welcome::StartSimulator&) { start_simulator(ctx); },
            [&](const welcome::OpenSaved& r) { open_connection(ctx.app, r.conn); },
        },
        request);
}

namespace {

// Visitor with one overload per view request. Its operators are const, yet they change the
// application through the context reference.
struct ViewApply {
    ActionContext& ctx;

    // Hands out a profile of its own, which the callers may edit and move from. It is empty when
    // there is no connection or no saved profile for it, and the callers then drop the request.
    std::optional<engine::ConnectionProfile> profile_of(std::optional<std::size_t> conn) const {
        if (!conn) return std::nullopt;
        return find_saved_profile(ctx.app, ctx.store, *conn);
    }

    void operator()(const view_request::OpenTab& r) const { open_tab(ctx.app, r.tab); }
    void operator()(const view_request::EditConnection& r) const {
        auto p = profile_of(r.conn);
        if (!p) return;
        ctx.ui.modal = modal::ConnectionWindow{std::move(*p), std::nullopt, ConnSection::General, nullptr};
    }
    // Adds the unit to the connection, or just opens its tab when the profile has it already, so a
    // repeated request makes no second entry.
    void operator()(const view_request::AddDevice& r) const {
        auto p = profile_of(r.conn);
        if (!p) return;
        // The optional holds a value here, because profile_of returns nothing for an empty one.
        const std::size_t conn = *r.conn;
        const Tab tab{conn, tab_kind::Device{r.unit}};
        const bool known = std::any_of(p->devices.begin(), p->devices.end(),
                                       [&](const engine::DeviceProfile& d) { return d.unit == r.unit; });
        if (known) {
            open_tab(ctx.app, tab);
            return;
        }
        engine::DeviceProfile d;
        d.unit = r.unit;
        d.name = fmt::format("Unit {}", r.unit);
        d.map_file = r.map_file;
        d.interval_ms = std::nullopt;
        d.enabled = true;
        p->devices.push_back(std::move(d));
        // Keeps the devices in unit order: adding unit 3 to 1 and 5 gives 1, 3, 5.
        std::stable_sort(p->devices.begin(), p->devices.end(),
                         [](const auto& a, const auto& b) { return a.unit < b.unit; });
        // The clone has to be made before the edited profile is moved into the engine command.
        auto saved = ctx.store.upsert_connection(engine::clone_connection_profile(*p));
        std::optional<std::string> failure;
        if (!saved) {
            failure = saved.error().text;
            core::logf(Level::Warn, "store", "device not saved: {}", *failure);
        }
        ctx.app.engine_queue.emplace_back(engine::cmd::OpenConnection{std::move(*p)});
        ctx.app.rows_stale = true;
        if (failure) {
            // The engine polls the unit already; the toast must not claim it was saved.
            show_failed_toast(ctx, fmt::format("unit {} added, not saved", r.unit), *failure);
        } else {
            show_toast(ctx, fmt::format("unit {} added", r.unit), "Saved with the connection");
        }
        open_tab(ctx.app, tab);
    }
    void operator()(const view_request::OpenInDecoder& r) const {
        const Tab tab{std::nullopt, tab_kind::Decoder{}};
        auto& state = open_tab_view(ctx.app, tab);
        if (auto* d = std::get_if<DecoderViewState>(&state)) {
            d->paste_text = r.text;
            // Goes up with each hand-off, so that the same text sent twice still shows as a
            // change.
            ++d->paste_revision;
            if (r.first_register) {
                d->first_text = *r.first_register;
                d->first_text_replaced = true;
            }
            if (r.map_file) d->map_file = *r.map_file;
        }
    }
};

}  // namespace

// Each request is finished before the next starts, so a later one sees the tabs and profiles an
// earlier one left.
void apply_view_requests(ActionContext& ctx, const std::vector<ViewRequest>& requests) {
    for (const auto& r : requests) std::visit(ViewApply{ctx}, r);
}

// The maps folder is read again before a map is opened or created, so both work on the fresh list.
// The problem comes last because its branch may return early.
void apply_side_panel_result(ActionContext& ctx, const SidePanelResult& result) {
    if (result.width) {
        ctx.store.settings.sidebar_width = *result.width;
        save_settings(ctx.store);
    }
    if (result.dismiss) {
        // A queued toggle will still run after this. Closing an open panel here as well would make
        // that toggle open it again.
        const bool toggled = std::any_of(ctx.ui.actions.begin(), ctx.ui.actions.end(), [](const AppAction& a) {
            return std::holds_alternative<action::ToggleSidePanel>(a);
        });
        if (!toggled) ctx.app.side_panel_open = false;
    }
    if (result.reread_maps) reread_map_files(ctx.store);
    if (result.open_map) open_tab(ctx.app, Tab{std::nullopt, tab_kind::Map{*result.open_map}});
    if (result.open_recordings) open_tab(ctx.app, Tab{std::nullopt, tab_kind::Recordings{}});
    if (result.new_map) new_map(ctx);
    if (result.import_csv) {
        show_toast(ctx, "Import CSV from a map tab",
                   "Open the map, then Import CSV in its toolbar picks the file", icon_info);
    }
    if (result.open_problem) {
        const auto& problem = *result.open_problem;
        // The problem names its connection by id, which may have left the rows since; then nothing
        // is opened.
        const std::optional<std::size_t> found = find_row(ctx.app.rows, problem.conn_id);
        if (!found) return;
        const std::size_t conn = *found;
        // A problem with a unit leads to the device tab, one without to the tab kind that suits
        // the connection. The tab is opened before the register is shown in it.
        const Tab tab = problem.unit ? Tab{conn, tab_kind::Device{*problem.unit}}
                                     : Tab{conn, connection_tab_kind(ctx.app.rows[conn])};
        open_tab(ctx.app, tab);
        if (problem.reg) show_register_in_tab(ctx.app, tab, *problem.reg);
    }
}

bool apply_frame_requests(ActionContext& ctx, const std::optional<WelcomeRequest>& welcome,
                          const std::vector<ViewRequest>& views, const SidePanelResult& side) {
    if (welcome) apply_welcome_request(ctx, *welcome);
    apply_view_requests(ctx, views);
    apply_side_panel_result(ctx, side);
    // A result that holds just a width or a dismissal differs from a default one too, so it counts
    // as work done.
    return welcome.has_value() || !views.empty() || side != SidePanelResult{};
}

}  // namespace korvel::app
