// The engine-command flush: the local-simulator rule, the row refresh and the hand-over.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "korvel/engine/engine.hpp"
#include "model/actions/action_fixture.hpp"
#include "model/workbench/engine_flush.hpp"
#include "support/running_engine.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using namespace testing;
namespace cmd = engine::cmd;
namespace ls = engine::link_state;

// Keeps the commands in the order received instead of passing them to an engine, so a test can
// compare the whole sequence once the flush returns.
class RecordingSink final : public EngineSink {
  public:
    void send(engine::EngineCommand c) override { sent.push_back(std::move(c)); }
    std::vector<engine::EngineCommand> sent;
};

// A short text per command, so a whole sequence compares in one line.
std::string describe(const engine::EngineCommand& c) {
    // get_if gives null unless the variant holds that type, so at most one of these branches
    // applies.
    if (const auto* x = std::get_if<cmd::Connect>(&c)) return "connect " + x->conn;
    if (const auto* x = std::get_if<cmd::OpenConnection>(&c)) return "open " + x->profile.id;
    if (const auto* x = std::get_if<cmd::OpenConnectionNoPoll>(&c)) return "open-no-poll " + x->profile.id;
    if (const auto* x = std::get_if<cmd::CloseConnection>(&c)) return "close " + x->conn;
    if (const auto* x = std::get_if<cmd::Disconnect>(&c)) return "disconnect " + x->conn;
    // A command without a word of its own shows its variant index, so an unexpected one still
    // appears in a failed comparison.
    return "other " + std::to_string(c.index());
}
std::vector<std::string> describe(const std::vector<engine::EngineCommand>& cs) {
    std::vector<std::string> out;
    for (const auto& c : cs) out.push_back(describe(c));
    return out;
}

