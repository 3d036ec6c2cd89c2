/*
 * Checks the welcome page and the key-hint page at two levels. The measure, layout and text
 * functions are called directly and compared with figures worked out by hand. The page itself is
 * then drawn in a headless harness, clicked through its recorded items, and read back through its
 * paint operations. Both levels share one chain: pane and window width give the measures, measures
 * give the cards and the layout, and the layout places the rows that turn clicks into a request. A
 * change to a row height, gap or breakpoint therefore shows up in several tests at once.
 */
#include "ui/chrome/welcome.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "model/chrome/regions.hpp"
#include "model/workbench/window_geometry.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/theme.hpp"
#include "ui/support/gui_fixture.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

namespace wr = app::welcome;

engine::ConnectionProfile profile(std::string id, std::string name, engine::TransportProfile transport,
                                  std::string site = "Plant") {
    engine::ConnectionProfile p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.site = std::move(site);
    p.color = "#7B61D1";
    p.transport = std::move(transport);
    return p;
}

engine::TransportProfile tcp(std::string host, std::uint16_t port) {
    engine::TcpTransport t;
    t.host = std::move(host);
    t.port = port;
    return t;
}

// The status carries the whole profile, so one built from an entry of the saved list has the same
// id as that entry, which lets the page tests pair a link state with a row.
engine::ConnStatus status_of(const engine::ConnectionProfile& p, engine::LinkState link) {
    engine::ConnStatus s;
    s.profile = p;
    s.link = std::move(link);
    return s;
}

// The points welcome_e2e.sh uses.
constexpr int kE2eRowX = 608, kE2eRowY = 412, kE2eLogoX = 450, kE2eLogoY = 264;

// A request as text, to compare and print: "none", "new", "decoder", "search", "simulator", "saved 2".
std::string said(const std::optional<app::WelcomeRequest>& r) {
    if (!r) return "none";
    // This alternative is taken out first because it carries an index to print and has no entry in
    // the name table below.
    if (const auto* saved = std::get_if<wr::OpenSaved>(&*r)) return "saved " + std::to_string(saved->conn);
    // The order must follow the alternatives of the request variant, since index() picks the name.
    // A new alternative needs a branch above or an entry here, or the lookup runs past the end.
    const char* names[] = {"new", "decoder", "search", "simulator"};
    return names[r->index()];
}

TEST(WelcomeMeasures, ContentWidthIsPaneLess48HeldTo0And760) {
    struct Case {
        float pane, t;
    };
    // 30 - 48 is negative and is held to 0. 808 is the narrowest pane that reaches the cap, as 808
    // - 48 = 760.
    for (const Case& c :
         {Case{0, 0}, Case{30, 0}, Case{48, 0}, Case{100, 52}, Case{808, 760}, Case{2000, 760}})
        EXPECT_FLOAT_EQ(welcome_content_width(c.pane), c.t) << c.pane;
}

TEST(WelcomeMeasures, WideFromAWindowOf960WhateverThePane) {
    struct Case {
        float pane, window;
        std::size_t saved;
        bool wide;
        float m, list, column;
    };
    // Side by side, the list is as tall as the longer column, and Start has four rows: 2 saved
    // give 4 x 34, 12 give 12 x 34 = 408. Stacked, the rows add up, with 28 px and a second 25.4
    // px heading between the groups. A wide column is half the content less the 48 px gap: (760 -
    // 48) / 2 = 356, or for a 300 px pane (252 - 48) / 2 = 102.
    for (const Case& c : {
             // No saved connection counts as one.
             Case{808, 960, 0, true, 48, 4 * 34, 356},
             Case{808, 959, 0, false, 28, 5 * 34 + 28 + 25.4f, 760},
             Case{300, 960, 2, true, 48, 4 * 34, 102},
             Case{1400, 959.99f, 2, true, 48, 4 * 34, 356},  // the window's edges count to 1/32 px
             Case{1400, 959.9f, 2, false, 28, 6 * 34 + 28 + 25.4f, 760},
             Case{808, 1440, 12, true, 48, 408, 356},
         }) {
        const WelcomeMeasures m = welcome_measures(c.pane, c.window, c.saved);
        EXPECT_EQ(m.wide, c.wide) << c.window;
        EXPECT_FLOAT_EQ(m.m, c.m) << c.window;
        EXPECT_FLOAT_EQ(m.list, c.list) << c.window << " " << c.saved;
        EXPECT_FLOAT_EQ(m.column, c.column) << c.pane;
    }
}

