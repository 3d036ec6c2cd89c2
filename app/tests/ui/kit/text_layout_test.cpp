/*
 * Checks how layout_text turns a TextJob into a Galley of rows and runs, and how TextLayoutCache
 * keeps such galleys between frames. The layout tests build a job from sections, lay it out and
 * compare row text, widths, offsets and baselines with figures measured from the same fonts, so
 * few expectations depend on a particular glyph width. The cache tests compare each kept galley
 * with one laid out anew, and use shared pointer identity and the laid_out() count to tell a reuse
 * from a new layout. There begin_frame marks the frame border: a layout not asked for since the
 * previous call is dropped.
 */
#include "ui/kit/text_layout.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvel/core/text.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/support/gui_fixture.hpp"
#include "ui/support/text_sections.hpp"

namespace korvel::ui {
namespace {

using testing::ink;
using testing::kEllipsis;
using testing::muted;

// Width of a string as the toolkit measures it.
float measure(ImFont* f, float size, std::string_view s) {
    // FLT_MAX and a wrap width of 0 switch off clipping and wrapping, so the result is the full
    // one-line width. The end pointer is passed because a string_view need not end in a null.
    return f->CalcTextSizeA(size, FLT_MAX, 0, s.data(), s.data() + s.size()).x;
}

using testing::section;

// Joins the text of each row's runs, the overflow run included, so a cut row reads as its kept
// text plus the ellipsis. Gaps between runs exist only as x offsets and leave no blank here: a
// title and a detail 4 px apart come out directly joined.
std::vector<std::string> rows_of(const Galley& g) {
    std::vector<std::string> out;
    for (const GalleyRow& row : g.rows) {
        std::string r;
        for (const GlyphRun& run : row.runs) r += g.text(run);
        out.emplace_back(std::move(r));
    }
    return out;
}

// Shared set-up: a headless GUI, its 12 px proportional font, and helpers that measure and build
// jobs in that font. Members are initialised in the order they are declared, so gui must stay
// above f12, whose lookup runs once the GUI is up.
class TextLayout : public ::testing::Test {
  protected:
    testing::HeadlessGui gui;
    ImFont* f12 = font(Family::Proportional, 12);

    float w(std::string_view s) const { return measure(f12, 12, s); }

