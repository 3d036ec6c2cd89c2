// Simulator connections driven through the engine's commands on a real engine thread: start, publishing
// of exchanges and values, the value commands, stop and start failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "capturing_logger.hpp"
#include "engine_driver.hpp"
#include "engine_fixture.hpp"
#include "korvel/core/map_json.hpp"
#include "sim_fixture.hpp"

using namespace korvel;
using namespace korvel::engine;
using namespace korvel::engine::testing;
using korvel::sim::testing::TcpClient;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

namespace {

// Each test gets a fresh engine with its own map folder and drives a simulator connection named
// "S" through it. Commands go in through the driver, a TCP client plays the Modbus master, and
// results are read back from the shared state that the engine thread publishes. Because that
// thread runs on its own, a test first waits, with wait_for or settle, and then checks. The
// helpers look up "S" by id and return copies, so what they hand out stays valid after the state
// has changed.
class EngineSim : public ::testing::Test {
  protected:
    // The map is on disk before a connection is opened, because the engine finds a profile's map
    // file by name in this folder.
    void SetUp() override {
        dir = make_temp_dir("sim");
        write_file(dir / "cold.json", core::map_to_json(core::sample_map_cold_room()));
        engine = std::make_unique<EngineDriver>(dir);
    }
    // The engine stops before its folder is removed, so it cannot still be using maps or
    // recordings there. The error code overload keeps a failed removal from throwing out of the
    // teardown.
    void TearDown() override {
        engine->shutdown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Port 0 lets the system choose a free port, which port() reads back later. With rtu on, the
    // simulator offers a pseudo terminal besides TCP. The map is named twice: the transport's copy
    // is what the simulator serves, and the device's gives unit 1 its row in the connection
    // status.
    static ConnectionProfile profile(std::string bind = "127.0.0.1:0", bool rtu = true,
                                     std::string map = "cold.json") {
        ConnectionProfile p = sim_profile("S", map);
        auto& t = std::get<SimulatorTransport>(p.transport);
        t.tcp_bind = std::move(bind);
        t.rtu = rtu;
        p.devices = {device(1, map, "cold room")};
        return p;
    }
    // Gives a default LinkState when "S" is not listed, so a check for a particular state fails
    // instead of reading through a null pointer.
    LinkState link() {
        return engine->read([](const SharedState& s) {
            const ConnStatus* c = find_conn_status(s.connections, "S");
            return c ? c->link : LinkState{};
        });
    }
    // Empty until a start has succeeded. After a stop the entry is still there with running false,
    // so having a value does not mean that the simulator is serving.
    std::optional<SimStatus> sim_status() {
        return engine->read([](const SharedState& s) -> std::optional<SimStatus> {
            for (const auto& x : s.simulators) {
                if (x.connection_id == "S") return x;
            }
            return std::nullopt;
        });
    }
    std::uint16_t port() {
        auto ep = sim_status()->tcp_endpoint.value_or(":0");
        return static_cast<std::uint16_t>(std::stoi(ep.substr(ep.rfind(':') + 1)));
    }
    // Waits for the published link, not for the command to be taken, so once it holds the
    // endpoints can be used.
    bool serving() {
        return engine->wait_for([](const SharedState& s) {
            const ConnStatus* c = find_conn_status(s.connections, "S");
            return c && std::holds_alternative<link_state::Serving>(c->link);
        });
    }

    std::filesystem::path dir;
    std::unique_ptr<EngineDriver> engine;
};

// Finds a register's position in the map, which is also its index in the published values,
// histories, generators and clock flags. It is not the Modbus address. An unknown name gives 0,
// the same as the first register, so pass names that the map has.
std::size_t index_of(const core::Map& m, std::string_view name) {
    for (std::size_t i = 0; i < m.registers.size(); ++i) {
        if (m.registers[i].name == name) return i;
    }
    return 0;
}

}  // namespace

TEST_F(EngineSim, ServesAndPublishesExchangesAndValues) {
    engine->send(cmd::OpenConnectionNoPoll{profile()});
    engine->send(cmd::Connect{"S"});
    ASSERT_TRUE(serving());
    // This copy is kept for the whole test: it is compared after the second start, and its pty
    // path is still needed once the link no longer shows it.
    auto l = std::get<link_state::Serving>(link());
    ASSERT_TRUE(l.pty);
    ASSERT_TRUE(l.tcp);
    EXPECT_TRUE(std::filesystem::exists(*l.pty));
    auto st = sim_status();
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->running);
    EXPECT_EQ(st->unit, 1);
    EXPECT_EQ(st->tcp_endpoint, l.tcp);

