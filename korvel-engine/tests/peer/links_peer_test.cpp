// Links against real peers: pymodbus servers over loopback TCP, over a pseudo-terminal pair and over
// socat between a TCP port and a pseudo-terminal, driven through the engine's commands.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine_driver.hpp"
#include "engine_fixture.hpp"
#include "links_support.hpp"
#include "peer/peer_process.hpp"

namespace korvel::engine {
namespace {

using namespace std::chrono_literals;
using korvel::engine::testing::closed_port;
using korvel::engine::testing::EngineDriver;
using korvel::engine::testing::make_temp_dir;
using korvel::engine::testing::PeerProcess;
using korvel::engine::testing::write_file;

// Register indexes: a 0, b 1, f 2, in 3, c 4.
const char* const test_map =
    R"({"title": "T", "registers": [)"
    R"({"address": 0, "name": "a", "type": "uint16", "writable": true},)"
    R"({"address": 1, "name": "b", "type": "uint16", "writable": true},)"
    R"({"address": 4, "name": "f", "type": "float32", "writable": true},)"
    R"({"address": 10, "name": "in", "kind": "input", "type": "uint16"},)"
    R"({"address": 3, "name": "c", "kind": "coil", "type": "bool", "writable": true}]})";

// The map name is the file that SetUp writes into the directory handed to the engine driver, so
// every device built here shares the test map. fmt prints a uint8_t as a number, so unit 9 is
// named "u9". The short interval gives a test many poll cycles within its wait limits.
DeviceProfile dev(std::uint8_t unit) {
    DeviceProfile d;
    d.unit = unit;
    d.name = fmt::format("u{}", unit);
    d.map_file = "t.json";
    d.interval_ms = 50;
    return d;
}

// The id doubles as the name, and is copied from p.id because the parameter has been moved from by
// then. The 200 ms time-out shows up in expected texts such as "no reply in 200 ms", so changing
// it here breaks those checks; tests that need another value set it on the returned profile.
ConnectionProfile tcp_conn(std::string id, std::uint16_t port, std::vector<DeviceProfile> devices) {
    ConnectionProfile p;
    p.id = std::move(id);
    p.name = p.id;
    TcpTransport t;
    t.host = "127.0.0.1";
    t.port = port;
    p.transport = t;
    p.timeout_ms = 200;
    p.devices = std::move(devices);
    return p;
}

// Every test gets a fresh directory and engine driver. Commands go in through the driver and are
// not waited for, so a test first waits for a condition with wait_conn or a helper built on it,
// and then inspects the result through status.
class LinksPeer : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = make_temp_dir("links");
        write_file(dir / "t.json", test_map);
        driver = std::make_unique<EngineDriver>(dir);
    }
    // The engine is shut down before its directory goes away, so it can't be using the directory
    // during the removal. The error_code overload keeps a failed removal from throwing.
    void TearDown() override {
        driver->shutdown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Runs f on the connection's status inside the driver's read and hands back its result. The
    // connection must already exist, so callers wait for it first. The callbacks return by value
    // whatever is needed afterwards; a reference into the status must not leave f.
    template <typename F>
    auto status(const std::string& id, F&& f) {
        return driver->read([&](const SharedState& s) {
            const ConnStatus* c = find_conn_status(s.connections, id);
            EXPECT_NE(c, nullptr);
            return f(*c);
        });
    }
    // A connection that is not in the state yet counts as "not yet" and not as an error, so this
    // may be called straight after sending the command that opens it. The result is false when the
    // limit passes without the predicate holding.
    bool wait_conn(const std::string& id, const std::function<bool(const ConnStatus&)>& pred,
                   std::chrono::milliseconds limit = 10s) {
        return driver->wait_for(
            [&](const SharedState& s) {
                const ConnStatus* c = find_conn_status(s.connections, id);
                return c && pred(*c);
            },
            limit);
    }
    // A whole cycle completed: every register has a reading and the row says polled.
    static bool polled(const ConnStatus& c, std::size_t unit_index = 0) {
        // The row may not be there yet when the connection first appears, and indexing it would
        // then be out of range.
        if (c.units.size() <= unit_index) return false;
        const auto& u = c.units[unit_index];
        // all_of is true for an empty list, so the values alone would not prove that a cycle ran;
        // the state has to say so too.
        return std::holds_alternative<unit_state::Polled>(u.state) &&
               std::all_of(u.values.begin(), u.values.end(), [](const ValueSlot& v) { return v.present; });
    }
    // Connects (again) until the link is up; the peer may need a moment to listen.
    bool connect_until_up(const std::string& id) {
        // Fifty rounds of up to 200 ms bound the wait at about ten seconds. The command is sent
        // again in each round, so an attempt that was refused because the peer was not listening
        // yet does no harm.
        for (int i = 0; i < 50; ++i) {
            driver->send(cmd::Connect{id});
            if (wait_conn(
                    id,
                    [](const ConnStatus& c) { return std::holds_alternative<link_state::Connected>(c.link); },
                    200ms)) {
                return true;
            }
        }
        return false;
    }
    // Copies the request's entries in the order the status holds them. A register write has one
    // entry and a block write has one per block, which is why tests can match v[0], v[1] and v[2]
    // to the blocks they sent.
    std::vector<WriteOutcomeEntry> outcomes_of(const std::string& id, std::uint64_t request) {
        return status(id, [&](const ConnStatus& c) {
            std::vector<WriteOutcomeEntry> v;
            for (const auto& e : c.write_outcomes) {
                if (e.request_id == request) v.push_back(e);
            }
            return v;
        });
    }
    // Refused and failed entries count as settled just like written ones; only Pending does not.
    // The comparison is for equality, so n must be the exact number of entries: 1 for a register
    // write, the number of blocks for a block write. A wrong n runs into the time limit.
    bool wait_written(const std::string& id, std::uint64_t request, std::size_t n) {
        return wait_conn(id, [&](const ConnStatus& c) {
            std::size_t done = 0;
            for (const auto& e : c.write_outcomes) {
                if (e.request_id == request && !std::holds_alternative<write_outcome::Pending>(e.outcome))
                    ++done;
            }
            return done == n;
        });
    }

    // Besides the register map this holds the pseudo-terminal links of the serial tests, so
    // TearDown clears those away as well.
    std::filesystem::path dir;
    std::unique_ptr<EngineDriver> driver;
};

// Values are indexed like the map's registers, not by address. The numbers follow the addresses:
// holding registers read 100 plus the address, so f at address 4 gives the words 104 and 105, and
// the input register at address 10 reads 210.
void expect_test_values(const UnitStatus& u) {
    // Guards the indexing below. A failed ASSERT leaves only this helper; the calling test carries
    // on.
    ASSERT_EQ(u.values.size(), 5u);
    EXPECT_TRUE(u.values[0].present);
    EXPECT_EQ(u.values[0].words[0], 100);
    EXPECT_EQ(u.values[1].words[0], 101);
    EXPECT_EQ(u.values[2].count, 2);
    EXPECT_EQ(u.values[2].words[0], 104);
    EXPECT_EQ(u.values[2].words[1], 105);
    EXPECT_EQ(u.values[3].words[0], 210);
    // The coil is expected to read 0, which says little by itself, so its presence is checked as
    // well.
    EXPECT_TRUE(u.values[4].present);
    EXPECT_EQ(u.values[4].words[0], 0);
    EXPECT_TRUE(std::holds_alternative<unit_state::Polled>(u.state));
    EXPECT_FALSE(u.last_error.has_value());
    // Numeric holding and input registers are charted; the coil is not.
    EXPECT_FALSE(u.histories[0].samples.empty());
    // Although f spans two words it is one charted register, with its history at the same index as
    // its value.
    EXPECT_FALSE(u.histories[2].samples.empty());
    EXPECT_TRUE(u.histories[4].samples.empty());
    EXPECT_GT(u.stats.avg_us, 0u);
}

// Test processes pick ports side by side: a port taken by another listener before the server binds it must
// not pass for the server.
TEST(PeerServer, AnotherListenerOnThePortIsNotTheServer) {
    asio::io_context io;
    // Port 0 lets the system choose a free port. The acceptor is already listening and stays open
    // to the end of the test, so the server started below can't bind the port.
    asio::ip::tcp::acceptor taken(io, {asio::ip::make_address("127.0.0.1"), 0});
    const auto port = taken.local_endpoint().port();
    PeerProcess server(testing::tcp_server_argv(port));
    // A bare connection attempt would succeed here, because the acceptor above takes it. The wait
    // must therefore tell whose listener it found.
    EXPECT_FALSE(testing::wait_listening(server, port));
}

TEST_F(LinksPeer, ModbusTcpPollingPublishesWordsAndValues) {
    const auto port = closed_port();
    PeerProcess server(testing::tcp_server_argv(port));
    ASSERT_TRUE(testing::wait_listening(server, port));
    driver->send(cmd::OpenConnection{tcp_conn("T", port, {dev(1)})});
    ASSERT_TRUE(wait_conn("T", [](const ConnStatus& c) { return polled(c); }));
    status("T", [](const ConnStatus& c) {
        expect_test_values(c.units[0]);
        // Transaction ids count from 1 on a fresh link.
        const auto& first = c.frames.records.front();
        // The first two bytes of a Modbus TCP request are the transaction id, high byte first: 0
        // and 1 make id 1, and the next record carries 2 in its low byte.
        EXPECT_EQ(first.seq, 1u);
        EXPECT_EQ(first.request[0], 0);
        EXPECT_EQ(first.request[1], 1);
        EXPECT_EQ(c.frames.records[1].request[1], 2);
        EXPECT_TRUE(std::holds_alternative<frame_outcome::Ok>(first.outcome));
        // TCP needs no silent interval between frames; the serial test below expects a real gap in
        // the same field.
        EXPECT_EQ(c.statistics.gap_us, 0u);
        return 0;
    });
}

TEST_F(LinksPeer, WritesWithReadBackAndReadOnlyRefusal) {
    const auto port = closed_port();
    PeerProcess server(testing::tcp_server_argv(port));
    ASSERT_TRUE(testing::wait_listening(server, port));
    driver->send(cmd::OpenConnection{tcp_conn("W", port, {dev(1)})});
    ASSERT_TRUE(wait_conn("W", [](const ConnStatus& c) { return polled(c); }));

    // The fields are connection, unit, register index, request id and words. The index is the
    // position in the map: index 2 is f at address 4, and index 4 is the coil c at address 3.
    driver->send(cmd::WriteRegister{"W", 1, 0, 1, {555}});             // FC06
    driver->send(cmd::WriteRegister{"W", 1, 2, 2, {0x4049, 0x0FDB}});  // FC16, two words
    driver->send(cmd::WriteRegister{"W", 1, 4, 3, {1}});               // FC05
    driver->send(cmd::WriteRegister{"W", 1, 2, 4, {7}});               // wrong word count
    driver->send(cmd::WriteRegister{"W", 1, 3, 5, {7}});               // input register
    driver->send(cmd::WriteRegister{"W", 0, 0, 6, {7}});               // broadcast not allowed
    // The three refusals settle as well as the three writes, so each of the six ids ends with
    // exactly one finished entry.
    for (std::uint64_t id = 1; id <= 6; ++id) ASSERT_TRUE(wait_written("W", id, 1)) << id;

    // at and std::get throw on a missing entry or another outcome, so a wrong result fails the
    // test with an exception and is never read as a written value.
    auto written = [&](std::uint64_t id) {
        auto v = outcomes_of("W", id);
        EXPECT_EQ(v.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<write_outcome::Written>(v.at(0).outcome)) << id;
        return std::get<write_outcome::Written>(v.at(0).outcome);
    };
    EXPECT_EQ(written(1).read_back, (std::vector<std::uint16_t>{555}));
    EXPECT_EQ(written(2).read_back, (std::vector<std::uint16_t>{0x4049, 0x0FDB}));
    EXPECT_EQ(written(3).read_back, (std::vector<std::uint16_t>{1}));
    auto refused = [&](std::uint64_t id) {
        return std::get<write_outcome::NotWritten>(outcomes_of("W", id).at(0).outcome).text;
    };
    EXPECT_EQ(refused(4), "f takes 2 words, got 1");
    EXPECT_EQ(refused(5), "in is not writable");
    EXPECT_EQ(refused(6), "unit 0 is broadcast: every device on the line would apply it, and none answers");
    // Poll frames may lie between the writes, so only frames of write and read-back origin are
    // compared. Each write is followed by a read of the same table: function 3 after 6 and 16,
    // function 1 after the coil's 5. The refused requests 4 to 6 add nothing to the list.
    status("W", [](const ConnStatus& c) {
        std::vector<std::uint8_t> functions;
        for (const auto& f : c.frames.records) {
            if (f.origin == ExchangeOrigin::Write || f.origin == ExchangeOrigin::ReadBack)
                functions.push_back(f.function);
        }
        EXPECT_EQ(functions, (std::vector<std::uint8_t>{6, 3, 16, 3, 5, 1}));
        // The read-back is the register's reading until the next poll (or the poll already saw it).
        EXPECT_EQ(c.units[0].values[0].words[0], 555);
        return 0;
    });

    // A second connection to the same server, opened without polling so that any frame in its log
    // could only come from the writes that must be refused.
    auto ro = tcp_conn("R", port, {dev(1)});
    ro.read_only = true;
    driver->send(cmd::OpenConnectionNoPoll{ro});
    driver->send(cmd::WriteRegister{"R", 1, 0, 10, {1}});
    driver->send(cmd::WriteBlocks{"R", 11, {BlockWriteItem{{1}, 0, 1}, BlockWriteItem{{2}, 1, 1}}});
    // A refused block write still yields one outcome per block, hence two entries for request 11
    // and one for request 10.
    ASSERT_TRUE(wait_written("R", 11, 2));
    ASSERT_TRUE(wait_written("R", 10, 1));
    for (std::uint64_t id : {10, 11}) {
        for (const auto& e : outcomes_of("R", id)) {
            EXPECT_EQ(std::get<write_outcome::NotWritten>(e.outcome).text,
                      "read-only connection: writes are refused");
        }
    }
    // The refusal comes before anything is put on the wire.
    EXPECT_EQ(status("R", [](const ConnStatus& c) { return c.frames.size(); }), 0u);
}

TEST_F(LinksPeer, BlockWriteStopsAfterATimedOutBlock) {
    const auto port = closed_port();
    PeerProcess server(testing::tcp_server_argv(port, "1"));
    ASSERT_TRUE(testing::wait_listening(server, port));
    auto p = tcp_conn("B", port, {dev(1), dev(2)});  // unit 2 is not served: it stays silent
    // With read-back on, each written block would add a read frame and the count of two below
    // would not hold.
    p.readback = false;
    // Polling is switched off before the connection opens, so the frame log holds block writes
    // only.
    driver->send(cmd::SetPolling{false});
    driver->send(cmd::OpenConnectionNoPoll{p});
    ASSERT_TRUE(connect_until_up("B"));
    // Each item is its words, its start and its unit. The middle block goes to the silent unit 2,
    // so the first must succeed, the second time out and the third, though its unit would answer,
    // must not be sent.
    driver->send(cmd::WriteBlocks{
        "B", 9, {BlockWriteItem{{1, 2}, 0, 1}, BlockWriteItem{{3}, 0, 2}, BlockWriteItem{{4}, 1, 1}}});
    ASSERT_TRUE(wait_written("B", 9, 3));
    auto v = outcomes_of("B", 9);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<write_outcome::Written>(v[0].outcome));
    EXPECT_EQ(std::get<write_outcome::NotWritten>(v[1].outcome).text, "no reply in 200 ms");
    EXPECT_EQ(std::get<write_outcome::NotWritten>(v[2].outcome).text, "not sent: an earlier block failed");
    status("B", [](const ConnStatus& c) {
        // Only the two sent frames are on the wire.
        EXPECT_EQ(c.frames.size(), 2u);
        // EXPECT does not stop the lambda, and ASSERT can't be used in one that returns a value,
        // so this return protects the indexing below.
        if (c.frames.size() != 2) return 0;
        EXPECT_EQ(c.frames.records[0].unit, 1);
        EXPECT_EQ(c.frames.records[1].unit, 2);
        EXPECT_TRUE(std::holds_alternative<frame_outcome::Timeout>(c.frames.records[1].outcome));
        return 0;
    });
    // A block write with findings in its second block sends nothing.
    driver->send(cmd::WriteBlocks{
        "B", 10, {BlockWriteItem{{1}, 0, 1}, BlockWriteItem{{3}, 50, 1}, BlockWriteItem{{4}, 1, 1}}});
    // All three blocks settle although none is sent: the blocks are validated together before the
    // first goes out, so block 0, which is fine by itself, is held back too.
    ASSERT_TRUE(wait_written("B", 10, 3));
    auto w = outcomes_of("B", 10);
    EXPECT_EQ(std::get<write_outcome::NotWritten>(w[0].outcome).text,
              "not sent: another block failed validation");
    // The block at fault reports its own reason. Its exact wording is left open; it only must
    // differ from the text given to the blocks that were held back.
    EXPECT_NE(std::get<write_outcome::NotWritten>(w[1].outcome).text,
              "not sent: another block failed validation");
    EXPECT_EQ(std::get<write_outcome::NotWritten>(w[2].outcome).text,
              "not sent: another block failed validation");
    // Still the two frames of the first block write.
    EXPECT_EQ(status("B", [](const ConnStatus& c) { return c.frames.size(); }), 2u);
}