    // Builds a job of one section in f12. Alignment, forced row height and overflow text keep the
    // defaults of TextJob; a test that needs others sets them on the returned job. No width means
    // no wrapping, and max_rows 0 means no row limit.
    TextJob job(std::string text, std::optional<float> width, int max_rows = 0,
                TextBreak mode = TextBreak::Words) const {
        TextJob j;
        j.sections.push_back(section(std::move(text), f12, 12));
        j.wrap_width = width;
        j.max_rows = max_rows;
        j.break_mode = mode;
        return j;
    }
};

// One table for the breaking rules. Each case gives the rows wanted and whether text was cut, then
// the loop checks what must hold for every row whatever the case.
TEST_F(TextLayout, RowsTable) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<float> width;
        int max_rows;
        TextBreak mode;
        std::vector<std::string> want;
        bool elided;
    };
    const TextBreak words = TextBreak::Words, anywhere = TextBreak::Anywhere;
    // Widths are measured from the text that should fit, so the cases hold for other font metrics.
    // With room for "/home/ana/recordings/boi" the row goes back to the last slash, while
    // "registers" has no such place and is cut to "regis" and "ters". With a row limit, the
    // ellipsis follows what the last row would hold without the limit: "alpha" keeps none of the
    // long word after it, although "alpha bbb" would fit.
    const std::vector<Case> cases = {
        {"one line fits", "Unit 1 is disabled.", 1000.0f, 0, words, {"Unit 1 is disabled."}, false},
        {"no width: one line", "Unit 1 is disabled.", std::nullopt, 0, words, {"Unit 1 is disabled."}, false},
        {"wrap at a space", "alpha beta gamma", w("alpha beta"), 0, words, {"alpha beta", "gamma"}, false},
        {"blanks at a wrap are dropped", "alpha    beta   ", w("alpha"), 0, words, {"alpha", "beta"}, false},
        {"a long word breaks inside", "registers", w("regis"), 0, words, {"regis", "ters"}, false},
        {"a long word starts a row first",
         "ab registers",
         w("regis"),
         0,
         words,
         {"ab", "regis", "ters"},
         false},
        {"a path breaks after a separator",
         "/home/ana/recordings/boiler.csv",
         w("/home/ana/recordings/boi"),
         0,
         words,
         {"/home/ana/recordings/", "boiler.csv"},
         false},
        {"a path after words starts a row first",
         "Saved to /srv/maps/plant.json",
         w("/srv/maps/pla"),
         0,
         words,
         {"Saved to", "/srv/maps/", "plant.json"},
         false},
        {"a name wider than a row after a separator is cut",
         "/srv/abcdefghij",
         w("abcde"),
         0,
         words,
         {"/srv/", "abcde", "fghij"},
         false},
        {"break anywhere", "alpha beta", w("alpha be"), 0, anywhere, {"alpha be", "ta"}, false},
        {"hard breaks", "a\n\nb\n", std::nullopt, 0, words, {"a", "", "b"}, false},
        {"hard breaks while wrapping",
         "alpha beta\ngamma",
         w("alpha beta"),
         0,
         words,
         {"alpha beta", "gamma"},
         false},
        {"leading blanks of a line stay", "  ab\n cd", std::nullopt, 0, words, {"  ab", " cd"}, false},
        {"max rows: nothing left over", "1\n2\n", std::nullopt, 2, words, {"1", "2"}, false},
        {"max rows: the last row takes the ellipsis",
         "1\n2\n3",
         std::nullopt,
         2,
         words,
         {"1", "2" + kEllipsis},
         true},
        {"elision inside a word",
         "abcdefghijklmnop",
         w("abcdefg" + kEllipsis),
         1,
         words,
         {"abcdefg" + kEllipsis},
         true},
        {"elision after a word that ended at a space",
         "alpha bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
         w("alpha bbb"),
         1,
         words,
         {"alpha" + kEllipsis},
         true},
        {"zero width: one character per row", "ab c", 0.0f, 0, words, {"a", "b", "c"}, false},
        {"negative width: one character per row", "ab c", -5.0f, 0, anywhere, {"a", "b", "c"}, false},
        {"empty text: one empty row", "", 100.0f, 0, words, {""}, false},
        {"non-ASCII never split", "é–µΩ", 0.0f, 0, words, {"é", "–", "µ", "Ω"}, false},
        {"non-ASCII elided whole", "ééééé", w("é" + kEllipsis), 1, anywhere, {"é" + kEllipsis}, true},
    };
    for (const Case& c : cases) {
        // The galley is laid out once per case; the checks below all read this one result.
        const Galley g = layout_text(job(c.text, c.width, c.max_rows, c.mode));
        EXPECT_EQ(rows_of(g), c.want) << c.what;
        EXPECT_EQ(g.elided, c.elided) << c.what;
        for (std::size_t r = 0; r < g.rows.size(); ++r) {
            const GalleyRow& row = g.rows[r];
            // Bytes are checked as UTF-8 row by row, because a break inside a multi-byte character
            // would leave two invalid halves that still join up correctly.
            const std::string text = rows_of(g)[r];
            EXPECT_TRUE(core::is_valid_utf8(text)) << c.what;
            // Widths come from the font, summed as the toolkit sums a string.
            EXPECT_FLOAT_EQ(row.width, w(text)) << c.what << " row " << r;
            // Two kinds of row may be wider than asked: those of a zero or negative width, and
            // those of a single character. A row takes at least one character, otherwise the
            // layout could not advance through the text.
            if (c.width && *c.width > 0 && core::code_point_count(text) > 1) {
                EXPECT_LE(row.width, *c.width) << c.what << " row " << r;
            }
        }
    }
}

// Works out the expected last row by brute force from the layout without a row limit, then
// compares it with the row that layout_text cuts by itself.
TEST_F(TextLayout, ElidedRowIsTheLongestThatFits) {
    // The last row keeps as much of its text as fits before the overflow character, whole characters only.
    const std::string text =
        "Mixed units (°C, %RH) share one axis. Pick registers with one unit for a readable scale. "
        "Mixed units share one axis.";
    for (float width : {40.0f, 77.5f, 120.0f, 200.0f}) {
        const std::vector<std::string> natural = rows_of(layout_text(job(text, width)));
        // With two rows or fewer the limit of 2 would cut nothing, and the checks below would
        // prove nothing.
        ASSERT_GT(natural.size(), 2u) << width;
        const Galley g = layout_text(job(text, width, 2));
        ASSERT_TRUE(g.elided);
        const std::vector<std::string> rows = rows_of(g);
        ASSERT_EQ(rows.size(), 2u);
        // The row limit may change only the last row; the ones before it break as they do without
        // a limit.
        EXPECT_EQ(rows[0], natural[0]);
        EXPECT_TRUE(g.rows[1].runs.back().overflow);
        std::string want = natural[1];
        // Takes one character off the end until the rest fits together with the ellipsis. The
        // first text that fits is the longest one, since each step removes just one character. The
        // empty check ends the loop if the ellipsis alone is too wide.
        while (!want.empty() && w(want + kEllipsis) > width) {
            // UTF-8 has to be walked from the front here: next_code_point moves i past one
            // character, and last keeps where that character began. For "5°" the starts are bytes
            // 0 and 1 and the size is 3, so resizing to 1 removes both bytes of the degree sign.
            std::size_t i = 0, last = 0;
            while (i < want.size()) {
                last = i;
                core::next_code_point(want, i);
            }
            want.resize(last);
        }
        EXPECT_EQ(rows[1], want + kEllipsis) << width;
        EXPECT_LE(w(rows[1]), width) << width;
    }
}

