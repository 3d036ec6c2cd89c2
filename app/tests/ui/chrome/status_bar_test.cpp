// The status bar: its texts, which items show at which window width, how they fit a narrow bar, the
// polling pulse, and the popups and clicks driven frame by frame.
#include "ui/chrome/status_bar.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/popup.hpp"
#include "ui/kit/theme.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using app::AppAction;
using testing::KitHarness;
using K = StatusItemKind;

// Builds a saved connection with a 1000 ms interval and a TCP transport. The initials are read
// from the row's name after the move, as the parameter may be empty by then; an empty name gives
// empty initials. Flags, problem counts and bus load stay at their defaults for the tests to set.
app::ConnRow conn_row(std::string id, std::string name, bool live) {
    app::ConnRow r;
    r.id = std::move(id);
    r.name = std::move(name);
    r.initials = r.name.substr(0, 1);
    r.colour = Color32::rgb(0x7B, 0x61, 0xD1);
    r.interval_ms = 1000;
    r.live = live;
    r.transport = app::row_transport::Tcp{"10.0.0.5", 502};
    return r;
}

// Replaces all tabs with one active bus tab. The number is an index into the rows and isn't
// checked, so a test can point a tab past the last row.
void open_tab_on(app::WorkbenchState& app, std::optional<std::size_t> conn) {
    app.tabs = {app::Tab{conn, app::tab_kind::Bus{}}};
    app.active_tab = 0;
}

// Tests pass separator 0 for the first context item and 1 for those after it.
app::StatusCrumb crumb(std::string text, std::uint32_t separator, bool mono) {
    app::StatusCrumb c;
    c.text = std::move(text);
    c.separator = separator;
    c.emphasised = mono;
    return c;
}

// Keeps the order of the bar, so comparing the result checks both which items are present and
// where they stand.
std::vector<K> kinds_of(const StatusBarModel& m) {
    std::vector<K> out;
    for (const StatusItemText& it : m.items) out.push_back(it.kind);
    return out;
}

// Runs parallel to the kinds; the spacer contributes an empty text.
std::vector<std::string> texts_of(const StatusBarModel& m) {
    std::vector<std::string> out;
    for (const StatusItemText& it : m.items) out.push_back(it.text);
    return out;
}

// ---- Texts ----

TEST(StatusBarTexts, IntervalsInSecondsAsTheShortestDecimal) {
    // Milliseconds divided by 1000 with no trailing zeros and no loss: 1500 gives 1.5, and 12345
    // keeps all three decimals.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {1000, "1"}, {250, "0.25"}, {1500, "1.5"}, {0, "0"}, {100, "0.1"}, {12345, "12.345"}, {60000, "60"},
    };
    for (const auto& [ms, want] : cases) EXPECT_EQ(interval_seconds_text(ms), want) << ms;
}

TEST(StatusBarTexts, PollingProblemsConnectedAndDisconnect) {
    // Paused wins over the interval, which is given here but must not show.
    EXPECT_EQ(polling_text(false, 1000), "Paused");
    // The escape is the middle dot in UTF-8. A hex escape takes in all hex digits that follow, so
    // the space after it also ends it.
    EXPECT_EQ(polling_text(true, std::nullopt), "Polling \xC2\xB7 on");
    EXPECT_EQ(polling_text(true, 1500), "Polling \xC2\xB7 1.5s");
    // The tip puts a space between number and unit, and the bar's own text does not.
    EXPECT_EQ(polling_hover_text(true, 1500), "Polls every 1.5 s. Click to pause.");
    EXPECT_EQ(polling_hover_text(true, std::nullopt), "Polling is on. Click to pause.");
    EXPECT_EQ(polling_hover_text(false, 250), "Polling is paused. Click to resume.");
    EXPECT_EQ(problems_text(0), "0 problems");
    // Only a count of exactly 1 takes the singular; 0 is plural.
    EXPECT_EQ(problems_text(1), "1 problem");
    EXPECT_EQ(problems_text(2), "2 problems");
    EXPECT_EQ(connected_text(2, 3), "2 of 3 connected");
    EXPECT_EQ(bus_text(37), "Bus 37% busy");
    EXPECT_EQ(notation_text(core::AddressNotation::Protocol), "Protocol (0-based)");
    EXPECT_EQ(notation_text(core::AddressNotation::OneBased), "1-based");
    EXPECT_EQ(notation_text(core::AddressNotation::Modicon), "4xxxx");
    const std::vector<std::string> one{"Boiler"}, three{"A", "B", "C"};
    // A single connection is called by its name, several by their number.
    EXPECT_EQ(disconnect_all_text(one), "Disconnect Boiler");
    EXPECT_EQ(disconnect_all_text(three), "Disconnect all 3");
    EXPECT_EQ(disconnect_hover_text("Boiler"), "Disconnect Boiler (Delete)");
}

