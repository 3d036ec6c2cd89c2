// The toolbar: its geometry and texts by window width and by the application's state, and the
// actions its controls queue when driven by the pointer.
#include "ui/chrome/toolbar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/kit/fonts.hpp"
#include "ui/kit/inspector.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/popup.hpp"
#include "ui/kit/theme.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using app::ConnRow;
using app::Tab;
using app::WorkbenchState;
namespace rt = app::row_transport;
namespace tk = app::tab_kind;
using testing::KitHarness;

// Also the label under which the tests find the search box; the item's rectangle is the whole box,
// not just the text.
constexpr const char* kPlaceholder = "Search devices, registers, actions";
constexpr const char* kNewConnection = "New connection\xE2\x80\xA6";

// A saved connection whose id equals its name. The id is copied before the name is moved, and the
// initials are read from the row because the parameter has been moved from by then.
ConnRow row(std::string name, app::RowTransport transport, std::size_t site, bool live) {
    ConnRow r;
    r.id = name;
    r.name = std::move(name);
    r.initials = r.name.substr(0, 1);
    r.transport = std::move(transport);
    r.site = site;
    r.live = live;
    r.colour = Color32::rgb(0x7B, 0x61, 0xD1);
    return r;
}

// Three saved connections on two sites; the first one's Device tab of unit 3 is active.
WorkbenchState three_connections() {
    WorkbenchState s;
    s.sites = {"Pump station", "Lab"};
    s.rows.push_back(row("Feed pumps", rt::Serial{"/dev/ttyUSB0", "8N1", "", 9600}, 0, true));
    s.rows.push_back(row("Boiler room", rt::Tcp{"10.0.0.5", 502}, 1, false));
    // Site 7 is past the two site names on purpose, so this row has no site to show. Only the
    // first row is live, which gives "1 connected" and "2 not connected" in the tests below.
    s.rows.push_back(row("Test bench", rt::Simulator{}, 7, false));
    s.tabs.push_back(Tab{0, tk::Device{3}});
    s.active_tab = 0;
    return s;
}

// ---- Pure parts ----