// The simplest galley, one section on one row, with every figure checked. Later tests rely on
// these meanings.
TEST_F(TextLayout, RunsAndRowMetrics) {
    const Galley g = layout_text(job("ab cd", std::nullopt));
    ASSERT_EQ(g.rows.size(), 1u);
    const GalleyRow& row = g.rows[0];
    ASSERT_EQ(row.runs.size(), 1u);
    EXPECT_EQ(row.runs[0].section, 0u);
    EXPECT_EQ(row.runs[0].begin, 0u);
    // Offsets are bytes into the section's own text with the end exclusive, so the five bytes of
    // "ab cd" run from 0 to 5.
    EXPECT_EQ(row.runs[0].end, 5u);
    EXPECT_EQ(row.runs[0].x, 0.0f);
    EXPECT_FLOAT_EQ(row.runs[0].width, w("ab cd"));
    EXPECT_EQ(row.top, 0.0f);
    EXPECT_FLOAT_EQ(row.height, 12.0f);  // the toolkit's line height is the font size
    // The font's Ascent belongs to its baked FontSize, so it is scaled to the 12 px asked for.
    EXPECT_FLOAT_EQ(row.baseline, f12->Ascent * 12.0f / f12->FontSize);
    EXPECT_FLOAT_EQ(g.width, w("ab cd"));
    EXPECT_FLOAT_EQ(g.height, 12.0f);
}

// Separates three kinds of empty: no sections at all, empty sections beside one with text, and one
// empty section alone.
TEST_F(TextLayout, EmptyJobsAndSections) {
    // A job without sections has no style to take a line height from, and gives no rows and zero
    // size.
    const Galley none = layout_text(TextJob{});
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.width, 0.0f);
    EXPECT_EQ(none.height, 0.0f);

    // Only "abc" makes a run. The empty sections around it add neither runs nor width, yet they
    // still count in the numbering, so the run reports section 1 and not 0.
    TextJob j = job("", std::nullopt);
    j.sections.push_back(section("abc", f12, 12));
    j.sections.push_back(section("", f12, 12));
    const Galley g = layout_text(j);
    ASSERT_EQ(g.rows.size(), 1u);
    ASSERT_EQ(g.rows[0].runs.size(), 1u);
    EXPECT_EQ(g.rows[0].runs[0].section, 1u);
    EXPECT_FLOAT_EQ(g.width, w("abc"));

    // Unlike a job with no sections, one with empty text still has a row: it holds no runs and has
    // width 0, but takes the 12 px line height of its font.
    const Galley empty = layout_text(job("", 50.0f));
    ASSERT_EQ(empty.rows.size(), 1u);
    EXPECT_TRUE(empty.rows[0].runs.empty());
    EXPECT_FLOAT_EQ(empty.height, 12.0f);
    EXPECT_EQ(empty.width, 0.0f);
}

// A section does not start a new row by itself. Its leading space, 6 px here, moves the start of
// its run and is not part of that run's width; the blank at the start of " and more" is text and
// is measured as such.
TEST_F(TextLayout, SectionsContinueOnTheRowAfterTheirLeadingSpace) {
    ImFont* f11 = font(Family::Proportional, 11);
    TextJob j = job("Title", std::nullopt);
    j.sections.push_back(section(" and more", f11, 11, ink, 6));
    const Galley g = layout_text(j);
    ASSERT_EQ(g.rows.size(), 1u);
    const auto& runs = g.rows[0].runs;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].section, 1u);
    EXPECT_FLOAT_EQ(runs[1].x, w("Title") + 6);
    EXPECT_FLOAT_EQ(runs[1].width, measure(f11, 11, " and more"));
    EXPECT_EQ(g.text(runs[1]), " and more");
    // Mixed sizes share one baseline: the taller style sets it.
    EXPECT_FLOAT_EQ(g.rows[0].baseline, f12->Ascent * 12.0f / f12->FontSize);
}

