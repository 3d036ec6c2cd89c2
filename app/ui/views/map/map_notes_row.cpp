/*
 * Paints a map's notes as icon and text pairs that flow from left to right and wrap, all in one
 * band. The layout is plain arithmetic on entry sizes; the drawing function measures the texts,
 * passes their sizes to it and keeps the result in the kit's memory under the caller's id. Later
 * frames reuse that result until one of the values it was built from changes.
 */
#include "ui/views/map/map_notes_row.hpp"

#include <algorithm>

#include "model/views/map/map_notes.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {
namespace {

constexpr float kNotesMarginX = 12;
constexpr float kNotesMarginY = 7;
constexpr float kNotesGapX = 16;
constexpr float kNotesGapY = 4;
constexpr float kNotesTextIndent = 17;  // the icon's column
constexpr float kNotesIconCentre = 6;
constexpr float kNotesIconSize = 12;
constexpr float kNotesMinHeight = 16;
constexpr TextStyleFont kNotesTextFont = text_style::note;

float notes_inner_width(float width) {
    return std::max(0.0f, width - 2 * kNotesMarginX);
}

}  // namespace

// With a width of 224 the inner width is 200. Entries 120 and 90 wide and 16 high do not fit side
// by side (136 + 90 > 200), so they go to (12, 7) and (12, 27), and the height is 14 + 20 + 16 =
// 50. An empty list still gives the two margins, 14.
NotesRowLayout layout_notes_row(std::span<const Size> entry_sizes, float width) {
    NotesRowLayout out;
    out.entries.reserve(entry_sizes.size());
    const float inner = notes_inner_width(width);
    float x = 0, y = 0, line = 0;
    for (const Size& s : entry_sizes) {
        // The test on `x` keeps an entry wider than the row on the line it starts, rather than
        // leaving an empty line above it.
        if (x > 0 && x + s.width > inner) {
            y += line + kNotesGapY;
            x = 0;
            line = 0;
        }
        out.entries.push_back(Point{kNotesMarginX + x, kNotesMarginY + y});
        x += s.width + kNotesGapX;
        line = std::max(line, s.height);
    }
    out.height = 2 * kNotesMarginY + y + line;
    return out;
}

namespace {

// The row as laid out for one list of notes, one width, one set of colours and one pixel density.
struct NotesRowGalleys {
    std::uint64_t generation = 0;
    core::AddressNotation notation = core::AddressNotation::Protocol;
    // No available width should equal this, so a fresh entry fails the comparison and is laid out.
    float width = -1;
    float pixels_per_point = 0;
    std::vector<Color32> colours;  // per note: the text's
    std::vector<Galley> texts;
    std::vector<Size> sizes;
    NotesRowLayout layout;
};

}  // namespace

void show_map_notes_row(Ui& ui, WidgetId id, const ThemeColors& theme, const app::NotesCache& notes) {
    const float width = ui.available_width();
    const float ppp = ui.kit().pixels_per_point();
    // Worked out each frame, because a change of theme alters the colours baked into the kept
    // texts without touching the notes' generation.
    std::vector<Color32> colours;
    colours.reserve(notes.notes.size());
    for (const app::MapNote& note : notes.notes)
        colours.push_back(tone_color(theme, app::map_note_look(note).text_tone));
    NotesRowGalleys& kept = ui.kit().memory().get<NotesRowGalleys>(id);
    if (kept.generation != notes.generation || kept.notation != notes.notation || kept.width != width ||
        kept.pixels_per_point != ppp || kept.colours != colours) {
        const float wrap = std::max(1.0f, notes_inner_width(width) - kNotesTextIndent);
        kept = NotesRowGalleys{notes.generation, notes.notation, width, ppp, colours, {}, {}, {}};
        kept.texts.reserve(notes.notes.size());
        kept.sizes.reserve(notes.notes.size());
        for (std::size_t i = 0; i < notes.notes.size(); ++i) {
            kept.texts.push_back(
                layout_text(text_job(notes.notes[i].text, kNotesTextFont, colours[i], wrap)));
            const Galley& g = kept.texts.back();
            kept.sizes.push_back(Size{g.width + kNotesTextIndent, std::max(g.height, kNotesMinHeight)});
        }
        kept.layout = layout_notes_row(kept.sizes, width);
    }
    const Rect row = section_band(ui, SectionBand{.height = kept.layout.height}).band;
    if (!ui.is_visible(row)) return;

    Painter& p = ui.painter();
    // Texts, sizes, positions and notes share one index, so the list must not change without a new
    // generation.
    for (std::size_t i = 0; i < kept.texts.size(); ++i) {
        const Point at{row.x + kept.layout.entries[i].x, row.y + kept.layout.entries[i].y};
        if (!ui.is_visible(Rect{at.x, at.y, kept.sizes[i].width, kept.sizes[i].height})) continue;
        const app::MapNoteLook look = app::map_note_look(notes.notes[i]);
        const float mid = at.y + kept.sizes[i].height / 2;
        paint_glyph(p, Point{at.x + kNotesIconCentre, mid}, kNotesIconSize, tone_color(theme, look.icon_tone),
                    glyph_text(look.glyph));
        paint_galley(p, kept.texts[i], Point{at.x + kNotesTextIndent, mid - kept.texts[i].height / 2});
    }
}

}  // namespace korvel::ui