// ---- Which items show ----

struct ModelCase {
    const char* name;
    float width;
    // Changes a state that is made anew for each case, so nothing carries over from one case to
    // the next.
    std::function<void(app::WorkbenchState&)> setup;
    std::vector<K> kinds;
    std::vector<std::string> texts;
};

TEST(StatusBarModel, ItemsAtEachWindowWidth) {
    const std::vector<app::StatusCrumb> crumbs{crumb("10.0.0.5:502", 0, true), crumb("3 units", 1, false)};
    // Shared by the cases on both sides of 1100 px, so that the window width is the only
    // difference between them.
    auto live_plant = [](app::WorkbenchState& a) {
        a.rows = {conn_row("p", "Plant", true)};
        a.rows[0].live_plant = true;
        open_tab_on(a, 0);
    };
    const std::string tcp = "TCP \xC2\xB7 10.0.0.5:502";
    // Three rules meet in this table. Context items after the first need 960 px; the live plant
    // text needs 1100 px; the read-only text shows even at 900. The connected count appears as
    // soon as any connection is saved, and the notation ends the bar in each case.
    const ModelCase cases[] = {
        {"no saved connection",
         1440,
         [](app::WorkbenchState&) {},
         {K::Connection, K::Polling, K::Problems, K::Spacer, K::Context, K::Context, K::Notation},
         {"Workspace", "Polling \xC2\xB7 on", "0 problems", "", "10.0.0.5:502", "3 units",
          "Protocol (0-based)"}},
        {"paused, narrow: the later context items drop",
         900,
         [](app::WorkbenchState& a) {
             a.polling = false;
             a.notation = core::AddressNotation::Modicon;
         },
         {K::Connection, K::Polling, K::Problems, K::Spacer, K::Context, K::Notation},
         {"Workspace", "Paused", "0 problems", "", "10.0.0.5:502", "4xxxx"}},
        {"the later context items from 960",
         960,
         [](app::WorkbenchState&) {},
         {K::Connection, K::Polling, K::Problems, K::Spacer, K::Context, K::Context, K::Notation},
         {"Workspace", "Polling \xC2\xB7 on", "0 problems", "", "10.0.0.5:502", "3 units",
          "Protocol (0-based)"}},
        {"live plant at 1100",
         1100,
         live_plant,
         {K::Connection, K::Connected, K::Polling, K::Problems, K::Safety, K::Spacer, K::Context, K::Context,
          K::Notation},
         {"Plant", "1 of 1 connected", "Polling \xC2\xB7 1s", "0 problems",
          "Live plant: writes ask for the name", "", "10.0.0.5:502", "3 units", "Protocol (0-based)"}},
        {"live plant at 1099",
         1099,
         live_plant,
         {K::Connection, K::Connected, K::Polling, K::Problems, K::Spacer, K::Context, K::Context,
          K::Notation},
         {"Plant", "1 of 1 connected", "Polling \xC2\xB7 1s", "0 problems", "", "10.0.0.5:502", "3 units",
          "Protocol (0-based)"}},
        {"read-only live plant at 900, serial line with bus load",
         900,
         [](app::WorkbenchState& a) {
             a.rows = {conn_row("p", "Plant", false), conn_row("q", "Line", true)};
             // Both flags are set and the bar says Read-only, so that one takes precedence and
             // isn't subject to the 1100 px limit of the live plant text.
             a.rows[1].read_only = a.rows[1].live_plant = true;
             a.rows[1].bus_busy = 42;
             a.rows[1].interval_ms = 250;
             open_tab_on(a, 1);
         },
         {K::Connection, K::Connected, K::Polling, K::Bus, K::Problems, K::Safety, K::Spacer, K::Context,
          K::Notation},
         {"Line", "1 of 2 connected", "Polling \xC2\xB7 0.25s", "Bus 42% busy", "0 problems", "Read-only", "",
          "10.0.0.5:502", "Protocol (0-based)"}},
        {"a tab past the rows shows the workspace",
         1440,
         [](app::WorkbenchState& a) {
             a.rows = {conn_row("p", "Plant", true)};
             a.rows[0].read_only = true;
             a.rows[0].bus_busy = 10;
             // Index 5 with a single row must not be looked up. The bar falls back to the
             // workspace, and the read-only flag and bus load of row 0 don't show, as those items
             // belong to the active connection alone.
             open_tab_on(a, 5);
         },
         {K::Connection, K::Connected, K::Polling, K::Problems, K::Spacer, K::Context, K::Context,
          K::Notation},
         {"Workspace", "1 of 1 connected", "Polling \xC2\xB7 on", "0 problems", "", "10.0.0.5:502", "3 units",
          "Protocol (0-based)"}},
    };
    for (const ModelCase& c : cases) {
        app::WorkbenchState a;
        c.setup(a);
        const StatusBarModel m = status_bar_model(a, crumbs, c.width);
        EXPECT_EQ(kinds_of(m), c.kinds) << c.name;
        EXPECT_EQ(texts_of(m), c.texts) << c.name;
    }
    // The transport text is kept in a field apart from the name, so the comparison of texts above
    // doesn't cover it.
    app::WorkbenchState a;
    live_plant(a);
    EXPECT_EQ(status_bar_model(a, crumbs, 1440).items[0].detail, tcp);
}

