// The address-range probe in frames of the Scan tab: Probe and its step, the empty states, a shown
// probe's chart, table and tint, another device hiding it, and Add to map writing the map file.
#include "ui/views/scan/scan_view.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "model/texts/grid_text.hpp"
#include "support/scan_samples.hpp"
#include "support/temp_dir.hpp"
#include "ui/kit/grid_cells.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/table_layout.hpp"
#include "ui/support/view_world.hpp"

namespace korvel::ui {
namespace {

using core::RegisterKind;
using testing::KitHarness;
using testing::Views;

struct ProbeViewWorld {
    Views v;
    app::testing::TempDir dir;
    app::ScanViewState state;
    KitHarness h;

    ProbeViewWorld() {
        v.status.connections.push_back(
            app::testing::scan_bench_sample(engine::TcpTransport{"10.0.0.5", 502, std::nullopt}));
        v.store.folders.maps = dir.path();
        v.store.map_files["boiler.korvelmap.json"] =
            std::make_shared<const core::Map>(app::testing::holding_map_sample(50));
        state.connection = "bench";
        state.mode = app::ScanMode::AddressRanges;
        h.scene([this](Ui& ui) {
            ViewContext ctx = v.context();
            show_scan_view(ui, ctx, conn(), state);
        });
    }
    engine::ConnStatus& conn() { return v.status.connections[0]; }
    // Holding 0-99 answered and exception 02 above; every other table exception 02.
    void publish_probe(std::uint8_t unit) {
        engine::ScanState s;
        s.connection_id = "bench";
        s.params = engine::scan_params::AddressRanges{unit, 200, 10};
        s.range_rows = {
            {RegisterKind::Coil, 0, 199, engine::ScanException{2}},
            {RegisterKind::Discrete, 0, 199, engine::ScanException{2}},
            {RegisterKind::Holding, 0, 99, engine::RangeAnswered{}},
            {RegisterKind::Holding, 100, 199, engine::ScanException{2}},
            {RegisterKind::Input, 0, 199, engine::ScanException{2}},
        };
        v.status.scan = s;
        ++v.status.revision;
    }
    bool shows(std::string_view text) const { return !h.texts(text).empty(); }
};

TEST(RangeProbeView, ProbeIsDisabledOnABadStepAndQueuesTheProbeOnAGoodOne) {
    ProbeViewWorld w;
    for (const char* bad : {"0", "126", "-5", "abc"}) {
        w.state.step_text = bad;
        w.h.frame();
        EXPECT_FALSE(w.h.require("Probe").enabled) << bad;
        EXPECT_TRUE(
            w.shows("Probes 0\xE2\x80\x93"
                    "199 of each kind in blocks of ?"))
            << bad;
        w.h.click("Probe");
        EXPECT_TRUE(w.v.queue.empty()) << bad;
    }
    w.state.step_text = "125";
    w.state.device_index = 1;
    w.h.frame();
    EXPECT_TRUE(w.h.require("Probe").enabled);
    EXPECT_TRUE(
        w.shows("Probes 0\xE2\x80\x93"
                "199 of each kind in blocks of 125"));
    w.h.click("Probe");
    ASSERT_EQ(w.v.queue.size(), 1u);
    const auto& start = std::get<engine::cmd::StartScan>(w.v.queue[0]);
    EXPECT_EQ(start.conn, "bench");
    EXPECT_EQ(start.params, (engine::ScanParams{engine::scan_params::AddressRanges{9, 200, 125}}));
}

TEST(RangeProbeView, TheDescriptionGoesOnANarrowHeader) {
    ProbeViewWorld w;
    w.h.frame();
    EXPECT_TRUE(
        w.shows("Probes 0\xE2\x80\x93"
                "199 of each kind in blocks of 10"));
    w.h.scene([&](Ui& ui) {
        ViewContext ctx = w.v.context();
        Ui narrow = ui.child(Rect{0, 0, 360, 600}, Flow::TopDown, 0x77u);
        show_scan_view(narrow, ctx, w.conn(), w.state);
    });
    w.h.frame();
    EXPECT_TRUE(w.h.ops_of(PaintKind::Text).size() > 0);
    for (const PaintOp& op : w.h.ops_of(PaintKind::Text))
        EXPECT_EQ(op.text.find("Probes"), std::string::npos);
    ASSERT_NE(w.h.item("Probe"), nullptr);
    const Rect probe = w.h.item("Probe")->rect;
    EXPECT_LE(probe.x + probe.width, 360.0f);
    // On a row of its own under the selector, and painted there.
    ASSERT_NE(w.h.item("unit"), nullptr);
    EXPECT_GE(probe.y, w.h.item("unit")->rect.y + w.h.item("unit")->rect.height);
    const std::vector<PaintOp> label = w.h.texts("Probe");
    ASSERT_EQ(label.size(), 1u);
    EXPECT_GE(label[0].rect.y, probe.y);
    EXPECT_GE(label[0].clip.y + label[0].clip.height, label[0].rect.y + label[0].rect.height);
}

TEST(RangeProbeView, EmptyStates) {
    ProbeViewWorld w;
    w.h.frame();
    EXPECT_TRUE(w.shows("No probe yet"));

    // A probe of another unit, or a unit scan, is not this device's probe.
    w.publish_probe(9);
    w.h.frame();
    EXPECT_TRUE(w.shows("No probe yet"));
    w.v.status.scan->params = engine::scan_params::UnitIds{};
    w.h.frame();
    EXPECT_TRUE(w.shows("No probe yet"));

    // Backed off: the notice replaces the results, and Probe still starts a probe.
    w.publish_probe(3);
    w.conn().units[0].state = engine::unit_state::BackingOff{};
    w.h.frame();
    EXPECT_TRUE(w.shows("Unit 3 does not answer"));
    EXPECT_NE(
        testing::joined_texts(w.h, current_theme().text_faint)
            .find("Every probe would cost 250 ms of bus time. Bring it back first; the Bus tab shows its "
                  "backoff."),
        std::string::npos);
    EXPECT_FALSE(w.shows("nothing answers"));
    w.h.click("Probe");
    ASSERT_EQ(w.v.queue.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<engine::cmd::StartScan>(w.v.queue[0]));

    w.conn().units.clear();
    w.h.frame();
    EXPECT_TRUE(w.shows("No devices"));
    EXPECT_EQ(w.h.item("Probe"), nullptr) << "no header without devices";
}

TEST(RangeProbeView, ShowsTheAnsweredRangeAgainstTheMapAndTheExceptions) {
    ProbeViewWorld w;
    w.publish_probe(3);
    w.h.frame();
    EXPECT_TRUE(w.shows("boiler.korvelmap.json"));
    EXPECT_TRUE(w.shows("protocol addresses"));
    for (const char* lane : {"Holding registers", "Input registers", "Coils", "Discrete inputs"})
        EXPECT_EQ(w.h.texts(lane).size(), 2u) << lane;  // the lane's label and the table's kind cell
    // Holding row: range, count, function, map cell; the other three say nothing answers.
    EXPECT_TRUE(
        w.shows("0\xE2\x80\x93"
                "99"));
    EXPECT_TRUE(w.shows("100"));
    EXPECT_TRUE(w.shows("FC03"));
    EXPECT_TRUE(
        w.shows("0\xE2\x80\x93"
                "99 \xC2\xB7 50 not in map"));
    EXPECT_EQ(w.h.texts("nothing answers").size(), 3u);
    // Three table cells and three lanes.
    EXPECT_EQ(w.h.texts("exception 02 Illegal data address").size(), 6u);
    EXPECT_EQ(w.h.texts("Add to map").size(), 1u);
    // The axis.
    for (const char* a : {"0", "50", "150", "199"}) EXPECT_TRUE(w.shows(a)) << a;

    // The holding row is tinted, and its bar covers the first half of the track in hatched warning.
    const ThemeColors& theme = current_theme();
    const Color32 tint = grid_warning_tint(theme);
    const Color32 bar = scale_color(theme.warning, 0.45f);
    const Color32 track = scale_color(theme.text, 0.06f);
    std::optional<Rect> tinted, hatched, holding_track;
    for (const PaintOp& op : w.h.ops_of(PaintKind::Fill)) {
        if (op.color == tint && !tinted) tinted = op.rect;
        if (op.color == bar && !hatched) hatched = op.rect;
        // The header's chips lie on a track of that colour too; a lane's is 16 px high.
        if (op.color == track && op.rect.height == 16 && !holding_track) holding_track = op.rect;
    }
    ASSERT_TRUE(tinted);
    ASSERT_TRUE(hatched);
    ASSERT_TRUE(holding_track);
    EXPECT_FLOAT_EQ(hatched->x, holding_track->x);
    EXPECT_NEAR(hatched->width, holding_track->width / 2, 0.01f);
    EXPECT_GT(w.h.ops_of(PaintKind::Line).size(), 10u);

    // Another device hides this probe.
    w.state.device_index = 1;
    w.h.frame();
    EXPECT_TRUE(w.shows("No probe yet"));
}

TEST(RangeProbeView, ACoveredRunIsAPrimaryBarAndSaysInMap) {
    ProbeViewWorld w;
    w.publish_probe(3);
    w.v.status.scan->range_rows = {{RegisterKind::Holding, 0, 49, engine::RangeAnswered{}}};
    w.h.frame();
    EXPECT_TRUE(w.shows("in map"));
    EXPECT_EQ(w.h.item("Add to map"), nullptr);
    const ThemeColors& theme = current_theme();
    bool primary = false;
    for (const PaintOp& op : w.h.ops_of(PaintKind::Fill)) primary = primary || op.color == theme.primary;
    EXPECT_TRUE(primary);
    // An input lane without any run shows neither bar nor exception.
    EXPECT_TRUE(w.h.texts("exception 02 Illegal data address").empty());
}

TEST(RangeProbeView, AddToMapWritesTheMapReloadsItAndSaysSo) {
    ProbeViewWorld w;
    w.publish_probe(3);
    w.h.frame();
    w.h.click("Add to map");
    ASSERT_TRUE(w.v.toast);
    EXPECT_EQ(w.v.toast->title, "Added 50 registers to the map");
    EXPECT_EQ(w.v.toast->body,
              "boiler.korvelmap.json \xC2\xB7 Holding registers 0\xE2\x80\x93"
              "99");
    ASSERT_EQ(w.v.queue.size(), 1u);
    EXPECT_EQ(std::get<engine::cmd::ReloadMap>(w.v.queue[0]).map_file, "boiler.korvelmap.json");
    EXPECT_TRUE(std::filesystem::exists(w.dir / "boiler.korvelmap.json"));
    // The cache holds the extended map: the row now reads "in map".
    w.h.frame();
    EXPECT_TRUE(w.shows("in map"));
    EXPECT_EQ(w.h.item("Add to map"), nullptr);
}

// What the table is opened for (each range, what answered and the row's button) lies in view without
// scrolling sideways at the usual window sizes and in a pane of a split; the other columns give way.
TEST(RangeProbeView, TheAnswerColumnsAndButtonStayInViewInNarrowAreas) {
    for (const testing::TabArea& area : testing::tab_areas()) {
        SCOPED_TRACE(area.what);
        ProbeViewWorld w;
        w.h.scene([&](Ui& ui) {
            ViewContext ctx = w.v.context();
            Ui tab = ui.child(area.rect, Flow::TopDown, 1);
            show_scan_view(tab, ctx, w.conn(), w.state);
        });
        w.publish_probe(3);
        w.h.frames(2);
        for (std::string_view title : {"kind", "range"}) testing::expect_header_in_view(w.h, title);
        testing::expect_item_in_view(w.h, "Add to map", area.rect);
    }
}

}  // namespace
}  // namespace korvel::ui
