// The address-range probe end to end: a running engine serves a map with its built-in simulator on a free
// port of 127.0.0.1, probes it over Modbus TCP from a second connection, and the view shows what answered
// and what gave exceptions next to a map that describes only part of it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine_driver.hpp"
#include "engine_fixture.hpp"
#include "korvel/core/map_json.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/view_world.hpp"
#include "ui/views/scan/scan_view.hpp"

namespace korvel::ui {
namespace {

namespace etest = engine::testing;
using testing::KitHarness;
using testing::Views;

// `holding` holding registers and `coils` coils from address 0, one word or bit each.
core::Map probe_engine_map(std::uint16_t holding, std::uint16_t coils) {
    core::Map m;
    m.title = "Probe peer";
    for (std::uint16_t a = 0; a < holding; ++a) {
        core::Register r;
        r.address = a;
        r.name = "h" + std::to_string(a);
        m.registers.push_back(r);
    }
    for (std::uint16_t a = 0; a < coils; ++a) {
        core::Register r;
        r.kind = core::RegisterKind::Coil;
        r.type = core::DataType::of(core::DataTypeKind::Bool);
        r.address = a;
        r.name = "c" + std::to_string(a);
        m.registers.push_back(r);
    }
    return m;
}

class RangeProbeEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = etest::make_temp_dir("range-probe");
        // The simulator serves holding 0-49 and coils 0-19; the probing side's map knows holding 0-9 only.
        etest::write_file(dir / "served.korvelmap.json", core::map_to_json(probe_engine_map(50, 20)));
        etest::write_file(dir / "partial.korvelmap.json", core::map_to_json(probe_engine_map(10, 0)));
        engine = std::make_unique<etest::EngineDriver>(dir);
    }
    void TearDown() override {
        if (engine) engine->shutdown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::optional<std::uint16_t> sim_port() {
        return engine->read([](const engine::SharedState& s) -> std::optional<std::uint16_t> {
            for (const auto& x : s.simulators) {
                if (x.connection_id != "S" || !x.tcp_endpoint) continue;
                const std::string& ep = *x.tcp_endpoint;
                return static_cast<std::uint16_t>(std::stoi(ep.substr(ep.rfind(':') + 1)));
            }
            return std::nullopt;
        });
    }

    std::filesystem::path dir;
    std::unique_ptr<etest::EngineDriver> engine;
};

TEST_F(RangeProbeEngine, ShowsTheAnsweredAndTheExceptionRangesOfTheSimulator) {
    engine::ConnectionProfile sim = etest::sim_profile("S", "served.korvelmap.json");
    auto& t = std::get<engine::SimulatorTransport>(sim.transport);
    t.tcp_bind = "127.0.0.1:0";
    t.rtu = false;
    sim.devices = {etest::device(1, "served.korvelmap.json", "served")};
    engine->send(engine::cmd::OpenConnectionNoPoll{sim});
    engine->send(engine::cmd::Connect{"S"});
    ASSERT_TRUE(engine->wait_for(
        [](const engine::SharedState& s) {
            for (const auto& x : s.simulators)
                if (x.connection_id == "S" && x.tcp_endpoint) return true;
            return false;
        },
        std::chrono::seconds(20)));
    const std::optional<std::uint16_t> port = sim_port();
    ASSERT_TRUE(port);
    ASSERT_NE(*port, 0);

    engine::ConnectionProfile bench =
        etest::tcp_profile("bench", {etest::device(1, "partial.korvelmap.json", "Boiler")});
    std::get<engine::TcpTransport>(bench.transport).port = *port;
    bench.timeout_ms = 1000;
    engine->send(engine::cmd::OpenConnectionNoPoll{bench});

    // Probe through the view, as a click does.
    Views v;
    app::ScanViewState state;
    state.connection = "bench";
    state.mode = app::ScanMode::AddressRanges;
    KitHarness h;
    const auto take = [&] { v.status = engine->read([](const engine::SharedState& s) { return s; }); };
    ASSERT_TRUE(engine->wait_for([](const engine::SharedState& s) {
        const engine::ConnStatus* c = engine::find_conn_status(s.connections, "bench");
        return c && !c->units.empty() && c->units[0].map;
    }));
    take();
    h.scene([&](Ui& ui) {
        ViewContext ctx = v.context();
        show_scan_view(ui, ctx, *engine::find_conn_status(v.status.connections, "bench"), state);
    });
    h.frame();
    h.click("Probe");
    ASSERT_EQ(v.queue.size(), 1u);
    engine->send(std::move(v.queue[0]));
    v.queue.clear();
    ASSERT_TRUE(engine->wait_for([](const engine::SharedState& s) { return s.scan && !s.scan->running; },
                                 std::chrono::seconds(60)));
    take();
    EXPECT_EQ(v.status.scan->done, 80u);
    h.frame();

    const auto shows = [&](std::string_view text) { return h.texts(text).size(); };
    // Holding 0-49 and coils 0-19 answered; the map knows holding 0-9 only.
    EXPECT_EQ(shows("0\xE2\x80\x93"
                    "49 \xC2\xB7 40 not in map"),
              1u);
    EXPECT_EQ(shows("0\xE2\x80\x93"
                    "19 not in map"),
              1u);
    EXPECT_EQ(shows("50"), 2u);  // the holding count and the axis
    EXPECT_EQ(shows("20"), 1u);
    // Input registers and discrete inputs gave exception 02 everywhere.
    EXPECT_EQ(shows("nothing answers"), 2u);
    EXPECT_EQ(shows("exception 02 Illegal data address"), 4u);  // two cells, two lanes
    EXPECT_EQ(shows("Add to map"), 2u);

    // Blocks of 125: two reads per table, the second of 125-199; a first block past the served
    // addresses leaves every table refusing.
    state.step_text = "125";
    h.frame();
    h.click("Probe");
    ASSERT_EQ(v.queue.size(), 1u);
    engine->send(std::move(v.queue[0]));
    v.queue.clear();
    ASSERT_TRUE(engine->wait_for(
        [](const engine::SharedState& s) {
            const auto* p =
                s.scan ? std::get_if<engine::scan_params::AddressRanges>(&s.scan->params) : nullptr;
            return p && p->block == 125 && !s.scan->running;
        },
        std::chrono::seconds(60)));
    take();
    EXPECT_EQ(v.status.scan->total, 8u);
    EXPECT_EQ(v.status.scan->done, 8u);
    h.frame();
    EXPECT_EQ(shows("nothing answers"), 4u);
    EXPECT_EQ(shows("Add to map"), 0u);
}

}  // namespace
}  // namespace korvel::ui
