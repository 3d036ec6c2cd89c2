// Bus scans and recordings through a running engine against a pymodbus TCP server on 127.0.0.1 that serves
// one unit. The server runs under a time limit and is stopped by its process id.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <fmt/format.h>
#include <asio.hpp>

#include "peer_process.hpp"

#include "engine_state.hpp"

namespace korvel::engine {
namespace {

using namespace std::chrono_literals;
using core::RegisterKind;

// Unit 3 only; missing units are not answered, or, as a gateway does, answered with exception 0B. Coils 0-99, discrete inputs 0-19, holding registers 0-49
// (register 0 holds 0x00E7) and input registers 0-99 exist; other addresses give exception 02.
const char* const server_script = R"(
import sys, logging
logging.disable(logging.CRITICAL)
from pymodbus.datastore import ModbusSequentialDataBlock, ModbusSlaveContext, ModbusServerContext
from pymodbus.exceptions import NoSuchSlaveException
from pymodbus.server import StartTcpServer
unit = ModbusSlaveContext(
    co=ModbusSequentialDataBlock(0, [0] * 100),
    di=ModbusSequentialDataBlock(0, [0] * 20),
    hr=ModbusSequentialDataBlock(0, [0x00E7] + [0] * 49),
    ir=ModbusSequentialDataBlock(0, [0] * 100),
    zero_mode=True)
gateway = sys.argv[2] == "gateway"
class Gateway(ModbusServerContext):
    # Every unit passes the framer; a missing one is then answered as a gateway answers it.
    def slaves(self):
        return list(range(1, 248))
    def __getitem__(self, slave):
        if slave not in self._slaves:
            raise NoSuchSlaveException(slave)
        return self._slaves[slave]
context = (Gateway if gateway else ModbusServerContext)(slaves={3: unit}, single=False)
StartTcpServer(context=context, address=("127.0.0.1", int(sys.argv[1])), ignore_missing_slaves=not gateway)
)";

// Binding to port 0 makes the system pick a port. The acceptor closes on return, which frees the
// port for the server but does not reserve it.
std::uint16_t free_port() {
    asio::io_context io;
    asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
}

// The pymodbus server, stopped when the test ends; `timeout` ends it in any case.
class PymodbusServer {
  public:
    // The script reads the port from sys.argv[1] and the mode from sys.argv[2]. Any mode other
    // than "gateway" leaves missing units unanswered.
    explicit PymodbusServer(bool gateway)
        : port_(free_port()),
          process_({"/usr/bin/timeout", "120", "/usr/bin/python3", "-c", server_script, std::to_string(port_),
                    gateway ? "gateway" : "silent"}) {}
    // Waits until the server listens on its port; false after 30 s or when it died.
    bool ready() { return testing::wait_listening(process_, port_); }
    std::uint16_t port() const { return port_; }

  private:
    // Must stay declared before process_: members are initialised in declaration order, and the
    // server's command line is built from this port.
    std::uint16_t port_;
    testing::PeerProcess process_;
};

// Runs one server and one engine per test. Tests send commands through engine.sender and read the
// outcome from the shared state, waiting with wait_for because commands take effect later. The
// constructor argument picks the server's mode, so a variant only needs a derived class.
class ScanPeer : public ::testing::Test {
  protected:
    explicit ScanPeer(bool gateway = false) : server(gateway) {}
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test scans a server
        // that is not there.
        ASSERT_TRUE(server.ready()) << "pymodbus server did not start";
        shared = std::make_shared<EngineShared>();
        auto h = start_engine(
            shared, [] {}, std::filesystem::path{}, std::make_shared<LinkContext>());
        ASSERT_TRUE(h.ok());
        engine = std::move(h).value();
        ConnectionProfile p;
        p.id = "bus";
        p.name = "bus";
        TcpTransport t;
        t.host = "127.0.0.1";
        t.port = server.port();
        p.transport = t;
        p.timeout_ms = 300;
        // Opened without polling, so the bus carries only what a test asks for.
        engine.sender.send(cmd::OpenConnectionNoPoll{p});
    }
    // The engine's threads are joined before the folder is deleted, because a recording writes
    // into it. Tests that record nothing leave the folder empty, and the removal is skipped.
    void TearDown() override {
        engine.shutdown_and_join();
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
    // The predicate is tried before the deadline is looked at, so it runs at least once even with
    // a limit of zero. It runs inside with_read and should only look at the state, not wait.
    bool wait_for(const std::function<bool(const SharedState&)>& pred,
                  std::chrono::milliseconds limit = 20s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (shared->with_read(pred)) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(2ms);
        }
    }
    // Returns a copy, so a test can check many fields of one moment while the engine goes on.
    // Without a scan it is a default ScanState.
    ScanState scan() const {
        return shared->with_read([](const SharedState& s) { return s.scan.value_or(ScanState{}); });
    }
    // Counts over all scans of the connection, not just the latest; a test with several scans has
    // to add up. An unknown connection counts as 0.
    std::size_t scan_frames() const {
        return shared->with_read([](const SharedState& s) {
            const ConnStatus* c = find_conn_status(s.connections, "bus");
            std::size_t n = 0;
            if (c) {
                for (const auto& r : c->frames.records) n += r.origin == ExchangeOrigin::Scan;
            }
            return n;
        });
    }
    // True for any finished scan, including an earlier one still in the slot. A test that starts a
    // second scan must also check the parameters, or it would go on with the old result.
    static bool scan_ended(const SharedState& s) { return s.scan && !s.scan->running; }