TEST_F(LinksPeer, ASilentUnitBacksOffWithoutBlockingTheOthers) {
    const auto port = closed_port();
    PeerProcess server(testing::tcp_server_argv(port, "1"));
    ASSERT_TRUE(testing::wait_listening(server, port));
    auto p = tcp_conn("S", port, {dev(1), dev(9)});
    p.timeout_ms = 100;
    // One retry means two requests in each failed cycle. The wait below ends at two failures,
    // which makes 2 x 2 = 4 frames to unit 9 and 4 time-outs.
    p.retries = 1;
    driver->send(cmd::OpenConnection{p});
    ASSERT_TRUE(wait_conn("S", [](const ConnStatus& c) {
        const auto* b = std::get_if<unit_state::BackingOff>(&c.units[1].state);
        return b && b->failures == 2;
    }));
    status("S", [](const ConnStatus& c) {
        EXPECT_EQ(c.units[1].last_error, "no reply in 100 ms");
        // Unit 1 was polled all along.
        EXPECT_GT(c.units[0].stats.ok, 5u);
        // With one retry every cycle of unit 9 sent its request twice.
        std::size_t to9 = 0;
        for (const auto& f : c.frames.records) to9 += f.unit == 9 ? 1 : 0;
        EXPECT_EQ(to9, 4u);
        // The connection's total equals the count for unit 9, so unit 1 contributed no time-out.
        EXPECT_EQ(c.statistics.timeouts, 4u);
        return 0;
    });
}