// The factor is the share of the free space put to the left of a row: 0 for left, 0.5 for centre,
// 1 for right. A row 20 px wide in a width of 100 would start at 0, 40 or 80.
TEST_F(TextLayout, AlignmentOffsets) {
    struct Case {
        TextAlign align;
        float factor;
    };
    for (const Case c :
         {Case{TextAlign::Left, 0.0f}, Case{TextAlign::Center, 0.5f}, Case{TextAlign::Right, 1.0f}}) {
        TextJob j = job("ab\nabcdef", 100.0f);
        j.align = c.align;
        const Galley g = layout_text(j);
        ASSERT_EQ(g.rows.size(), 2u);
        EXPECT_FLOAT_EQ(g.rows[0].x, (100 - w("ab")) * c.factor);
        EXPECT_FLOAT_EQ(g.rows[1].x, (100 - w("abcdef")) * c.factor);
        // A run's x already includes the offset of its row, so drawing code must not add the row's
        // x a second time.
        EXPECT_FLOAT_EQ(g.rows[1].runs[0].x, g.rows[1].x);
        // A left-aligned galley is as wide as its widest row. The other two alignments take up the
        // whole wrap width, because their rows are placed against it.
        EXPECT_FLOAT_EQ(g.width, c.align == TextAlign::Left ? w("abcdef") : 100.0f);

        // Without a width the rows align within the widest one.
        j.wrap_width.reset();
        const Galley h = layout_text(j);
        // The widest row, "abcdef", is now the reference, so only the narrower "ab" has space to
        // move in.
        EXPECT_FLOAT_EQ(h.rows[0].x, (w("abcdef") - w("ab")) * c.factor);
        EXPECT_FLOAT_EQ(h.width, w("abcdef"));
    }
}

// A forced height replaces the font's line height, and the spare space is split above and below
// the line: (20 - 12) / 2 = 4 px, which is the amount added to the baseline. Rows then stack at
// multiples of 20.
TEST_F(TextLayout, ForcedRowHeight) {
    TextJob j = job("a\nb", std::nullopt);
    j.row_height = 20.0f;
    const Galley g = layout_text(j);
    ASSERT_EQ(g.rows.size(), 2u);
    EXPECT_EQ(g.rows[0].top, 0.0f);
    EXPECT_EQ(g.rows[1].top, 20.0f);
    EXPECT_EQ(g.rows[1].height, 20.0f);
    EXPECT_FLOAT_EQ(g.rows[0].baseline, f12->Ascent * 12.0f / f12->FontSize + 4.0f);  // centred
    EXPECT_EQ(g.height, 40.0f);
}

TEST_F(TextLayout, NonAsciiCodePointsStayWhole) {
    // The lookup without a fallback returns null for an absent glyph. Without this guard the
    // widths below could all be those of one replacement glyph, and the test would say little
    // about these characters.
    for (ImWchar c : {ImWchar(0xE9), ImWchar(0xB5), ImWchar(0x3A9), ImWchar(0x2013), ImWchar(0x2026)})
        ASSERT_NE(f12->FindGlyphNoFallback(c), nullptr) << c;
    // All the letters and dashes here take more than one byte, so nearly every byte offset that is
    // not a character start would be a wrong place to break. The single blank is the only
    // character a break may drop.
    const std::string text = "Ωµé–Ωµé– éµΩ–éµΩ–éµΩ–";
    for (TextBreak mode : {TextBreak::Words, TextBreak::Anywhere}) {
        // The narrow fixed width forces breaks inside words, and the measured ones put the edge
        // after two or three characters, so a row's end falls at different places in the text.
        for (float width : {5.0f, w("Ωµ"), w("Ωµé–")}) {
            const Galley g = layout_text(job(text, width, 0, mode));
            std::string joined;
            for (const std::string& r : rows_of(g)) {
                EXPECT_TRUE(core::is_valid_utf8(r)) << r;
                // A row is either empty, within the width, or a single character too wide to be
                // split further.
                EXPECT_TRUE(r.empty() || w(r) <= width || core::code_point_count(r) == 1) << r;
                joined += r;
            }
            // Nothing lost but the blank the row broke at.
            EXPECT_EQ(joined, "Ωµé–Ωµé–éµΩ–éµΩ–éµΩ–") << width;
        }
    }
}