    // Declared first and therefore destroyed last, after the engine's handle and state.
    PymodbusServer server;
    std::shared_ptr<EngineShared> shared;
    EngineHandle engine;
    std::filesystem::path folder;
};

TEST_F(ScanPeer, UnitScanFindsTheOneUnitAndRecordsItsExchanges) {
    // The process id keeps test processes that run side by side out of each other's folder.
    folder = std::filesystem::temp_directory_path() / fmt::format("korvel-scan-peer-{}", ::getpid());
    // Recording starts before the scan, so the first probe is already in the file.
    engine.sender.send(cmd::StartRecording{"bus", folder});
    // Units 1 to 5 with 200 ms for each answer. Only unit 3 exists, so the other four each wait
    // out their time.
    engine.sender.send(cmd::StartScan{"bus", scan_params::UnitIds{1, 5, true, 200}});
    ASSERT_TRUE(wait_for(scan_ended));
    const ScanState s = scan();
    EXPECT_EQ(s.connection_id, "bus");
    EXPECT_EQ(s.total, 5u);
    EXPECT_EQ(s.done, 5u);
    ASSERT_EQ(s.unit_rows.size(), 1u);
    EXPECT_EQ(s.unit_rows[0].unit, 3);
    ASSERT_TRUE(std::holds_alternative<ScanAnswered>(s.unit_rows[0].answer));
    EXPECT_EQ(std::get<ScanAnswered>(s.unit_rows[0].answer).holding0, 0x00E7);
    EXPECT_GT(s.unit_rows[0].latency_us, 0u);
    // One request per unit: a silent unit is not asked again.
    EXPECT_EQ(scan_frames(), 5u);

    // All five exchanges must be on record before the stop is sent, or the file checked below
    // could be short.
    ASSERT_TRUE(
        wait_for([](const SharedState& st) { return st.recording && st.recording->exchanges_written == 5; }));
    engine.sender.send(cmd::StopRecording{});
    ASSERT_TRUE(wait_for([](const SharedState& st) { return !st.recording; }));
    EXPECT_FALSE(shared->with_read([](const SharedState& st) { return st.recording_status; }));

    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
    // A directory iterator gives no particular order, so the names are sorted to make files[0]
    // predictable.
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename().string().substr(0, 4), "bus-");
    std::ifstream f(files[0]);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    // Each of the five exchanges gives a TX and an RX line, a time-out included.
    ASSERT_EQ(lines.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        // Two lines per unit: i = 4 and i = 5 both give 1 + 2 = 3, the request and the answer of
        // unit 3.
        const std::string unit = std::to_string(1 + i / 2);
        const std::string head = (i % 2 == 0 ? " TX unit=" : " RX unit=") + unit + " fc=03 ";
        // substr throws when its start lies past the end, so a short line is caught first. The
        // first 24 characters end in 'Z' and the head follows directly.
        ASSERT_GE(lines[i].size(), 24u);
        EXPECT_EQ(lines[i].substr(24, head.size()), head) << lines[i];
        EXPECT_EQ(lines[i][23], 'Z') << lines[i];
    }
    // The MBAP request of unit 3 ends in its PDU, the answer carries 0x00E7 and "ok"; others time out.
    EXPECT_NE(lines[4].find(" 00 00 00 06 03 03 00 00 00 01"), std::string::npos) << lines[4];
    // The length field counts the bytes after it. The answer has 5 (unit, function, byte count and
    // two data bytes), the request 6.
    EXPECT_NE(lines[5].find(" 00 00 00 05 03 03 02 00 E7 ok"), std::string::npos) << lines[5];
    EXPECT_TRUE(lines[1].ends_with(" RX unit=1 fc=03 - timeout")) << lines[1];
}