// The count is the Problems panel's, hints included; only errors and alarms colour the glyph.
TEST(StatusBarModel, ProblemCountAndTone) {
    struct Case {
        // The digit is the row's index. Counts from both rows are added up: 2 alarms in row 0 and
        // 1 problem in row 1 make 3. One problem is enough for Danger whatever the alarms; alarms
        // without problems give Warning; hints count but leave the tone Muted.
        std::size_t problems0, alarms0, problems1, alarms1, hints1;
        const char* text;
        Tone tone;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, "0 problems", Tone::Muted},   {0, 1, 0, 0, 0, "1 problem", Tone::Warning},
        {0, 2, 0, 3, 0, "5 problems", Tone::Warning}, {0, 2, 1, 0, 0, "3 problems", Tone::Danger},
        {0, 0, 0, 0, 1, "1 problem", Tone::Muted},    {0, 1, 0, 0, 2, "3 problems", Tone::Warning},
    };
    for (const Case& c : cases) {
        app::WorkbenchState a;
        // Neither connection is live and no tab is open, yet their problems count, so the item
        // covers all saved connections and not just the active one.
        a.rows = {conn_row("a", "A", false), conn_row("b", "B", false)};
        a.rows[0].problems = c.problems0;
        a.rows[0].alarms = c.alarms0;
        a.rows[1].problems = c.problems1;
        a.rows[1].alarms = c.alarms1;
        a.rows[1].hints = c.hints1;
        const StatusBarModel m = status_bar_model(a, {}, 1440);
        // Saved rows bring the connected item into the bar, which makes problems the fourth after
        // connection, connected and polling.
        EXPECT_EQ(m.items[3].text, c.text);
        EXPECT_EQ(m.problems_tone, c.tone) << c.text;
    }
}

// The polling item says how often the active tab's unit polls, or the one interval a connection's
// polled units share; units that differ leave the interval out.
TEST(StatusBarModel, PollingIntervalOfTheActiveUnit) {
    // Units are polled unless a case says otherwise.
    const auto unit = [](std::uint8_t id, std::uint32_t ms, bool enabled = true) {
        app::UnitRow u;
        u.unit = id;
        u.interval_ms = ms;
        u.enabled = enabled;
        return u;
    };
    struct Case {
        const char* name;
        std::vector<app::UnitRow> units;
        app::TabKind tab;
        const char* text;
    };
    // With units polled at 2000 and 500 ms, a device tab for unit 1 says 2s, while the bus tab has
    // no single answer and says on. Switching unit 2 off leaves one interval, so 2s again. Without
    // units the connection's own 1000 ms is used.
    const Case cases[] = {
        {"the device tab's unit",
         {unit(1, 2000), unit(2, 500)},
         app::tab_kind::Device{1},
         "Polling \xC2\xB7 2s"},
        {"units that agree", {unit(1, 2000), unit(2, 2000)}, app::tab_kind::Bus{}, "Polling \xC2\xB7 2s"},
        {"units that differ", {unit(1, 2000), unit(2, 500)}, app::tab_kind::Bus{}, "Polling \xC2\xB7 on"},
        {"a unit not polled does not count",
         {unit(1, 2000), unit(2, 500, false)},
         app::tab_kind::Bus{},
         "Polling \xC2\xB7 2s"},
        {"no units: the connection's", {}, app::tab_kind::Bus{}, "Polling \xC2\xB7 1s"},
    };
    for (const Case& c : cases) {
        app::WorkbenchState a;
        a.rows = {conn_row("p", "Plant", true)};
        a.rows[0].units = c.units;
        a.tabs = {app::Tab{0, c.tab}};
        a.active_tab = 0;
        const StatusBarModel m = status_bar_model(a, {}, 1440);
        EXPECT_EQ(m.items[2].text, c.text) << c.name;
    }
}