// The notice line: the title in inter-medium, then the muted detail 4 px after it, on one text block.
TEST_F(TextLayout, NoticeTitleThenDetail) {
    // The title face is not baked yet: the test bakes it in an atlas of its own.
    ImFontAtlas atlas;
    // Points into the embedded font list, so the search must leave a pointer to the list's own
    // entry; hence the loop by reference.
    const FontData* medium = nullptr;
    for (const FontData& f : embedded_fonts())
        if (f.name == "Inter-Medium") medium = &f;
    ASSERT_NE(medium, nullptr);
    ImFontConfig cfg;
    // The bytes belong to the program's embedded data. With the default of true the atlas would
    // free them when it is destroyed at the end of the test.
    cfg.FontDataOwnedByAtlas = false;
    // Inclusive pairs ended by 0: the Latin range, which holds the middle dot of the title, and
    // the ellipsis alone. The atlas keeps the pointer and reads it when it builds, so the array
    // must live at least that long; static storage ensures it.
    static const ImWchar ranges[] = {0x20, 0xFF, 0x2026, 0x2026, 0};
    ImFont* title_font = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(medium->bytes),
                                                    int(medium->size), 12, &cfg, ranges);
    ASSERT_TRUE(atlas.Build());

    // Lays out a title section and a muted detail section as one job. The 4 px gap belongs to the
    // detail as leading space and is 0 when there is no title. The title is passed by copy,
    // because title.empty() is read after it.
    auto notice = [&](std::string title, std::string detail, std::optional<float> width) {
        TextJob j;
        j.overflow = kEllipsis;
        j.wrap_width = width;
        j.sections.push_back(section(title, title_font, 12));
        j.sections.push_back(section(std::move(detail), f12, 12, muted, title.empty() ? 0.0f : 4.0f));
        return layout_text(j);
    };
    const std::string title = "Unit 3 · 17 is disabled.";
    const std::string detail = "The scheduler skips it; the other devices get the bus back.";
    const float tw = measure(title_font, 12, title);
    // If both faces measured the title alike, the width checks below would also pass with the
    // detail's font used for the title.
    ASSERT_NE(tw, w(title));  // really another face

    const Galley g = notice(title, detail, std::nullopt);
    ASSERT_EQ(g.rows.size(), 1u);
    const auto& runs = g.rows[0].runs;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].section, 0u);
    EXPECT_EQ(runs[0].x, 0.0f);
    EXPECT_FLOAT_EQ(runs[0].width, tw);
    EXPECT_EQ(g.text(runs[1]), detail);
    EXPECT_FLOAT_EQ(runs[1].x, tw + 4.0f);
    EXPECT_FLOAT_EQ(runs[1].width, w(detail));
    EXPECT_FLOAT_EQ(g.width, tw + 4.0f + w(detail));
    EXPECT_FALSE(g.elided);

    // Without a title the detail starts at the left edge.
    const Galley bare = notice("", detail, std::nullopt);
    ASSERT_EQ(bare.rows.size(), 1u);
    ASSERT_EQ(bare.rows[0].runs.size(), 1u);
    EXPECT_EQ(bare.rows[0].runs[0].x, 0.0f);

    // Narrow: the detail wraps after the title, its next rows start at the left edge, no row is dropped.
    const Galley narrow = notice(title, detail, tw + 4.0f + w("The scheduler") + 0.01f);
    // The width leaves room for the title, the gap and "The scheduler"; the extra 0.01 keeps float
    // rounding from pushing the last word down. Row 0 reads as title and detail without a blank,
    // since the gap is not text.
    const std::vector<std::string> rows = rows_of(narrow);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], title + "The scheduler");
    EXPECT_FLOAT_EQ(narrow.rows[0].runs[1].x, tw + 4.0f);
    EXPECT_EQ(narrow.rows[1].runs[0].x, 0.0f);
    EXPECT_FALSE(narrow.elided);

    // Just the title fits: the 4 px gap is where the row breaks, and the detail starts the next row.
    const Galley split = notice(title, detail, tw + 2.0f);
    // The title needs tw and the detail could start only at tw + 4, past the limit of tw + 2. The
    // gap is then dropped at the break, as a blank would be, so the detail starts at x 0.
    ASSERT_GE(split.rows.size(), 2u);
    EXPECT_EQ(rows_of(split)[0], title);
    EXPECT_EQ(split.rows[1].runs[0].x, 0.0f);
    // rfind with position 0 can match only at the very start, so this asks whether the row begins
    // with "The".
    EXPECT_EQ(rows_of(split)[1].rfind("The", 0), 0u);
}

// ---- Layouts kept between frames ----