TEST(WelcomeMeasures, CardWidthsGrowFromTheirMinimumsTowardsNaturalWidths) {
    struct Case {
        std::array<float, 3> natural, minimum;
        float t;
        std::array<float, 3> width;
        float gap;
    };
    // In the second case 336 less two 18 px gaps leaves 300, or 100 a card. The middle card needs
    // only 60, so its spare 40 is split and the outer two get 120. In the third case the minimums
    // and gaps need 276 px, more than the 200 given, and the cards run over rather than shrink
    // further.
    for (const Case& c : {
             // Room for all: natural widths, the rest split into two gaps.
             Case{{100, 80, 90}, {40, 30, 30}, 760, {100, 80, 90}, (760 - 270) / 2.0f},
             // Equal shares; the second card stops at its natural width and gives the rest on.
             Case{{200, 60, 200}, {40, 40, 40}, 336, {120, 60, 120}, 18},
             // No spare: minimum widths and the 36 px least gap.
             Case{{200, 200, 200}, {80, 80, 80}, 200, {80, 80, 80}, 18},
         }) {
        const CardWidths w = welcome_card_widths(c.natural, c.minimum, c.t);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(w.width[i], c.width[i], 0.02f) << c.t << " card " << i;
        EXPECT_NEAR(w.gap, c.gap, 0.02f) << c.t;
        // The offsets are checked against the widths and gap just returned, not against the table,
        // so they can be held to a tighter tolerance.
        EXPECT_NEAR(w.offset[1], w.width[0] + w.gap, 0.001f);
        EXPECT_NEAR(w.offset[2], w.width[0] + w.width[1] + 2 * w.gap, 0.001f);
    }
}

TEST(WelcomeMeasures, NeededHeightAndLayout) {
    const WelcomeMeasures wide = welcome_measures(808, 1440, 12);
    // The needed height is the block summed again below, 613.65 px, plus 80, which is twice the 40
    // px least distance from the pane's top.
    EXPECT_FLOAT_EQ(welcome_needed_height(20, wide), 20 + 47.25f + 48 + 25.4f + 408 + 48 + 17 + 80);

    const Rect pane{100, 50, 900, 2000};
    const WelcomeLayout l = welcome_layout(pane, wide, 12, 20);
    // The content is centred on the pane's middle, 100 + 450 = 550, and half of 760 is taken off
    // to give 170. The measures were made for an 808 px pane, but a 900 px one has the same capped
    // width.
    EXPECT_FLOAT_EQ(l.x0, 100 + 450 - 380);
    const float block = 20 + 47.25f + 48 + 25.4f + 408 + 48 + 17;
    EXPECT_FLOAT_EQ(l.top, 50 + 1000 - block / 2);
    // Row 1 lies one 34 px row below the first. The card extent passed to the layout does not
    // enter here, because the cards come after the lists.
    EXPECT_FLOAT_EQ(l.start_rows[1].y, l.top + 47.25f + 48 + 25.4f + 34);
    EXPECT_FLOAT_EQ(l.connect_x, l.x0 + 356 + 48);
    ASSERT_EQ(l.connect_rows.size(), 12u);
    EXPECT_FLOAT_EQ(l.connect_rows[11].y, l.start_top + 25.4f + 11 * 34);
    // The divider hangs off the taller list, here the 12 saved rows at 408 px, not off the four
    // Start rows.
    EXPECT_FLOAT_EQ(l.divider_y, l.start_top + 25.4f + 408 + 48);

    // A short pane keeps the top 40 px below its edge; stacked columns put Connect under Start.
    const WelcomeMeasures stacked = welcome_measures(808, 900, 2);
    // The list alone is 6 x 34 + 28 + 25.4 = 257.4 px and the cards add 60, more than the pane's
    // 300, so centring would put the top above the pane.
    const WelcomeLayout s = welcome_layout(Rect{0, 0, 808, 300}, stacked, 2, 60);
    EXPECT_FLOAT_EQ(s.top, 40);
    EXPECT_FLOAT_EQ(s.connect_x, s.x0);
    EXPECT_FLOAT_EQ(s.connect_top, s.start_top + 25.4f + 136 + 28);
    EXPECT_FLOAT_EQ(s.connect_rows[0].width, 760);
}