TEST(StatusBarModel, AtMostSixteenItemsWithTheNotationLast) {
    std::vector<app::StatusCrumb> many;
    // Twenty context items and the five others, connection, polling, problems, spacer and
    // notation, would make 25. The limit of 16 must be met by dropping context items, since
    // cutting the end of the list would lose the notation.
    for (int i = 0; i < 20; ++i) many.push_back(crumb("c" + std::to_string(i), i == 0 ? 0 : 1, false));
    const StatusBarModel m = status_bar_model(app::WorkbenchState{}, many, 1440);
    EXPECT_EQ(m.items.size(), kStatusBarMaxItems);
    EXPECT_EQ(m.items.back().kind, K::Notation);
}

// ---- Widths and fitting ----

TEST(StatusBarFit, ItemWidthsFromTheirTexts) {
    // The second number is the width of the detail text. It counts with 14 px before it and 20 px
    // after, or not at all when the last argument is false, even though a width is given.
    EXPECT_EQ(status_item_width(K::Connection, 50, 80, true), 50 + 14 + 80 + 20);
    EXPECT_EQ(status_item_width(K::Connection, 50, 80, false), 50 + 14);
    // The other kinds add a constant to their text: 26 px for polling, 14 for a context item, and
    // 32 for the rest below.
    EXPECT_EQ(status_item_width(K::Polling, 50, 0, true), 76);
    EXPECT_EQ(status_item_width(K::Context, 50, 0, true), 64);
    // A spacer has no width of its own; the fitting step gives it whatever is left over.
    EXPECT_EQ(status_item_width(K::Spacer, 50, 0, true), 0);
    for (K k : {K::Connected, K::Bus, K::Problems, K::Safety, K::Notation})
        EXPECT_EQ(status_item_width(k, 50, 0, true), 82);
}

TEST(StatusBarFit, AtEachWindowWidth) {
    const std::vector<K> kinds{K::Connection, K::Connected, K::Polling, K::Problems,
                               K::Spacer,     K::Context,   K::Context, K::Notation};
    // The widths add up to 1070 px, and seven gaps of 2 px make 1084. With the 8 px margins that
    // needs a bar of exactly 1100, the case below where the spacer gets 0; at 1440 the spacer
    // takes the other 340.
    const std::vector<float> widths{320, 120, 100, 90, 0, 200, 90, 150};  // 1084 px with the gaps
    struct Case {
        float bar;
        bool connection_shrinks;
        std::vector<float> want;  // the widths of the items drawn
    };
    // At 960 the bar is 140 px short. The connection and the first context item, 520 px together,
    // share the loss in proportion, so each keeps 380/520 of its width; at 900 the loss is 200 and
    // 320/520 remains. When the connection can't shrink, the context item loses all of its 200 px.
    const float f960 = 380.0f / 520.0f, f900 = 320.0f / 520.0f, ctx_only = (200.0f - 200.0f) / 200.0f;
    const Case cases[] = {
        {1440, true, {320, 120, 100, 90, 340, 200, 90, 150}},
        {1100, true, {320, 120, 100, 90, 0, 200, 90, 150}},
        {960, true, {320 * f960, 120, 100, 90, 0, 200 * f960, 90, 150}},
        {900, true, {320 * f900, 120, 100, 90, 0, 200 * f900, 90, 150}},
        // The workspace keeps its width; only the context item gives way.
        {900, false, {320, 120, 100, 90, 0, 200 * ctx_only, 90, 150}},
        // Both shrunk to nothing and still too wide: what starts past the right edge is dropped.
        {400, true, {0, 120, 100, 90, 0, 0, 90}},
    };
    // In the 400 px case both shrinking items end at 0 and the second context item starts at 330,
    // so it stays although it runs to 420. The notation would start at 422, past the bar, and is
    // left out.
    for (const Case& c : cases) {
        const std::vector<StatusSlot> slots = fit_status_bar(kinds, widths, c.connection_shrinks, c.bar);
        // The loop below indexes the expected widths by slot, so a different count must stop the
        // test.
        ASSERT_EQ(slots.size(), c.want.size()) << c.bar;
        // Positions are rebuilt from the left margin of 8 px and the 2 px gaps. An item of width 0
        // still takes its gap.
        float x = 8;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            EXPECT_NEAR(slots[i].x, x, 1e-3) << c.bar << " item " << i;
            EXPECT_NEAR(slots[i].width, c.want[i], 1e-3) << c.bar << " item " << i;
            x += slots[i].width + 2;
        }
        // Whatever fits ends at the right margin.
        if (slots.size() == kinds.size() && c.bar >= 900 && c.connection_shrinks) {
            EXPECT_NEAR(slots.back().x + slots.back().width, c.bar - 8, 1e-3) << c.bar;
        }
    }
}