TEST_F(LinksPeer, RefusedEndpointAndReconnectAfterThePeerRestarts) {
    const auto port = closed_port();
    // Nothing listens on the port yet, so the first attempt must end in Failed.
    driver->send(cmd::OpenConnection{tcp_conn("X", port, {dev(1)})});
    ASSERT_TRUE(wait_conn(
        "X", [](const ConnStatus& c) { return std::holds_alternative<link_state::Failed>(c.link); }));
    auto failed = status("X", [](const ConnStatus& c) { return std::get<link_state::Failed>(c.link); });
    // The text is the endpoint followed by the system's own message for a refused connection.
    EXPECT_EQ(failed.text, fmt::format("127.0.0.1:{}: Connection refused", port));
    EXPECT_FALSE(failed.hint.has_value());

    auto server = std::make_unique<PeerProcess>(testing::tcp_server_argv(port));
    ASSERT_TRUE(testing::wait_listening(*server, port));
    ASSERT_TRUE(connect_until_up("X"));
    ASSERT_TRUE(wait_conn("X", [](const ConnStatus& c) { return polled(c); }));
    // Destroying the process object ends the server while the link is in use, so the failure reads
    // as a lost connection and not as a refused one.
    server.reset();
    ASSERT_TRUE(wait_conn("X", [](const ConnStatus& c) {
        const auto* f = std::get_if<link_state::Failed>(&c.link);
        return f && f->text.starts_with("connection lost: ");
    }));
    // Taken while the link is down, so any increase must come from after the restart. The wait
    // below asks for more than one new reply.
    const auto ok_before = status("X", [](const ConnStatus& c) { return c.units[0].stats.ok; });
    server = std::make_unique<PeerProcess>(testing::tcp_server_argv(port));
    ASSERT_TRUE(testing::wait_listening(*server, port));
    // The link was up, so the task reconnects by itself after its back-off.
    ASSERT_TRUE(wait_conn(
        "X", [&](const ConnStatus& c) { return c.units[0].stats.ok > ok_before + 1; }, 40s));
}

