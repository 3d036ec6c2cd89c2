// The Block write sub-tab over the demo world, frame by frame: a value typed into a block, the checks
// and the request frame that follow it, the live-plant confirmation that keeps Write off until the name
// is typed, the extra unit-0 block, the computer's time and each block's result.
#include "ui/views/device/block_write_view.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/views/device/block_write.hpp"
#include "ui/kit/theme.hpp"
#include "ui/support/device_scene.hpp"
#include "ui/support/table_layout.hpp"

namespace korvel::ui {
namespace {

using testing::DeviceScene;
using testing::KitHarness;

std::vector<engine::cmd::WriteBlocks> block_writes_queued(const testing::Views& v) {
    std::vector<engine::cmd::WriteBlocks> out;
    for (const auto& c : v.queue)
        if (const auto* w = std::get_if<engine::cmd::WriteBlocks>(&c)) out.push_back(*w);
    return out;
}

struct BlockScene : DeviceScene {
    explicit BlockScene(bool live) : DeviceScene("linea", 1) {
        conn().profile.live_plant = live;
        state.sub_tab = app::DeviceView::BlockWrite;
        h.frames(3);  // the cards settle at the height their content took
    }
    engine::ConnStatus& conn() { return *engine::find_conn_status(v.status.connections, "linea"); }
    app::BlockWriteDialog& dialog() { return *state.block_write.dialog; }
    bool shows(std::string_view text) const { return !h.texts(text).empty(); }
    // The value field of a block's row, found from the row's address and the card's raw column.
    Point value_field(std::string_view address, std::string_view raw) {
        const auto a = h.texts(address);
        const auto r = h.texts(raw);
        EXPECT_FALSE(a.empty()) << address;
        EXPECT_FALSE(r.empty()) << raw;
        if (a.empty() || r.empty()) return Point{};
        const float card_x = a.back().a.x - 12;
        const float card_w = r.back().rect.x + r.back().rect.width + 12 - card_x;
        return Point{card_x + 0.85f * card_w - 12 - 32, a.back().rect.y + 0.5f * a.back().rect.height};
    }
    // Replaces what the value field at `at` holds.
    void retype(Point at, std::string_view text) {
        h.move_to(at);
        h.press();
        h.release();
        h.key(ImGuiKey_End);
        for (int i = 0; i < 6; ++i) h.key(ImGuiKey_Backspace);
        h.type(text);
        h.frames(2);
    }
    // Replaces what the live-plant confirmation's field, under its prompt, holds.
    void type_confirmation(std::string_view text) {
        const auto prompt = h.texts(" is a live plant. Type ");
        ASSERT_FALSE(prompt.empty());
        h.move_to(Point{prompt.back().rect.x, prompt.back().rect.y + prompt.back().rect.height + 6 + 16});
        h.press();
        h.release();
        h.key(ImGuiKey_End);
        for (int i = 0; i < 8; ++i) h.key(ImGuiKey_Backspace);
        h.type(text);
        h.frames(2);
    }
};

TEST(BlockWriteView, SelectFillReviewAndConfirmOnALivePlant) {
    BlockScene s(true);
    const ThemeColors& t = current_theme();
    // Selected: the clock block with the unit's readings, its checks and its frame.
    EXPECT_TRUE(s.shows("Block 1"));
    EXPECT_TRUE(s.shows("Controller clock"));
    EXPECT_TRUE(s.shows("clock_month"));
    EXPECT_TRUE(s.shows("000A"));
    EXPECT_TRUE(s.shows("every register writable and in range"));
    EXPECT_EQ(s.h.texts("unit 1 in 1\xE2\x80\x93" "247").at(0).color, t.success);
    ASSERT_NE(s.h.item("Use this computer's time"), nullptr);
    ASSERT_NE(s.h.item("Write 1 block"), nullptr);
    EXPECT_FALSE(s.h.item("Write 1 block")->enabled);
    EXPECT_TRUE(s.shows(" is a live plant. Type "));
    EXPECT_TRUE(s.shows("clock"));

    // Filled: the month becomes 11, its raw word follows.
    s.retype(s.value_field("16", "000A"), "11");
    EXPECT_EQ(s.dialog().blocks[0].values[1], "11");
    EXPECT_TRUE(s.shows("000B"));

    // A value that is no number marks the block, hides the confirmation and says nothing was sent.
    s.retype(s.value_field("16", "000B"), "x");
    EXPECT_TRUE(s.shows("\xE2\x80\x94"));
    EXPECT_TRUE(s.shows(app::not_a_number_text));
    EXPECT_EQ(s.h.texts(app::not_a_number_text).at(0).color, t.warning);
    EXPECT_TRUE(s.shows("Nothing was sent."));
    EXPECT_FALSE(s.shows(" is a live plant. Type "));
    s.h.click("Write 1 block");
    EXPECT_TRUE(block_writes_queued(s.v).empty());

    // Fixed again: the confirmation is back, and Write stays off until its name is typed.
    s.retype(s.value_field("16", "\xE2\x80\x94"), "12");
    EXPECT_FALSE(s.shows("Nothing was sent."));
    s.h.click("Write 1 block");
    EXPECT_TRUE(block_writes_queued(s.v).empty());
    s.type_confirmation("Clock");
    EXPECT_FALSE(s.h.item("Write 1 block")->enabled);
    s.h.click("Write 1 block");
    EXPECT_TRUE(block_writes_queued(s.v).empty());
    s.type_confirmation(" clock ");
    ASSERT_TRUE(s.h.item("Write 1 block")->enabled);
    s.h.click("Write 1 block");
    const auto w = block_writes_queued(s.v);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].request_id, 1u);
    EXPECT_EQ(w[0].conn, "linea");
    ASSERT_EQ(w[0].blocks.size(), 1u);
    EXPECT_EQ(w[0].blocks[0], (engine::BlockWriteItem{{13, 12, 26, 14, 23}, 15, 1}));
    // Sent: the confirmation is gone and emptied, the block shows its pending result.
    s.h.frames(2);
    EXPECT_FALSE(s.shows(" is a live plant. Type "));
    EXPECT_TRUE(s.dialog().confirm_text.empty());
    EXPECT_FALSE(s.h.item("Write 1 block")->enabled);
    EXPECT_TRUE(s.shows("{ unit: 1, address: 15, success: false, code: \xE2\x80\x94 }"));
    EXPECT_TRUE(s.shows("Pending"));
}

