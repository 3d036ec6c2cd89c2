// The traffic toolbar in frames: the form each width takes, the chips, the picker, the buttons and the
// More menu, and an export that ends in its toast.
#include "ui/views/traffic/traffic_toolbar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "korvel/core/frame.hpp"
#include "model/views/traffic/traffic_toolbar.hpp"
#include "support/no_desktop.hpp"
#include "support/temp_dir.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/view_world.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;
using testing::Views;

// Listed from the widest form to the narrowest, the order in which the width sweep expects to meet
// them.
enum class SeenForm { Full, Compact, Menu, TwoRows };

// Times follow from the sequence number: frame 3 runs from 3000 to 3900 µs, so successive frames
// never overlap. The unit goes into both the raw bytes and the record, which keeps the two in
// agreement.
engine::FrameRecord ttb_frame(std::uint64_t seq, std::uint8_t unit) {
    engine::FrameRecord f;
    f.request = core::build_tcp_frame(1, unit, std::vector<std::uint8_t>{0x03, 0x00, 0x00, 0x00, 0x02});
    f.reply = core::build_tcp_frame(1, unit, std::vector<std::uint8_t>{0x03, 0x04, 0x00, 0x01, 0x00, 0x02});
    f.seq = seq;
    f.start_us = seq * 1000;
    f.end_us = f.start_us + 900;
    f.unit = unit;
    f.function = 3;
    return f;
}

// One connection with three units and six frames, drawn by a scene that reads width and state
// afresh in each frame. A test changes a member, draws, then looks. The scene captures this, so
// the object must not be copied or moved. The harness is declared last and so is destroyed before
// the data its scene refers to.
struct TrafficBarWorld {
    Views v;
    app::TrafficViewState state{"plc"};
    float width = 1400;
    KitHarness h;

    TrafficBarWorld() {
        engine::ConnStatus c;
        c.profile.id = "plc";
        c.profile.transport = engine::TcpTransport{"10.0.0.5", 502, std::nullopt};
        for (std::uint8_t u : {1, 2, 3}) {
            engine::UnitStatus s;
            s.unit = u;
            c.units.push_back(std::move(s));
        }
        // The remainder deals the frames out as units 2, 3, 1, 2, 3, 1, two for each unit. Unit 2
        // thus owns frames 1 and 4, which the export test relies on.
        for (std::uint64_t s = 1; s <= 6; ++s) c.frames.push(ttb_frame(s, std::uint8_t(1 + s % 3)));
        v.status.connections.push_back(std::move(c));
        v.status.revision = 1;
        h.scene([this](Ui& ui) {
            ViewContext ctx = v.context();
            Ui area = ui.child(Rect{0, 0, width, 300}, Flow::TopDown, 0x51u);
            show_traffic_toolbar(area, ctx, state);
        });
    }
    engine::ConnStatus& conn() { return v.status.connections[0]; }

    // Works the form out from what the latest frame shows, so a frame must be drawn after each
    // width change. A More item means one of the two narrow forms, and its height relative to All
    // tells them apart. Without More, the painted words Errors only mark the full form, as a
    // narrower one keeps the item but not its label.
    SeenForm form() const {
        if (h.item("More") != nullptr)
            return h.require("More").rect.y > h.require("All").rect.y + 20 ? SeenForm::TwoRows
                                                                           : SeenForm::Menu;
        return h.texts("Errors only").empty() ? SeenForm::Compact : SeenForm::Full;
    }
};

TEST(TrafficToolbarView, NarrowerWidthsStepThroughTheFourForms) {
    TrafficBarWorld w;
    std::vector<SeenForm> seen;
    for (float width = 1400; width >= 300; width -= 10) {
        w.width = width;
        w.h.frame();
        const SeenForm f = w.form();
        // Only changes are recorded, so a form that came back at a narrower width would add an
        // extra entry and fail the comparison.
        if (seen.empty() || seen.back() != f) seen.push_back(f);
    }
    EXPECT_EQ(seen,
              (std::vector<SeenForm>{SeenForm::Full, SeenForm::Compact, SeenForm::Menu, SeenForm::TwoRows}));
}

