#include "ui/kit/label.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ui/kit/text_layout.hpp"
#include "ui/kit/theme.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

// The label takes its text's size at the cursor and paints it there, in its style and the tone's
// colour; the next item follows it.
TEST(Label, PlacesAndPaintsOneLineInItsStyle) {
    for (bool dark : {true, false}) {
        set_dark_mode(dark);
        KitHarness h;
        Rect r, next;
        h.scene([&](Ui& ui) {
            Ui column = ui.child({30, 20, 400, 200}, Flow::TopDown, 1);
            r = label(column, "Holding registers", text_style::note_medium, Tone::Muted);
            next = column.allocate_rect({10, 10});
        });
        h.frame();
        const Galley g = one_line("Holding registers", text_style::note_medium, Color32{});
        EXPECT_EQ(r, (Rect{30, 20, g.width, g.height}));
        EXPECT_EQ(next.y, 20 + g.height + 8);
        const auto texts = h.texts("Holding registers");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].font, font(text_style::note_medium));
        EXPECT_EQ(texts[0].font_size, 12);
        EXPECT_EQ(texts[0].color, current_theme().text_muted);
        EXPECT_FLOAT_EQ(texts[0].a.x, 30);
    }
    set_dark_mode(true);
}

// A limit cuts a wider text with "…" and the rect is no wider than the limit; a text that fits is
// left whole, and a colour may be given instead of a tone.
TEST(Label, ALimitElidesOnlyAWiderText) {
    const std::string text = "Return pump of the cold room";
    KitHarness h;
    const float whole = one_line(text, text_style::body, Color32{}).width;
    struct Case {
        std::optional<float> limit;
        bool elided;
    };
    for (const Case c : {Case{std::nullopt, false}, Case{whole + 20, false}, Case{whole / 2, true}}) {
        Rect r;
        h.scene([&](Ui& ui) { r = label(ui, text, text_style::body, dark_theme.link, {.limit = c.limit}); });
        h.frame();
        EXPECT_EQ(h.texts(text).size(), c.elided ? 0u : 1u);
        EXPECT_EQ(h.texts("\xE2\x80\xA6").size(), c.elided ? 1u : 0u);
        if (c.elided)
            EXPECT_LE(r.width, *c.limit);
        else
            EXPECT_FLOAT_EQ(r.width, whole);
        for (const PaintOp& op : h.ops_of(PaintKind::Text)) EXPECT_EQ(op.color, dark_theme.link);
    }
}

// Scrolled out of its scope's clip, the label keeps its place but paints nothing.
TEST(Label, OutsideTheClipReservesButPaintsNothing) {
    KitHarness h;
    Rect r, next;
    h.scene([&](Ui& ui) {
        Ui list = ui.child({0, 0, 200, 50}, Flow::TopDown, 1, true);
        list.allocate_rect({200, 60});
        r = label(list, "Valve", text_style::body, Tone::Text);
        next = list.allocate_rect({10, 10});
    });
    h.frame();
    EXPECT_EQ(r.y, 68);
    EXPECT_GT(r.height, 0);
    EXPECT_EQ(next.y, 68 + r.height + 8);
    EXPECT_TRUE(h.texts("Valve").empty());
}

// `one_line` for painters: a negative limit counts as none left, and a job of several sections is cut
// as one row.
TEST(OneLine, CutsAJobOfSeveralSectionsToOneRow) {
    testing::HeadlessGui gui;
    const Galley none = one_line("Feed pump", text_style::body, Color32{}, -5.0f);
    ASSERT_EQ(none.rows.size(), 1u);
    EXPECT_TRUE(none.elided);
    TextJob job = text_job("Unit 17 ", text_style::note_medium, Color32{});
    job.sections.push_back(text_section("is not polled\nsince noon", text_style::note, Color32{}));
    const Galley whole = one_line(job);
    EXPECT_EQ(whole.rows.size(), 2u);  // without a limit, line breaks stay
    const Galley cut = one_line(job, 80.0f);
    ASSERT_EQ(cut.rows.size(), 1u);
    EXPECT_TRUE(cut.elided);
    EXPECT_LE(cut.width, 80.0f);
}

}  // namespace
}  // namespace korvel::ui