TEST(WelcomeTexts, FailureTextIsCutBeforeTheOsError) {
    struct Case {
        std::string in, out;
    };
    // The cut is made at the first match, which is why the text with two codes comes back as "a".
    // A text that is nothing but the code is kept whole, so a failed row still has something to
    // show.
    for (const Case& c :
         {Case{"connection refused (os error 111)", "connection refused"}, Case{"timed out", "timed out"},
          Case{"", ""}, Case{"a (os error 1) b (os error 2)", "a"}, Case{"(os error 3)", "(os error 3)"}})
        EXPECT_EQ(welcome_failure_text(c.in), c.out) << c.in;
}

TEST(WelcomeTexts, EndpointPerTransport) {
    engine::RtuTransport rtu;
    rtu.path = "/dev/serial/by-id/usb-FTDI-if00";
    // Only the baud rate is set, so the 8N1 expected below comes from the line's default settings.
    rtu.line.baud = 9600;
    engine::RtuTransport com;
    // With the escapes resolved the path is \\.\COM3, the Windows device form, of which only the
    // port name is shown.
    com.path = "\\\\.\\COM3";
    com.line = {19200, 8, core::Parity::Even, 1};
    engine::TcpTransport tunnelled;
    tunnelled.host = "10.0.0.5";
    tunnelled.port = 502;
    // The text names the target first and the SSH host after "via"; the SSH port, user and
    // authentication stay out of it.
    tunnelled.ssh = engine::SshProfile{"bastion.example", 22, "ops", engine::SshAuthPassword{}};
    engine::RtuOverTcpTransport gateway;
    gateway.host = "gw.local";
    gateway.port = 4001;
    engine::SimulatorTransport sim;
    sim.tcp_bind = "127.0.0.1:5020";
    struct Case {
        engine::TransportProfile t;
        std::string text;
    };
    for (const Case& c :
         {Case{rtu, "usb-FTDI-if00 \xC2\xB7 9600 8N1"}, Case{com, "COM3 \xC2\xB7 19200 8E1"},
          Case{tcp("plc.local", 502), "plc.local:502"}, Case{tunnelled, "10.0.0.5:502 via bastion.example"},
          Case{gateway, "gw.local:4001"}, Case{sim, "serves 127.0.0.1:5020"}})
        EXPECT_EQ(welcome_endpoint_text(c.t), c.text);
}

TEST(WelcomeTexts, DetailLimit) {
    // The limit is the smaller of 0.55 of the row and what the label leaves less 16 px, with a
    // floor of 40. A label of 100 leaves 284, so 220 wins; 300 leaves 84; 390 leaves -6, so the
    // floor applies.
    const Rect row{0, 0, 400, 34};
    EXPECT_FLOAT_EQ(welcome_detail_limit(row, 100), 220);  // 0.55 × 400
    EXPECT_FLOAT_EQ(welcome_detail_limit(row, 300), 84);   // what is left after the label
    EXPECT_FLOAT_EQ(welcome_detail_limit(row, 390), 40);   // never under 40
}

// The flags stand in the order of the Start rows from the top: new, simulator, decoder, search. In
// these cases the last one set wins, and a saved index beats them all. This is not the order of
// the variant, which said() follows.
TEST(WelcomeChoice, SavedConnectionOverridesAndSearchLeadsTheStartRows) {
    EXPECT_EQ(said(welcome_choice({true, true, true, true}, 3)), "saved 3");
    EXPECT_EQ(said(welcome_choice({true, true, true, true}, std::nullopt)), "search");
    EXPECT_EQ(said(welcome_choice({true, true, true, false}, std::nullopt)), "decoder");
    EXPECT_EQ(said(welcome_choice({true, true, false, false}, std::nullopt)), "simulator");
    EXPECT_EQ(said(welcome_choice({true, false, false, false}, std::nullopt)), "new");
    EXPECT_EQ(said(welcome_choice({false, false, false, false}, std::nullopt)), "none");
}