    // A second start changes nothing.
    engine->send(cmd::StartSimulator{"S"});
    ASSERT_TRUE(engine->settle());
    // Equal endpoints show that the running simulator was left alone; with port 0, a restart would
    // have been free to pick another port.
    EXPECT_EQ(std::get<link_state::Serving>(link()), l);

    const core::Map map = core::sample_map_cold_room();
    const std::size_t setpoint = index_of(map, "setpoint");
    TcpClient c(port());
    // Seven registers from address 3 make a reply of 7 header bytes, a function code, a byte count
    // and 14 data bytes, hence 7 + 16.
    Bytes r1 = c.request(1, 1, core::encode_request_pdu(core::ReadHoldingRegisters{3, 7}));
    EXPECT_EQ(r1.size(), 7u + 16u);
    // The register holds tenths as a signed 16-bit number: -150 travels as 0xFF6A and stands for
    // -15.0. The reply repeats address and value, so it has 7 + 5 bytes.
    Bytes r2 = c.request(
        2, 1, core::encode_request_pdu(core::WriteSingleRegister{3, static_cast<std::uint16_t>(-150)}));
    EXPECT_EQ(r2.size(), 12u);

    // Both exchanges land in the frame ring, numbered 1 and 2, and the unit row shows the new setpoint.
    ASSERT_TRUE(engine->wait_for([&](const SharedState& s) {
        // An exchange is answered before it is published, so the state may lag behind the client.
        // Until both frames and the unit row are there, the predicate answers false and the wait
        // goes on.
        const ConnStatus* cs = find_conn_status(s.connections, "S");
        if (!cs || cs->frames.size() < 2 || cs->units.empty()) return false;
        const auto& slot = cs->units[0].values.at(setpoint);
        return slot.present && slot.words[0] == static_cast<std::uint16_t>(-150);
    }));
    engine->read([&](const SharedState& s) {
        const ConnStatus* cs = find_conn_status(s.connections, "S");
        EXPECT_EQ(cs->frames.records[0].seq, 1u);
        EXPECT_EQ(cs->frames.records[1].seq, 2u);
        EXPECT_EQ(cs->exchanges, 2u);
        EXPECT_EQ(cs->frames.records[1].origin, ExchangeOrigin::Simulator);
        EXPECT_EQ(cs->frames.records[1].function, 6);
        EXPECT_TRUE(std::holds_alternative<unit_state::Polled>(cs->units[0].state));
        EXPECT_FALSE(cs->units[0].histories.at(index_of(map, "temp_room")).samples.empty());
        return 0;
    });
    // The simulator's own status is waited for separately, so the test does not depend on it
    // changing together with the unit row. It holds the scaled value, -15.0, where the row holds
    // the raw word.
    EXPECT_TRUE(engine->wait_for([&](const SharedState& s) {
        for (const auto& x : s.simulators) {
            if (x.connection_id == "S") return x.values.at(setpoint) == -15.0 && x.requests == 2;
        }
        return false;
    }));

    // Stop: the endpoints go, the last values and the request count stay.
    engine->send(cmd::Disconnect{"S"});
    ASSERT_TRUE(engine->settle());
    EXPECT_TRUE(std::holds_alternative<link_state::Disconnected>(link()));
    st = sim_status();
    ASSERT_TRUE(st);
    EXPECT_FALSE(st->running);
    EXPECT_FALSE(st->serial_endpoint);
    EXPECT_FALSE(st->tcp_endpoint);
    EXPECT_EQ(st->values.at(setpoint), -15.0);
    EXPECT_EQ(st->requests, 2u);
    // The pseudo terminal's path must vanish from the file system too, not just from the published
    // state.
    EXPECT_FALSE(std::filesystem::exists(*l.pty));
}

