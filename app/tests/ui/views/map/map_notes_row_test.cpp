// The notes row of a map tab: one entry per note with its icon in its colour,
// entries that wrap onto further lines in a narrow tab, and a rebuild only when the key moves.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/kit/drawing.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/support/kit_harness.hpp"
#include "model/views/map/map_notes.hpp"
#include "ui/views/map/map_notes_row.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

core::Map notes_row_map() {
    core::Map m;
    m.title = "Cold room";
    core::Register a;
    a.name = "temp_room";
    a.address = 0;
    core::Register b;
    b.name = "setpoint";
    b.address = 1;
    b.writable = true;
    core::Register c;
    c.name = "alarm";
    c.address = 0;
    c.kind = core::RegisterKind::Input;
    c.type = core::DataType::of(core::DataTypeKind::Bool);
    m.registers = {a, b, c};
    m.note = "Firmware 2.4 and later.";
    return m;
}

struct NotesRowScene {
    core::Map map = notes_row_map();
    std::optional<app::NotesCache> notes;
    std::uint64_t generation = 1;
    core::AddressNotation notation = core::AddressNotation::Protocol;
    float width = 1200;
    Rect used;

    // The tab's frame builds the notes, then the row draws them.
    void draw(Ui& ui) {
        Ui area = ui.child(Rect{0, 0, width, 600}, Flow::TopDown, 7);
        area.set_spacing(0, 0);
        app::refresh_map_notes(notes, map, generation, notation);
        show_map_notes_row(area, area.id("notes"), ui.theme(), *notes);
        used = area.used();
    }
};

std::vector<PaintOp> notes_row_glyphs(const KitHarness& h, std::string_view glyph) {
    return h.texts(glyph);
}

TEST(MapNotesRow, EachEntryHasItsIconInItsColour) {
    KitHarness h;
    NotesRowScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    const ThemeColors& t = current_theme();
    ASSERT_TRUE(s.notes);
    for (const char* text :
         {"2 reads \u00B7 FC03 0\u20131 \u00B7 FC04 0 \u00B7 limit 64", "no overlaps",
          "alarm is a register typed bool; use bits", "setpoint is writable without min/max",
          "scale: multiplier or divisor explicit", "Firmware 2.4 and later."})
        EXPECT_EQ(h.texts(text).size(), 1u) << text;
    // Three entries are fine, two warn, one informs.
    const auto checks = notes_row_glyphs(h, icon::circle_check);
    ASSERT_EQ(checks.size(), 3u);
    for (const PaintOp& op : checks) EXPECT_EQ(op.color, t.success);
    const auto warnings = notes_row_glyphs(h, icon::triangle_alert);
    ASSERT_EQ(warnings.size(), 2u);
    for (const PaintOp& op : warnings) EXPECT_EQ(op.color, t.warning);
    const auto infos = notes_row_glyphs(h, icon::info);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].color, t.link);
    // Warnings are written in the text colour, the rest muted.
    EXPECT_EQ(h.texts("setpoint is writable without min/max")[0].color, t.text);
    EXPECT_EQ(h.texts("no overlaps")[0].color, t.text_muted);
    // One line of entries: 7 px margins around a 16 px line, the text 17 px right of the icon's column.
    EXPECT_FLOAT_EQ(s.used.height, 30);
    const PaintOp first = h.texts("no overlaps")[0];
    EXPECT_GT(first.a.x, h.texts("2 reads \u00B7 FC03 0\u20131 \u00B7 FC04 0 \u00B7 limit 64")[0].a.x);
}

TEST(MapNotesRow, AnErrorEntryIsMarkedInTheDangerColour) {
    KitHarness h;
    NotesRowScene s;
    s.map.registers[1].address = 0;  // setpoint now overlaps temp_room
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    const auto errors = notes_row_glyphs(h, icon::circle_x);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].color, current_theme().danger);
    EXPECT_EQ(h.texts("setpoint overlaps temp_room (0..0)").size(), 1u);
    EXPECT_TRUE(h.texts("no overlaps").empty());
}

TEST(MapNotesRow, ANarrowRowWrapsItsEntriesOntoFurtherLines) {
    KitHarness h;
    NotesRowScene s;
    s.width = 320;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    const float plan_y = h.texts("2 reads \u00B7 FC03 0\u20131 \u00B7 FC04 0 \u00B7 limit 64")[0].a.y;
    const float note_y = h.texts("Firmware 2.4 and later.")[0].a.y;
    EXPECT_GT(note_y, plan_y + 16);
    EXPECT_GT(s.used.height, 60);
    // The separator runs along the row's bottom.
    bool bottom_line = false;
    for (const PaintOp& op : h.ops_of(PaintKind::Line))
        bottom_line = bottom_line || (op.a.y > s.used.height - 1 && op.a.y < s.used.height);
    EXPECT_TRUE(bottom_line);
}

TEST(MapNotesRow, TheEntriesAreRebuiltOnlyWhenTheGenerationOrTheNotationMoves) {
    KitHarness h;
    NotesRowScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    // An edit that the view has not counted yet does not show.
    s.map.registers[0].address = 4;
    h.frame();
    EXPECT_EQ(h.texts("2 reads \u00B7 FC03 0\u20131 \u00B7 FC04 0 \u00B7 limit 64").size(), 1u);
    s.generation = 2;
    h.frame();
    EXPECT_EQ(h.texts("2 reads \u00B7 FC03 1\u20134 \u00B7 FC04 0 \u00B7 limit 64").size(), 1u);
    s.notation = core::AddressNotation::Modicon;
    h.frame();
    EXPECT_EQ(h.texts("2 reads \u00B7 FC03 40002\u201340005 \u00B7 FC04 30001 \u00B7 limit 64").size(), 1u);
    EXPECT_EQ(s.notes->generation, 2u);
}

TEST(MapNotesRow, KeptTextsFollowTheWidthAndTheTheme) {
    KitHarness h;
    NotesRowScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    const std::string note = "Firmware 2.4 and later.";
    const float wide_y = h.texts(note)[0].a.y;
    s.width = 320;  // the same notes, laid out again for the narrower row
    h.frame();
    EXPECT_GT(h.texts(note)[0].a.y, wide_y + 16);
    const Color32 dark_text = h.texts(note)[0].color;
    set_dark_mode(!dark_mode());
    h.frame();
    EXPECT_EQ(h.texts(note)[0].color, current_theme().text_muted);
    EXPECT_NE(h.texts(note)[0].color, dark_text);
    set_dark_mode(!dark_mode());
}

TEST(MapNotesRow, EntriesFlowAndWrapByTheirSizes) {
    const std::vector<Size> sizes = {{100, 16}, {100, 16}, {100, 32}, {300, 16}};
    const NotesRowLayout one_line = layout_notes_row(sizes, 1000);
    EXPECT_EQ(one_line.entries, (std::vector<Point>{{12, 7}, {128, 7}, {244, 7}, {360, 7}}));
    EXPECT_FLOAT_EQ(one_line.height, 7 + 32 + 7);
    // 250 px inside the margins: two entries fit a line; the tallest entry sets the line's height.
    const NotesRowLayout wrapped = layout_notes_row(sizes, 274);
    EXPECT_EQ(wrapped.entries, (std::vector<Point>{{12, 7}, {128, 7}, {12, 27}, {12, 63}}));
    EXPECT_FLOAT_EQ(wrapped.height, 7 + 16 + 4 + 32 + 4 + 16 + 7);
    EXPECT_FLOAT_EQ(layout_notes_row({}, 500).height, 14);
}

}  // namespace
}  // namespace korvel::ui