// A connect asked for while the link is up must not turn a later loss into a single attempt.
TEST_F(LinksPeer, AConnectWhileUpKeepsTheBackOffAfterALoss) {
    const auto port = closed_port();
    auto server = std::make_unique<PeerProcess>(testing::tcp_server_argv(port));
    ASSERT_TRUE(testing::wait_listening(*server, port));
    driver->send(cmd::OpenConnection{tcp_conn("X", port, {dev(1)})});
    ASSERT_TRUE(connect_until_up("X"));
    ASSERT_TRUE(wait_conn("X", [](const ConnStatus& c) { return polled(c); }));
    // The task takes its commands in order: once the read asked after the connect is done, so is the connect.
    const auto ok_before = status("X", [](const ConnStatus& c) { return c.units[0].stats.ok; });
    driver->send(cmd::Connect{"X"});
    driver->send(cmd::ReadUnitNow{"X", 0});
    ASSERT_TRUE(wait_conn("X", [&](const ConnStatus& c) { return c.units[0].stats.ok > ok_before; }));

    // Kills the server but keeps the object, since the pointer is replaced further down.
    server->kill_now();
    // A refusal, unlike "connection lost", shows that the task has already tried to reconnect and
    // failed. Only then is the server brought back, so a task that gave up after a single attempt
    // would never reach it.
    ASSERT_TRUE(wait_conn(
        "X",
        [](const ConnStatus& c) {
            const auto* f = std::get_if<link_state::Failed>(&c.link);
            return f && f->text.ends_with("Connection refused");
        },
        20s));
    const auto ok_down = status("X", [](const ConnStatus& c) { return c.units[0].stats.ok; });
    // The new process starts before the assignment destroys the old object. That works because the
    // old server was killed above and no longer holds the port.
    server = std::make_unique<PeerProcess>(testing::tcp_server_argv(port));
    ASSERT_TRUE(testing::wait_listening(*server, port));
    // No Connect is sent from here on, so the new replies can only come from the task's own
    // retries.
    ASSERT_TRUE(wait_conn(
        "X", [&](const ConnStatus& c) { return c.units[0].stats.ok > ok_down + 1; }, 40s));
}