TEST_F(EngineSim, ValueGeneratorAndFaultCommands) {
    engine->send(cmd::OpenConnectionNoPoll{profile("127.0.0.1:0", false)});
    // StartSimulator brings the link to serving just as Connect does in the other tests.
    engine->send(cmd::StartSimulator{"S"});
    ASSERT_TRUE(serving());
    const core::Map map = core::sample_map_cold_room();
    const std::size_t day = index_of(map, "clock_day");
    const std::size_t diff = index_of(map, "differential");
    ASSERT_TRUE(engine->settle());
    const auto before_values = sim_status()->values;
    // The clock's registers are flagged, and only those.
    const auto published = sim_status();
    // The flags below are a reference into this copy, so it has to be a named variable that
    // outlives them.
    ASSERT_TRUE(published);
    const auto& flags = published->clock_driven;
    ASSERT_EQ(flags.size(), map.registers.size());
    EXPECT_TRUE(flags.at(day));
    EXPECT_FALSE(flags.at(diff));

    // Refused on a clock register: the status is published again, unchanged.
    const auto rev = engine->read([](const SharedState& s) { return s.revision; });
    engine->send(cmd::SimSetNumber{"S", day, 3});
    ASSERT_TRUE(engine->settle());
    EXPECT_GT(engine->read([](const SharedState& s) { return s.revision; }), rev);
    EXPECT_EQ(sim_status()->values.at(day), before_values.at(day));

    engine->send(cmd::SimSetNumber{"S", diff, 4.5});
    // The generator is set after the number, and 4.5 is still expected below: the check relies on
    // a new generator not moving the value at once.
    engine->send(cmd::SimSetGenerator{"S", diff, Generator{GeneratorKind::Ramp, 0, 6}});
    SimFaults f;
    f.exception_on_out_of_range = true;
    engine->send(cmd::SimSetFaults{"S", f});
    ASSERT_TRUE(engine->settle());
    auto st = sim_status();
    EXPECT_EQ(st->values.at(diff), 4.5);
    EXPECT_EQ(st->generators.at(diff), (Generator{GeneratorKind::Ramp, 0, 6}));
    EXPECT_EQ(st->faults, f);
    TcpClient c(port());
    // With the fault switched on, a write of 900 is refused by an exception reply: transaction 1,
    // protocol 0, length 3, unit 1, then function 6 with its high bit set (0x86) and code 3,
    // illegal data value.
    Bytes r = c.request(1, 1, core::encode_request_pdu(core::WriteSingleRegister{4, 900}));
    EXPECT_EQ(r, (Bytes{0, 1, 0, 0, 0, 3, 1, 0x86, 0x03}));
}

// Reads change no register: each publish still refreshes the row's reading times, adds a chart point and
// counts the requests, and a write that comes after many such publishes reaches the row and the status.
TEST_F(EngineSim, PublishesAfterReadsAloneStillCarryALaterWrite) {
    engine->send(cmd::OpenConnectionNoPoll{profile("127.0.0.1:0", false)});
    engine->send(cmd::StartSimulator{"S"});
    ASSERT_TRUE(serving());
    const core::Map map = core::sample_map_cold_room();
    const std::size_t setpoint = index_of(map, "setpoint");
    const std::size_t room = index_of(map, "temp_room");
    // One snapshot of the numbers that a publish should move, taken under a single read of the
    // state so that they belong together.
    struct Seen {
        std::uint64_t requests = 0;
        std::uint64_t at_us = 0;
        std::size_t points = 0;
        std::uint16_t setpoint_word = 0;
        double setpoint_value = 0;
    };
    // Parts not yet published stay 0, which makes the waiting predicates false instead of failing
    // the test.
    auto seen_in = [&](const SharedState& s) {
        Seen out;
        for (const auto& x : s.simulators) {
            if (x.connection_id != "S") continue;
            out.requests = x.requests;
            if (setpoint < x.values.size()) out.setpoint_value = x.values[setpoint];
        }
        const ConnStatus* c = find_conn_status(s.connections, "S");
        if (c && !c->units.empty() && setpoint < c->units[0].values.size()) {
            const UnitStatus& u = c->units[0];
            out.at_us = u.values[room].at_us;
            out.points = u.histories[room].samples.size();
            out.setpoint_word = u.values[setpoint].words[0];
        }
        return out;
    };
    TcpClient c(port());
    Seen last;
    // The counter is both the transaction id and the expected request count. Each read is waited
    // for before the next is sent, so the count can be compared exactly. The first round starts
    // from zeros and needs just a nonzero time and one chart point; later rounds must exceed the
    // previous snapshot.
    for (std::uint16_t i = 1; i <= 5; ++i) {
        const Bytes r = c.request(i, 1, core::encode_request_pdu(core::ReadHoldingRegisters{3, 7}));
        ASSERT_EQ(r.size(), 7u + 16u);
        ASSERT_TRUE(engine->wait_for([&](const SharedState& s) {
            const Seen now = seen_in(s);
            return now.requests == i && now.at_us > last.at_us && now.points > last.points;
        })) << "read "
            << i;
        last = engine->read(seen_in);
    }
    const Bytes w = c.request(
        6, 1, core::encode_request_pdu(core::WriteSingleRegister{3, static_cast<std::uint16_t>(-150)}));
    EXPECT_EQ(w.size(), 12u);
    // Word and scaled value must be right in the same snapshot: a publish that skipped the row or
    // the status because earlier reads had changed nothing would leave one of them old.
    EXPECT_TRUE(engine->wait_for([&](const SharedState& s) {
        const Seen now = seen_in(s);
        return now.requests == 6 && now.setpoint_word == static_cast<std::uint16_t>(-150) &&
               now.setpoint_value == -15.0;
    }));
}

