// The footer's test status in frames: the turning spinner while a test runs, the report's look and cut,
// and its whole text in the hover tip.
#include "ui/views/connection/conn_test_status.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

// Its right edge is at 520 and its top at 400; the tests below measure the painted texts against
// both.
const Rect kConnTestArea{100, 400, 420, 56};

// Part and colour must match in the same op; the part in one text and the colour in another do not
// count.
bool painted_text_containing(const KitHarness& h, std::string_view part, Color32 color) {
    for (const PaintOp& op : h.ops_of(PaintKind::Text))
        if (op.text.find(part) != std::string::npos && op.color == color) return true;
    return false;
}

TEST(ConnTestStatus, NothingBeforeATest) {
    KitHarness h;
    app::ConnTestState state = app::conn_test::None{};
    h.scene([&](Ui& ui) { show_conn_test_status(ui, kConnTestArea, state); });
    h.frame();
    EXPECT_TRUE(h.ops_of(PaintKind::Text).empty());
}

TEST(ConnTestStatus, ARunningTestTurnsItsSpinnerOnceASecond) {
    KitHarness h;
    // The state takes the receiver by move, while the sender stays in this scope until the test
    // ends.
    auto [sender, receiver] = app::make_conn_test_channel();
    app::ConnTestState state = app::conn_test::Running{std::move(receiver), "Opening /dev/ttyUSB1…"};
    h.scene([&](Ui& ui) { show_conn_test_status(ui, kConnTestArea, state); });
    h.frame();
    ASSERT_EQ(h.texts("Opening /dev/ttyUSB1…").size(), 1u);
    EXPECT_EQ(h.texts("Opening /dev/ttyUSB1…")[0].color, current_theme().text_muted);
    EXPECT_FLOAT_EQ(h.texts("Opening /dev/ttyUSB1…")[0].a.x, kConnTestArea.x + 25);
    ASSERT_EQ(h.texts(icon::refresh_cw).size(), 1u);
    // A copy, because the wait below paints new frames and the first angle must outlive them.
    const PaintOp first = h.texts(icon::refresh_cw)[0];
    EXPECT_FLOAT_EQ(first.rect.x + first.rect.width * 0.5f, kConnTestArea.x + 11);
    EXPECT_EQ(h.shell().after, 0.0) << "a running test asks for the next frame at once";
    // A quarter of a second at one turn a second is a quarter turn, pi / 2.
    h.wait(0.25);
    // Adding a full turn before the remainder keeps the result positive when the angle starts over
    // in between: from 6.0 to 1.29 the difference is -4.71, which becomes 1.57.
    const float turned = std::fmod(h.texts(icon::refresh_cw)[0].angle - first.angle + 2 * std::numbers::pi_v<float>,
                                   2 * std::numbers::pi_v<float>);
    // The tolerance of 0.15 rad is about 24 ms of turning, room for the wait to end between
    // frames.
    EXPECT_NEAR(turned, std::numbers::pi_v<float> / 2, 0.15f);
}

TEST(ConnTestStatus, AFailedReportIsCutAndShownWholeInItsTip) {
    KitHarness h;
    // One word without blanks, so the tip has to break inside it. The title has no 'x', which lets
    // the count below stand for the detail alone.
    const std::string detail(200, 'x');
    app::ConnTestState state = app::conn_test::Done{{"Could not open ttyS0", detail, false, false}};
    h.scene([&](Ui& ui) { show_conn_test_status(ui, kConnTestArea, state); });
    h.frame();
    const ThemeColors& t = current_theme();
    ASSERT_EQ(h.texts("Could not open ttyS0").size(), 1u);
    EXPECT_EQ(h.texts("Could not open ttyS0")[0].color, t.danger);
    EXPECT_EQ(h.texts(icon::circle_alert).size(), 1u);
    EXPECT_TRUE(painted_text_containing(h, "…", t.danger)) << "the detail is cut";
    // Each text must end 8 px before the area's right edge, at 512, with half a pixel for
    // rounding.
    for (const PaintOp& op : h.ops_of(PaintKind::Text))
        EXPECT_LE(op.rect.x + op.rect.width, kConnTestArea.x + kConnTestArea.width - 8 + 0.5f) << op.text;
    h.move_to(Point{kConnTestArea.x + 60, kConnTestArea.y + kConnTestArea.height * 0.5f});
    // The tip comes only after the pointer has rested, so one frame would not be enough.
    h.wait(0.6);
    std::string shown;
    // The footer's own cut text lies at 400 or lower and is left out; counting it would add its
    // 'x's to those of the tip.
    for (const PaintOp& op : h.ops_of(PaintKind::Text))
        if (op.rect.y < kConnTestArea.y) shown += op.text;  // the tip stands above the footer
    // The tip wraps the whole report over its rows.
    EXPECT_EQ(shown.rfind("Could not open ttyS0 ·", 0), 0u) << shown;
    // The rows are joined without a separator, so the count holds wherever the tip breaks them:
    // 200 means nothing was lost or cut.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 'x'), 200) << shown;
}

TEST(ConnTestStatus, APassedReportInTheSuccessColourWithAMutedDetail) {
    KitHarness h;
    app::ConnTestState state = app::conn_test::Done{{"Connected", "12 ms", true, false}};
    h.scene([&](Ui& ui) { show_conn_test_status(ui, kConnTestArea, state); });
    h.frame();
    const ThemeColors& t = current_theme();
    ASSERT_EQ(h.texts("Connected").size(), 1u);
    EXPECT_EQ(h.texts("Connected")[0].color, t.success);
    // Title and detail are separate texts, which is how they can differ in colour; the dot belongs
    // to the detail.
    ASSERT_EQ(h.texts("· 12 ms").size(), 1u);
    EXPECT_EQ(h.texts("· 12 ms")[0].color, t.text_muted);
    EXPECT_EQ(h.texts(icon::circle_check).size(), 1u);
    // `after` is optional: empty means no frame is wanted, while the 0.0 of the running test means
    // one at once.
    EXPECT_FALSE(h.shell().after) << "a finished test asks for no frame";
}

}  // namespace
}  // namespace korvel::ui