TEST(WelcomeCards, StackedBelow960SideBySideFrom960) {
    // Laying out the cards measures text, so this test needs a GUI up first, unlike the plain
    // arithmetic above.
    testing::HeadlessGui gui;
    for (float window : {959.0f, 960.0f}) {
        const WelcomeMeasures m = welcome_measures(808, window, 1);
        const WelcomeCards c = lay_out_welcome_cards(m);
        if (window < 960) {
            // Stacked cards share the left edge with 12 px between them, so three cards have two
            // gaps and the extent gains 24.
            EXPECT_FLOAT_EQ(c.offset[1].x, 0);
            EXPECT_FLOAT_EQ(c.offset[1].y, c.text[0].height + 12);
            EXPECT_FLOAT_EQ(c.offset[2].y, c.text[0].height + c.text[1].height + 24);
            EXPECT_FLOAT_EQ(c.extent, c.text[0].height + c.text[1].height + c.text[2].height + 24);
        } else {
            EXPECT_GT(c.offset[1].x, 0);
            EXPECT_GT(c.offset[2].x, c.offset[1].x);
            EXPECT_FLOAT_EQ(c.offset[1].y, 0);
            // 760 px hold every card on one line.
            for (const Galley& g : c.text) EXPECT_FLOAT_EQ(c.extent, g.height);
        }
    }
    // A narrow pane wraps the cards at their longest words, and nothing is narrower than 1 px.
    const WelcomeCards narrow = lay_out_welcome_cards(welcome_measures(60, 1440, 1));
    // A 60 px pane leaves 12 px of content. The extent exceeds the middle card's height, which
    // shows that another card wrapped to more lines and sets the height.
    EXPECT_GT(narrow.extent, narrow.text[1].height);
    const WelcomeCards none = lay_out_welcome_cards(welcome_measures(0, 900, 1));
    EXPECT_GT(none.extent, 0);
}

// The welcome page in a harness window; what the last frame asked for is kept.
struct WelcomeScene {
    testing::KitHarness h;
    std::vector<engine::ConnectionProfile> saved;
    std::vector<engine::ConnStatus> statuses;
    Rect pane{0, 0, 1200, 880};
    std::optional<app::WelcomeRequest> last;
    // A frame without a request clears `last`, while this keeps the latest real one until a test
    // resets it. A click spans more than one frame, so the tests read this one.
    std::optional<app::WelcomeRequest> any;

    explicit WelcomeScene(Size display = Size{1440, 900}) : h(display) {
        // The callback reads the members through `this` on each frame, so a test can change the
        // pane, profiles or statuses between frames. The scene must stay where it was built.
        h.scene([this](Ui& ui) {
            last = show_welcome_start(ui, pane, saved, statuses, ui.kit().screen().width);
            if (last) any = last;
        });
    }
    // Finds all the items under one label, in drawing order. The pointers lead into the harness's
    // records, so look them up again once further frames have been drawn.
    std::vector<const ItemRecord*> items(std::string_view label) const {
        std::vector<const ItemRecord*> out;
        for (const ItemRecord& it : h.items())
            if (it.label == label) out.push_back(&it);
        return out;
    }
    // Clicks by position, for rows whose label is shared and so cannot be found by name alone.
    void click_at(Point p) {
        h.move_to(p);
        h.press();
        h.release();
    }
};