TEST(ToolbarGeometry, SearchBoxAndGroupsByWindowWidth) {
    struct Case {
        float w;
        float box_w;
    };
    // 0.28 W up to 320 px (from W ≈ 1143 on), never below 1 px.
    const Case cases[] = {{900, 252},  {1000, 280}, {1142, 319.76f}, {1143, 320},
                          {1440, 320}, {2560, 320}, {2, 1},          {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        const Rect bar{0, 0, c.w, 40};
        // The width is min(0.28 W, 320) and at least 1. For 900 that is 252; for 1142 it is
        // 319.76, just short of the cap.
        const Rect box = toolbar_search_box(bar, c.w);
        EXPECT_NEAR(box.width, c.box_w, 1e-3);
        EXPECT_EQ(box.height, 28);
        // The centre lies 2 px right of the window's middle: at 1440 it is 722, so the 320 px box
        // starts at 562.
        EXPECT_NEAR(box.x + box.width / 2, (c.w + 4) / 2, 1e-3);
        EXPECT_EQ(box.y, 6);
        const Rect left = toolbar_left_group(bar, box);
        const Rect right = toolbar_right_group(bar, box);
        EXPECT_EQ(left.x, 10);
        // The left group runs from 10 to 12 px before the box. At 900 the box starts at 326, so
        // the group is 304 wide; at 2 the difference is negative and the width stays 1.
        EXPECT_NEAR(left.width, std::max(1.0f, box.x - 12 - 10), 1e-3);
        EXPECT_NEAR(right.x, box.x + box.width + 12, 1e-3);
        // The right group starts 12 px after the box and runs to the bar's end: at 900 it is 310
        // px from x = 590.
        EXPECT_NEAR(right.width, std::max(1.0f, c.w - right.x), 1e-3);
        EXPECT_EQ(left.height, 39);
        EXPECT_EQ(right.height, 39);
        EXPECT_GE(left.width, 1);
        EXPECT_GE(right.width, 1);
    }
    // A bar that does not start at 0.
    const Rect box = toolbar_search_box(Rect{100, 30, 1440, 40}, 1440);
    // Both offsets of the bar carry over: 100 + 722 - 160 = 662 across and 30 + 6 = 36 down.
    EXPECT_EQ(box, (Rect{100 + 722 - 160, 36, 320, 28}));
}

TEST(ToolbarGeometry, BadgeAndPlaceholderInTheSearchBox) {
    const Rect box{562, 6, 320, 28};
    const Rect badge = toolbar_search_badge(box, 30);
    // The badge is its text plus 12 px wide and ends 7 px before the box's right edge at 882, so
    // it starts at 833. Its 18 px are centred in the 28, which gives 6 + 5 = 11.
    EXPECT_EQ(badge, (Rect{882 - 7 - 42, 11, 42, 18}));
    EXPECT_EQ(toolbar_placeholder_x(box), 595);
    // The placeholder starts 33 px into the box and stops 8 px before the badge, which leaves 230
    // px.
    EXPECT_EQ(toolbar_placeholder_width(box, badge), 833 - 8 - 595);
    // The top lies on a whole pixel.
    EXPECT_EQ(toolbar_search_badge(Rect{0, 6.3f, 100, 28}, 10).y, 11);
    // A box too narrow for the placeholder leaves it no width.
    const Rect tiny{0, 6, 1, 28};
    // Here the badge would start at 1 - 7 - 42 = -48, left of the placeholder; the negative room
    // must come out as 0.
    EXPECT_EQ(toolbar_placeholder_width(tiny, toolbar_search_badge(tiny, 30)), 0);
}

TEST(ToolbarGeometry, BreadcrumbFromNineSixtyWithAnActiveConnection) {
    struct Case {
        float w;
        bool active;
        bool shown;
    };
    // 959.97 must not be rounded up to 960, and the last case shows that width alone is not
    // enough.
    const Case cases[] = {{900, true, false}, {959, true, false}, {959.97f, true, false},
                          {960, true, true},  {1440, true, true}, {1440, false, false}};
    for (const Case& c : cases) EXPECT_EQ(toolbar_shows_breadcrumb(c.w, c.active), c.shown) << c.w;
}

TEST(ToolbarSwitcher, CasesLabelsAndWidths) {
    struct Case {
        const char* what;
        // Changes a fresh three_connections() state, so each case states only how it differs from
        // that.
        std::function<void(WorkbenchState&)> setup;
        ToolbarSwitcher want;
    };
    const Case cases[] = {
        {"active connection", [](WorkbenchState&) {},
         ToolbarSwitcher{SwitcherCase::Connection, "Feed pumps", 24, false, 0}},
        {"tab without a connection",
         [](WorkbenchState& s) {
             s.tabs.push_back(Tab{std::nullopt, tk::Decoder{}});
             s.active_tab = 1;
         },
         ToolbarSwitcher{SwitcherCase::Workspace, "Workspace", 20, false, std::nullopt}},
        {"connection index past the rows", [](WorkbenchState& s) { s.tabs[0].connection = 3; },
         ToolbarSwitcher{SwitcherCase::Workspace, "Workspace", 20, false, std::nullopt}},
        {"no tab, one connected", [](WorkbenchState& s) { s.tabs.clear(); },
         ToolbarSwitcher{SwitcherCase::SomeConnected, "1 connected", 0, true, std::nullopt}},
        {"no tab, none connected",
         [](WorkbenchState& s) {
             s.tabs.clear();
             s.rows[0].live = false;
         },
         ToolbarSwitcher{SwitcherCase::NoneConnected, "No connection", 0, true, std::nullopt}},
        {"nothing saved, no tab",
         [](WorkbenchState& s) {
             s.tabs.clear();
             s.rows.clear();
         },
         ToolbarSwitcher{SwitcherCase::NoneConnected, "No connection", 0, true, std::nullopt}},
        {"active index past the tabs", [](WorkbenchState& s) { s.active_tab = 4; },
         ToolbarSwitcher{SwitcherCase::SomeConnected, "1 connected", 0, true, std::nullopt}},
    };
    // The state is built anew for each case; otherwise a tab added or a row cleared by one case
    // would leak into the next.
    for (const Case& c : cases) {
        WorkbenchState s = three_connections();
        c.setup(s);
        EXPECT_EQ(toolbar_switcher(s), c.want) << c.what;
    }
    // Both widths are the two arguments plus 34 px: 80 + 24 + 34 and 60 + 0 + 34.
    EXPECT_EQ(toolbar_switcher_width(80, 24), 138);
    EXPECT_EQ(toolbar_switcher_width(60, 0), 94);
}

TEST(ToolbarSwitcher, CountsSiteNamesAndRowWidths) {
    WorkbenchState s = three_connections();
    s.rows[2].live = true;  // a serving simulator counts as connected
    EXPECT_EQ(toolbar_connected_count(s.rows), 2u);
    EXPECT_EQ(toolbar_not_connected_count(s.rows), 1u);
    EXPECT_EQ(switcher_site_name(s, 0), "Pump station");
    EXPECT_EQ(switcher_site_name(s, 1), "Lab");
    // The argument is a row index. Row 2 exists but its site 7 does not; row 9 below does not
    // exist at all. Both give an empty name.
    EXPECT_EQ(switcher_site_name(s, 2), "");  // site index out of range
    EXPECT_EQ(switcher_site_name(s, 9), "");
    // The result is the greatest of 278, the first argument and the other two plus 60. Here 100 +
    // 50 + 60 = 210 falls below 278, while 200 + 80 + 60 = 340 exceeds it.
    EXPECT_EQ(switcher_row_width(0, 100, 50), 278);
    EXPECT_EQ(switcher_row_width(0, 200, 80), 340);
    // The first argument is a lower bound: 300 beats 210 here, and 250 + 80 + 60 = 390 beats 300
    // in the next line.
    EXPECT_EQ(switcher_row_width(300, 100, 50), 300);
    EXPECT_EQ(switcher_row_width(300, 250, 80), 390);
}

TEST(ToolbarCrumbs, TextsGlyphsAndFaces) {
    EXPECT_EQ(without_dev_prefix("/dev/ttyUSB0"), "ttyUSB0");
    EXPECT_EQ(without_dev_prefix("/dev//dev/ttyS1"), "ttyS1");  // repeated prefixes all go
    // After one "/dev/" is taken off, "dev/ttyS1" has no leading slash, so it is no longer a
    // prefix and stays.
    EXPECT_EQ(without_dev_prefix("/dev/dev/ttyS1"), "dev/ttyS1");
    EXPECT_EQ(without_dev_prefix("/dev//dev/"), "");
    EXPECT_EQ(without_dev_prefix("ttyUSB0"), "ttyUSB0");
    EXPECT_EQ(without_dev_prefix("/tmp/dev/pty"), "/tmp/dev/pty");

    struct Mono {
        const char* text;
        bool mono;
    };
    // ttyAMA counts without having a digit, and map.JSON does not count because the ending is
    // matched in lower case.
    const Mono monos[] = {{"ttyUSB0", true},      {"unit 3", true},   {"9600 8N1", true},
                          {"pumps.json", true},   {"Traffic", false}, {"Scan", false},
                          {"serial port", false}, {"", false},        {"ttyAMA", true},
                          {"map.JSON", false}};
    for (const Mono& m : monos) EXPECT_EQ(crumb_is_monospace(m.text), m.mono) << m.text;

    const std::string activity(icon::activity), cpu(icon::cpu), traffic(icon::arrow_left_right),
        decoder(icon::binary);
    struct Case {
        const char* what;
        std::function<void(WorkbenchState&)> setup;
        // Left to right: a crumb for the serial line, if there is one, then a crumb for the tab,
        // if its kind has one.
        std::vector<ToolbarCrumb> want;
    };
    const Case cases[] = {
        {"serial port, device tab",
         [](WorkbenchState&) {},
         {{activity, "ttyUSB0", true}, {cpu, "unit 3", true}}},
        {"modbus tcp, bus tab: nothing",
         [](WorkbenchState& s) {
             // Plain Modbus TCP has no serial line to name and a Bus tab adds no crumb of its own,
             // so the list is empty.
             s.tabs[0] = Tab{1, tk::Bus{}};
         },
         {}},
        {"modbus tcp, traffic tab",
         [](WorkbenchState& s) {
             s.tabs[0] = Tab{1, tk::Traffic{}};
         },
         {{traffic, "Traffic", false}}},
        {"simulator, device tab",
         [](WorkbenchState& s) {
             s.tabs[0] = Tab{2, tk::Device{17}};
         },
         {{cpu, "unit 17", true}}},
        {"rtu over tcp, bus tab",
         [](WorkbenchState& s) {
             // With RTU over TCP the crumb shows the baud rate and framing, not the host or port.
             s.rows[1].transport = rt::RtuOverTcp{"gw", 4001, "8E1", 19200};
             s.tabs[0] = Tab{1, tk::Bus{}};
         },
         {{activity, "19200 8E1", true}}},
        {"decoder tab without a connection",
         [](WorkbenchState& s) {
             // Compare with the Decoder tab of a connection below: the same kind of tab gets a
             // crumb only when it has a connection.
             s.tabs[0] = Tab{std::nullopt, tk::Decoder{}};
         },
         {}},
        {"decoder tab of a connection",
         [](WorkbenchState& s) {
             s.tabs[0] = Tab{1, tk::Decoder{}};
         },
         {{decoder, "Decoder", false}}},
        {"connection index past the rows", [](WorkbenchState& s) { s.tabs[0].connection = 5; }, {}},
        {"no tab", [](WorkbenchState& s) { s.tabs.clear(); }, {}},
    };
    for (const Case& c : cases) {
        WorkbenchState s = three_connections();
        c.setup(s);
        EXPECT_EQ(toolbar_crumbs(s), c.want) << c.what;
    }
}

TEST(ToolbarCrumbs, ShrinkFactorAndTextWidth) {
    // Two crumbs of 100 and 60, separators 5 wide: 160 + 10 + 2 × 3 = 176.
    const std::vector<float> two{100, 60};
    // The factor is (available - 16) / 160, held between 0 and 1, because separators and gaps do
    // not shrink. At 176 the crumbs just fit; at 96 half their width is left.
    EXPECT_EQ(breadcrumb_shrink_factor(two, 5, 176), 1);
    EXPECT_EQ(breadcrumb_shrink_factor(two, 5, 500), 1);
    EXPECT_NEAR(breadcrumb_shrink_factor(two, 5, 96), (96.0f - 16) / 160, 1e-6);
    // At 16 px only the separators and gaps fit; less room, even a negative amount, must not make
    // the factor negative.
    EXPECT_EQ(breadcrumb_shrink_factor(two, 5, 16), 0);
    EXPECT_EQ(breadcrumb_shrink_factor(two, 5, 3), 0);
    EXPECT_EQ(breadcrumb_shrink_factor(two, 5, -40), 0);
    // One crumb: no gap between two pairs, just the one inside.
    const std::vector<float> one{80};
    // One crumb has 5 + 2 = 7 px around it, so 87 fits whole and 47 leaves 40 of 80.
    EXPECT_EQ(breadcrumb_shrink_factor(one, 5, 87), 1);
    EXPECT_NEAR(breadcrumb_shrink_factor(one, 5, 47), 0.5f, 1e-6);
    // No crumbs means nothing to shrink and no total to divide by, so the factor is 1.
    EXPECT_EQ(breadcrumb_shrink_factor(std::vector<float>{}, 5, 0), 1);
    // A crumb is 32 px wider than its text. The way back subtracts the same 32 and stops at 0, so
    // a 20 px crumb has no room for text.
    EXPECT_EQ(crumb_natural_width(40), 72);
    EXPECT_EQ(crumb_text_width(72), 40);
    EXPECT_EQ(crumb_text_width(20), 0);
}

TEST(ToolbarRecord, TimerTextRepaintAndWidth) {
    struct Case {
        double now, start;
        const char* text;
    };
    // Seconds are cut, not rounded: 59.9 reads 00:59. Minutes run past 59 without hours, so 3725 s
    // is 62:05 and 6000 s is 100:00. A start later than now reads 00:00.
    const Case cases[] = {{3725, 0, "REC 62:05"},      {159.9, 100, "REC 00:59"}, {100, 100, "REC 00:00"},
                          {50, 100, "REC 00:00"},      {60, 0, "REC 01:00"},      {6000, 0, "REC 100:00"},
                          {3725.999, 0.5, "REC 62:05"}};
    for (const Case& c : cases) EXPECT_EQ(record_timer_text(c.now, c.start), c.text) << c.now - c.start;
    // The time left to the next whole second of the argument: 0.75 from 10.25.
    EXPECT_NEAR(record_repaint_delay(10.25), 0.75, 1e-9);
    // On a whole second the wait is a full second, not 0, which would ask for another frame at
    // once.
    EXPECT_NEAR(record_repaint_delay(3.0), 1.0, 1e-9);
    // Only 0.0004 s are left here; the delay is raised to its least value of 0.001.
    EXPECT_NEAR(record_repaint_delay(7.9996), 0.001, 1e-9);
    // The text plus 36 px when idle and plus 48 px while recording.
    EXPECT_EQ(record_button_width(40, false), 76);
    EXPECT_EQ(record_button_width(60, true), 108);
}

// ---- The bar, driven by the pointer ----

struct ToolbarScene {
    WorkbenchState state = three_connections();
    std::vector<app::AppAction> actions;
    Rect bar;

    explicit ToolbarScene(KitHarness& h, float width) : bar{0, 0, width, 40} {
        h.scene([this](Ui& ui) {
            Ui top = ui.child(bar, Flow::TopDown, 3);
            // The toolbar gets the state and the action list by name, and what its controls queue
            // collects in the list until take() empties it.
            ToolbarContext ctx{state, actions};
            show_toolbar(top, ctx);
        });
        // Runs one frame at once, so that the tests find the controls before their first click.
        h.frame();
    }
    // The actions queued since the last call.
    std::vector<app::AppAction> take() { return std::exchange(actions, {}); }
};

TEST(Toolbar, SwitcherPopupOpensBelowItsButtonAndARowOpensThatConnection) {
    KitHarness h;
    ToolbarScene t(h, 1440);
    const Rect button = h.require("Feed pumps").rect;
    EXPECT_EQ(button.height, 28);
    EXPECT_EQ(button.x, 10 + 18 + 4 + 6);
    EXPECT_FALSE(h.item("Switch connection"));

    h.click("Feed pumps");
    // The popup's rows can be found only once a frame has run after the click.
    h.frame();
    ASSERT_TRUE(h.item("Boiler room"));
    const Rect heading = h.require("Switch connection").rect;
    EXPECT_EQ(heading.x, button.x + kMenuFrameInset);
    // The popup hangs 4 px below the button and lines up with its left edge; the frame inset then
    // shifts the heading in both directions.
    EXPECT_EQ(heading.y, button.y + button.height + 4 + kMenuFrameInset);
    // The rows follow the heading touching, in saved order, at least 278 wide.
    const Rect boiler = h.require("Boiler room").rect;
    const Rect bench = h.require("Test bench").rect;
    EXPECT_EQ(boiler.y + boiler.height, bench.y);
    EXPECT_EQ(boiler.height, 28);
    EXPECT_GE(boiler.width, 278);
    // Opening the popup is the toolbar's own matter and queues nothing.
    EXPECT_TRUE(t.take().empty());

    // The row under the pointer is filled with the primary colour, its texts on it.
    h.move_to("Boiler room");
    bool filled = false;
    for (const PaintOp& op : h.ops_of(PaintKind::Fill))
        filled = filled || (op.rect == boiler && op.color == dark_theme.primary && op.radius == 5);
    EXPECT_TRUE(filled);
    EXPECT_EQ(h.texts("Boiler room").at(0).color, dark_theme.text_on_primary);
    // Lab is the site of Boiler room, so it changes colour with its row; Pump station belongs to
    // the first row and stays faint.
    EXPECT_EQ(h.texts("Lab").at(0).color, dark_theme.text_on_primary);
    EXPECT_EQ(h.texts("Pump station").at(0).color, dark_theme.text_faint);

    // The pointer is already on Boiler room from the move above, so a press and release there is
    // the click.
    h.press();
    h.release();
    // The action carries the row's index among the saved connections, not its position counted
    // from the heading.
    EXPECT_EQ(t.take(), (std::vector<app::AppAction>{app::action::OpenConnection{1}}));
    h.frame();
    // Choosing a row also closes the popup.
    EXPECT_FALSE(h.item("Boiler room"));
}

TEST(Toolbar, SwitcherToggleEscapeAndNewConnectionRow) {
    KitHarness h;
    ToolbarScene t(h, 1440);
    h.click("Feed pumps");
    h.frame();
    ASSERT_TRUE(h.item(kNewConnection));
    // A second click on the button closes the popup.
    h.click("Feed pumps");
    h.frame();
    EXPECT_FALSE(h.item(kNewConnection));
    // So does Escape.
    h.click("Feed pumps");
    h.frame();
    ASSERT_TRUE(h.item(kNewConnection));
    h.key(ImGuiKey_Escape);
    EXPECT_FALSE(h.item(kNewConnection));
    // Neither opening the popup nor closing it either way has queued an action.
    EXPECT_TRUE(t.take().empty());

    // Escape closed the popup, so it has to be opened again to reach its last row.
    h.click("Feed pumps");
    h.frame();
    h.click(kNewConnection);
    EXPECT_EQ(t.take(), (std::vector<app::AppAction>{app::action::NewConnection{}}));
}

TEST(Toolbar, EmptyWorkbenchShowsNoConnectionAndAnEmptyList) {
    KitHarness h;
    ToolbarScene t(h, 1440);
    // Replaces the state the first frame was drawn from; the change shows only after the next
    // frame.
    t.state = WorkbenchState{};
    h.frame();
    EXPECT_EQ(h.texts("No connection").at(0).color, dark_theme.text_muted);
    // The gradient is the tint of the active connection, and here there is none.
    EXPECT_TRUE(h.ops_of(PaintKind::Gradient).empty());
    h.click("No connection");
    h.frame();
    EXPECT_TRUE(h.item("Switch connection"));
    EXPECT_TRUE(h.item(kNewConnection));
    // With no rows at all, none is left to connect, so the button reads the same as when all are
    // connected and is disabled.
    const ItemRecord& connect_all = h.require("Every connection is connected");
    EXPECT_FALSE(connect_all.enabled);
}

TEST(Toolbar, SearchThemeNewConnectionAndRecordQueueTheirActions) {
    KitHarness h;
    ToolbarScene t(h, 1440);
    const Rect box = h.require(kPlaceholder).rect;
    // Ties the drawn box to the pure function tested above, so the geometry cases hold for the
    // real bar too.
    EXPECT_EQ(box, toolbar_search_box(t.bar, 1440));
    h.click(kPlaceholder);
    EXPECT_EQ(t.take(), (std::vector<app::AppAction>{app::action::OpenPalette{}}));

    h.click("Switch to light theme");
    EXPECT_EQ(t.take(), (std::vector<app::AppAction>{app::action::ToggleTheme{}}));
    // The click only queued ToggleTheme, so the test switches the state itself. The label names
    // the theme a click leads to and changes with it.
    t.state.light = true;
    h.frame();
    EXPECT_FALSE(h.item("Switch to light theme"));
    h.click("Switch to dark theme");
    EXPECT_EQ(t.take(), (std::vector<app::AppAction>{app::action::ToggleTheme{}}));

    h.click("New connection (Ctrl N)");
    EXPECT_EQ(t.take(), (std::vector<app::AppAction>{app::action::NewConnection{}}));

    h.click("Record readings and frames of this session");
    EXPECT_EQ(t.take(), (std::vector<app::AppAction>{app::action::ToggleRecording{}}));

    // The theme switch stands at the bar's right end, the others to its left, 4 px apart.
    const Rect theme = h.require("Switch to dark theme").rect;
    const Rect connect = h.require("Connect all (2 not connected)").rect;
    const Rect add = h.require("New connection (Ctrl N)").rect;
    // From right to left: theme switch, connect all, new connection. The switch touches the
    // window's edge without a margin.
    EXPECT_EQ(theme.x + theme.width, 1440);
    EXPECT_EQ(connect.x + connect.width, theme.x - 4);
    EXPECT_EQ(add.x + add.width, connect.x - 4);
}

TEST(Toolbar, ConnectAllIsDisabledOnceEveryConnectionIsConnected) {
    KitHarness h;
    ToolbarScene t(h, 1440);
    ASSERT_TRUE(h.require("Connect all (2 not connected)").enabled);
    h.click("Connect all (2 not connected)");
    EXPECT_EQ(t.take(), (std::vector<app::AppAction>{app::action::ConnectAll{}}));

    // ConnectAll was only queued, so the rows are marked live by hand.
    for (ConnRow& r : t.state.rows) r.live = true;
    h.frame();
    EXPECT_FALSE(h.item("Connect all (0 not connected)"));
    const ItemRecord& all = h.require("Every connection is connected");
    EXPECT_FALSE(all.enabled);
    h.click("Every connection is connected");
    // The disabled button still has an item that can be clicked, but the click queues nothing.
    EXPECT_TRUE(t.take().empty());
    h.wait(0.6);
    // The pointer still rests on the button after the click, so its tip appears even though it is
    // disabled. The label is drawn once, in the tip.
    EXPECT_EQ(h.texts("Every connection is connected").size(), 1u);
}

TEST(Toolbar, RecordingShowsItsTimerAndAsksForTheNextSecond) {
    KitHarness h;
    ToolbarScene t(h, 1440);
    // Set back so that the next frame, one kFrame later, shows an elapsed time of 3725.5 s. The
    // half second keeps the label on 62:05 for the few frames that follow.
    t.state.recording_started = h.now() + KitHarness::kFrame - 3725.5;
    h.frame();
    const PaintOp label = h.texts("REC 62:05").at(0);
    EXPECT_EQ(label.color, dark_theme.danger);
    EXPECT_EQ(label.font, font(Family::Monospace, 12));
    const ItemRecord& stop = h.require("Stop recording");
    // The same 48 px that record_button_width adds while recording.
    EXPECT_NEAR(stop.rect.width, label.rect.width + 48, 0.01);
    // Translucent danger behind it: 13 %, 20 % while hovered.
    const auto tint = [&] {
        for (const PaintOp& op : h.ops_of(PaintKind::Fill))
            if (op.rect == h.require("Stop recording").rect) return op.color;
        return Color32{};
    };
    // Must be read before the pointer moves onto the button, since the tint grows stronger under
    // it.
    EXPECT_EQ(tint(), scale_color(dark_theme.danger, 0.13f));
    h.move_to("Stop recording");
    EXPECT_EQ(tint(), scale_color(dark_theme.danger, 0.20f));
    // The frame after the label's next change is asked for.
    h.move_to(Point{700, 500});
    ASSERT_TRUE(h.shell().after);
    EXPECT_NEAR(*h.shell().after, record_repaint_delay(h.now()), 1e-6);
    h.move_to("Stop recording");
    h.press();
    h.release();
    EXPECT_EQ(t.take(), (std::vector<app::AppAction>{app::action::ToggleRecording{}}));
}

TEST(Toolbar, BreadcrumbOnWideWindowsOnly) {
    {
        // The window size is given to the harness when it is built, so the wide and the narrow
        // window each get their own.
        KitHarness h;
        ToolbarScene t(h, 1440);
        const PaintOp port = h.texts("ttyUSB0").at(0);
        const PaintOp unit = h.texts("unit 3").at(0);
        EXPECT_EQ(port.font, font(Family::Monospace, 12.5f));
        EXPECT_EQ(port.color, dark_theme.text_muted);
        EXPECT_EQ(unit.font, font(Family::Monospace, 12.5f));
        // The last crumb has the full text colour, the ones before it the muted one.
        EXPECT_EQ(unit.color, dark_theme.text);
        // A separator stands before each crumb, the first included, so two crumbs have two.
        EXPECT_EQ(h.texts("/").size(), 2u);
        // The tint of the active connection from the bar's left end.
        const auto grads = h.ops_of(PaintKind::Gradient);
        ASSERT_EQ(grads.size(), 1u);
        EXPECT_EQ(grads[0].rect, (Rect{0, 0, 360, 40}));
        // The tint starts as the connection's colour mixed with the panel's and fades into the
        // plain panel colour towards the right.
        EXPECT_EQ(grads[0].color, lerp_color(t.state.rows[0].colour, dark_theme.fill_panel, 0.26f));
        EXPECT_EQ(grads[0].color_end, dark_theme.fill_panel);
        EXPECT_FALSE(grads[0].vertical);

        // Crumbs with room to spare are drawn whole.
        t.state.rows[1].transport = rt::RtuOverTcp{"gw", 4001, "8E1", 19200};
        t.state.tabs[0] = Tab{1, tk::Traffic{}};
        h.frame();
        EXPECT_EQ(h.texts("19200 8E1").size(), 1u);
        EXPECT_EQ(h.texts("Traffic").size(), 1u);
        // The ellipsis appears only when a text is cut.
        EXPECT_TRUE(h.texts("\xE2\x80\xA6").empty());

        // A Bus tab of a Modbus TCP connection: no crumb and no separator, the tint stays.
        t.state.rows[1].transport = rt::Tcp{"10.0.0.5", 502};
        t.state.tabs[0] = Tab{1, tk::Bus{}};
        h.frame();
        EXPECT_TRUE(h.texts("/").empty());
        // The tint depends on the active connection and not on the crumbs, so it outlives them.
        EXPECT_EQ(h.ops_of(PaintKind::Gradient).size(), 1u);

        // A Decoder tab: "Workspace", no tint.
        t.state.tabs[0] = Tab{std::nullopt, tk::Decoder{}};
        h.frame();
        EXPECT_TRUE(h.item("Workspace"));
        EXPECT_EQ(h.texts(icon::layout_grid).size(), 1u);
        EXPECT_TRUE(h.ops_of(PaintKind::Gradient).empty());
    }
    {
        KitHarness h(Size{900, 600});
        ToolbarScene t(h, 900);
        // 900 is below the 960 px from which the breadcrumb is shown, although the connection is
        // active.
        EXPECT_TRUE(h.texts("ttyUSB0").empty());
        EXPECT_TRUE(h.texts("unit 3").empty());
        EXPECT_NEAR(h.require(kPlaceholder).rect.width, 252, 1e-3);
    }
}

TEST(Toolbar, CrumbsShrinkByOneFactorWhenTheSwitcherLeavesLittleRoom) {
    // Wide enough for the breadcrumb, but the 280 px search box starts at 362 and so ends the left
    // group at 350.
    KitHarness h(Size{1000, 600});
    ToolbarScene t(h, 1000);
    // The longer name widens the switcher, which takes its room from the crumbs.
    t.state.rows[0].name = "Feed pumps and boilers";
    h.frame();
    const Rect box = toolbar_search_box(t.bar, 1000);
    const Rect left = toolbar_left_group(t.bar, box);
    const Rect sw = h.require("Feed pumps and boilers").rect;
    // Measures text as laid out by the kit, so the expected positions follow the real fonts
    // instead of fixed numbers.
    const auto width_of = [](std::string_view text, Family f, float size) {
        return layout_text(text_job(text, f, size, Color32{})).width;
    };
    const std::vector<float> natural{crumb_natural_width(width_of("ttyUSB0", Family::Monospace, 12.5f)),
                                     crumb_natural_width(width_of("unit 3", Family::Monospace, 12.5f))};
    const float slash = width_of("/", Family::Proportional, 13);
    // What is left of the left group once the switcher and a 4 px gap after it are taken off.
    const float available = left.x + left.width - (sw.x + sw.width + 4);
    const float factor = breadcrumb_shrink_factor(natural, slash, available);
    // Guards the test itself: near 1 nothing would be shrunk, and near 0 the cells would hardly
    // have a width to compare.
    ASSERT_GT(factor, 0.2f);
    ASSERT_LT(factor, 0.9f);
    // Both glyphs sit 13 px into cells shrunk by the one factor, 2 px + a separator + 2 px apart.
    const PaintOp g1 = h.texts(icon::activity).at(0);
    const PaintOp g2 = h.texts(icon::cpu).at(0);
    const float c1 = g1.rect.x + g1.rect.width / 2, c2 = g2.rect.x + g2.rect.width / 2;
    // A glyph's box is its ink, centred to the nearest whole point.
    EXPECT_NEAR(c1, sw.x + sw.width + 4 + slash + 2 + 13, 0.5);
    // From one glyph to the next is one shrunk cell plus the fixed separator and gaps; the
    // separator keeps its full width.
    EXPECT_NEAR(c2 - c1, natural[0] * factor + 2 + slash + 2, 1.0);
    // Their texts are cut with "…".
    EXPECT_TRUE(h.texts("ttyUSB0").empty());
    EXPECT_TRUE(h.texts("unit 3").empty());
    // Counts texts that are nothing but the ellipsis. The whole cell shrinks while 32 px of it
    // stay taken: a 72 px crumb at factor 0.5 is 36 px wide, which leaves only 4 px for text.
    int cut = 0;
    for (const PaintOp& op : h.ops_of(PaintKind::Text))
        if (op.font == font(Family::Monospace, 12.5f) && op.text == "\xE2\x80\xA6") ++cut;
    EXPECT_EQ(cut, 2);
}

}  // namespace
}  // namespace korvel::ui