TEST_F(LinksPeer, RtuOverAPseudoTerminalPair) {
    const auto a = dir / "ttyA";
    const auto b = dir / "ttyB";
    // socat joins two pseudo-terminals: the server opens ttyA and the engine ttyB. Without raw and
    // echo=0 the terminal layer could alter binary bytes and send requests back to their sender.
    PeerProcess socat({"/usr/bin/socat", fmt::format("pty,raw,echo=0,link={}", a.string()),
                       fmt::format("pty,raw,echo=0,link={}", b.string())});
    // Both links must exist before the server and the engine try to open them.
    ASSERT_TRUE(testing::wait_path(a) && testing::wait_path(b));
    PeerProcess server(testing::rtu_server_argv(a.string(), 19200));
    ConnectionProfile p;
    p.id = "P";
    p.name = "P";
    RtuTransport t;
    t.path = b.string();
    t.line = core::LineSettings{19200, 8, core::Parity::None, 1};
    p.transport = t;
    p.timeout_ms = 500;
    // Nothing here reports when the serial server has opened its end, so early requests may go
    // unanswered. Retries and the longer limit below leave room for that.
    p.retries = 2;
    p.devices = {dev(1)};
    driver->send(cmd::OpenConnection{p});
    // The result is kept instead of asserted at once, so that the link state and last error can be
    // reported before the test stops.
    const bool ok = wait_conn(
        "P", [](const ConnStatus& c) { return polled(c); }, 20s);
    status("P", [&](const ConnStatus& c) {
        if (ok) return 0;
        ADD_FAILURE() << "link " << c.link.index() << " error " << c.units[0].last_error.value_or("-")
                      << " frames " << c.frames.size();
        if (const auto* f = std::get_if<link_state::Failed>(&c.link)) ADD_FAILURE() << f->text;
        return 0;
    });
    ASSERT_TRUE(ok);
    status("P", [](const ConnStatus& c) {
        expect_test_values(c.units[0]);
        // The gap is 3.5 characters of 11 bits: 38.5 / 19200 s is 2005 microseconds. Counting the
        // 10 bits of a character without parity would give 1823.
        EXPECT_EQ(c.statistics.gap_us, 2005u);
        // RTU frames carry the unit id first and a CRC last.
        const auto& f = c.frames.records.back();
        EXPECT_EQ(f.request[0], 1);
        return 0;
    });
}