// ---- The pulse ----

TEST(StatusBarPulse, FreshResultsEvery200MsPulseAtMostOnceIn2_25s) {
    // Empty before the first frame. The step function keeps no state of its own, so the record it
    // returns has to be handed back at the next call, which the lambda below does.
    std::optional<PulseRecord> rec;
    auto step = [&rec](std::uint64_t total, bool polling, double now) {
        const PulseStep s = pulse_step(rec, total, polling, now);
        rec = s.record;
        return s.remaining;
    };
    // The first frame shows no halo even though units already report cycles.
    EXPECT_FALSE(step(40, true, 0.0));
    // The first growth starts one, which lasts 0.7 s.
    EXPECT_NEAR(*step(41, true, 0.2), 0.7, 1e-9);
    // The pulse began at 0.2 and ends at 0.9, so 0.5 s remain at 0.4. The total grows here too,
    // but that doesn't restart a running pulse.
    EXPECT_NEAR(*step(42, true, 0.4), 0.5, 1e-9);
    EXPECT_NEAR(*step(43, true, 0.8), 0.1, 1e-9);
    // Past the end at 0.9. Growth at this moment starts nothing, as only 0.8 s have gone by since
    // the last start.
    EXPECT_FALSE(step(44, true, 1.0));
    std::uint64_t total = 44;
    // Results keep coming every 0.2 s, but the last pulse began at 0.2, so the next may begin no
    // sooner than 0.2 + 2.25 = 2.45.
    for (double t = 1.2; t < 2.4; t += 0.2) EXPECT_FALSE(step(++total, true, t)) << t;
    // 2.25 s after the last began, fresh results start the next.
    EXPECT_NEAR(*step(++total, true, 2.45), 0.7, 1e-9);
    // No growth, no pulse; switching polling off hides a running one.
    EXPECT_FALSE(step(total, false, 2.5));
    // Switched back on: a pulse at once, without fresh results.
    EXPECT_NEAR(*step(total, true, 10.0), 0.7, 1e-9);
}

// In the test above, switching on gives a pulse at once because one had begun before. With no
// earlier pulse on record, the switch alone isn't enough.
TEST(StatusBarPulse, SwitchingOnBeforeAnyPulseStartsNone) {
    std::optional<PulseRecord> rec = pulse_step(std::nullopt, 5, false, 0).record;
    EXPECT_FALSE(pulse_step(rec, 5, true, 1.0).remaining);
}

// ---- Frames ----

// The bar along the bottom of a 1440 × 900 window, over state the test changes between frames.
struct BarScene {
    app::WorkbenchState app;
    std::vector<app::StatusCrumb> crumbs{crumb("10.0.0.5:502", 0, true)};
    std::uint64_t poll_total = 0;
    // Collects what the bar queues, across frames, until a test clears it. Nothing here carries
    // the actions out, so the connection states change only when a test changes them.
    std::vector<AppAction> actions;
    std::optional<double> repaint_in;  // what the bar asked for, from now

    float width = 1440;
    // The bar is 26 px high, so 874 puts it at the bottom of a window 900 px high.
    float top = 874;

    void draw(Ui& ui) {
        Ui bar = ui.child(Rect{0, top, width, 26}, Flow::LeftToRight, 7);
        StatusBarContext ctx{app, crumbs, poll_total, actions};
        show_status_bar(bar, ctx);
        // Read after the bar is drawn, since drawing is what makes the request. The kit keeps a
        // point in time; taking off the current time turns it into a delay.
        const std::optional<double> next = ui.kit().repaint().next();
        repaint_in = next ? std::optional(*next - ui.kit().now()) : std::nullopt;
    }
};

