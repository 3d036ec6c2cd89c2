/*
 * Builds and paints small pieces that views share. The pure functions turn text, kinds and flags
 * into glyphs, looks and text jobs; the painting routines lay those jobs out into galleys and draw
 * them. A widget works in a fixed order: measure, reserve that size from the `Ui`, then paint if
 * the reserved rect is visible, so the space taken does not depend on what is scrolled into view.
 * The chip and hatch routines work on a bare `Painter` instead, at a place the caller has already
 * chosen, and reserve nothing.
 */
#include "ui/kit/drawing.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "ui/kit/fonts.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/paint_text.hpp"

namespace korvel::ui {

// The switch has no default label, so a compiler that warns about unhandled enumerators points at
// a glyph added without a case here.
std::string_view glyph_text(Glyph glyph) {
    switch (glyph) {
        case Glyph::None:
            return {};
        case Glyph::CircleCheck:
            return icon::circle_check;
        case Glyph::TriangleAlert:
            return icon::triangle_alert;
        case Glyph::Timer:
            return icon::timer;
        case Glyph::CircleX:
            return icon::circle_x;
        case Glyph::Clock:
            return icon::clock;
        case Glyph::Ban:
            return icon::ban;
        case Glyph::Send:
            return icon::send;
        case Glyph::CircleAlert:
            return icon::circle_alert;
        case Glyph::Eye:
            return icon::eye;
        case Glyph::Lock:
            return icon::lock;
        case Glyph::Binary:
            return icon::binary;
        case Glyph::Folder:
            return icon::folder;
        case Glyph::FolderOpen:
            return icon::folder_open;
        case Glyph::FlaskConical:
            return icon::flask_conical;
        case Glyph::Activity:
            return icon::activity;
        case Glyph::ArrowLeftRight:
            return icon::arrow_left_right;
        case Glyph::Radar:
            return icon::radar;
        case Glyph::Cpu:
            return icon::cpu;
        case Glyph::Plus:
            return icon::plus;
        case Glyph::Pencil:
            return icon::pencil;
        case Glyph::CircleDot:
            return icon::circle_dot;
        case Glyph::Copy:
            return icon::copy;
        case Glyph::Unplug:
            return icon::unplug;
        case Glyph::Plug:
            return icon::plug;
        case Glyph::Trash2:
            return icon::trash_2;
        case Glyph::Rows3:
            return icon::rows_3;
        case Glyph::ChartLine:
            return icon::chart_line;
        case Glyph::ListOrdered:
            return icon::list_ordered;
        case Glyph::FileBraces:
            return icon::file_braces;
        case Glyph::Terminal:
            return icon::terminal;
        case Glyph::Pause:
            return icon::pause;
        case Glyph::Play:
            return icon::play;
        case Glyph::Info:
            return icon::info;
        case Glyph::Moon:
            return icon::moon;
        case Glyph::Sun:
            return icon::sun;
        case Glyph::RefreshCw:
            return icon::refresh_cw;
        case Glyph::PanelRight:
            return icon::panel_right;
        case Glyph::LayoutGrid:
            return icon::layout_grid;
        case Glyph::FileText:
            return icon::file_text;
        case Glyph::Hash:
            return icon::hash;
        case Glyph::Network:
            return icon::network;
        case Glyph::Usb:
            return icon::usb;
        case Glyph::Download:
            return icon::download;
        case Glyph::Save:
            return icon::save;
        case Glyph::Undo2:
            return icon::undo_2;
        case Glyph::FileInput:
            return icon::file_input;
    }
    return {};
}
namespace {

constexpr float kNoticeIconSize = 14;
constexpr float kNoticeGap = 8;         // icon to text in a notice line
constexpr float kNoticeDetailLead = 4;  // title to detail
constexpr float kChipDot = 8;
constexpr float kChipDotRadius = 2;
constexpr float kChipGlyphCentre = 4;  // a chip's glyph centre past its left padding
constexpr float kHatchStep = 5;
constexpr float kHatchWidth = 1.5f;
constexpr float kCaptionGap = 4;        // count to caption
constexpr float kNotePadX = 12;
constexpr float kNotePadY = 10;

}  // namespace

std::string count_digits(std::uint64_t count) {
    return std::to_string(count);
}

std::string_view notice_glyph(NoticeKind kind) {
    switch (kind) {
        case NoticeKind::Info:
            return icon::info;
        case NoticeKind::Warning:
            return icon::triangle_alert;
        case NoticeKind::Error:
            return icon::circle_x;
    }
    return icon::info;
}

TextJob notice_text_job(std::string_view title, std::string_view detail, const ThemeColors& theme) {
    TextJob job;
    if (!title.empty()) job.sections.push_back(text_section(title, text_style::note_medium, theme.text));
    // The last argument is the space before the detail: 4 px after a title, 0 without one, so a
    // lone detail starts at the left edge. The section is added even for an empty detail, so the
    // job has at least one.
    job.sections.push_back(
        text_section(detail, text_style::note, theme.text_muted, title.empty() ? 0.0f : kNoticeDetailLead));
    job.max_rows = 0;
    job.overflow = "\xE2\x80\xA6";
    return job;
}

// Radius first, then text size. The text job and the painted rect both take their numbers from
// here, so both must be given the same `compact` for one chip.
ChipLook chip_look(bool compact) {
    return compact ? ChipLook{3, 7.5f} : ChipLook{4, 9};
}

TextJob chip_text_job(std::string_view text, bool compact) {
    TextJob job;
    job.sections.push_back(
        text_section(text, Family::InterSemibold, chip_look(compact).text_size, chip_text_color));
    return job;
}

void paint_chip_rect(Painter& painter, const Rect& r, Color32 fill, const Galley* text, bool compact) {
    painter.fill(r, fill, chip_look(compact).radius);
    if (text == nullptr) return;
    // Half the spare room goes on each side: a 30 px text in a 40 px rect starts 5 px in. A text
    // wider than the rect gets a negative offset and sticks out equally at both ends, as nothing
    // is cut or clipped here.
    paint_galley(painter, *text,
                 Point{r.x + 0.5f * (r.width - text->width), r.y + 0.5f * (r.height - text->height)});
}

void paint_chip_rect(Painter& painter, const Rect& r, Color32 fill, std::string_view text, bool compact,
                     TextLayoutCache* layouts) {
    // `nullptr` converts to a `Galley` pointer more directly than to a string view, so this calls
    // the overload above and does not recurse.
    if (text.empty()) return paint_chip_rect(painter, r, fill, nullptr, compact);
    const TextJob job = chip_text_job(text, compact);
    const std::shared_ptr<const Galley> g =
        layouts ? layouts->layout(job) : std::make_shared<const Galley>(layout_text(job));
    paint_chip_rect(painter, r, fill, g.get(), compact);
}

Response paint_icon(Ui& ui, std::string_view glyph, Color32 color, float size) {
    const Response r = ui.allocate(Size{size, size}, ui.auto_id(), Sense::Hover, true, glyph);
    if (ui.is_visible(r.rect))
        ui.painter().icon(Point{r.rect.x, r.rect.y}, size, font(Family::Icons, size), size, color, glyph);
    return r;
}

void faint_note(Ui& ui, std::string_view text) {
    TextJob job;
    job.sections.push_back(text_section(text, text_style::note, ui.theme().text_faint));
    // Both paddings come off before wrapping, so 200 px of room wraps at 176; room under 24 px
    // gives 0, not a negative width.
    job.wrap_width = std::max(ui.available_width() - 2 * kNotePadX, 0.0f);
    const Galley g = layout_text(job);
    const Rect box = ui.allocate_rect(Size{g.width + 2 * kNotePadX, g.height + 2 * kNotePadY});
    if (ui.is_visible(box)) paint_galley(ui.painter(), g, Point{box.x + kNotePadX, box.y + kNotePadY});
}

void count_caption(Ui& ui, std::uint64_t count, const ThemeColors& theme, std::string_view caption) {
    TextJob digits;
    digits.sections.push_back(text_section(count_digits(count), text_style::note_semibold, theme.text));
    TextJob label;
    label.sections.push_back(text_section(caption, text_style::note, theme.text_muted));
    const Galley d = layout_text(digits);
    const Galley c = layout_text(label);
    // The row is measured as digits, 4 px, caption, and the child below uses the same gap, so its
    // two allocations fill the row exactly.
    const Rect row = ui.allocate_rect(Size{d.width + kCaptionGap + c.width, std::max(d.height, c.height)});
    Ui line = ui.child(row, Flow::LeftToRight, ui.auto_id());
    line.set_spacing(kCaptionGap, 0);
    line.set_cross(Cross::Center);
    for (const Galley* g : {&d, &c}) {
        const Rect r = line.allocate_rect(Size{g->width, g->height});
        if (line.is_visible(r)) paint_galley(line.painter(), *g, Point{r.x, r.y});
    }
}

void show_notice_line(Ui& ui, const Notice& notice) {
    TextJob job = notice_text_job(notice.title, notice.detail, notice.theme);
    // The icon and gap are taken off here and added back in `glyph_galley_row`: with 300 px
    // available the text wraps at 278, and a text that wide makes a row of 300.
    job.wrap_width = std::max(ui.available_width() - kNoticeIconSize - kNoticeGap, 0.0f);
    glyph_galley_row(ui, notice_glyph(notice.kind), notice.icon_color, layout_text(job));
}

void glyph_galley_row(Ui& ui, std::string_view glyph, Color32 color, const Galley& g) {
    // A 100 by 32 px text gives a row of 122 by 32, and the icon is centred on the whole block,
    // not on its first line.
    const Rect row =
        ui.allocate_rect(Size{kNoticeIconSize + kNoticeGap + g.width, std::max(kNoticeIconSize, g.height)});
    Ui line = ui.child(row, Flow::LeftToRight, ui.auto_id());
    line.set_spacing(kNoticeGap, 0);
    line.set_cross(Cross::Center);
    paint_icon(line, glyph, color, kNoticeIconSize);
    const Rect text = line.allocate_rect(Size{g.width, g.height});
    if (line.is_visible(text)) paint_galley(line.painter(), g, Point{text.x, text.y});
}

namespace {

// The room a chip takes besides its text, and its text as painted: cut to keep within the limit.
float chip_room(const TextChip& chip) {
    // `mark` counts even when neither dot nor glyph is set, so a caller that wants no empty room
    // before the text has to leave it 0.
    return chip.pad_left + chip.mark + chip.pad_right;
}
// Measuring and painting both go through here, so the width a caller reserves matches what is
// drawn. With `max_width` 60, paddings of 6 and a `mark` of 12, the text gets 36 px.
std::optional<Galley> chip_text(const TextChip& chip) {
    if (chip.text.empty()) return std::nullopt;
    if (chip.max_width > 0)
        return one_line(chip.text, chip.style, chip.color, std::max(0.0f, chip.max_width - chip_room(chip)));
    return one_line(chip.text, chip.style, chip.color);
}

}  // namespace

float text_chip_width(const TextChip& chip) {
    const std::optional<Galley> text = chip_text(chip);
    return chip_room(chip) + (text ? text->width : 0.0f);
}

Rect paint_text_chip(Painter& painter, const TextChip& chip, float left, float mid) {
    const std::optional<Galley> text = chip_text(chip);
    const Rect box{left, mid - 0.5f * chip.height, chip_room(chip) + (text ? text->width : 0.0f),
                   chip.height};
    if (chip.fill.a != 0) painter.fill(box, chip.fill, chip.radius);
    const float mark = box.x + chip.pad_left;
    // A dot takes precedence: with both set, the glyph is not drawn.
    if (chip.dot)
        painter.fill(Rect{mark, mid - 0.5f * kChipDot, kChipDot, kChipDot}, *chip.dot, kChipDotRadius);
    else if (!chip.glyph.empty())
        paint_glyph(painter, Point{mark + kChipGlyphCentre, mid}, text_style::icon_small.size,
                    chip.glyph_color, chip.glyph);
    if (text) paint_galley_centred(painter, *text, mark + chip.mark, mid);
    // The trailing glyph adds nothing to the width, so `pad_right` has to be large enough to hold
    // it, or it lands on the text.
    if (!chip.trailing.empty())
        paint_glyph(painter, Point{box.x + box.width - chip.trailing_centre, mid},
                    text_style::icon_small.size, chip.glyph_color, chip.trailing);
    return box;
}

void paint_hatch(Painter& painter, const Rect& r, Color32 fill, Color32 stripe, float radius) {
    painter.fill(r, fill, radius);
    // The stripes run past both sides of the rect; the guard holds them in until the function
    // returns.
    const ClipGuard clip(painter, r);
    const float h = r.height;
    // Starting one height to the left lets the first stripes cover the left edge, as each climbs
    // `h` while moving `h` to the right. A rect at x 0, 20 wide and 10 high, gets six, starting at
    // -10, -5, 0, 5, 10 and 15.
    for (float x = r.x - h; x < r.x + r.width; x += kHatchStep)
        painter.line(Point{x, r.y + h}, Point{x + h, r.y}, stripe, kHatchWidth);
}

}  // namespace korvel::ui