// The port is what follows the last colon, or the whole text when there is none, so [::1]:5020 and
// 5020 both give 5020. One plus sign is allowed. A number above 65535 gives no port, while 0 is a
// port value of its own and not the same as none.
TEST(BindTextPort, PortTextsOfASimulatorBind) {
    const struct {
        const char* bind;
        std::optional<std::uint16_t> port;
    } cases[] = {
        {"127.0.0.1:5020", 5020},
        {"0.0.0.0:5020", 5020},
        {"5020", 5020},
        {"+5020", 5020},
        {"[::1]:5020", 5020},
        {"host:+5020", 5020},
        {"127.0.0.1:", {}},
        {"+", {}},
        {"-", {}},
        {"-5020", {}},
        {"65536", {}},
        {"65535", 65535},
        {"", {}},
        {"++5020", {}},
        {"50 20", {}},
        {"0", 0},
        {"99999999999999999999", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(bind_text_port(c.bind), c.port) << c.bind;
}

class FlushTest : public ActionTest {
  protected:
    std::vector<std::string> flush(std::vector<engine::EngineCommand> queue) {
        // The queue is replaced and the sink is new in each call, so one test can flush many times
        // without commands carrying over.
        app.engine_queue = std::move(queue);
        RecordingSink sink;
        flush_engine_commands(app, store.profiles, sink);
        // The flush empties the queue in every test that uses this helper, also when no engine
        // takes the commands. A failed check here does not stop the sequence from being returned.
        EXPECT_TRUE(app.engine_queue.empty());
        return describe(sink.sent);
    }
};

TEST_F(FlushTest, LocalSimulatorRuleTable) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        std::vector<engine::ConnectionProfile> profiles;
        std::vector<engine::ConnStatus> statuses;
        std::vector<engine::EngineCommand> queue;
        bool polling;
        V sent;
    };
    // The defaults of these two helpers make a matching pair on port 5020, so a case spells out
    // only what it changes.
    const auto sim = [](const char* bind = "127.0.0.1:5020") {
        return sim_profile("sim", "Simulator", bind);
    };
    const auto client = [](const char* id = "plc", const char* host = "127.0.0.1", bool ssh = false) {
        return tcp_profile(id, id, host, 5020, ssh);
    };
    // Same host and port as the matching client; the RTU over TCP transport alone keeps the
    // simulator from being connected for it.
    auto rot = client();
    rot.transport = engine::RtuOverTcpTransport{"127.0.0.1", 5020, {}, std::nullopt};
    // Serving and Connecting simulators are left alone; Disconnected, Failed or no status call for
    // a connect. One connect covers the commands behind it, whether queued or added by the rule:
    // a, b becomes sim, a, b. It does not cover those ahead of it: plc, sim becomes sim, plc, sim.
    // Connect qualifies whatever the polling switch says, OpenConnection only with polling on.
    const Case cases[] = {
        {"disconnected simulator is connected first",
         {sim(), client()},
         {conn_status("sim", ls::Disconnected{})},
         {cmd::Connect{"plc"}},
         true,
         V{"connect sim", "connect plc"}},
        {"no status counts as not connected",
         {sim(), client()},
         {},
         {cmd::Connect{"plc"}},
         true,
         V{"connect sim", "connect plc"}},
        {"failed simulator is connected again",
         {sim(), client()},
         {conn_status("sim", ls::Failed{})},
         {cmd::Connect{"plc"}},
         true,
         V{"connect sim", "connect plc"}},
        {"serving simulator",
         {sim(), client()},
         {conn_status("sim", ls::Serving{})},
         {cmd::Connect{"plc"}},
         true,
         V{"connect plc"}},
        {"connecting simulator",
         {sim(), client()},
         {conn_status("sim", ls::Connecting{})},
         {cmd::Connect{"plc"}},
         true,
         V{"connect plc"}},
        {"two local clients on the port: one simulator connect",
         {sim(), client("a"), client("b")},
         {},
         {cmd::Connect{"a"}, cmd::Connect{"b"}},
         true,
         V{"connect sim", "connect a", "connect b"}},
        {"an earlier connect of the simulator",
         {sim(), client()},
         {},
         {cmd::Connect{"sim"}, cmd::Connect{"plc"}},
         true,
         V{"connect sim", "connect plc"}},
        {"a later connect of the simulator does not count",
         {sim(), client()},
         {},
         {cmd::Connect{"plc"}, cmd::Connect{"sim"}},
         true,
         V{"connect sim", "connect plc", "connect sim"}},
        {"localhost through a tunnel",
         {sim(), client("plc", "localhost", true)},
         {},
         {cmd::Connect{"plc"}},
         true,
         V{"connect plc"}},
        {"host in capitals",
         {sim(), client("plc", "LOCALHOST")},
         {},
         {cmd::Connect{"plc"}},
         true,
         V{"connect plc"}},
        {"another loopback address",
         {sim(), client("plc", "127.0.0.2")},
         {},
         {cmd::Connect{"plc"}},
         true,
         V{"connect plc"}},
        {"localhost",
         {sim(), client("plc", "localhost")},
         {},
         {cmd::Connect{"plc"}},
         true,
         V{"connect sim", "connect plc"}},
        {"::1",
         {sim(), client("plc", "::1")},
         {},
         {cmd::Connect{"plc"}},
         true,
         V{"connect sim", "connect plc"}},
        {"rtu over tcp", {sim(), rot}, {}, {cmd::Connect{"plc"}}, true, V{"connect plc"}},
        {"bind text of digits only",
         {sim("5020"), client()},
         {},
         {cmd::Connect{"plc"}},
         true,
         V{"connect sim", "connect plc"}},
        {"bind text with a plus",
         {sim("0.0.0.0:+5020"), client()},
         {},
         {cmd::Connect{"plc"}},
         true,
         V{"connect sim", "connect plc"}},
        {"bind text ending with the colon",
         {sim("127.0.0.1:"), client()},
         {},
         {cmd::Connect{"plc"}},
         true,
         V{"connect plc"}},
        {"open with polling off",
         {sim(), client()},
         {},
         {cmd::OpenConnection{client()}},
         false,
         V{"open plc"}},
        {"open with polling on",
         {sim(), client()},
         {},
         {cmd::OpenConnection{client()}},
         true,
         V{"connect sim", "open plc"}},
        {"connect with polling off",
         {sim(), client()},
         {},
         {cmd::Connect{"plc"}},
         false,
         V{"connect sim", "connect plc"}},
        {"open without polling never qualifies",
         {sim(), client()},
         {},
         {cmd::OpenConnectionNoPoll{client()}},
         true,
         V{"open-no-poll plc"}},
        {"unknown connection", {sim()}, {}, {cmd::Connect{"plc"}}, true, V{"connect plc"}},
    };
    for (const auto& c : cases) {
        // Adds the case name to every failure in this pass, including the queue check inside
        // flush.
        SCOPED_TRACE(c.name);
        store.profiles.clear();
        for (const auto& p : c.profiles) store.profiles.push_back(engine::clone_connection_profile(p));
        set_running_status(c.statuses);
        app.polling = c.polling;
        std::vector<engine::EngineCommand> queue;
        // The cases are const, so the commands are copied into a queue that the flush may use up.
        for (const auto& q : c.queue) queue.push_back(q);
        EXPECT_EQ(flush(std::move(queue)), c.sent);
    }
}