TEST_F(LinksPeer, RtuOverTcpThroughSocat) {
    const auto s = dir / "ttyS";
    const auto port = closed_port();
    // Without the fork option tcp-listen accepts a single connection, so the engine's successful
    // connect is the only one this bridge serves.
    PeerProcess socat({"/usr/bin/socat", fmt::format("pty,raw,echo=0,link={}", s.string()),
                       fmt::format("tcp-listen:{},bind=127.0.0.1,reuseaddr", port)});
    // The link shows only that the pseudo-terminal exists; the TCP side may not be listening yet,
    // which connect_until_up makes up for.
    ASSERT_TRUE(testing::wait_path(s));
    PeerProcess server(testing::rtu_server_argv(s.string(), 19200));
    ConnectionProfile p;
    p.id = "O";
    p.name = "O";
    RtuOverTcpTransport t;
    t.host = "127.0.0.1";
    t.port = port;
    t.line = core::LineSettings{19200, 8, core::Parity::None, 1};
    p.transport = t;
    p.timeout_ms = 500;
    p.retries = 2;
    p.devices = {dev(1)};
    driver->send(cmd::OpenConnectionNoPoll{p});
    ASSERT_TRUE(connect_until_up("O"));
    driver->send(cmd::SetPolling{true});
    ASSERT_TRUE(wait_conn(
        "O", [](const ConnStatus& c) { return polled(c); }, 20s));
    status("O", [](const ConnStatus& c) {
        expect_test_values(c.units[0]);
        // The unit id comes first even over TCP: the stream carries plain RTU frames without the
        // transaction header.
        EXPECT_EQ(c.frames.records.back().request[0], 1);
        return 0;
    });
}

}  // namespace
}  // namespace korvel::engine
