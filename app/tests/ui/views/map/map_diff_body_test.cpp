// The Diff body of a map tab: the two empty states, the card of a committed text that is no map, and
// the header with its counts above the coloured rows, of which only those in view are laid out.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "korvel/core/map_json.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/support/kit_harness.hpp"
#include "model/views/map/map_diff_view.hpp"
#include "ui/views/map/map_diff_body.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

// Drives the Diff body through a KitHarness and checks the texts, colours and rectangles that a
// frame painted. A scene holds the two sides to compare: the committed map, kept as JSON text, and
// the draft, a live map. Its draw step first refreshes the cached lines from both and then paints
// from that same state. The harness calls the scene by reference, so a test can change a field
// between frames and see what the next frame makes of it.
core::Map diff_body_map() {
    core::Map m;
    m.title = "Cold room";
    core::Register r;
    r.name = "temp_room";
    r.unit = "\u00B0C";
    m.registers.push_back(r);
    return m;
}

// Both maps start out equal, so a scene shows no differences until a test edits the draft. An
// empty base is handed on as a null pointer, meaning there is no disk copy to compare with.
struct DiffBodyScene {
    core::Map committed_map = diff_body_map();
    core::Map draft = diff_body_map();
    std::optional<core::Map> base;
    app::MapDiffState state;
    bool dirty = false;
    std::uint64_t generation = 1;
    core::AddressNotation notation = core::AddressNotation::Protocol;

    // The tab's frame builds the lines, then the body draws them.
    void draw(Ui& ui) {
        Ui area = ui.child(Rect{0, 0, 900, 500}, Flow::TopDown, 11);
        // Without spacing the rows begin right below the header, which the check on y >= 34 relies
        // on.
        area.set_spacing(0, 0);
        app::refresh_diff_cache(state.cache, state.committed,
                                app::MapDiffInput{&draft, base ? &*base : nullptr, dirty, generation, notation});
        show_map_diff_body(area, ui.theme(), state, "cold-room.korvelmap.json");
    }
    // Takes the JSON at the moment of the call, so changes to committed_map have to come before
    // it.
    void committed() { state.committed = app::committed_text::Text{core::map_to_json(committed_map)}; }
};

TEST(MapDiffBody, TheHeaderCountsAndTheRowsAreInTheirSignsColours) {
    KitHarness h;
    DiffBodyScene s;
    s.committed();
    s.draft.registers[0].unit = "K";
    core::Register extra;
    extra.name = "door";
    extra.address = 4;
    s.draft.registers.push_back(extra);
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    const ThemeColors& t = current_theme();
    // The changed unit of temp_room counts as one removed and one added line, and door adds
    // another: +2 and −1.
    ASSERT_EQ(h.texts("+2").size(), 1u);
    // The header writes U+2212 as its minus while a row's sign is an ASCII hyphen, so the two can
    // be looked up apart.
    ASSERT_EQ(h.texts("\u22121").size(), 1u);
    EXPECT_EQ(h.texts("+2")[0].color, t.success);
    EXPECT_EQ(h.texts("\u22121")[0].color, t.danger);
    // The added count stands left of the removed count at the band's right end.
    EXPECT_LT(h.texts("+2")[0].a.x, h.texts("\u22121")[0].a.x);
    EXPECT_GT(h.texts("\u22121")[0].a.x, 800);

    const std::vector<PaintOp> added = h.texts("door \u00B7 4 \u00B7 uint16");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].color, t.text);
    // Rows 20 px high under the 34 px header, filled with the sign's colour at 12 %.
    int success_rows = 0, danger_rows = 0;
    for (const PaintOp& op : h.ops_of(PaintKind::Fill)) {
        // The height of 20 px tells the rows from the other fills in the frame.
        if (op.rect.height != 20) continue;
        EXPECT_GE(op.rect.y, 34);
        success_rows += op.color == scale_color(t.success, 0.12f);
        danger_rows += op.color == scale_color(t.danger, 0.12f);
    }
    EXPECT_EQ(success_rows, 2);
    EXPECT_EQ(danger_rows, 1);
    ASSERT_EQ(h.texts("-").size(), 1u);
    EXPECT_EQ(h.texts("-")[0].color, t.danger);
    // The lookup matches whole texts: the header's "+2" is not among these two.
    EXPECT_EQ(h.texts("+").size(), 2u);
}