// The client is at an outside address when its connect is queued and moves to loopback afterwards.
// The simulator is still connected first, so the rule is worked out from the profiles handed to
// the flush and not from anything noted at queue time.
TEST_F(FlushTest, RuleReadsTheProfilesAsSavedWhenTheFlushRuns) {
    store.profiles = {sim_profile("sim", "Simulator"), tcp_profile("plc", "PLC", "10.0.0.5")};
    set_running_status({});
    app.engine_queue.emplace_back(cmd::Connect{"plc"});
    // Changed in the same frame, before the flush.
    std::get<engine::TcpTransport>(store.profiles[1].transport).host = "127.0.0.1";
    RecordingSink sink;
    flush_engine_commands(app, store.profiles, sink);
    EXPECT_EQ(describe(sink.sent), (std::vector<std::string>{"connect sim", "connect plc"}));
}

TEST_F(FlushTest, RowsMarkedStaleByOpensClosesAndMapReloads) {
    set_running_status({});
    const struct {
        engine::EngineCommand c;
        bool stale;
    } cases[] = {
        {cmd::OpenConnection{}, true}, {cmd::OpenConnectionNoPoll{}, true}, {cmd::CloseConnection{"x"}, true},
        {cmd::ReloadMap{"m"}, true},   {cmd::Connect{"x"}, false},          {cmd::SetPolling{false}, false},
    };
    for (const auto& c : cases) {
        // Cleared before each flush, because a mark left by the previous case would hide a command
        // that fails to set it, or blame one that does not.
        app.rows_stale = false;
        flush({c.c});
        EXPECT_EQ(app.rows_stale, c.stale) << describe(c.c);
    }
}

// A unit's interval is changed in its saved profile with the command; the rows show the saved one.
TEST_F(FlushTest, RowsMarkedStaleByAUnitIntervalChange) {
    set_running_status({});
    app.rows_stale = false;
    flush({cmd::SetUnitInterval{"x", 1, 500}});
    EXPECT_TRUE(app.rows_stale);
}

TEST_F(FlushTest, WithoutAnEngineEveryCommandIsDroppedAndRowsStillMarked) {
    store.profiles = {sim_profile("sim", "Simulator"), tcp_profile("plc", "PLC")};
    set_fixed_status({});
    app.rows_stale = false;
    // Neither the queued commands nor a simulator connect reach the sink, and the helper also
    // finds the queue empty, so nothing waits for a later engine. The close is what marks the
    // rows: marking does not depend on delivery.
    EXPECT_TRUE(flush({cmd::Connect{"plc"}, cmd::CloseConnection{"x"}}).empty());
    EXPECT_TRUE(app.rows_stale);
}

// The sink against a running engine: what it sends arrives, and once the engine has ended a send is
// dropped without a word.
TEST_F(FlushTest, ChannelSinkDeliversToTheEngineAndDropsSilentlyOnceItEnded) {
    // Declared before the engine so that it is destroyed after it; the directory the engine was
    // given stays in place for as long as the engine lives.
    const testing::TempDir maps;
    testing::RunningEngine running(maps.path());
    // The handle is dereferenced right below, so a failed start has to end the test here, with the
    // engine's own error text.
    ASSERT_TRUE(running.handle) << running.error;
    engine::EngineHandle& handle = *running.handle;
    const auto& shared = running.shared;

    ChannelEngineSink sink(handle.sender);
    sink.send(cmd::OpenConnectionNoPoll{tcp_profile("a", "A")});
    sink.send(cmd::OpenConnectionNoPoll{tcp_profile("b", "B")});
    // The ids are copied out inside the callback, so nothing refers to the shared state once
    // with_read has returned.
    const auto ids = [&] {
        return shared->with_read([](const engine::SharedState& s) {
            std::vector<std::string> out;
            for (const auto& c : s.connections) out.push_back(c.profile.id);
            return out;
        });
    };
    // Sending only hands the commands over, so the test waits until both connections show up
    // before it compares their order.
    running.wait_until([&] { return ids().size() >= 2; });
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b"}));

    // Shutting down and joining first makes sure the engine has ended; otherwise the next send
    // could still be accepted and the drop would not be tested.
    handle.shutdown_and_join();
    EXPECT_TRUE(handle.sender.is_closed());
    sink.send(cmd::Connect{"a"});  // the engine has ended: dropped, nothing reported
    // The raw sender tells its caller with false that the command was not taken; the sink returns
    // nothing, so its callers cannot notice.
    EXPECT_FALSE(handle.sender.send(cmd::Connect{"b"}));
}

}  // namespace
}  // namespace korvel::app