// Rows 0 and 2 are connected and row 1 is not, so the bar says 2 of 3 and an action's row index
// can be told apart from a position among the connected rows.
BarScene three_rows() {
    BarScene s;
    s.app.rows = {conn_row("pump", "Pump house", true), conn_row("mill", "Mill", false),
                  conn_row("boiler", "Boiler", true)};
    open_tab_on(s.app, 0);
    return s;
}

TEST(StatusBarFrames, TextsThatFitAreWholeAndAShrunkNameIsCut) {
    KitHarness h;
    BarScene s = three_rows();
    s.crumbs.push_back(crumb("48 registers", 1, false));
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    EXPECT_EQ(h.texts("Pump house").size(), 1u);
    EXPECT_EQ(h.texts("10.0.0.5:502").size(), 1u);
    EXPECT_EQ(h.texts("48 registers").size(), 1u);
    EXPECT_EQ(h.texts("TCP \xC2\xB7 10.0.0.5:502").size(), 1u);

    // A bar too narrow for everything: the name and the first context item give way, cut with "…".
    s.width = 640;
    h.frame();
    // The search is for the full text, so an empty result means that the name is no longer painted
    // whole.
    EXPECT_TRUE(h.texts("Pump house").empty());
    EXPECT_TRUE(h.texts("10.0.0.5:502").empty());
    int cut = 0;
    // Counts texts that consist of the ellipsis alone, given here in UTF-8.
    for (const PaintOp& op : h.ops_of(PaintKind::Text)) cut += op.text == "\xE2\x80\xA6";
    EXPECT_GE(cut, 1);
    // The bar was narrowed but the window was not, so the rule that drops later context items in a
    // narrow window doesn't apply. This item isn't one of those that shrink, so it stays whole.
    EXPECT_EQ(h.texts("48 registers").size(), 1u);
}

TEST(StatusBarFrames, OpenConnectionsPopupOpensAboveAndStaysOpenUntilAClickOutside) {
    KitHarness h;
    BarScene s = three_rows();
    s.top = 400;  // room below too: above is chosen, not forced
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    // Taken before the popup opens, as the reference for its place.
    const Rect item = h.require("2 of 3 connected").rect;
    h.click("2 of 3 connected");
    // The click opens the popup, and its contents can be looked up once a further frame has drawn
    // them.
    h.frame();
    ASSERT_NE(h.item("Open connections"), nullptr);
    // Above the item, left edges aligned, 4 px between.
    const Rect heading = h.require("Open connections").rect;
    const Rect bottom = h.require("Disconnect all 2").rect;
    // The popup's contents are inset by 5 px, so its left edge is 5 px left of the heading. Below,
    // the same inset and the 4 px gap lie between the last item and the bar's item.
    EXPECT_FLOAT_EQ(heading.x - 5, item.x);
    EXPECT_FLOAT_EQ(bottom.y + bottom.height + 5 + 4, item.y);
    EXPECT_NE(h.item("Pump house"), nullptr);
    EXPECT_NE(h.item("Boiler"), nullptr);
    // The popup lists connected rows only.
    EXPECT_EQ(h.item("Mill"), nullptr);

    // The disconnect button queues a disconnect and leaves the popup open.
    h.click("Disconnect Pump house (Delete)");
    // The button only queues the action, with the row's index. The row stays connected until the
    // test changes the state below.
    EXPECT_EQ(s.actions, (std::vector<AppAction>{app::action::Disconnect{0}}));
    s.actions.clear();
    // The connection goes between frames: its row leaves, the popup stays.
    s.app.rows[0].live = false;
    h.frame();
    h.frame();
    EXPECT_EQ(h.item("Pump house"), nullptr);
    // With one connection left, the bottom item names it instead of giving a number.
    ASSERT_NE(h.item("Disconnect Boiler"), nullptr);
    EXPECT_NE(h.item("1 of 3 connected"), nullptr);
    // A click inside that is not on a row keeps it open too.
    h.click("Open connections");
    h.frame();
    EXPECT_NE(h.item("Disconnect Boiler"), nullptr);
    EXPECT_TRUE(s.actions.empty());

    // Only a click outside closes it.
    h.move_to(Point{700, 300});
    h.press();
    h.release();
    h.frame();
    EXPECT_EQ(h.item("Open connections"), nullptr);
    EXPECT_TRUE(s.actions.empty());
}