TEST(TrafficToolbarView, EachFormShowsItsParts) {
    TrafficBarWorld w;
    w.h.frame();
    ASSERT_EQ(w.form(), SeenForm::Full);
    for (const char* label :
         {"All", "1", "2", "3", "function", "Errors only", ".csv", ".txt", "Clear", "Pause"})
        EXPECT_NE(w.h.item(label), nullptr) << label;
    EXPECT_EQ(w.h.require("function").rect.width, 220);
    // The actions sit at the right end, Pause last.
    EXPECT_LT(w.h.require(".csv").rect.x, w.h.require(".txt").rect.x);
    EXPECT_LT(w.h.require("Clear").rect.x, w.h.require("Pause").rect.x);
    // The right edge must fall at 1388 px, 12 px short of the bar's width.
    EXPECT_NEAR(w.h.require("Pause").rect.x + w.h.require("Pause").rect.width, 1400 - 12, 0.5);

    w.width = 520;
    w.h.frame();
    ASSERT_EQ(w.form(), SeenForm::Menu);
    EXPECT_EQ(w.h.require("function").rect.width, 150);
    EXPECT_EQ(w.h.item(".csv"), nullptr);
    // At 28 px the toggle is present as an item but has no room for its words.
    EXPECT_EQ(w.h.require("Errors only").rect.width, 28);

    w.width = 300;
    w.h.frame();
    ASSERT_EQ(w.form(), SeenForm::TwoRows);
    EXPECT_GT(w.h.require("Errors only").rect.y, w.h.require("All").rect.y + 20);
    EXPECT_GT(w.h.require("Pause").rect.y, w.h.require("All").rect.y + 20);
}

TEST(TrafficToolbarView, ChipsPickerAndErrorsOnlyKeepTheFilter) {
    TrafficBarWorld w;
    w.h.frame();
    w.h.click("2");
    EXPECT_EQ(w.state.unit_filter, std::optional<std::uint8_t>(2));
    w.h.click("All");
    EXPECT_EQ(w.state.unit_filter, std::nullopt);

    w.h.click("function");
    w.h.click("16 Write multiple registers");
    // The state stores a position in the picker's list, and traffic_filter turns position 7 into
    // function code 16. Reordering the list would break this pair.
    EXPECT_EQ(w.state.function_choice, 7u);
    EXPECT_EQ(app::traffic_filter(w.state).function, 16);

    w.h.click("Errors only");
    EXPECT_TRUE(w.state.errors_only);
    w.h.click("Errors only");
    EXPECT_FALSE(w.state.errors_only);
}

TEST(TrafficToolbarView, PauseResumeAndClear) {
    TrafficBarWorld w;
    w.h.frame();
    w.h.click("Pause");
    // The limit is the highest sequence number held at the moment of the click, 6 of the six
    // frames.
    EXPECT_EQ(w.state.pause_limit, std::optional<std::uint64_t>(6));
    w.h.frame();
    EXPECT_EQ(w.h.item("Pause"), nullptr);
    w.h.click("Resume");
    EXPECT_EQ(w.state.pause_limit, std::nullopt);
    // Another frame is drawn so that Pause has replaced Resume before it is clicked again.
    w.h.frame();

    w.h.click("Pause");
    // A pause and a selection are both in place before Clear, so the checks below show that it
    // drops each of them as well as queuing the command.
    w.state.selected_frame = 4;
    w.h.click("Clear");
    ASSERT_EQ(w.v.queue.size(), 1u);
    EXPECT_EQ(std::get<engine::cmd::ClearFrames>(w.v.queue[0]).conn, "plc");
    EXPECT_EQ(w.state.pause_limit, std::nullopt);
    EXPECT_EQ(w.state.selected_frame, std::nullopt);
}

TEST(TrafficToolbarView, TheMoreMenuHoldsTheExportsAndClear) {
    TrafficBarWorld w;
    w.width = 520;
    w.h.frame();
    w.h.click("More");
    for (const char* label : {"Export .csv", "Export .txt", "Clear"})
        EXPECT_NE(w.h.item(label), nullptr) << label;
    w.h.click("Clear");
    ASSERT_EQ(w.v.queue.size(), 1u);
    // The closed menu shows in the frame after the click, so one more is drawn before looking for
    // its entries.
    w.h.frame();
    EXPECT_EQ(w.h.item("Export .csv"), nullptr);  // the click closed the menu
}

TEST(TrafficToolbarView, AnExportWithoutADesktopEndsInItsToast) {
    // Declared before the world so that its temporary directory outlives everything that holds a
    // path into it.
    app::testing::NoDesktop desktop;
    const app::testing::TempDir& dir = desktop.dir;
    TrafficBarWorld w;
    w.v.store.folders.recordings = dir.path() / "recordings";
    // The filter must carry over to the export: frames 1 and 4 belong to unit 2, hence two frames
    // in the title and two lines in the file.
    w.state.unit_filter = 2;
    w.h.frame();
    w.h.click(".txt");
    w.h.frame();  // the answer is polled in the next frame
    ASSERT_TRUE(w.v.toast);
    EXPECT_EQ(w.v.toast->title, "Exported 2 frames");
    EXPECT_EQ(w.v.toast->icon, Glyph::Download);
    // The toast's body is the path of the written file, so the test reads back what the user is
    // pointed to.
    const std::string text = app::testing::slurp(w.v.toast->body);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_NE(text.find("unit 2   FC03"), std::string::npos) << text;
}

}  // namespace
}  // namespace korvel::ui