TEST_F(EngineSim, StartFailures) {
    auto* logger = core::testing::install_capturing_logger();
    // A map that does not exist.
    engine->send(cmd::OpenConnectionNoPoll{profile("127.0.0.1:0", true, "missing.json")});
    engine->send(cmd::StartSimulator{"S"});
    // A failed start never reaches serving, so the test waits for the commands to be handled
    // instead.
    ASSERT_TRUE(engine->settle());
    auto l = link();
    ASSERT_TRUE(std::holds_alternative<link_state::Failed>(l));
    // The text begins with the full path of the map; the reason after the colon is left unchecked.
    EXPECT_TRUE(std::get<link_state::Failed>(l).text.starts_with((dir / "missing.json").string() + ": "));
    EXPECT_FALSE(sim_status());
    // Logged for the user to find, with the same text.
    auto records = logger->take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, core::Level::Warn);
    EXPECT_EQ(records[0].target, "korvel_engine::sim");
    EXPECT_EQ(records[0].message, "simulator S does not listen: " + std::get<link_state::Failed>(l).text);

    // A port in use: the TCP-only retry fails the same way and no notice is published.
    asio::io_context io;
    // The acceptor listens on a port the system chose and keeps it occupied until the test ends.
    asio::ip::tcp::acceptor taken(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    // Opening "S" again replaces its profile. rtu keeps its default of true, so there is a serial
    // side that the retry can leave out.
    engine->send(
        cmd::OpenConnectionNoPoll{profile(fmt::format("127.0.0.1:{}", taken.local_endpoint().port()))});
    engine->send(cmd::StartSimulator{"S"});
    ASSERT_TRUE(engine->settle());
    l = link();
    ASSERT_TRUE(std::holds_alternative<link_state::Failed>(l));
    EXPECT_EQ(std::get<link_state::Failed>(l).text,
              "simulator: " + std::make_error_code(std::errc::address_in_use).message());
    EXPECT_FALSE(sim_status());
    records = logger->take();
    ASSERT_EQ(records.size(), 1u);
    // Here the log has the bare error while the link's text puts "simulator: " before it; for the
    // missing map the two texts are identical.
    EXPECT_EQ(records[0].message,
              "simulator S does not listen: " + std::make_error_code(std::errc::address_in_use).message());
    // The level is not part of the fixture and would otherwise carry over into later tests of the
    // same process.
    core::set_max_level(core::LevelFilter::Off);
    EXPECT_TRUE(engine->read([](const SharedState& s) { return s.notices.empty(); }));
}

