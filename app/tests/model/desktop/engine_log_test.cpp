// What the program's log file says of a connection's life: every write with its outcome at Info, a
// link that drops while up at Warn and its return at Info. A real engine runs a simulator on a port of
// this test's own and a TCP connection to it; the lines are read from the file logger's file.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "korvel/engine/engine.hpp"
#include "model/desktop/logging.hpp"
#include "support/loopback.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using namespace std::chrono_literals;

// Runs an engine with a loopback simulator and a TCP connection to it, then compares the log file
// with the exact lines expected. The fixture sends commands, which give no answer of their own,
// and watches the shared state until the wanted link, reading or write outcome shows up. The tests
// read the log after such a wait, so a command still under way is not mistaken for a missing line.
// The map below serves both ends, with two writable one-word registers at addresses 0 and 1.
const char* const kMap = R"({"title": "Plant", "registers": [
  {"address": 0, "name": "level", "type": "uint16", "writable": true},
  {"address": 1, "name": "flow", "type": "uint16", "writable": true}]})";

class EngineLog : public ::testing::Test {
  protected:
    // The map and the logger are in place before the engine starts, so the engine finds the file
    // in its folder and its first lines already go to the log. Debug lets the Info and Warn lines
    // through.
    void SetUp() override {
        std::filesystem::create_directories(dir / "maps");
        std::filesystem::create_directories(dir / "logs");
        testing::spit(dir / "maps" / "plant.korvelmap.json", kMap);
        install_logger(std::make_unique<FileLogger>(dir / "logs"));
        set_max_level(LevelFilter::Debug);
        shared = std::make_shared<engine::EngineShared>();
        auto started = engine::start_engine(
            shared, [] {}, dir / "maps", std::make_shared<engine::LinkContext>());
        // A failure here skips the test body but not TearDown, which is why TearDown asks whether
        // handle holds anything.
        ASSERT_TRUE(started.ok()) << started.error();
        handle.emplace(std::move(started).value());
    }
    void TearDown() override {
        if (handle) handle->shutdown_and_join();
        // The level belongs to the whole process, not to this fixture, so it is put back to Off
        // for tests that follow.
        set_max_level(LevelFilter::Off);
    }

