// The result row of a written block: its text, the glyph by outcome, and the spinner while pending.
#include "ui/views/device/block_write_result.hpp"

#include <gtest/gtest.h>

#include "ui/kit/fonts.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/theme.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

// Checks the text function on its own, then draws a successful, a failed and a pending result in
// one frame and reads the painted operations back. Both halves use the same three results, so
// changing one of their fields can shift the expected text as well as the glyph or the spinner.
TEST(BlockWriteResultRow, TextGlyphByOutcomeAndSpinnerWhilePending) {
    KitHarness h;
    const ThemeColors& t = current_theme();
    // The values run pending, success, unit, address, code and note. The note is left out of the
    // braces text and painted as a text of its own, in the faint colour.
    BlockWriteResult ok{false, true, 17, 40001, "OK", "Wrote 4 registers"};
    BlockWriteResult failed{false, false, 3, 100, "IllegalDataAddress", ""};
    BlockWriteResult pending{true, false, 3, 100, "", ""};
    EXPECT_EQ(block_write_result_text(ok), "{ unit: 17, address: 40001, success: true, code: OK }");
    EXPECT_EQ(block_write_result_text(failed),
              "{ unit: 3, address: 100, success: false, code: IllegalDataAddress }");
    h.scene([&](Ui& ui) {
        Ui b = ui.child(Rect{100, 200, 600, 200}, Flow::TopDown, 2);
        block_write_result_row(b, ok);
        block_write_result_row(b, failed);
        block_write_result_row(b, pending);
    });
    h.frame();

    const auto text = h.texts("{ unit: 17, address: 40001, success: true, code: OK }");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].font, font(Family::Monospace, 12));
    EXPECT_EQ(text[0].color, t.text);
    const auto note = h.texts("Wrote 4 registers");
    ASSERT_EQ(note.size(), 1u);
    EXPECT_EQ(note[0].color, t.text_faint);
    bool success_icon = false, failure_icon = false;
    for (const PaintOp& op : h.ops_of(PaintKind::Text)) {
        // Glyph and colour must match in the same operation; a check mark painted in another
        // colour leaves the flag false.
        success_icon = success_icon || (op.text == icon::circle_check && op.color == t.success);
        failure_icon = failure_icon || (op.text == icon::circle_x && op.color == t.danger);
    }
    EXPECT_TRUE(success_icon);
    EXPECT_TRUE(failure_icon);
    EXPECT_EQ(h.ops_of(PaintKind::Arc).size(), 1u);  // the pending row's spinner
}

}  // namespace
}  // namespace korvel::ui