TEST(BlockWriteView, ValuesLookEditable) {
    BlockScene s(false);
    const ThemeColors& t = current_theme();
    // Every value field's text is in the value colour.
    std::vector<std::string> values;
    for (const PaintOp& op : s.h.ops_of(PaintKind::EditorText))
        if (op.color == t.code_number) values.push_back(op.text);
    EXPECT_EQ(values, (std::vector<std::string>{"13", "10", "26", "14", "23"}));
    // Under the pointer the field has its 1 px outline with 3 px corners, 64 x 20 px.
    const Point at = s.value_field("16", "000A");
    const auto outlined = [&] {
        for (const PaintOp& op : s.h.ops_of(PaintKind::Stroke))
            if (op.color == t.outline && op.radius == 3 && op.rect.width == 64 && op.rect.height == 20 &&
                op.rect.x <= at.x && at.x <= op.rect.x + op.rect.width && op.rect.y <= at.y &&
                at.y <= op.rect.y + op.rect.height)
                return true;
        return false;
    };
    EXPECT_FALSE(outlined());
    s.h.move_to(at);
    EXPECT_TRUE(outlined());
}

TEST(BlockWriteView, ExtraBlockResultsAndRemove) {
    BlockScene s(false);
    EXPECT_FALSE(s.shows(" is a live plant. Type "));
    ASSERT_TRUE(s.h.item("Write 1 block")->enabled);
    s.h.click("Add block");
    s.h.frames(2);
    EXPECT_TRUE(s.shows("Block 2"));
    EXPECT_TRUE(s.shows("Defrost (3 registers)"));
    EXPECT_TRUE(
        s.shows("unit 0 is broadcast: every device on the bus would take this write, and none replies"));
    EXPECT_TRUE(s.shows("Nothing was sent."));
    EXPECT_EQ(s.h.item("Add block"), nullptr);
    ASSERT_NE(s.h.item("Write 2 blocks"), nullptr);
    EXPECT_FALSE(s.h.item("Write 2 blocks")->enabled);
    s.h.click("Write 2 blocks");
    EXPECT_TRUE(block_writes_queued(s.v).empty());

    s.h.click("Remove");
    s.h.frames(2);
    EXPECT_FALSE(s.shows("Block 2"));
    ASSERT_NE(s.h.item("Add block"), nullptr);
    s.h.click("Write 1 block");
    ASSERT_EQ(block_writes_queued(s.v).size(), 1u);

    // The engine's outcome of the block: a check, success, no code and the round trip.
    engine::WriteOutcomeEntry e;
    e.request_id = block_writes_queued(s.v)[0].request_id;
    e.address = 15;
    e.unit = 1;
    e.outcome = engine::write_outcome::Written{std::nullopt, 1001};
    s.conn().push_write_outcome(e);
    ++s.v.status.revision;
    s.h.frames(3);
    EXPECT_TRUE(s.shows("{ unit: 1, address: 15, success: true, code: \xE2\x80\x94 }"));
    EXPECT_TRUE(s.shows("2 ms"));
}

TEST(BlockWriteView, ComputerTimeFillsTheClockAndLocksItsFields) {
    BlockScene s(false);
    s.h.click("Use this computer's time");
    s.h.frames(2);
    ASSERT_TRUE(s.dialog().use_computer_time);
    const app::LocalDateTime now = app::local_date_time_now();
    const std::vector<std::string>& values = s.dialog().blocks[0].values;
    EXPECT_EQ(values[1], std::to_string(now.month));
    EXPECT_EQ(values[2], std::to_string(now.year % 100));
    // Drawn as muted text, not as fields. Other texts can read the same ("12" is also an address), so
    // the month is looked for among all of them.
    const auto month = s.h.texts(values[1]);
    EXPECT_TRUE(std::any_of(month.begin(), month.end(),
                            [](const PaintOp& op) { return op.color == current_theme().text_muted; }));
    s.h.click("Use this computer's time");
    s.h.frames(2);
    EXPECT_FALSE(s.dialog().use_computer_time);
}

// What the card is opened for (each register's address and the value to write) lies in view without
// scrolling sideways at the usual window sizes and in a pane of a split.
TEST(BlockWriteView, AddressAndValueStayInViewInNarrowAreas) {
    for (const testing::TabArea& area : testing::tab_areas()) {
        SCOPED_TRACE(area.what);
        BlockScene s(false);
        s.width = area.rect.width;
        s.h.frames(3);
        const Rect pane{0, 0, area.rect.width, 800};
        for (std::string_view head : {"addr", "value"}) testing::expect_text_in_view(s.h, head, pane);
    }
}

}  // namespace
}  // namespace korvel::ui
