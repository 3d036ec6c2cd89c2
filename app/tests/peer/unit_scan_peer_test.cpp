// A unit-ID scan from the Scan tab's model through a running engine against a pymodbus server on
// 127.0.0.1 that serves unit 3 only: the table shows that unit and nothing else.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <variant>

#include "engine_driver.hpp"
#include "engine_fixture.hpp"
#include "links_support.hpp"
#include "model/views/scan/unit_scan.hpp"
#include "peer/peer_process.hpp"

namespace korvel::app {
namespace {

using namespace std::chrono_literals;
namespace eng = korvel::engine;
namespace etest = korvel::engine::testing;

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
    ViewOutcome out = apply_unit_scan(state, UnitScanInput{.start_stop = true}, false);
    ASSERT_EQ(out.commands.size(), 1u);
    driver.send(std::move(out.commands[0]));

    const bool finished = driver.wait_for(
        [](const eng::SharedState& s) {
            return s.scan && s.scan->connection_id == "bus" && !s.scan->running &&
                   s.scan->done == s.scan->total && s.scan->total == 5;
        },
        30s);
    ASSERT_TRUE(finished);

    std::string progress;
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
    std::string text;
    unit_scan_cell(row, UnitScanColumn::Reply, text);
    EXPECT_EQ(text, "ok");
    text.clear();
    unit_scan_cell(row, UnitScanColumn::Holding0, text);
    EXPECT_EQ(text, "0x0064") << "the server's holding 0 holds 100";
    EXPECT_FALSE(row.configured_map);
    EXPECT_TRUE(progress.starts_with("Finished ")) << progress;

    driver.shutdown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace korvel::app
