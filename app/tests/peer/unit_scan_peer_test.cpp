// A unit-ID scan from the Scan tab's model through a running engine against a pymodbus server that serves
// unit 3 only, on 127.0.0.1 (the table shows that unit and nothing else) and on one end of a socat
// pseudo-terminal pair (the scan takes as long as the estimate says).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <variant>

#include "engine_driver.hpp"
#include "engine_fixture.hpp"
#include "korvel/engine/line_time.hpp"
#include "links_support.hpp"
#include "model/views/scan/unit_scan.hpp"
#include "peer/peer_process.hpp"

namespace korvel::app {
namespace {

using namespace std::chrono_literals;
namespace eng = korvel::engine;
namespace etest = korvel::engine::testing;

// Drives the Scan tab's model and the engine together: the typed texts become a command, the
// engine runs it, and the published scan state is turned back into table rows. Units 1, 2, 4 and 5
// get no answer, so the table must end with one row although five units were probed.
TEST(UnitScanPeer, OnlyTheServedUnitAnswers) {
    const std::uint16_t port = etest::closed_port();
    etest::PeerProcess server(etest::tcp_server_argv(port, "3"));
    ASSERT_TRUE(etest::wait_listening(server, port)) << "pymodbus is installed by the setup";
    const std::filesystem::path dir = etest::make_temp_dir("unit-scan");
    etest::EngineDriver driver(dir);

    eng::ConnectionProfile p;
    p.id = "bus";
    p.name = "bus";
    p.transport = eng::TcpTransport{"127.0.0.1", port};
    p.timeout_ms = 300;
    driver.send(eng::cmd::OpenConnectionNoPoll{p});

    ScanViewState state{"bus"};
    state.from_text = "1";
    state.to_text = "5";
    state.timeout_text = "200";
    // The model sends nothing itself: starting the scan only returns a command, which the test has
    // to hand to the engine.
    ViewOutcome out = apply_unit_scan(state, UnitScanInput{.start_stop = true}, false);
    ASSERT_EQ(out.commands.size(), 1u);
    driver.send(std::move(out.commands[0]));

    // The range includes both ends, so 1 to 5 gives a total of 5. Checking done against total as
    // well as the running flag rejects a scan that stopped early.
    const bool finished = driver.wait_for(
        [](const eng::SharedState& s) {
            return s.scan && s.scan->connection_id == "bus" && !s.scan->running &&
                   s.scan->done == s.scan->total && s.scan->total == 5;
        },
        30s);
    ASSERT_TRUE(finished);

    std::string progress;
    // Rows and progress text are taken in one read, so both describe the same state. If the
    // connection or the scan is not there, the early return leaves the rows empty and the size
    // check below fails. The checks stay outside because a gtest ASSERT returns void, which a
    // lambda returning int cannot do.
    driver.read([&](const eng::SharedState& s) {
        const eng::ConnStatus* conn = eng::find_conn_status(s.connections, "bus");
        const eng::ScanState* shown = shown_unit_scan(s.scan, "bus");
        if (conn == nullptr || shown == nullptr) return 0;
        refresh_unit_scan_rows(state, shown, *conn, {}, s.revision);
        progress = unit_scan_progress_text(shown, s.changed_at);
        return 0;
    });
    ASSERT_EQ(state.unit_rows.size(), 1u);
    const UnitScanTableRow& row = state.unit_rows[0];
    EXPECT_EQ(row.row.unit, 3);
    const auto cell = [&](UnitScanColumn column) {
        std::string text;
        unit_scan_cell(row, column, text);
        return text;
    };
    EXPECT_EQ(cell(UnitScanColumn::Reply), "ok");
    // 100 is 0x64, shown padded to four hex digits.
    EXPECT_EQ(cell(UnitScanColumn::Holding0), "0x0064") << "the server's holding 0 holds 100";
    EXPECT_FALSE(row.configured_map);
    EXPECT_TRUE(progress.starts_with("Finished ")) << progress;

    // The engine is stopped before the directory it was given is removed.
    driver.shutdown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(UnitScanPeer, AScanOnASerialLineTakesWhatTheEstimateSays) {
    const std::filesystem::path dir = etest::make_temp_dir("unit-scan-pty");
    const auto server_end = dir / "ttyA";
    const auto engine_end = dir / "ttyB";
    etest::PeerProcess socat({"/usr/bin/socat", fmt::format("pty,raw,echo=0,link={}", server_end.string()),
                              fmt::format("pty,raw,echo=0,link={}", engine_end.string())});
    // The two links exist only once socat has created its terminals, so neither the server nor the
    // engine may be pointed at them earlier.
    ASSERT_TRUE(etest::wait_path(server_end) && etest::wait_path(engine_end))
        << "socat is installed by the setup";
    etest::PeerProcess server(etest::rtu_server_argv(server_end.string(), 19200, "3"));
    etest::EngineDriver driver(dir);

    eng::ConnectionProfile p;
    p.id = "line";
    p.name = "line";
    eng::RtuTransport t;
    t.path = engine_end.string();
    t.line = core::LineSettings{19200, 8, core::Parity::None, 1};
    p.transport = t;
    p.timeout_ms = 300;
    driver.send(eng::cmd::OpenConnectionNoPoll{p});

    ScanViewState state{"line"};
    state.from_text = "1";
    state.to_text = "20";
    // The scan has its own timeout of 50 ms, apart from the connection's 300 ms; the estimate
    // below is worked out from the 50.
    state.timeout_text = "50";
    ViewOutcome out = apply_unit_scan(state, UnitScanInput{.start_stop = true}, false);
    ASSERT_EQ(out.commands.size(), 1u);
    driver.send(std::move(out.commands[0]));
    ASSERT_TRUE(driver.wait_for(
        [](const eng::SharedState& s) {
            return s.scan && s.scan->connection_id == "line" && !s.scan->running && s.scan->done == 20;
        },
        60s));

    std::uint64_t measured_us = 0, probe_us = 0;
    std::string estimate;
    std::size_t present = 0;
    driver.read([&](const eng::SharedState& s) {
        const eng::ConnStatus* conn = eng::find_conn_status(s.connections, "line");
        if (conn == nullptr || !s.scan) return 0;
        measured_us = s.scan->finished_us - s.scan->started_us;
        present = s.scan->unit_rows.size();
        // These texts must match the ones typed into the state above, or the estimate would
        // describe another scan.
        const UnitScanReading reading = read_unit_scan_texts("1", "20", "50");
        estimate = unit_scan_estimate(reading, t.line, conn->statistics.gap_us);
        // Takes the same line settings, gap and timeout as the estimate text, so the number and
        // the text can be compared.
        probe_us = eng::unit_probe_worst_us(t.line, conn->statistics.gap_us, 50);
        return 0;
    });
    // Also keeps the subtraction below in range: 20 minus present is 19 or 20.
    ASSERT_LE(present, 1u) << "only unit 3 is served";
    // The silent units (19, or all 20 while the server still opens its end) each keep the line for the
    // longest a probe can, the last one but its quiet, which the end of the scan cuts short: the scan
    // cannot be quicker (a slow machine only makes it longer).
    const std::uint64_t silent_us = (20 - present) * probe_us - eng::quiet_after_failure_us(50'000);
    EXPECT_GE(measured_us, silent_us) << estimate;
    // The escapes are the UTF-8 bytes of the multiplication and almost-equal signs. 20 probes of
    // 79 ms make 1580 ms, shown rounded as 1.6 s.
    EXPECT_EQ(estimate, "20 \xC3\x97 79 ms \xE2\x89\x88 1.6 s");
    // Printed for information only: no upper limit is checked, since a loaded machine may stretch
    // the scan.
    fmt::print("estimate {} ({} us), measured {} us, ratio {:.3f}\n", estimate, 20 * probe_us, measured_us,
               double(measured_us) / double(20 * probe_us));

    driver.shutdown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace korvel::app
