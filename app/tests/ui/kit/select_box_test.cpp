// The select box: where its list opens, how an option is picked by pointer and keys, the option-list
// bodies, and a list taller than the window.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/menu.hpp"
#include "ui/kit/option_list.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

TEST(SelectList, OriginPutsTheCurrentRowOverTheBox) {
    const Rect box{100, 200, 180, 30};  // centre line at 215
    EXPECT_EQ(select_list_origin(box, 0), (Point{99, 196}));
    // The fourth row's top: 112 + 1 + 4 + 3 × 28 = 201 = 215 - 14.
    EXPECT_EQ(select_list_origin(box, 3), (Point{99, 112}));
}

TEST(SelectList, PlacementStaysInsideTheScreenAndScrollsWhenTaller) {
    struct Case {
        const char* what;
        Rect box;
        Size outer;
        std::size_t index;
        Rect screen;
        SelectListPlace want;
    };
    const Rect screen{0, 0, 800, 600};
    const Rect short_screen{0, 0, 800, 300};
    const Rect box{100, 200, 180, 30};
    const Size five{181, 150}, twenty{181, 570};
    const Case cases[] = {
        {"first option", box, five, 0, screen, {{99, 196, 181, 150}, 0}},
        {"fourth option", box, five, 3, screen, {{99, 112, 181, 150}, 0}},
        {"near the top: moved down", {100, 10, 180, 30}, five, 3, screen, {{99, 0, 181, 150}, 0}},
        {"near the bottom: moved up", {100, 570, 180, 30}, five, 0, screen, {{99, 450, 181, 150}, 0}},
        {"near the right edge: moved left", {700, 200, 180, 30}, five, 0, screen, {{619, 196, 181, 150}, 0}},
        // Taller than the screen: the whole screen, the current row over the box where the ends allow.
        {"tall, middle option over the box", box, twenty, 10, short_screen, {{99, 0, 181, 300}, 84}},
        {"tall, early option: no scroll", box, twenty, 2, short_screen, {{99, 0, 181, 300}, 0}},
        {"tall, late option: scrolled to the end", box, twenty, 17, short_screen, {{99, 0, 181, 300}, 270}},
        // The box at the very top: the row cannot lie over it and goes to the top of the viewport.
        {"tall, box at the top: the row still in view",
         {100, 0, 180, 30},
         twenty,
         8,
         short_screen,
         {{99, 0, 181, 300}, 224}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(place_select_list(c.box, c.outer, c.index, c.screen), c.want) << c.what;
}

std::vector<std::string> numbered(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("option " + std::to_string(i));
    return out;
}

struct SelectScene {
    std::vector<std::string> options;
    std::size_t index = 0;
    int changes = 0;
    float y = 20;

    void draw(Ui& ui) {
        Ui col = ui.child(Rect{20, y, 400, 400}, Flow::TopDown, 1);
        if (select_box(col, "every", options, index, 180)) ++changes;
    }
};

struct SelectBoxTest : ::testing::Test {
    KitHarness h;
    SelectScene s{numbered(5), 3, 0, 200};
    void SetUp() override {
        h.scene([this](Ui& ui) { s.draw(ui); });
        h.frame();
    }
    Rect box() { return h.require("every").rect; }
};

TEST_F(SelectBoxTest, ShowsCaptionValueAndChevronInTheFieldFrame) {
    const ThemeColors& t = current_theme();
    EXPECT_EQ(box(), (Rect{20, 200, 180, 30}));
    const auto caption = h.texts("every");
    ASSERT_EQ(caption.size(), 1u);
    EXPECT_EQ(caption[0].a.x, 30.0f);
    EXPECT_EQ(caption[0].color, t.text_faint);
    const auto value = h.texts("option 3");
    ASSERT_EQ(value.size(), 1u);
    EXPECT_FLOAT_EQ(value[0].a.x, 20 + caption[0].rect.width + 18);
    EXPECT_EQ(value[0].font_size, 12.5f);
    const auto chevron = h.texts(icon::chevron_down);
    ASSERT_EQ(chevron.size(), 1u);
    EXPECT_FLOAT_EQ(chevron[0].rect.x + chevron[0].rect.width / 2, 200 - 14);
    bool idle_outline = false;
    for (const PaintOp& op : h.ops_of(PaintKind::Stroke))
        if (op.rect == box() && op.color == t.outline) idle_outline = true;
    EXPECT_TRUE(idle_outline);
}

TEST_F(SelectBoxTest, OpensWithTheCurrentRowOverTheBoxAndFocusedAndPicksAnother) {
    h.click("every");
    // In the frame of the click the list is in its place, the fourth row over the box.
    const Rect row = h.require("option 3").rect;
    EXPECT_EQ(row.y, box().y + 15 - 14);
    EXPECT_EQ(row.x, box().x + 4);
    EXPECT_EQ(row.width, 180 - 9);
    EXPECT_EQ(h.kit().focus().focused(), h.require("option 3").id);
    EXPECT_EQ(h.require("option 0").rect.y, row.y - 3 * 28);
    // The box's frame shows it open.
    bool active = false;
    for (const PaintOp& op : h.ops_of(PaintKind::Stroke))
        if (op.rect == box() && op.color == current_theme().primary) active = true;
    EXPECT_TRUE(active);

    h.click("option 1");
    EXPECT_EQ(s.index, 1u);
    EXPECT_EQ(s.changes, 1);
    h.frame();
    EXPECT_EQ(h.item("option 0"), nullptr);  // closed
    EXPECT_EQ(s.changes, 1);                 // once

    // Picking the current option again changes nothing.
    h.click("every");
    h.frame();
    h.click("option 1");
    h.frame();
    EXPECT_EQ(s.index, 1u);
    EXPECT_EQ(s.changes, 1);
    EXPECT_EQ(h.item("option 0"), nullptr);
}

TEST_F(SelectBoxTest, KeysOpenWalkAndPick) {
    h.key(ImGuiKey_Tab);
    h.key(ImGuiKey_Enter);
    EXPECT_EQ(h.kit().focus().focused(), h.require("option 3").id);
    h.key(ImGuiKey_DownArrow);
    EXPECT_EQ(h.kit().focus().focused(), h.require("option 4").id);
    h.key(ImGuiKey_Enter);
    EXPECT_EQ(s.index, 4u);
    EXPECT_EQ(s.changes, 1);
    EXPECT_EQ(h.item("option 0"), nullptr);
    EXPECT_EQ(h.kit().focus().focused(), h.require("every").id);  // back on the box

    h.key(ImGuiKey_Enter);
    ASSERT_NE(h.item("option 0"), nullptr);
    h.key(ImGuiKey_Escape);
    EXPECT_EQ(h.item("option 0"), nullptr);
    EXPECT_EQ(s.index, 4u);
}

TEST_F(SelectBoxTest, AnIndexOutOfRangeShowsNoValue) {
    s.index = 9;
    h.frame();
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(h.texts("option " + std::to_string(i)).empty());
    h.click("every");
    // The list opens with its first row over the box and nothing marked.
    EXPECT_EQ(h.require("option 0").rect.y, box().y + 1);
    EXPECT_TRUE(h.texts(icon::check).empty());
}

TEST(SelectBoxShortWindow, ALateOptionsListStaysInsideTheWindowAndScrollsToTheCurrentRow) {
    KitHarness h(Size{600, 300});
    SelectScene s{numbered(20), 17, 0, 200};
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    h.click("every");
    const Rect row = h.require("option 17").rect;
    // In view and focused in the frame the list opens.
    EXPECT_GE(row.y, 5.0f);
    EXPECT_LE(row.y + row.height, 295.0f);
    EXPECT_EQ(h.kit().focus().focused(), h.require("option 17").id);
    for (const PaintOp& op : h.ops()) {
        if (op.kind != PaintKind::Fill || op.color != current_theme().fill_card) continue;
        EXPECT_GE(op.rect.y, 0.0f);
        EXPECT_LE(op.rect.y + op.rect.height, 300.0f);
    }
    // Rows out of view are not painted; the current one is, with its mark.
    EXPECT_TRUE(h.texts("option 0").empty());
    EXPECT_EQ(h.texts("option 17").size(), 2u);  // the box's value and the row
    EXPECT_EQ(h.texts(icon::check).size(), 1u);

    // Rows above come into view as the focus walks up to them.
    for (int i = 0; i < 10; ++i) h.key(ImGuiKey_UpArrow);
    const Rect seventh = h.require("option 7").rect;
    EXPECT_EQ(h.kit().focus().focused(), h.require("option 7").id);
    EXPECT_GE(seventh.y, 5.0f);
    EXPECT_EQ(h.texts("option 7").size(), 1u);
    h.key(ImGuiKey_Enter);
    EXPECT_EQ(s.index, 7u);
    EXPECT_EQ(s.changes, 1);
}

TEST(OptionRows, InPlacePickingReportsOnlyAChangeAndTheResultFormReportsEveryPick) {
    KitHarness h;
    const std::vector<std::string> options{"alpha", "beta", "gamma"};
    std::size_t current = 1;
    bool changed = false;
    std::optional<std::size_t> result;
    h.scene([&](Ui& ui) {
        Ui left = ui.child(Rect{0, 0, 200, 200}, Flow::TopDown, 1);
        left.set_spacing(0, 0);
        seg_options_row_in_place(left, options, current, changed);
        Ui right = ui.child(Rect{300, 0, 200, 200}, Flow::TopDown, 2);
        right.set_spacing(0, 0);
        seg_options_row(right, std::span(options).subspan(0, 2), std::optional<std::size_t>(0), result);
    });
    h.frame();
    h.click("beta");  // the current one in place; the first list's "beta" is drawn first
    EXPECT_FALSE(changed);
    EXPECT_EQ(current, 1u);
    h.click("gamma");
    EXPECT_TRUE(changed);
    EXPECT_EQ(current, 2u);
    // The result form reports a pick of its current option too.
    h.move_to(Point{350, 14});
    h.press();
    h.release();
    EXPECT_EQ(result, std::optional<std::size_t>(0));
}

TEST(OptionRows, NoOptionsDrawNothingAndReportNothing) {
    KitHarness empty;
    std::size_t none = 0;
    bool none_changed = false;
    empty.scene([&](Ui& ui) { seg_options_row_in_place(ui, {}, none, none_changed); });
    empty.frame();
    EXPECT_TRUE(empty.items().empty());
    EXPECT_FALSE(none_changed);

    KitHarness empty_result;
    std::optional<std::size_t> result;
    empty_result.scene([&](Ui& ui) { seg_options_row(ui, {}, std::optional<std::size_t>(0), result); });
    empty_result.frame();
    EXPECT_TRUE(empty_result.items().empty());
    EXPECT_TRUE(empty_result.ops().empty());
    EXPECT_FALSE(result.has_value());
}

TEST(OptionRows, KeyboardActivationPicksLikeAClick) {
    const std::vector<std::string> options{"alpha", "beta"};
    {
        KitHarness h;
        std::size_t current = 0;
        bool changed = false;
        h.scene([&](Ui& ui) {
            ui.set_spacing(0, 0);
            seg_options_row_in_place(ui, options, current, changed);
        });
        h.frame();
        h.key(ImGuiKey_Tab);
        ASSERT_TRUE(h.require("alpha").focused);
        h.key(ImGuiKey_Enter);  // the current one: nothing
        EXPECT_FALSE(changed);
        h.key(ImGuiKey_Tab);
        h.key(ImGuiKey_Space);
        EXPECT_TRUE(changed);
        EXPECT_EQ(current, 1u);
    }
    {
        KitHarness h;
        std::optional<std::size_t> result;
        h.scene([&](Ui& ui) { seg_options_row(ui, options, std::optional<std::size_t>(0), result); });
        h.frame();
        h.key(ImGuiKey_Tab);
        h.key(ImGuiKey_Enter);  // the current one is still reported
        EXPECT_EQ(result, std::optional<std::size_t>(0));
    }
}

TEST(OptionRows, MarksOnlyTheCurrentRowAndNoneWithoutOne) {
    const std::vector<std::string> options{"alpha", "beta", "gamma"};
    auto marks = [](const KitHarness& h) {
        std::size_t n = 0;
        for (const PaintOp& op : h.ops_of(PaintKind::Text)) n += op.text == std::string(icon::check);
        return n;
    };
    KitHarness h;
    std::optional<std::size_t> current;
    std::optional<std::size_t> result;
    h.scene([&](Ui& ui) { seg_options_row(ui, options, current, result); });
    h.frame();
    EXPECT_EQ(marks(h), 0u);
    current = 2;
    h.frame();
    EXPECT_EQ(marks(h), 1u);

    // An index past the end marks nothing, and picking any row changes it.
    KitHarness p;
    std::size_t index = 7;
    bool changed = false;
    p.scene([&](Ui& ui) { seg_options_row_in_place(ui, options, index, changed); });
    p.frame();
    EXPECT_EQ(marks(p), 0u);
    p.click("alpha");
    EXPECT_TRUE(changed);
    EXPECT_EQ(index, 0u);
}

}  // namespace
}  // namespace korvel::ui