TEST_F(ScanPeer, UnitScanProbesTheChosenTable) {
    struct Case {
        RegisterKind probe;
        std::uint8_t function;
        // Set only for the holding probe: an answer from another table says nothing about holding
        // register 0.
        std::optional<std::uint16_t> holding0;
    };
    const Case cases[] = {
        {RegisterKind::Input, 0x04, std::nullopt},
        {RegisterKind::Coil, 0x01, std::nullopt},
        {RegisterKind::Holding, 0x03, 0x00E7},
    };
    // Running total, because frames of earlier scans stay in the log.
    std::size_t frames = 0;
    for (const Case& c : cases) {
        // Unit 2 is silent and unit 3 answers, so each scan sends two probes and finds one unit.
        scan_params::UnitIds params{2, 3, false, 300};
        params.probe = c.probe;
        engine.sender.send(cmd::StartScan{"bus", params});
        // The slot holds this scan once its first probe is published.
        ASSERT_TRUE(wait_for([&](const SharedState& st) {
            // The previous case also left a finished scan with two probes done. Only the
            // parameters, which differ in the probed table, tell the new one from it.
            return st.scan && !st.scan->running && st.scan->done == 2 &&
                   std::get<scan_params::UnitIds>(st.scan->params) == params;
        }));
        const ScanState s = scan();
        ASSERT_EQ(s.unit_rows.size(), 1u) << int(c.function);
        EXPECT_EQ(s.unit_rows[0].unit, 3);
        ASSERT_TRUE(std::holds_alternative<ScanAnswered>(s.unit_rows[0].answer)) << int(c.function);
        EXPECT_EQ(std::get<ScanAnswered>(s.unit_rows[0].answer).holding0, c.holding0) << int(c.function);
        // Both probes went out with the chosen function.
        frames += 2;
        ASSERT_EQ(scan_frames(), frames);
        const std::vector<std::uint8_t> functions = shared->with_read([](const SharedState& st) {
            std::vector<std::uint8_t> out;
            for (const auto& r : find_conn_status(st.connections, "bus")->frames.records)
                if (r.origin == ExchangeOrigin::Scan) out.push_back(r.function);
            return out;
        });
        ASSERT_EQ(functions.size(), frames);
        // The last two entries belong to this scan: after the second case frames is 4, and they
        // are at 2 and 3.
        EXPECT_EQ(functions[frames - 2], c.function);
        EXPECT_EQ(functions[frames - 1], c.function);
    }
}

TEST_F(ScanPeer, AddressRangeProbeMergesRunsPerTable) {
    // Unit 3, 100 addresses, 10 at a time: ten probes for each of the four tables make the 40
    // expected below.
    engine.sender.send(cmd::StartScan{"bus", scan_params::AddressRanges{3, 100, 10}});
    ASSERT_TRUE(wait_for(scan_ended));
    const ScanState s = scan();
    EXPECT_EQ(s.total, 40u);
    EXPECT_EQ(s.done, 40u);
    EXPECT_EQ(scan_frames(), 40u);
    struct Row {
        RegisterKind kind;
        std::uint16_t first;
        std::uint16_t last;
        std::optional<std::uint8_t> exception;
    };
    // Neighbouring blocks with the same result become one row, and runs never cross tables.
    // Discrete inputs end at 19, so two answered blocks form 0-19 and eight refused ones 20-99.
    // The table sizes 20, 50 and 100 are multiples of the block size, so no block straddles an
    // end.
    const Row expected[] = {
        {RegisterKind::Coil, 0, 99, std::nullopt}, {RegisterKind::Discrete, 0, 19, std::nullopt},
        {RegisterKind::Discrete, 20, 99, 2},       {RegisterKind::Holding, 0, 49, std::nullopt},
        {RegisterKind::Holding, 50, 99, 2},        {RegisterKind::Input, 0, 99, std::nullopt},
    };
    // Stops before the loop could index past a shorter result.
    ASSERT_EQ(s.range_rows.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& r = s.range_rows[i];
        EXPECT_EQ(r.kind, expected[i].kind) << i;
        EXPECT_EQ(r.first, expected[i].first) << i;
        EXPECT_EQ(r.last, expected[i].last) << i;
        if (expected[i].exception) {
            ASSERT_TRUE(std::holds_alternative<ScanException>(r.result)) << i;
            EXPECT_EQ(std::get<ScanException>(r.result).exception_code, *expected[i].exception) << i;
        } else {
            EXPECT_TRUE(std::holds_alternative<RangeAnswered>(r.result)) << i;
        }
    }
}