TEST(WelcomePage, FreshConfigurationShowsTheEmptyTextAndFirstConnectionRow) {
    WelcomeScene s;
    s.h.frame();
    EXPECT_NE(s.h.item("Add your first connection"), nullptr);
    EXPECT_EQ(s.h.item("New connection"), nullptr);
    EXPECT_FALSE(s.h.texts("Start").empty());
    EXPECT_FALSE(s.h.texts("Connect").empty());
    // Looked up as part of a text, so the message may go on after these words.
    bool empty_text = false;
    for (const PaintOp& op : s.h.ops_of(PaintKind::Text))
        empty_text = empty_text || op.text.find("No saved connections yet.") != std::string::npos;
    EXPECT_TRUE(empty_text);
}

TEST(WelcomePage, StartTheSimulatorSetsItsRequest) {
    WelcomeScene s;
    s.h.frame();
    s.h.click("Start the simulator");
    EXPECT_EQ(said(s.any), "simulator");
    // Cleared before each click, or a row that did nothing would pass on the request left by the
    // one before.
    s.any.reset();
    s.h.click("Search everything");
    EXPECT_EQ(said(s.any), "search");
    s.any.reset();
    s.h.click("Add your first connection");
    EXPECT_EQ(said(s.any), "new");
    s.any.reset();
    s.h.click("Decode a hex blob or frame");
    EXPECT_EQ(said(s.any), "decoder");
}

TEST(WelcomePage, RowsSitWhereTheLayoutPutsThemAtBothWidths) {
    for (float window : {959.0f, 960.0f}) {
        WelcomeScene s(Size{window, 900});
        s.pane = Rect{0, 0, window, 900};
        s.saved = {profile("a", "Boiler", tcp("10.0.0.2", 502)),
                   profile("b", "Chiller", tcp("10.0.0.3", 502))};
        s.h.frame();
        const WelcomeMeasures m = welcome_measures(window, window, 2);
        // Repeats the calculation with the same pane, window width and saved count as the scene,
        // so the drawn rows can be compared with the layout's own figures.
        const WelcomeLayout l = welcome_layout(s.pane, m, 2, lay_out_welcome_cards(m).extent);
        const ItemRecord& sim = s.h.require("Start the simulator");
        // The clickable area starts 10 px left of the layout's row, while its top is the same.
        EXPECT_FLOAT_EQ(sim.rect.x, l.start_rows[1].x - 10) << window;
        EXPECT_FLOAT_EQ(sim.rect.y, l.start_rows[1].y) << window;
        const ItemRecord& chiller = s.h.require("Chiller");
        EXPECT_FLOAT_EQ(chiller.rect.x, l.connect_rows[1].x - 10) << window;
        EXPECT_FLOAT_EQ(chiller.rect.y, l.connect_rows[1].y) << window;
        // At 959 px the saved rows come below the last Start row; at 960 px they stand to the
        // right of them.
        if (window < 960)
            EXPECT_GT(chiller.rect.y, s.h.require("Search everything").rect.y);
        else
            EXPECT_GT(chiller.rect.x, sim.rect.x + sim.rect.width);
        EXPECT_NE(s.h.item("New connection"), nullptr);
    }
}

TEST(WelcomePage, SavedRowsConnectTheRowClickedAlsoUnderOneName) {
    WelcomeScene s;
    s.saved = {profile("one", "Pump", tcp("10.0.0.2", 502)), profile("two", "Pump", tcp("10.0.0.3", 502)),
               profile("three", "Fan", tcp("10.0.0.4", 502))};
    s.h.frame();
    const auto pumps = s.items("Pump");
    ASSERT_EQ(pumps.size(), 2u);
    // The ids must differ although the labels match, or the two rows would share their hover and
    // click state. The request carries the position in the saved list, which a name could not
    // settle.
    EXPECT_NE(pumps[0]->id, pumps[1]->id);
    s.click_at(testing::KitHarness::centre(pumps[1]->rect));
    EXPECT_EQ(said(s.any), "saved 1");
    s.any.reset();
    s.click_at(testing::KitHarness::centre(s.items("Pump")[0]->rect));
    EXPECT_EQ(said(s.any), "saved 0");
    s.any.reset();
    s.h.click("Fan");
    EXPECT_EQ(said(s.any), "saved 2");
}