namespace korvel::ui {
namespace {

// A form's choice field in a 300 px column: what it picked in each frame.
struct ChoiceFieldScene {
    std::vector<std::string> options;
    std::string current;
    bool monospace = false;
    std::vector<std::size_t> picks;
    void draw(Ui& ui) {
        Ui col = ui.child(Rect{40, 300, 300, 400}, Flow::TopDown, 7);
        if (auto i = choice_field(col, "Baud rate", current, monospace, options)) picks.push_back(*i);
    }
};

TEST(ChoiceField, ShowsTheCurrentTextAndChevronInA32PxField) {
    for (const bool mono : {false, true}) {
        KitHarness h;
        ChoiceFieldScene s{{"9600", "19200"}, "4800", mono, {}};
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frame();
        EXPECT_EQ(h.require("Baud rate").rect, (Rect{40, 300, 300, 32}));
        const auto value = h.texts("4800");  // a current text that is no option is shown as it is
        ASSERT_EQ(value.size(), 1u);
        EXPECT_EQ(value[0].a.x, 40 + 11);
        EXPECT_EQ(value[0].font_size, mono ? 12.5f : 13.0f);
        const auto chevron = h.texts(icon::chevron_down);
        ASSERT_EQ(chevron.size(), 1u);
        EXPECT_FLOAT_EQ(chevron[0].rect.x + chevron[0].rect.width / 2, 340 - 19);
    }
}

TEST(ChoiceField, OpensOverTheCurrentOptionAndReturnsEveryPickTheCurrentOneIncluded) {
    KitHarness h;
    ChoiceFieldScene s{{"100 ms", "200 ms", "300 ms", "500 ms"}, "300 ms", false, {}};
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    h.click("Baud rate");
    const Rect field = h.require("Baud rate").rect;
    EXPECT_EQ(h.require("300 ms").rect.y, field.y + 16 - 14);
    h.click("300 ms");
    h.frame();
    EXPECT_EQ(s.picks, (std::vector<std::size_t>{2}));
    EXPECT_EQ(h.item("100 ms"), nullptr);  // closed by the pick
    h.click("Baud rate");
    h.click("100 ms");
    EXPECT_EQ(s.picks, (std::vector<std::size_t>{2, 0}));

    // No option equal to the current text: the first row lies over the field.
    s.current = "750 ms";
    h.frame();
    h.click("Baud rate");
    EXPECT_EQ(h.require("100 ms").rect.y, field.y + 16 - 14);
    h.key(ImGuiKey_Escape);
    EXPECT_EQ(h.item("100 ms"), nullptr);
    EXPECT_EQ(s.picks.size(), 2u);
}

TEST(ChoiceField, TenRowsOpenOverTheCurrentOneAndElevenScrollWithin300Px) {
    for (const std::size_t count : {std::size_t(10), std::size_t(11)}) {
        KitHarness h;
        ChoiceFieldScene s;
        for (std::size_t i = 0; i < count; ++i) s.options.push_back("map-" + std::to_string(i) + ".json");
        s.current = "map-3.json";
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frame();
        h.click("Baud rate");
        h.frames(2);
        const Rect field = h.require("Baud rate").rect;
        const std::vector<PaintOp> first = h.texts("map-0.json");
        ASSERT_FALSE(first.empty()) << count;
        const Rect clip = first.front().clip;
        if (count == 10) {
            // 280 px fit: the current row over the field, every row in view.
            EXPECT_EQ(h.require("map-3.json").rect.y, field.y + 16 - 14);
            EXPECT_GE(clip.height, 280.0f);
        } else {
            // 308 px do not: the rows scroll in at most 300 px that start where the first row lies over
            // the field.
            EXPECT_LE(clip.height, 300.0f + 8);
            EXPECT_GE(clip.y, field.y + 16 - 14 - 8);
            ASSERT_NE(h.item("map-3.json"), nullptr);
            h.click("map-3.json");
            EXPECT_EQ(s.picks, (std::vector<std::size_t>{3}));
        }
    }
}

TEST(ChoiceField, AnEmptyListNeverPicks) {
    KitHarness h;
    ChoiceFieldScene s{{}, "No map files", true, {}};
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    h.click("Baud rate");
    h.frames(2);
    h.dismiss("backdrop");
    EXPECT_TRUE(s.picks.empty());
}

}  // namespace
}  // namespace korvel::ui