// Every figure of two galleys, run by run.
void expect_same_layout(const Galley& a, const Galley& b) {
    EXPECT_EQ(a.job, b.job);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.elided, b.elided);
    ASSERT_EQ(a.rows.size(), b.rows.size());
    for (std::size_t r = 0; r < a.rows.size(); ++r) {
        const GalleyRow &x = a.rows[r], &y = b.rows[r];
        EXPECT_EQ(x.x, y.x);
        EXPECT_EQ(x.width, y.width);
        EXPECT_EQ(x.top, y.top);
        EXPECT_EQ(x.height, y.height);
        EXPECT_EQ(x.baseline, y.baseline);
        ASSERT_EQ(x.runs.size(), y.runs.size());
        for (std::size_t k = 0; k < x.runs.size(); ++k) {
            EXPECT_EQ(x.runs[k].section, y.runs[k].section);
            EXPECT_EQ(x.runs[k].begin, y.runs[k].begin);
            EXPECT_EQ(x.runs[k].end, y.runs[k].end);
            EXPECT_EQ(x.runs[k].x, y.runs[k].x);
            EXPECT_EQ(x.runs[k].width, y.runs[k].width);
            EXPECT_EQ(x.runs[k].overflow, y.runs[k].overflow);
        }
    }
}

// Changes one property of a job at a time and expects a separate layout for each, so that no
// property is left out of the comparison between jobs. A property missed there would show an old
// layout after it changed.
TEST_F(TextLayout, KeptLayoutForAnEqualJobAndANewOneForAnyChange) {
    TextJob base;
    base.sections.push_back(section("interval:", f12, 12, muted));
    base.sections.push_back(section("100 ms and a few more words", f12, 12, ink, 6));
    base.wrap_width = 120;

    TextLayoutCache cache;
    const std::shared_ptr<const Galley> first = cache.layout(base);
    expect_same_layout(*first, layout_text(base));
    const TextJob same = base;
    // Compares pointers, not contents: a copy of the job must find the galley already kept, and
    // the count stays at 1.
    EXPECT_EQ(cache.layout(same), first);  // the same galley, not laid out again
    EXPECT_EQ(cache.laid_out(), 1u);

    ImFont* mono = font(Family::Monospace, 12);
    // Each change is a plain function pointer, which only a lambda without captures converts to.
    // That is why the mono font arrives as a parameter.
    const struct {
        const char* what;
        void (*change)(TextJob&, ImFont*);
    } changes[] = {
        {"text", [](TextJob& j, ImFont*) { j.sections[1].text = "101 ms and a few more words"; }},
        {"font", [](TextJob& j, ImFont* m) { j.sections[1].font = m; }},
        {"size", [](TextJob& j, ImFont*) { j.sections[1].size = 13; }},
        {"colour", [](TextJob& j, ImFont*) { j.sections[0].color = ink; }},
        {"leading space", [](TextJob& j, ImFont*) { j.sections[1].leading_space = 7; }},
        {"underline", [](TextJob& j, ImFont*) { j.sections[1].underline = true; }},
        {"underline colour", [](TextJob& j, ImFont*) { j.sections[1].underline_color = muted; }},
        {"wrap width", [](TextJob& j, ImFont*) { j.wrap_width = 121; }},
        {"no wrap", [](TextJob& j, ImFont*) { j.wrap_width.reset(); }},
        {"row limit", [](TextJob& j, ImFont*) { j.max_rows = 1; }},
        {"overflow", [](TextJob& j, ImFont*) { j.overflow = "..."; }},
        {"break mode", [](TextJob& j, ImFont*) { j.break_mode = TextBreak::Anywhere; }},
        {"row height", [](TextJob& j, ImFont*) { j.row_height = 20; }},
        {"alignment", [](TextJob& j, ImFont*) { j.align = TextAlign::Right; }},
        {"sections", [](TextJob& j, ImFont*) { j.sections.pop_back(); }},
        {"split text",
         [](TextJob& j, ImFont*) {
             // Moves the colon over the section border. Both jobs read "interval:100 ms and a few
             // more words" when joined, so a key made from the joined text alone would take them
             // for the same job.
             j.sections[0].text = "interval";
             j.sections[1].text = ":100 ms and a few more words";
         }},
    };
    std::uint64_t laid_out = cache.laid_out();
    for (const auto& c : changes) {
        TextJob changed = base;
        c.change(changed, mono);
        // Makes sure the change shows in the job's own comparison before the cache is asked.
        ASSERT_FALSE(changed == base) << c.what;
        const std::shared_ptr<const Galley> g = cache.layout(changed);
        // The expected count goes up by one for each change. The second request for the same job
        // further down adds nothing, or the next round would fail here.
        EXPECT_EQ(cache.laid_out(), ++laid_out) << c.what;
        EXPECT_NE(g, first) << c.what;
        expect_same_layout(*g, layout_text(changed));
        EXPECT_EQ(cache.layout(changed), g) << c.what;  // kept in its turn
    }
    // No frame has begun since the start, so the base layout is still there after all the changed
    // ones and is returned without another layout.
    EXPECT_EQ(cache.layout(base), first);
    EXPECT_EQ(cache.laid_out(), laid_out);
}