TEST(WelcomePage, ConnectingRowSpinsAndIgnoresClicksFailedRowShowsTheCutText) {
    WelcomeScene s;
    s.saved = {profile("a", "Boiler", tcp("10.0.0.2", 502)), profile("b", "Chiller", tcp("10.0.0.3", 502)),
               profile("c", "Dryer", tcp("10.0.0.4", 502), "North")};
    // The third profile is given no status, so its row shows the site and endpoint checked at the
    // end.
    s.statuses = {
        status_of(s.saved[0], engine::link_state::Connecting{}),
        status_of(s.saved[1], engine::link_state::Failed{"connection refused (os error 111)", {}, 0})};
    s.h.frame();
    // The spinner: the loader glyph at 14 pt in `text_faint`, centred 7 px left of the row's right
    // edge, faded with its row and turned by the clock, one turn a second.
    const ItemRecord& boiler = s.h.require("Boiler");
    // The item reaches 10 px past the row on the right, so 10 comes off to get to the row's edge,
    // and 7 more, half the 14 pt glyph, to get to its centre.
    const Point centre{boiler.rect.x + boiler.rect.width - 10 - 7, boiler.rect.y + boiler.rect.height / 2};
    // Draws nothing itself: it returns a copy of the loader glyph from the latest frame, or
    // nothing if there is none. Only one row is connecting, so a second glyph would be an error.
    auto spinner = [&s]() -> std::optional<PaintOp> {
        const std::vector<PaintOp> ops = s.h.texts(icon::loader_circle);
        if (ops.empty()) return std::nullopt;
        EXPECT_EQ(ops.size(), 1u);
        return ops[0];
    };
    std::optional<PaintOp> g = spinner();
    ASSERT_TRUE(g);
    EXPECT_FLOAT_EQ(g->font_size, 14);
    EXPECT_EQ(g->font, font(Family::Icons, 14));
    EXPECT_EQ(g->color, current_theme().text_faint);
    EXPECT_FLOAT_EQ(g->opacity, 0.45f);
    // Its ink is centred to the nearest whole point, and turns about its own centre.
    EXPECT_NEAR(g->rect.x + g->rect.width / 2, centre.x, 0.5);
    EXPECT_NEAR(g->rect.y + g->rect.height / 2, centre.y, 0.5);
    EXPECT_TRUE(s.h.ops_of(PaintKind::Arc).empty());
    constexpr double kTau = 2 * std::numbers::pi;
    EXPECT_NEAR(g->angle, std::fmod(s.h.now() * kTau, kTau), 1e-3);
    const float start = g->angle;
    for (int quarter = 1; quarter <= 4; ++quarter) {
        s.h.wait(0.25);
        g = spinner();
        ASSERT_TRUE(g);
        // remainder() brings the difference to the nearest whole turn. From a start of 1.9 pi a
        // quarter turn leads to 2.4 pi, but the glyph is drawn at 0.4 pi; the -2 pi between them
        // counts as 0.
        EXPECT_NEAR(std::remainder(g->angle - (start + quarter * kTau / 4), kTau), 0, 1e-3) << quarter;
        EXPECT_GE(g->angle, 0);
        EXPECT_LE(g->angle, kTau);
    }
    // It turns on its own: every frame asks for the next one at once.
    for (int i = 0; i < 3; ++i) {
        // Cleared first, so that the value read afterwards can only come from this frame.
        s.h.shell().after.reset();
        s.h.frame();
        ASSERT_TRUE(s.h.shell().after);
        EXPECT_EQ(*s.h.shell().after, 0.0);
    }
    s.h.click("Boiler");
    EXPECT_EQ(said(s.any), "none");
    // Connected: the spinner goes, and so do the frames it asked for.
    s.statuses[0].link = engine::link_state::Connected{};
    s.h.frame();
    EXPECT_FALSE(spinner());
    // One frame has already been drawn as connected, so a request left over from the spinner is
    // dropped here and the next frame is judged by itself.
    s.h.shell().after.reset();
    s.h.frame();
    EXPECT_FALSE(s.h.shell().after);

    const auto refused = s.h.texts("connection refused");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].color, current_theme().danger);
    EXPECT_FALSE(s.h.texts("North \xC2\xB7 ").empty());
    EXPECT_FALSE(s.h.texts("10.0.0.4:502").empty());
}

