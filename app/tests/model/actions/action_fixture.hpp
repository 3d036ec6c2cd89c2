/*
 * Sets up what an action test needs and gives it short ways to drive the code and look at the
 * outcome. A test fills the profiles, picks a fixed or a shared engine status, then hands a queue
 * to run, which applies it in the calling thread. Results are read from app, ui and store, from
 * the disk, and from app.engine_queue, where commands stay because nothing here drains them.
 */
#pragma once
// A workbench in a throw-away folder: saved profiles, rows, a memory secret store, a capturing
// logger, and helpers that read back what the actions wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "korvel/core/log.hpp"
#include "korvel/engine/commands.hpp"
#include "korvel/engine/shared.hpp"
#include "model/actions/actions.hpp"
#include "model/chrome/palette.hpp"
#include "model/desktop/secrets.hpp"
#include "model/saved/profiles.hpp"
#include "model/saved/state.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app::testing {

// Holds its own strings, so a line stays readable after the record given to log is gone.
struct LogLine {
    core::Level level;
    std::string target;
    std::string message;
};

// Accepts each level itself and leaves filtering to the global maximum level. The mutex guards
// lines against log calls from other threads.
class ActionLogger final : public core::Logger {
  public:
    bool enabled(core::Level, std::string_view) const override { return true; }
    void log(const core::Record& r) override {
        std::lock_guard lock(mutex);
        lines.push_back({r.level, std::string(r.target), std::string(r.message)});
    }
    void flush() override {}
    std::mutex mutex;
    std::vector<LogLine> lines;
};

// With ssh set, the profile names a tunnel with password login but carries no password; a test
// puts that into the secret store under the profile's id.
inline engine::ConnectionProfile tcp_profile(std::string id, std::string name, std::string host = "127.0.0.1",
                                             std::uint16_t port = 5020, bool ssh = false) {
    engine::ConnectionProfile p;
    p.id = std::move(id);
    p.name = std::move(name);
    engine::TcpTransport t;
    t.host = std::move(host);
    t.port = port;
    if (ssh) {
        engine::SshProfile s;
        s.host = "bastion";
        s.user = "ops";
        s.auth = engine::SshAuthPassword{};
        t.ssh = s;
    }
    p.transport = t;
    return p;
}

inline engine::ConnectionProfile rtu_profile(std::string id, std::string name,
                                             std::string path = "/dev/ttyKORVEL0") {
    engine::ConnectionProfile p;
    p.id = std::move(id);
    p.name = std::move(name);
    engine::RtuTransport t;
    t.path = std::move(path);
    p.transport = t;
    return p;
}

inline engine::ConnectionProfile sim_profile(std::string id, std::string name,
                                             std::string bind = "127.0.0.1:5020") {
    engine::ConnectionProfile p;
    p.id = std::move(id);
    p.name = std::move(name);
    engine::SimulatorTransport t;
    t.map_file = "sim.korvelmap.json";
    t.tcp_bind = std::move(bind);
    p.transport = t;
    return p;
}

inline engine::DeviceProfile device(std::uint8_t unit, std::string name,
                                    std::string map = "m.korvelmap.json") {
    engine::DeviceProfile d;
    d.unit = unit;
    d.name = std::move(name);
    d.map_file = std::move(map);
    return d;
}

// Sets just the id and the link. The rest of the profile keeps its defaults, so code under test
// has to match a status to a row by id.
inline engine::ConnStatus conn_status(std::string id, engine::LinkState link) {
    engine::ConnStatus s;
    s.profile.id = std::move(id);
    s.link = std::move(link);
    return s;
}

// The ids of `ps`, in their order.
inline std::vector<std::string> ids_of(const std::vector<engine::ConnectionProfile>& ps) {
    std::vector<std::string> out;
    for (const auto& p : ps) out.push_back(p.id);
    return out;
}

class ActionTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so dir must stay ahead of store, which is loaded
    // from it, and ctx must stay behind the objects it works on.
    ActionTest() : store(make_store(dir)), ctx{app, ui, store, secrets, 10.0} {
        auto owned = std::make_unique<ActionLogger>();
        // Taken before the move, which leaves owned empty. The pointer is good only while the
        // installed logger lives.
        logger = owned.get();
        core::install_logger(std::move(owned));
        core::set_max_level(core::LevelFilter::Info);
        app.engine = EngineFixed{};
    }

    // The first run's folders are made once per suite; each test works on a copy of its own.
    static void SetUpTestSuite() {
        first_run_ = std::make_unique<TempDir>();
        FolderInputs in;
        in.home = first_run_->path().string();
        const Store s = load_store(resolve_folders(in));
        ASSERT_FALSE(s.load_problem.has_value()) << *s.load_problem;
    }
    static void TearDownTestSuite() { first_run_.reset(); }

    static Store make_store(const TempDir& d) {
        std::filesystem::copy(first_run_->path(), d.path(), std::filesystem::copy_options::recursive);
        FolderInputs in;
        in.home = d.path().string();
        Store s = load_store(resolve_folders(in));
        // Clears memory only. The copied files stay on disk, so saved_on_disk shows a test's own
        // profiles only after set_profiles has saved them.
        s.profiles.clear();
        s.map_files.clear();
        return s;
    }

    // Saves the profiles and rebuilds the rows from them.
    void set_profiles(std::vector<engine::ConnectionProfile> profiles) {
        store.profiles = std::move(profiles);
        // A failed assertion here leaves this helper, not the calling test. After the rebuild, row
        // i stands for profiles[i], which is how actions address connections.
        ASSERT_TRUE(save_connections_file(store.connections_path(), store.profiles).ok());
        rebuild_rows(app, store);
    }

    void set_fixed_status(std::vector<engine::ConnStatus> statuses) {
        EngineFixed fixed;
        fixed.status.connections = std::move(statuses);
        app.engine = std::move(fixed);
    }

    // An engine link that reads a real shared status; no engine thread runs behind it.
    std::shared_ptr<engine::EngineShared> set_running_status(std::vector<engine::ConnStatus> statuses) {
        engine::EngineHandle h;
        h.shared = std::make_shared<engine::EngineShared>();
        h.shared->with_write([&](engine::SharedState& s) { s.connections = std::move(statuses); });
        // Copied out first, because h is moved into app.engine on the next line.
        auto shared = h.shared;
        app.engine = EngineRunning{std::move(h)};
        return shared;
    }

    // Replaces whatever was queued. The recording flag tells the pass whether a recording is
    // already running, which decides between starting and stopping one.
    void run(std::vector<AppAction> actions, bool recording = false) {
        ui.actions = std::move(actions);
        apply_app_actions(ctx, recording);
    }

    // The profiles as connections.json holds them now.
    std::vector<engine::ConnectionProfile> saved_on_disk() const {
        auto loaded = parse_connections(slurp(store.connections_path()));
        EXPECT_TRUE(loaded.ok());
        return loaded.ok() ? loaded.value() : std::vector<engine::ConnectionProfile>{};
    }

    // Makes the next atomic save of a file in the config folder fail: its temporary name is a folder.
    void break_saves_of(const std::string& file_name) {
        std::filesystem::create_directories(store.folders.config / (file_name + ".tmp"));
        // The child keeps the folder from being empty, so a plain remove of the temporary name
        // cannot clear the way.
        std::filesystem::create_directories(store.folders.config / (file_name + ".tmp") / "x");
    }

    std::vector<LogLine> log_lines() {
        std::lock_guard lock(logger->mutex);
        return logger->lines;
    }

    TempDir dir;
    WorkbenchState app;
    UiState ui;
    Store store;
    MemorySecretStore secrets;
    ActionContext ctx;
    ActionLogger* logger = nullptr;

  private:
    // Derived fixtures share this one pointer. Each suite fills it before its first test and
    // empties it after its last.
    static inline std::unique_ptr<TempDir> first_run_;
};

}  // namespace korvel::app::testing