TEST(StatusBarFrames, RowsOpenTheirConnectionDeleteDisconnectsAndTheBottomItemDisconnectsAll) {
    KitHarness h;
    BarScene s = three_rows();
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    h.click("2 of 3 connected");
    h.frame();

    // Delete on the focused row.
    h.key(ImGuiKey_DownArrow);
    ASSERT_TRUE(h.require("Pump house").focused);
    h.key(ImGuiKey_Delete);
    EXPECT_EQ(s.actions, (std::vector<AppAction>{app::action::Disconnect{0}}));
    s.actions.clear();

    // A click on the row itself opens the connection and closes the popup.
    const Rect row = h.require("Boiler").rect;
    // Aims near the row's left end, clear of the row's own disconnect button, which would queue a
    // different action.
    h.move_to(Point{row.x + 40, row.y + row.height / 2});
    h.press();
    h.release();
    h.frame();
    // Boiler is second in the popup but third among the saved connections. The action must carry
    // the index into the rows, 2, and not the place in the list.
    EXPECT_EQ(s.actions, (std::vector<AppAction>{app::action::OpenConnection{2}}));
    EXPECT_EQ(h.item("Open connections"), nullptr);
    s.actions.clear();

    // The bottom item: one disconnect per connected row, in row order, and the popup closes.
    h.click("2 of 3 connected");
    h.frame();
    h.click("Disconnect all 2");
    h.frame();
    EXPECT_EQ(s.actions, (std::vector<AppAction>{app::action::Disconnect{0}, app::action::Disconnect{2}}));
    EXPECT_EQ(h.item("Open connections"), nullptr);
}

TEST(StatusBarFrames, NothingOpensWhileNoConnectionIsConnectedAndTheLastDisconnectClosesThePopup) {
    KitHarness h;
    BarScene s = three_rows();
    s.app.rows[0].live = s.app.rows[2].live = false;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    // The item is shown and takes the click, but with nothing to list no popup may open.
    h.click("0 of 3 connected");
    h.frame();
    EXPECT_EQ(h.item("Open connections"), nullptr);

    s.app.rows[2].live = true;
    h.frame();
    h.click("1 of 3 connected");
    h.frame();
    ASSERT_NE(h.item("Open connections"), nullptr);
    // The popup has lost its last row while open. It must close by itself, as an empty list would
    // have nothing to offer.
    s.app.rows[2].live = false;
    h.frame();
    h.frame();
    EXPECT_EQ(h.item("Open connections"), nullptr);
    // And it does not come back by itself.
    s.app.rows[2].live = true;
    // Had the popup only been hidden while the list was empty, it would show again now. Its open
    // state must really have ended.
    h.frame();
    EXPECT_EQ(h.item("Open connections"), nullptr);
}

TEST(StatusBarFrames, TheNotationMenuPicksANotation) {
    KitHarness h;
    BarScene s = three_rows();
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    // The item's label is the current notation, so this is the default one.
    h.click("Protocol (0-based)");
    h.frame();
    ASSERT_NE(h.item("Address notation"), nullptr);
    EXPECT_NE(h.item("1-based"), nullptr);
    h.click("4xxxx");
    h.frame();
    // The choice is queued and not applied, so the bar keeps its old notation here. Picking an
    // entry also closes the menu, unlike the disconnect buttons of the connections popup.
    EXPECT_EQ(s.actions, (std::vector<AppAction>{app::action::SetNotation{core::AddressNotation::Modicon}}));
    EXPECT_EQ(h.item("Address notation"), nullptr);
}

TEST(StatusBarFrames, PollingAndProblemItemsQueueTheirActions) {
    KitHarness h;
    BarScene s = three_rows();
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    // The interval in the label is the connection's 1000 ms, as the row has no units.
    h.click("Polling \xC2\xB7 1s");
    EXPECT_EQ(s.actions, (std::vector<AppAction>{app::action::TogglePolling{}}));
    s.actions.clear();
    s.app.polling = false;
    h.frame();
    // The paused item queues the same toggle as the running one; the action doesn't say which way
    // to switch.
    h.click("Paused");
    h.click("0 problems");
    EXPECT_EQ(s.actions,
              (std::vector<AppAction>{app::action::TogglePolling{},
                                      app::action::ToggleSidePanel{app::ExplorerPanel::Problems}}));
}