TEST_F(EngineSim, ARecordingGetsTheExchangesTheSimulatorServed) {
    engine->send(cmd::OpenConnectionNoPoll{profile("127.0.0.1:0", false)});
    engine->send(cmd::Connect{"S"});
    ASSERT_TRUE(serving());
    // The folder does not exist yet, so the recording has to create it. Lying inside the test's
    // folder, it is removed with it.
    const std::filesystem::path folder = dir / "recordings";
    engine->send(cmd::StartRecording{"S", folder});
    ASSERT_TRUE(engine->settle());

    TcpClient c(port());
    EXPECT_EQ(c.request(1, 1, core::encode_request_pdu(core::ReadHoldingRegisters{3, 2})).size(), 7u + 6u);
    EXPECT_EQ(c.request(2, 1, core::encode_request_pdu(core::ReadHoldingRegisters{4, 1})).size(), 7u + 4u);
    // Both exchanges must be published before the recording is stopped, so that neither is still
    // under way when it ends.
    ASSERT_TRUE(engine->wait_for([](const SharedState& s) {
        const ConnStatus* cs = find_conn_status(s.connections, "S");
        return cs && cs->frames.size() >= 2;
    }));
    engine->send(cmd::StopRecording{});
    ASSERT_TRUE(engine->settle());

    std::vector<std::filesystem::path> frames;
    // Files are picked by their ending, which leaves the rest of the name and other files in the
    // folder free to vary.
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.path().filename().string().ends_with("-frames.txt")) frames.push_back(e.path());
    }
    ASSERT_EQ(frames.size(), 1u);
    // Two lines per exchange; what the simulator received comes first, labelled RX.
    std::ifstream in(frames[0]);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    // The bytes are transaction 1, protocol 0, length 6, unit 1, function 3, start address 3 and
    // count 2.
    EXPECT_NE(lines[0].find(" RX unit=1 fc=03 00 01 00 00 00 06 01 03 00 03 00 02"), std::string::npos);
    EXPECT_NE(lines[1].find(" TX unit=1 fc=03 "), std::string::npos);
    EXPECT_TRUE(lines[1].ends_with(" ok"));
    EXPECT_NE(lines[2].find(" RX unit=1 fc=03 00 02 "), std::string::npos);
}

TEST_F(EngineSim, ABurstOfExchangesIsPublishedWholeAndInOrder) {
    engine->send(cmd::OpenConnectionNoPoll{profile("127.0.0.1:0", false)});
    engine->send(cmd::Connect{"S"});
    ASSERT_TRUE(serving());
    ASSERT_TRUE(engine->settle());
    const core::Map map = core::sample_map_cold_room();
    const std::size_t setpoint = index_of(map, "setpoint");
    // Chart points are floats, so the expected value is computed as a double and then narrowed in
    // the same way. That makes exact comparison possible: -295 gives -29.5f.
    const auto value_of = [](int raw) { return static_cast<float>(raw * 0.1); };
    TcpClient c(port());
    // This read learns the setpoint held before the writes. It is also the first exchange, which
    // is why the totals below are n + 1, and its id 100 differs from all the ids of the writes in
    // the loop.
    const Bytes first = c.request(100, 1, core::encode_request_pdu(core::ReadHoldingRegisters{3, 1}));
    ASSERT_EQ(first.size(), 7u + 4u);
    // Seven header bytes, the function code and the byte count come before the data, so the
    // register is at bytes 9 and 10, high byte first. The signed cast keeps a negative setpoint
    // negative.
    const float before = value_of(static_cast<std::int16_t>(first[9] << 8 | first[10]));

    // Setpoints written back to back, each answered before the next is sent.
    constexpr int n = 60;
    std::vector<int> written;
    for (int k = 0; k < n; ++k) {
        // The values climb from -300 to -5 in steps of 5. No value occurs twice, so a chart point
        // can be traced to a single write.
        written.push_back(-300 + 5 * k);
        const auto raw = static_cast<std::uint16_t>(written.back());
        ASSERT_EQ(c.request(static_cast<std::uint16_t>(k + 1), 1,
                            core::encode_request_pdu(core::WriteSingleRegister{3, raw}))
                      .size(),
                  12u);
    }
    ASSERT_TRUE(engine->wait_for([&](const SharedState& s) {
        const ConnStatus* cs = find_conn_status(s.connections, "S");
        return cs && cs->frames.size() >= n + 1;
    }));
    engine->read([&](const SharedState& s) {
        const ConnStatus* cs = find_conn_status(s.connections, "S");
        // Every exchange, once, in the order served and numbered in that order.
        EXPECT_EQ(cs->frames.size(), static_cast<std::size_t>(n + 1));
        EXPECT_EQ(cs->exchanges, static_cast<std::uint64_t>(n + 1));
        // Record 0 is the read with id 100. Write k was sent with id k and sits at index k, so a
        // lost, repeated or swapped exchange breaks the match.
        for (std::size_t k = 0; k < cs->frames.records.size(); ++k) {
            const FrameRecord& r = cs->frames.records[k];
            EXPECT_EQ(r.seq, k + 1);
            if (r.request.size() < 2) {
                ADD_FAILURE() << "a request of " << r.request.size() << " bytes";
                continue;
            }
            EXPECT_EQ(r.request[0] << 8 | r.request[1], k == 0 ? 100 : static_cast<int>(k));
        }
        // The unit row holds the last value written.
        const UnitStatus& u = cs->units[0];
        EXPECT_EQ(u.values.at(setpoint).words[0], static_cast<std::uint16_t>(written.back()));
        // The chart got points of values the register held, oldest first, ending with the last one.
        const auto& samples = u.histories.at(setpoint).samples;
        if (samples.empty()) {
            ADD_FAILURE() << "no chart points";
            return 0;
        }
        EXPECT_EQ(samples.back(), value_of(written.back()));
        std::size_t next = 0;
        for (const float p : samples) {
            // Publishes may merge several writes, so the chart can skip values but not go back.
            // The search moves only forward: -30.0 matches index 0 and -29.0 index 2, after which
            // -29.5 would run off the end and fail. A repeated point passes, as the index stays on
            // its match, and so do leading points of the old setpoint.
            if (p == before && next == 0) continue;
            while (next < written.size() && value_of(written[next]) != p) ++next;
            EXPECT_LT(next, written.size()) << "a point out of order or never held: " << p;
        }
        for (const auto& x : s.simulators) {
            if (x.connection_id != "S") continue;
            EXPECT_EQ(x.values.at(setpoint), written.back() * 0.1);
            EXPECT_EQ(x.requests, static_cast<std::uint64_t>(n + 1));
        }
        return 0;
    });

    // Exchanges served just before a stop are published by the stop.
    written.push_back(-20);
    // 0xFFEC is -20 and 0xFFF6, in the next request, is -10. Nothing waits for these two to be
    // published before the disconnect, so the stop itself has to bring out what is left.
    ASSERT_EQ(c.request(200, 1, core::encode_request_pdu(core::WriteSingleRegister{3, 0xFFEC})).size(), 12u);
    written.push_back(-10);
    ASSERT_EQ(c.request(201, 1, core::encode_request_pdu(core::WriteSingleRegister{3, 0xFFF6})).size(), 12u);
    engine->send(cmd::Disconnect{"S"});
    ASSERT_TRUE(engine->settle());
    engine->read([&](const SharedState& s) {
        const ConnStatus* cs = find_conn_status(s.connections, "S");
        // One read, 60 writes in the loop and these two make 63 exchanges, and the numbering runs
        // on without a gap.
        EXPECT_EQ(cs->frames.size(), static_cast<std::size_t>(n + 3));
        EXPECT_EQ(cs->frames.records.back().seq, static_cast<std::uint64_t>(n + 3));
        EXPECT_EQ(cs->units[0].values.at(setpoint).words[0], 0xFFF6);
        EXPECT_EQ(cs->units[0].histories.at(setpoint).samples.back(), value_of(-10));
        return 0;
    });
    EXPECT_EQ(sim_status()->values.at(setpoint), -10 * 0.1);
}