// Runs the cached and the plain form of one_line side by side, for strings in a style and for jobs
// of several sections.
TEST_F(TextLayout, KeptOneLineEqualsOneLineLaidOutAnew) {
    TextLayoutCache cache;
    const TextStyleFont body = text_style::body, mono = text_style::mono_note;
    const struct {
        const char* text;
        TextStyleFont style;
        std::optional<float> limit;
    } cases[] = {
        {"Polling \xC2\xB7 0.1s", body, std::nullopt},
        {"Polling \xC2\xB7 0.1s", body, 30.0f},  // cut with the overflow
        {"Polling \xC2\xB7 0.1s", body, 1000.0f},
        {"Polling \xC2\xB7 0.1s", body, -5.0f},  // a negative limit is 0
        {"Polling \xC2\xB7 0.1s", body, 0.0f},
        {"127.0.0.1:502", mono, 40.0f},
        {"", body, std::nullopt},
        {"", body, 10.0f},
    };
    // The first pass fills the cache and the second must find everything in it. Eight cases leave
    // seven layouts: -5 and 0 share one, while no limit and 1000 count apart even though both show
    // the whole text.
    for (int pass = 0; pass < 2; ++pass) {
        cache.begin_frame(nullptr);
        for (const auto& c : cases) {
            // No limit is printed as -1 in the failure message; none of the cases uses -1 as a
            // real limit.
            SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" limit " << c.limit.value_or(-1));
            const std::shared_ptr<const Galley> kept = one_line(cache, c.text, c.style, ink, c.limit);
            expect_same_layout(*kept, one_line(c.text, c.style, ink, c.limit));
        }
    }
    // The second pass laid nothing out; another limit or colour is another layout.
    EXPECT_EQ(cache.laid_out(), 7u);  // a negative limit and 0 are the same job
    const auto a = one_line(cache, "Polling", body, ink, 30.0f);
    EXPECT_EQ(one_line(cache, "Polling", body, ink, 30.0f), a);
    EXPECT_NE(one_line(cache, "Polling", body, muted, 30.0f), a);
    EXPECT_NE(one_line(cache, "Polling", body, ink, 31.0f), a);

    // A job of several sections.
    TextJob two;
    two.sections.push_back(section("unit ", f12, 12, muted));
    two.sections.push_back(section("17", f12, 12, ink, 3));
    for (std::optional<float> limit : {std::optional<float>(), std::optional<float>(12.0f)}) {
        expect_same_layout(*one_line(cache, two, limit), one_line(two, limit));
        // Two calls in a row must give the same pointer, with and without a limit.
        EXPECT_EQ(one_line(cache, two, limit), one_line(cache, two, limit));
    }
}

// A layout survives begin_frame if it was asked for since the call before it, and is dropped
// otherwise.
TEST_F(TextLayout, KeptLayoutsUnusedForAFrameAreDropped) {
    TextLayoutCache cache;
    const TextJob a = job("alpha", std::nullopt), b = job("beta", std::nullopt);
    const std::shared_ptr<const Galley> ga = cache.layout(a);
    const std::shared_ptr<const Galley> gb = cache.layout(b);
    EXPECT_EQ(cache.size(), 2u);

    cache.begin_frame(nullptr);
    EXPECT_EQ(cache.size(), 2u);  // both were used in the frame before
    EXPECT_EQ(cache.layout(a), ga);
    // Only a was asked for during the frame that ends here, so b goes.
    cache.begin_frame(nullptr);
    EXPECT_EQ(cache.size(), 1u);  // b sat a whole frame out
    EXPECT_EQ(cache.laid_out(), 2u);
    EXPECT_EQ(rows_of(*gb), std::vector<std::string>{"beta"});  // a galley held stays whole
    // gb still holds the old galley, so a new one cannot land at its address, and different
    // pointers do mean a new layout.
    EXPECT_NE(cache.layout(b), gb);
    EXPECT_EQ(cache.laid_out(), 3u);

    // The first call drops a but keeps b, which was just asked for; the second drops b, and the
    // third runs on an empty cache.
    cache.begin_frame(nullptr);
    cache.begin_frame(nullptr);
    cache.begin_frame(nullptr);
    EXPECT_EQ(cache.size(), 0u);
}