    // Tries the predicate every 10 ms until it holds or the limit has passed, and returns false in
    // the latter case. The predicate runs inside with_read, so it copies out what it needs, as
    // outcome and reading do, and keeps no pointer into the state.
    template <typename Pred>
    bool wait(Pred pred, std::chrono::milliseconds limit = 20s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (shared->with_read([&](const engine::SharedState& s) { return pred(s); })) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // A connection that is not listed yet counts as not there yet, so this can be called straight
    // after sending the command that opens it. It samples the state, so a link state that lasts
    // less than one 10 ms step can be missed.
    template <typename LinkKind>
    bool link_is(const char* conn) {
        return wait([&](const engine::SharedState& s) {
            const engine::ConnStatus* c = engine::find_conn_status(s.connections, conn);
            return c && std::holds_alternative<LinkKind>(c->link);
        });
    }
    // The final outcome of a write, once there is one.
    std::optional<engine::WriteOutcome> outcome(std::uint64_t request) {
        std::optional<engine::WriteOutcome> found;
        wait([&](const engine::SharedState& s) {
            const engine::ConnStatus* c = engine::find_conn_status(s.connections, "plant");
            if (c == nullptr) return false;
            // A Pending entry with the right id is passed over and the wait goes on. On a timeout
            // found stays empty, which is what makes the callers' ASSERT_TRUE fail.
            for (const auto& e : c->write_outcomes)
                if (e.request_id == request &&
                    !std::holds_alternative<engine::write_outcome::Pending>(e.outcome))
                    found = e.outcome;
            return found.has_value();
        });
        return found;
    }
    // The connection's link state as a text, for failure messages.
    std::string link_text(const char* conn) {
        return shared->with_read([&](const engine::SharedState& s) {
            const engine::ConnStatus* c = engine::find_conn_status(s.connections, conn);
            // The lambda's return type is deduced, so this has to be a std::string like the other
            // branches; a bare literal would not compile.
            if (c == nullptr) return std::string("no connection");
            if (const auto* f = std::get_if<engine::link_state::Failed>(&c->link)) return "failed: " + f->text;
            if (const auto* v = std::get_if<engine::link_state::Serving>(&c->link))
                return "serving " + v->tcp.value_or("-");
            return fmt::format("state {}", c->link.index());
        });
    }
    std::string log_text() {
        // Lines the logger still holds have to reach the file before it is read.
        flush_logger();
        return testing::slurp(dir / "logs" / "korvel-app.log");
    }
    void send(engine::EngineCommand c) { handle->sender.send(std::move(c)); }

    // A simulator serving the map over TCP at `port`, and a polled TCP connection to it.
    void open_both(std::uint16_t port) {
        engine::ConnectionProfile sim;
        sim.id = "sim";
        sim.name = "sim";
        sim.transport = engine::SimulatorTransport{"plant.korvelmap.json", 1,
                                                   fmt::format("127.0.0.1:{}", port), false, std::nullopt};
        sim.devices = {engine::DeviceProfile{1, "sim", "plant.korvelmap.json", std::nullopt, true}};
        send(engine::cmd::OpenConnectionNoPoll{sim});
        send(engine::cmd::Connect{"sim"});
        // The simulator must be listening before the plant connects, or the first attempt could be
        // refused. A failed ASSERT leaves this helper alone, and the calling test goes on.
        ASSERT_TRUE(link_is<engine::link_state::Serving>("sim"));

        engine::ConnectionProfile plant;
        // outcome and reading look up this very id, so a change here has to be made there too.
        plant.id = "plant";
        plant.name = "plant";
        plant.transport = engine::TcpTransport{"127.0.0.1", port, std::nullopt};
        plant.timeout_ms = 2000;
        plant.devices = {engine::DeviceProfile{1, "meter", "plant.korvelmap.json", 50, true}};
        send(engine::cmd::OpenConnection{plant});
        send(engine::cmd::Connect{"plant"});
        ASSERT_TRUE(link_is<engine::link_state::Connected>("plant"));
    }
    // The words of register `reg` of the plant's unit once a poll has read them.
    std::vector<std::uint16_t> reading(std::size_t reg) {
        std::vector<std::uint16_t> words;
        wait([&](const engine::SharedState& s) {
            const engine::ConnStatus* c = engine::find_conn_status(s.connections, "plant");
            // The order matters: units[0] may be touched once units is known not to be empty. Note
            // that reg is an index into values, not a register address.
            if (c == nullptr || c->units.empty() || c->units[0].values.size() <= reg) return false;
            const auto& slot = c->units[0].values[reg];
            if (!slot.present) return false;
            // The slot says in count how many of its words are in use, and just those are copied;
            // a uint16 register gives one.
            words.assign(slot.words.begin(), slot.words.begin() + slot.count);
            return true;
        });
        return words;
    }

    // Declared first and so destroyed last, after the engine's handle and state are gone.
    testing::TempDir dir;
    std::shared_ptr<engine::EngineShared> shared;
    std::optional<engine::EngineHandle> handle;
};

// A plain substring search: an expected text that ends in a newline also pins the end of the line,
// one without leaves the rest open.
bool has_line(const std::string& log, const std::string& text) {
    return log.find(text) != std::string::npos;
}

TEST_F(EngineLog, EveryWriteIsLoggedWithItsWordsAndOutcome) {
    const std::uint16_t port = testing::free_port();
    ASSERT_NE(port, 0);
    open_both(port);
    // The old values are polled, not assumed, because they appear in the expected lines. With
    // level at 7, for example, the first line reads "0007 -> 0051".
    const auto level = reading(0);
    const auto flow = reading(1);
    ASSERT_EQ(level.size(), 1u);
    ASSERT_EQ(flow.size(), 1u);

    send(engine::cmd::WriteRegister{"plant", 1, 0, 1, {0x0051}});
    ASSERT_TRUE(outcome(1));
    // The first write is finished by now, so the old words of this one are 0051 and the flow
    // value. Two words at once are expected as FC16, the single one above as FC06.
    send(engine::cmd::WriteBlocks{"plant", 2, {engine::BlockWriteItem{{7, 8}, 0, 1}}});
    ASSERT_TRUE(outcome(2));
    send(engine::cmd::WriteRegister{"plant", 0, 0, 3, {1}});  // every unit: refused on this connection
    ASSERT_TRUE(outcome(3));

    const std::string log = log_text();
    EXPECT_TRUE(
        has_line(log, fmt::format(" INFO  korvel_engine::conn: connection plant: write to unit 1 address 0 "
                                  "(FC06): {:04X} -> 0051: written; read back 0051 (matches)\n",
                                  level[0])))
        << log;
    EXPECT_TRUE(
        has_line(log, fmt::format(" INFO  korvel_engine::conn: connection plant: write to unit 1 address 0 "
                                  "(FC16): 0051 {:04X} -> 0007 0008: written; read back 0007 0008 "
                                  "(matches)\n",
                                  flow[0])))
        << log;
    // The reason after "not written: " is left open. The old value reads "unknown" because unit 0
    // has no reading of its own to show.
    EXPECT_TRUE(
        has_line(log,
                 " INFO  korvel_engine::conn: connection plant: write to unit 0 address 0 (no request): "
                 "unknown -> 0001: not written: "))
        << log;
}

TEST_F(EngineLog, ADropIsLoggedWithItsEndpointAndReasonAndTheReturnToo) {
    const std::uint16_t port = testing::free_port();
    ASSERT_NE(port, 0);
    open_both(port);
    // A reading proves that the link has carried a poll, so the stop below hits a link that is
    // really up.
    ASSERT_FALSE(reading(0).empty());

    send(engine::cmd::StopSimulator{"sim"});
    ASSERT_TRUE(link_is<engine::link_state::Failed>("plant")) << log_text();
    send(engine::cmd::StartSimulator{"sim"});
    ASSERT_TRUE(link_is<engine::link_state::Serving>("sim")) << link_text("sim");
    // No second Connect is sent: the engine has to bring the plant back by itself once the
    // simulator serves again.
    ASSERT_TRUE(link_is<engine::link_state::Connected>("plant")) << link_text("plant");

    const std::string log = log_text();
    const std::string endpoint = fmt::format("127.0.0.1:{}", port);
    EXPECT_TRUE(
        has_line(log, " WARN  korvel_engine::conn: connection plant: link to " + endpoint + " dropped: "))
        << log;
    EXPECT_TRUE(
        has_line(log, " INFO  korvel_engine::conn: connection plant: link to " + endpoint + " up again\n"))
        << log;
    // Were " up again" absent, find would return npos, the largest value, and this would still
    // hold; the expectation above covers that case.
    EXPECT_LT(log.find(" dropped: "), log.find(" up again")) << log;
}

}  // namespace
}  // namespace korvel::app