// The publish time is the later of now and 16 ms after the last publish. With a last publish at 30
// and a clock reading of 20, that is 46. Times are passed in, so neither an engine nor the real
// clock is involved.
TEST(SimPublishAt, AtMostOncePerRepaintInterval) {
    using std::chrono::milliseconds;
    const Clock::time_point t0{std::chrono::seconds(100)};
    struct Case {
        std::optional<milliseconds> last;  // since t0
        milliseconds now;
        milliseconds expected;
    };
    const Case cases[] = {
        {std::nullopt, milliseconds(0), milliseconds(0)},      // the first publish goes at once
        {milliseconds(0), milliseconds(1), milliseconds(16)},  // a wake-up right after waits
        {milliseconds(0), milliseconds(15), milliseconds(16)},
        {milliseconds(0), milliseconds(16), milliseconds(16)},  // a full interval later: at once
        {milliseconds(0), milliseconds(40), milliseconds(40)},
        {milliseconds(30), milliseconds(20), milliseconds(46)},  // a clock read before the last publish
    };
    for (const Case& c : cases) {
        // An empty last means that nothing was published yet, which differs from a publish at
        // offset 0: at now = 0 the former may go at once.
        const auto last = c.last ? std::optional<Clock::time_point>(t0 + *c.last) : std::nullopt;
        EXPECT_EQ(sim_publish_at(last, t0 + c.now), t0 + c.expected) << c.now.count();
    }
}