// Goes through frames that ask in changing order, twice for one job, for fewer jobs and for none.
// After each frame as many layouts remain as there were different jobs asked for.
TEST_F(TextLayout, KeptLayoutsAskedForEveryFrameStayAndTheOthersGo) {
    TextLayoutCache cache;
    const TextJob a = job("a", std::nullopt), b = job("b", std::nullopt), c = job("c", std::nullopt);
    const struct {
        std::vector<const TextJob*> asked;
        std::size_t kept_after;  // at the next frame's start
    } frames[] = {
        {{&a, &b, &c}, 3}, {{&a, &b, &c, &a}, 3},
        {{&c, &b, &a}, 3}, {{&a, &b}, 2},
        {{&a, &b}, 2},     {{&a}, 1},
        {{&c}, 1},         {{}, 0},
    };
    for (std::size_t f = 0; f < std::size(frames); ++f) {
        for (const TextJob* j : frames[f].asked) expect_same_layout(*cache.layout(*j), layout_text(*j));
        // Ends frame f and starts the next, so the size read below is what frame f left behind. In
        // frame 1 a is asked for twice and still counts once.
        cache.begin_frame(nullptr);
        EXPECT_EQ(cache.size(), frames[f].kept_after) << "frame " << f;
    }
    // a, b and c once each, and c again after it went.
    EXPECT_EQ(cache.laid_out(), 4u);
    // After a clear the cache goes on working: a is laid out, survives the first begin_frame
    // because it was just used, and goes at the second.
    cache.clear();
    cache.layout(a);
    cache.begin_frame(nullptr);
    cache.begin_frame(nullptr);
    EXPECT_EQ(cache.size(), 0u);
}

// A full cache turns new layouts away and does not push out old ones. With a limit of 2, a and b
// stay, and c is laid out at each request: a, b, c, c makes 4. The last request for a is still a
// hit.
TEST_F(TextLayout, KeptLayoutsStayWithinTheLimit) {
    TextLayoutCache cache(2);
    const TextJob a = job("a", std::nullopt), b = job("b", std::nullopt), c = job("c", std::nullopt);
    cache.layout(a);
    cache.layout(b);
    const std::shared_ptr<const Galley> gc = cache.layout(c);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(rows_of(*gc), std::vector<std::string>{"c"});  // laid out, not kept
    cache.layout(c);
    EXPECT_EQ(cache.laid_out(), 4u);
    cache.layout(a);
    EXPECT_EQ(cache.laid_out(), 4u);
}

// Kept galleys depend on font metrics and glyph tables, so begin_frame is given the atlas and
// drops everything once it differs from what it saw before. Each step changes one thing and checks
// both the size and the layout count.
TEST_F(TextLayout, KeptLayoutsAreDroppedWhenTheFontsChange) {
    TextLayoutCache cache;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    cache.begin_frame(atlas);
    const TextJob a = job("alpha", std::nullopt);
    const std::shared_ptr<const Galley> g = cache.layout(a);
    cache.begin_frame(atlas);
    EXPECT_EQ(cache.layout(a), g);
    // Another atlas, or a font of this one with other metrics or tables at the same address.
    ImFontAtlas other;
    // The second atlas can stay empty, since it is only handed to begin_frame; the job's font is
    // still f12.
    cache.begin_frame(&other);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_NE(cache.layout(a), g);
    EXPECT_EQ(cache.laid_out(), 2u);
    // Going back to the first atlas is a change as well, so a is laid out a third time below.
    cache.begin_frame(atlas);
    const std::shared_ptr<const Galley> again = cache.layout(a);
    cache.begin_frame(atlas);
    EXPECT_EQ(cache.layout(a), again);
    const float ascent = f12->Ascent;
    // Changes a metric in place: the atlas and font addresses stay the same, so comparing
    // addresses alone would miss it.
    f12->Ascent += 1;
    cache.begin_frame(atlas);
    EXPECT_EQ(cache.size(), 0u);
    // Restoring the value counts as another change, and the request after it is the fourth layout.
    f12->Ascent = ascent;
    cache.begin_frame(atlas);
    cache.layout(a);
    // The same glyphs in tables made anew, as building the atlas again makes them.
    f12->Glyphs.reserve(f12->Glyphs.Capacity + 1);
    // Reserving more than the capacity moves the glyph array to new memory, and the lookup tables
    // are then built again. The glyphs keep their values, but pointers into the old array would
    // dangle.
    f12->BuildLookupTable();
    cache.begin_frame(atlas);
    EXPECT_EQ(cache.size(), 0u);
    const std::shared_ptr<const Galley> last = cache.layout(a);
    EXPECT_EQ(cache.laid_out(), 5u);
    cache.begin_frame(atlas);
    // Once the fonts stay as they are, layouts are kept again.
    EXPECT_EQ(cache.layout(a), last);
}

}  // namespace
}  // namespace korvel::ui
