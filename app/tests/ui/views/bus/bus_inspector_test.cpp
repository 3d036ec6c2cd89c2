// The Bus tab's inspector body with its texts and rows' layouts kept between frames: what it paints
// after every change equals what the body built anew paints.
#include "ui/views/bus/bus_inspector.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/kit/theme.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;
namespace us = engine::unit_state;

// What a frame painted, in order: each op's kind, place, colour, font and text.
std::vector<std::string> bus_insp_paint(const std::vector<PaintOp>& ops) {
    // Each op becomes one string, so a failed comparison prints the differing ops in readable
    // form. The font goes in as its address, which means something only within one run: compare
    // two lists from the same process, never a stored one.
    std::vector<std::string> out;
    for (const PaintOp& op : ops)
        out.push_back(std::to_string(int(op.kind)) + " " + std::to_string(op.rect.x) + "," +
                      std::to_string(op.rect.y) + " " + std::to_string(op.rect.width) + "x" +
                      std::to_string(op.rect.height) + " " + std::to_string(op.a.x) + "," +
                      std::to_string(op.a.y) + " " + std::to_string(op.packed) + " " +
                      std::to_string(reinterpret_cast<std::uintptr_t>(op.font)) + " " + op.text);
    return out;
}

// The drawing lambda holds `this` and reads the fields in every frame, so a test changes a field
// and draws again. For the same reason a scene must stay where it was built: a copy or a move
// would leave the lambda pointing at the old object.
struct BusInspScene {
    KitHarness h;
    engine::ConnStatus conn;
    engine::UnitStatus unit;
    std::vector<core::ReadBlock> reads{{0, 125, core::RegisterKind::Holding},
                                       {125, 125, core::RegisterKind::Holding}};
    core::AddressNotation notation = core::AddressNotation::Protocol;
    float width = 380;
    bool kept = true;
    app::BusInspectorCache cache;

    BusInspScene() {
        conn.profile.transport =
            engine::RtuTransport{"/dev/ttyUSB0", {19200, 8, core::Parity::Even, 1}, true};
        conn.profile.devices = {
            engine::DeviceProfile{4, "Meter", "meter.korvelmap.json", std::nullopt, true}};
        conn.statistics.units = {{412.6f, 40.0f, 4}};
        unit.unit = 4;
        unit.interval = 1000;
        unit.map_file = "meter.korvelmap.json";
        unit.state = us::Polled{};
        h.scene([this](Ui& ui) {
            Ui body = ui.child(Rect{100, 50, width, 800}, Flow::TopDown, 0xB1u);
            const auto& rtu = std::get_if<engine::RtuTransport>(&conn.profile.transport);
            // Only an RTU transport gives a line here. Once the transport is Modbus TCP, the
            // pointer is null, `line` is empty and the `!line` handed on beside it turns true.
            const std::optional<core::LineSettings> line =
                rtu ? std::optional<core::LineSettings>(rtu->line) : std::nullopt;
            const app::BusInspectorInput in{conn, unit, line, !line, reads, notation};
            if (kept)
                show_conn_inspector(body, app::kept_bus_inspector_texts(cache, in));
            else
                show_conn_inspector(body, in);
        });
    }
    // The kept body's paint, then the paint of the body built anew.
    std::pair<std::vector<std::string>, std::vector<std::string>> both() {
        // The kept body is drawn first, while its cache still holds what the state before the
        // change left there. The second frame draws without the cache, so it cannot refresh it for
        // the next case.
        kept = true;
        h.frame();
        auto a = bus_insp_paint(h.ops());
        kept = false;
        h.frame();
        auto b = bus_insp_paint(h.ops());
        kept = true;
        return {a, b};
    }
};

TEST(BusInspectorBody, KeptRowsPaintAsRowsBuiltAnew) {
    BusInspScene s;
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The changes add up on one scene: the ok count of 1,234,567 is still there when the width or
    // the theme changes. Each case therefore meets the cache as the one before left it, and moving
    // a case changes what it tests. "unchanged" must follow a drawn case to test plain reuse.
    const std::vector<Case> cases = {
        {"first frame", [] {}},
        {"unchanged", [] {}},
        {"ok count", [&] { s.unit.stats.ok = 1'234'567; }},
        {"failures", [&] { s.unit.stats.failed = 3; }},
        {"latency", [&] { s.unit.stats.avg_us = 12'340; }},
        {"state",
         [&] {
             s.unit.state = us::BackingOff{4, 0};
         }},
        {"busy time", [&] { s.conn.statistics.units[0].busy_ms = 7.0f; }},
        {"reads",
         [&] {
             s.reads.push_back({300, 10, core::RegisterKind::Input});
         }},
        {"notation", [&] { s.notation = core::AddressNotation::Modicon; }},
        {"narrower", [&] { s.width = 290; }},
        {"wider", [&] { s.width = 620; }},
        {"a long map file name",
         [&] { s.unit.map_file = "a very long map file name that wraps.korvelmap.json"; }},
        {"light theme", [&] { set_dark_mode(false); }},
        {"dark theme", [&] { set_dark_mode(true); }},
        {"layouts dropped", [&] { s.h.kit().layouts().clear(); }},
        {"Modbus TCP",
         [&] {
             s.conn.profile.transport = engine::TcpTransport{"10.0.0.5", 502, std::nullopt};
         }},
    };
    for (const Case& c : cases) {
        c.change();
        const auto [kept, anew] = s.both();
        // Two empty lists would compare equal, so the comparison counts only when something was
        // painted.
        EXPECT_FALSE(kept.empty()) << c.what;
        EXPECT_EQ(kept, anew) << c.what;
    }
    // Reads the last frame of the loop, which is the body built anew on Modbus TCP.
    EXPECT_FALSE(s.h.texts("timeout").empty());
}

}  // namespace
}  // namespace korvel::ui