TEST(MapDiffBody, TheEmptyStatesTellWhetherThereIsACommittedVersion) {
    KitHarness h;
    DiffBodyScene s;
    s.committed();
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    EXPECT_EQ(h.texts("No changes since HEAD").size(), 1u);
    EXPECT_EQ(h.texts(icon::git_commit).size(), 1u);

    // This scene has no base and is not dirty either, so there is nothing at all to compare the
    // draft with.
    DiffBodyScene missing;
    missing.state.committed = app::committed_text::Missing{};
    h.scene([&](Ui& ui) { missing.draw(ui); });
    h.frame();
    EXPECT_EQ(h.texts("No changes").size(), 1u);
    EXPECT_TRUE(h.texts("No changes since HEAD").empty());
}

TEST(MapDiffBody, WithoutACommittedVersionUnsavedEditsAreComparedWithTheFileOnDisk) {
    KitHarness h;
    DiffBodyScene s;
    s.state.committed = app::committed_text::Missing{};
    s.base = s.committed_map;
    s.dirty = true;
    s.draft.note = "new note";
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    EXPECT_EQ(h.texts("unsaved edits -- cold-room.korvelmap.json").size(), 1u);
    // The note was empty on disk, so the removed line shows a dash for it and the added line the
    // new text.
    EXPECT_EQ(h.texts("note: \u2014").size(), 1u);
    EXPECT_EQ(h.texts("note: new note").size(), 1u);
}

TEST(MapDiffBody, ACommittedTextThatIsNoMapShowsTheCardAndNothingElse) {
    KitHarness h;
    DiffBodyScene s;
    // This is well-formed JSON that fails on its schema number, so the card has to carry the map
    // reader's own message.
    s.state.committed = app::committed_text::Text{"{\"schema\": 9, \"title\": \"x\", \"registers\": []}"};
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    EXPECT_EQ(h.texts("HEAD version does not parse:").size(), 1u);
    EXPECT_EQ(h.texts("map schema 9 is newer than this version understands (1)").size(), 1u);
    EXPECT_TRUE(h.texts("No changes").empty());
    const Color32 card = lerp_color(current_theme().danger, current_theme().fill_base, 0.09f);
    bool filled = false;
    for (const PaintOp& op : h.ops_of(PaintKind::Fill)) filled = filled || op.color == card;
    EXPECT_TRUE(filled);
}

TEST(MapDiffBody, OnlyTheRowsInViewAreLaidOut) {
    KitHarness h;
    DiffBodyScene s;
    // Cleared before the text is taken, so all of the draft's registers count as added: temp_room
    // and 3000 more make 3001.
    s.committed_map.registers.clear();
    s.committed();
    for (int i = 0; i < 3000; ++i) {
        core::Register r;
        r.name = "r" + std::to_string(i);
        // Address 0 belongs to temp_room, so r0 sits at 1 and r2999 at 3000.
        r.address = static_cast<std::uint16_t>(i + 1);
        s.draft.registers.push_back(r);
    }
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    EXPECT_EQ(h.texts("+3001").size(), 1u);
    EXPECT_EQ(h.texts("r0 \u00B7 1 \u00B7 uint16").size(), 1u);
    EXPECT_TRUE(h.texts("r2999 \u00B7 3000 \u00B7 uint16").empty());
    // A 500 px view holds about two dozen rows of 20 px.
    EXPECT_LT(h.texts("+").size(), 40u);
}

TEST(MapDiffBody, TheLinesKeepTheirNotationUntilTheDraftChanges) {
    KitHarness h;
    DiffBodyScene s;
    s.committed();
    core::Register extra;
    extra.name = "door";
    extra.address = 4;
    s.draft.registers.push_back(extra);
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    EXPECT_EQ(h.texts("door \u00B7 4 \u00B7 uint16").size(), 1u);
    // The notation alone does not rebuild the lines; they wait for the next generation.
    s.notation = core::AddressNotation::Modicon;
    h.frame();
    EXPECT_EQ(h.texts("door \u00B7 4 \u00B7 uint16").size(), 1u);
    s.generation = 2;
    h.frame();
    // Modicon numbers holding registers from 40001, so protocol address 4 becomes 40005.
    EXPECT_EQ(h.texts("door \u00B7 40005 \u00B7 uint16").size(), 1u);
    EXPECT_EQ(s.state.cache->generation, 2u);
}

}  // namespace
}  // namespace korvel::ui