TEST(WelcomePage, ShortPaneScrolls) {
    WelcomeScene s;
    for (int i = 0; i < 12; ++i)
        s.saved.push_back(
            profile("c" + std::to_string(i), "Line " + std::to_string(i), tcp("10.0.0.9", 502)));
    s.pane = Rect{0, 0, 1200, 400};
    s.h.frame();
    // The last rows lie below the pane, inside the scrolled content.
    const ItemRecord& last = s.h.require("Line 11");
    // Even with the top at its least, 40 px, row 11 starts at 40 + 47.25 + 48 + 25.4 + 11 x 34 =
    // 534.65. It is still recorded as an item although the pane ends at 400.
    EXPECT_GT(last.rect.y, 400);
}

// The whole-window test (welcome_e2e.sh) clicks "Start the simulator" on a fresh configuration, which
// saves two connections, in a 1280 x 800 window with the side panel open; it looks at the logo first.
TEST(WelcomePage, WholeWindowTestPoints) {
    testing::HeadlessGui gui;
    const float width = 1280, height = 800;
    const app::ChromeRegions regions =
        app::chrome_regions(app::Rect{0, 0, width, height}, app::side_panel_width(std::nullopt, 300, width));
    const Rect pane{regions.editor.x, regions.editor.y, regions.editor.width, regions.editor.height};
    // The count does not move these points: a wide list is at least four rows tall, so a fresh
    // configuration and one with two connections give the same layout.
    const WelcomeMeasures m = welcome_measures(pane.width, width, 2);
    const WelcomeLayout l = welcome_layout(pane, m, 2, lay_out_welcome_cards(m).extent);
    const Point row = testing::KitHarness::centre(l.start_rows[1]);
    // The script works in whole pixels, so the layout is rounded before comparing. When the layout
    // moves on purpose, the constants and the script have to change together.
    EXPECT_EQ(int(std::lround(row.x)), kE2eRowX);
    EXPECT_EQ(int(std::lround(row.y)), kE2eRowY);
    EXPECT_EQ(int(std::lround(l.x0 + 20)), kE2eLogoX);
    EXPECT_EQ(int(std::lround(l.logo_y + 20)), kE2eLogoY);
}

TEST(KeyHints, BlockIsCentredAndRowsStepBy2885) {
    // The block is 200 + 20 + 100 = 320 wide, so its left is 400.5 - 160 = 240.5, rounded to 241.
    // Its height is 3 x 28.85 + 18.85 = 105.4, half of which is 52.7, and a row's centre lies
    // 9.425 into the row. The first centre is thus 247 + 9.425 = 256.425.
    const KeyHintsLayout l = key_hints_layout(Rect{0, 0, 801, 600}, 200, 100);
    EXPECT_FLOAT_EQ(l.left, std::round(400.5f - 160));
    EXPECT_FLOAT_EQ(l.row_centre[0], std::round(300 - 52.7f) + 9.425f);
    EXPECT_FLOAT_EQ(l.row_centre[3], std::round(300 - 52.7f) + 3 * 28.85f + 9.425f);
}

TEST(KeyHints, PageDrawsLabelsAndBadges) {
    testing::KitHarness h;
    h.scene([](Ui& ui) { show_key_hints(ui, Rect{0, 0, 1000, 700}); });
    h.frame();
    EXPECT_EQ(h.texts("Go to a device, register or action").size(), 1u);
    EXPECT_EQ(h.texts("click it in the Explorer").size(), 1u);
    EXPECT_EQ(h.texts("Ctrl").size(), 3u);
    const auto labels = h.texts("Toggle the Explorer");
    const auto open = h.texts("Open a device's registers");
    ASSERT_EQ(labels.size(), 1u);
    ASSERT_EQ(open.size(), 1u);
    // Right-aligned labels.
    EXPECT_NEAR(labels[0].rect.x + labels[0].rect.width, open[0].rect.x + open[0].rect.width, 0.5f);
}

}  // namespace
}  // namespace korvel::ui