TEST(StatusBarFrames, ThePulseAsksForFramesOnlyWhileItMoves) {
    KitHarness h;
    BarScene s = three_rows();
    // Set before the first frame, so the bar meets a total that is already above zero. That must
    // not pass for fresh results.
    s.poll_total = 100;
    h.scene([&](Ui& ui) { s.draw(ui); });
    // The halo is recognised by its radius of 5.5, which tells it from the other filled circles.
    auto halos = [&h] {
        int n = 0;
        for (const PaintOp& op : h.ops_of(PaintKind::CircleFill)) n += op.radius == 5.5f;
        return n;
    };
    h.frame();
    h.frame();
    EXPECT_EQ(halos(), 0);
    // With nothing moving the bar must not ask for a frame, or an idle window would keep
    // redrawing.
    EXPECT_FALSE(s.repaint_in);

    s.poll_total = 104;
    h.frame();
    EXPECT_EQ(halos(), 1);
    ASSERT_TRUE(s.repaint_in);
    // The request is for the end of the pulse, 0.7 s ahead, so that the halo gets cleared even if
    // no input arrives. After 0.5 s the same end is 0.2 s away.
    EXPECT_NEAR(*s.repaint_in, 0.7, 1e-3);
    h.wait(0.5);
    EXPECT_EQ(halos(), 1);
    EXPECT_NEAR(*s.repaint_in, 0.2, 1e-3);
    h.wait(0.3);
    // 0.8 s have passed since the pulse began, longer than its 0.7 s, so both the halo and the
    // request are gone.
    EXPECT_EQ(halos(), 0);
    EXPECT_FALSE(s.repaint_in);
    // Fresh results within 2.25 s of the last pulse: none.
    s.poll_total = 110;
    // Now 1.3 s after the start of the last pulse. The results wait, and the bar doesn't ask for a
    // frame in order to show them later.
    h.wait(0.5);
    EXPECT_EQ(halos(), 0);
    EXPECT_FALSE(s.repaint_in);
}

TEST(StatusBarFrames, TheBusItemLightsUnderThePointerWithATipAndNoAction) {
    KitHarness h;
    BarScene s = three_rows();
    // Row 0 is the one the active tab points at. Another row's load wouldn't bring the item into
    // the bar.
    s.app.rows[0].bus_busy = 42;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    const ThemeColors& t = current_theme();
    const Rect item = h.require("Bus 42% busy").rect;
    // Reads the latest frame at each call and looks for a fill with exactly the item's rect in the
    // hover colour.
    auto hover_fills = [&] {
        std::vector<PaintOp> out;
        for (const PaintOp& op : h.ops_of(PaintKind::Fill))
            if (op.rect == item && op.color == t.fill_hover) out.push_back(op);
        return out;
    };
    ASSERT_EQ(h.texts("Bus 42% busy").size(), 1u);
    EXPECT_EQ(h.texts("Bus 42% busy")[0].color, t.text_muted);
    EXPECT_TRUE(hover_fills().empty());

    // Under the pointer: the hover background, and glyph and text from muted to full.
    h.move_to("Bus 42% busy");
    ASSERT_EQ(hover_fills().size(), 1u);
    EXPECT_FLOAT_EQ(hover_fills()[0].radius, 4);
    EXPECT_EQ(h.texts("Bus 42% busy")[0].color, t.text);
    // The glyph is looked up with a checked access, so a missing one raises an error instead of
    // reading past an empty list.
    EXPECT_EQ(h.texts(std::string(icon::activity)).at(0).color, t.text);

    // Resting there shows its tip, as the polling item beside it does; a click queues nothing.
    auto tip_frames = [&] {
        h.wait(Kit::kTipDelay + 0.1);
        h.frame();
        int n = 0;
        for (const PaintOp& op : h.ops_of(PaintKind::Fill)) n += op.color == t.fill_card;
        return n;
    };
    // The pointer rests on the bus item first, then on empty space for comparison. A tip adds
    // exactly one card fill, and the polling item must add the same.
    const int with_bus = tip_frames();
    h.move_to(Point{700, 300});
    const int away = tip_frames();
    EXPECT_EQ(with_bus, away + 1);
    h.move_to("Polling \xC2\xB7 1s");
    EXPECT_EQ(tip_frames(), away + 1);
    h.move_to("Bus 42% busy");
    EXPECT_EQ(tip_frames(), away + 1);
    // The count shows that some tip is up; the text shows that it is the one of the bus item.
    EXPECT_FALSE(h.texts(std::string(bus_hover_text())).empty());
    h.click("Bus 42% busy");
    EXPECT_TRUE(s.actions.empty());
    // The pointer is still over the item after the click, so the text keeps its full colour.
    EXPECT_EQ(h.texts("Bus 42% busy")[0].color, t.text);
}

}  // namespace
}  // namespace korvel::ui
