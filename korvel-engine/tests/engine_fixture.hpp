#pragma once
// An engine state driven directly on a test-owned io_context: commands are carried out one by one and the
// tasks they start run only when the test polls the io_context.
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "engine_state.hpp"

namespace korvel::engine::testing {

inline std::filesystem::path make_temp_dir(const std::string& tag) {
    static std::atomic<int> counter{0};
    auto p = std::filesystem::temp_directory_path() /
             fmt::format("korvel-engine-{}-{}-{}", tag, ::getpid(), counter++);
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

inline void write_file(const std::filesystem::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << text;
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline DeviceProfile device(std::uint8_t unit, std::string map_file, std::string name = "dev") {
    DeviceProfile d;
    d.unit = unit;
    d.name = std::move(name);
    d.map_file = std::move(map_file);
    return d;
}

inline ConnectionProfile tcp_profile(std::string id, std::vector<DeviceProfile> devices = {}) {
    ConnectionProfile p;
    p.id = std::move(id);
    p.name = p.id;
    TcpTransport t;
    t.host = "127.0.0.1";
    t.port = 1502;
    p.transport = t;
    p.devices = std::move(devices);
    return p;
}

// Names the task connection "C" and gives it a fresh shared state that shows that connection with one unit,
// as the engine does when it opens a connection of one device.
inline void share_one_unit_connection(ConnTask& task) {
    task.connection_id = "C";
    task.shared = std::make_shared<EngineShared>();
    task.shared->with_write([](SharedState& s) {
        ConnStatus c;
        c.profile.id = "C";
        c.units.resize(1);
        s.connections.push_back(std::move(c));
    });
}

inline ConnectionProfile sim_profile(std::string id, std::string map_file) {
    ConnectionProfile p;
    p.id = std::move(id);
    p.name = p.id;
    SimulatorTransport t;
    t.map_file = std::move(map_file);
    p.transport = t;
    return p;
}

// Runs the io_context until `done` holds, at most `limit`.
template <typename Pred>
bool run_until(asio::io_context& io, Pred done,
               std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        io.restart();
        io.run_one_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs an exchange against a device the test plays: spawns `device`, then `exchange`, and runs the
// io_context until the device's part has ended and `done` holds, at most `limit`. Not until the runtime
// is idle: a link's read deadline keeps a wait on it after the exchange.
template <typename Pred>
bool run_against_device(asio::io_context& io, asio::awaitable<void> device, asio::awaitable<void> exchange,
                        Pred done, std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
    bool device_done = false;
    asio::co_spawn(io, std::move(device), [&](const std::exception_ptr&) { device_done = true; });
    asio::co_spawn(io, std::move(exchange), asio::detached);
    return run_until(
        io, [&] { return device_done && done(); }, limit);
}

// A small valid map document.
inline const char* simple_map_json = R"({"title": "Simple", "registers": [)"
                                     R"({"address": 0, "name": "a", "type": "uint16"},)"
                                     R"({"address": 1, "name": "b", "type": "uint16"}]})";

class EngineFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = make_temp_dir("maps");
        st.executor = io.get_executor();
        st.maps_folder = dir;
        st.shared = std::make_shared<EngineShared>();
        st.context = std::make_shared<LinkContext>();
        st.pool = std::make_shared<BlockingPool>(io.get_executor());
        shared = st.shared;
    }
    void TearDown() override {
        engine_shutdown(st);
        poll();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void poll() {
        for (int i = 0; i < 10; ++i) {
            io.restart();
            io.poll();
        }
    }
    bool run(EngineCommand c) {
        bool go_on = handle_engine_command(st, std::move(c));
        poll();
        return go_on;
    }
    std::vector<std::string> status_ids() const {
        return shared->with_read([](const SharedState& s) {
            std::vector<std::string> ids;
            for (const auto& c : s.connections) ids.push_back(c.profile.id);
            return ids;
        });
    }
    std::vector<std::string> entry_ids() const {
        std::vector<std::string> ids;
        for (const auto& e : st.connections) ids.push_back(e.profile.id);
        return ids;
    }
    std::uint64_t revision() const {
        return shared->with_read([](const SharedState& s) { return s.revision; });
    }
    template <typename F>
    auto with_status(const std::string& id, F&& f) const {
        return shared->with_read([&](const SharedState& s) {
            const ConnStatus* c = find_conn_status(s.connections, id);
            if (!c) {
                ADD_FAILURE() << "no status for " << id;
                static const ConnStatus none;
                return f(none);
            }
            return f(*c);
        });
    }

    asio::io_context io;
    std::filesystem::path dir;
    EngineState st;
    std::shared_ptr<EngineShared> shared;
};

}  // namespace korvel::engine::testing