TEST_F(ScanPeer, CancelStopsWithinOneExchange) {
    // Units 10 and up are silent, so every probe waits out its time-out. A long one: the cancel must reach
    // the engine while the probe it interrupts is still on the line, however slow the machine.
    engine.sender.send(cmd::StartScan{"bus", scan_params::UnitIds{10, 247, true, 3000}});
    // One finished probe shows that the scan is under way, with most of the range still to go.
    ASSERT_TRUE(wait_for([](const SharedState& st) { return st.scan && st.scan->done >= 1; }));
    const std::uint32_t before = scan().done;
    engine.sender.send(cmd::CancelScan{});
    ASSERT_TRUE(wait_for(scan_ended));
    const std::uint32_t at_end = scan().done;
    // The count may rise by one after it was read, since the probe already sent is allowed to run
    // out.
    EXPECT_LE(at_end, before + 1) << "only the probe on the line when the cancel came may finish";
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(scan().done, at_end);
    EXPECT_EQ(scan_frames(), at_end) << "no probe is sent after the cancel";
    // Units that stay silent leave no row.
    EXPECT_TRUE(scan().unit_rows.empty());
}

TEST_F(ScanPeer, NewScanReplacesTheFinishedOne) {
    engine.sender.send(cmd::StartScan{"bus", scan_params::UnitIds{3, 3, false, 200}});
    ASSERT_TRUE(wait_for(scan_ended));
    EXPECT_EQ(scan().unit_rows.size(), 1u);
    // A range of zero addresses has nothing to probe, so this scan ends at once with empty
    // results. Any row left over from the unit scan would stand out.
    engine.sender.send(cmd::StartScan{"bus", scan_params::AddressRanges{3, 0, 8}});
    ASSERT_TRUE(wait_for([](const SharedState& st) {
        // The finished unit scan would satisfy scan_ended straight away, so the wait also asks for
        // the new kind of parameters.
        return st.scan && !st.scan->running &&
               std::holds_alternative<scan_params::AddressRanges>(st.scan->params);
    }));
    const ScanState s = scan();
    EXPECT_EQ(s.total, 0u);
    EXPECT_TRUE(s.unit_rows.empty());
    EXPECT_TRUE(s.range_rows.empty());
}

// The server as a TCP gateway: absent units are answered with exception 0B.
class GatewayScanPeer : public ScanPeer {
  protected:
    // TEST_F needs a fixture that can be built without arguments, so the mode is fixed here.
    GatewayScanPeer() : ScanPeer(true) {}
};

TEST_F(GatewayScanPeer, AbsentUnitsBehindAGatewayAreNotPresent) {
    // Exceptions count as present, the switch's default; 0B still means that no device answered.
    engine.sender.send(cmd::StartScan{"bus", scan_params::UnitIds{1, 20, true, 300}});
    ASSERT_TRUE(wait_for(scan_ended));
    const ScanState s = scan();
    EXPECT_EQ(s.done, 20u);
    ASSERT_EQ(s.unit_rows.size(), 1u) << "only the unit that is there";
    EXPECT_EQ(s.unit_rows[0].unit, 3);
    // Every probe is accounted for: 1 unit present and 19 without a device make the 20 done. The
    // absent units are counted here and get no row.
    EXPECT_EQ(s.gateway_no_device, 19u);
    // A gateway's exception is a final answer, so no unit is probed twice.
    EXPECT_EQ(scan_frames(), 20u);
}

}  // namespace
}  // namespace korvel::engine
