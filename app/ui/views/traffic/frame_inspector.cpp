/*
 * Draws one recorded exchange from top to bottom: its outcome, the request, the reply or a note in
 * its place, and the timing. The text blocks laid out here share a pattern: lay out the text,
 * allocate its height, then paint if the place is visible, so scrolling does not change the total
 * height. frame_field_spans builds the coloured hex for the panel and, when asked, the shortened
 * form for a table cell. Hex in the field lines gets its look from the same frame_byte_section,
 * which keeps both views of a frame part alike.
 */
#include "ui/views/traffic/frame_inspector.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "korvel/core/frame.hpp"
#include "model/views/traffic/frame_summary.hpp"
#include "model/views/traffic/frame_timing.hpp"
#include "ui/views/frame_bytes.hpp"

namespace korvel::ui {

namespace {

// A table cell shows a frame of this many bytes or more shortened.
constexpr std::size_t kInspShortenFrom = 15;
constexpr std::size_t kInspShortMbapBytes = 14;  // kept before the "…"
constexpr std::size_t kInspShortRtuBytes = 12;   // kept before the "…" and the CRC

constexpr TextStyleFont kInspHexByte{Family::Monospace, 12.5f};
constexpr TextStyleFont kInspOutcomeIcon = text_style::icon_small;
constexpr TextStyleFont kInspCheckIcon{Family::Proportional, 11};  // the icon font is merged into it

constexpr float kInspEdge = 12;  // the body's text starts this far in from the panel's left edge
constexpr float kInspOutcomeTop = 4;
constexpr float kInspOutcomeGap = 5;
// Twice kInspEdge, which leaves 12 px free on each side of the hex.
constexpr float kInspHexWrapInset = 24;
constexpr float kInspHexBelow = 8;
constexpr float kInspHexDown = 1;
constexpr float kInspFieldHexMax = 118;
constexpr float kInspFieldNameMax = 160;
constexpr float kInspFieldColumnGap = 14;
constexpr float kInspFieldRightInset = 10;
// Lower limit for the value column; in a narrow panel it wins over the right inset.
constexpr float kInspFieldValueMin = 60;
constexpr float kInspAddressGap = 5;
constexpr float kInspCheckGap = 5;
constexpr float kInspNoteInset = 6;  // above and below the no-reply note
constexpr float kInspTimingBelow = 16;

constexpr std::string_view kInspEllipsis = "\xE2\x80\xA6";
constexpr std::string_view kInspCheckNote = "  matches computed, low byte first";

// Appends `section` to the job, continuing the last section when both have the same look.
void insp_append(TextJob& job, TextSection section) {
    // Joining neighbours of one look keeps the number of sections small. The font is not compared,
    // so a job built this way must use one font throughout, as frame_field_spans does. Underlined
    // sections stay separate.
    if (!job.sections.empty()) {
        TextSection& last = job.sections.back();
        if (last.color == section.color && !last.underline && !section.underline) {
            last.text += section.text;
            return;
        }
    }
    job.sections.push_back(std::move(section));
}

// The part of the frame whose look a field line's hex takes. A function code's line keeps the data's
// look: the keyword colour marks it in the hex above.
core::FramePart insp_hex_class_part(app::FieldHexClass c) {
    // Plain and Function leave the switch and share the data look.
    switch (c) {
        case app::FieldHexClass::SlaveAddress:
            return core::FramePart::Address;
        case app::FieldHexClass::Crc:
            return core::FramePart::Crc;
        case app::FieldHexClass::MbapHeader:
            return core::FramePart::Transaction;
        case app::FieldHexClass::Plain:
        case app::FieldHexClass::Function:
            break;
    }
    return core::FramePart::Data;
}

// A one-section job of the field lines' styles, wrapped at `wrap` when given.
Galley insp_wrapped(std::string_view text, TextStyleFont style, Color32 color, std::optional<float> wrap) {
    return layout_text(text_job(text, style, color, wrap));
}

// The width of the address and name of a field line, on one row.
float insp_name_width(const app::FieldRow& row) {
    // Measures address and name in the fonts show_frame_fields draws them with. A font changed in
    // one place must be changed in the other, or the column width will be wrong.
    float w = text_width(font(text_style::note), text_style::note.size, row.name);
    if (!row.address.empty())
        w += text_width(font(text_style::mono_note), text_style::mono_note.size, row.address) +
             kInspAddressGap;
    return w;
}

// A section header: 6 px of space, the rule, then the title and the optional byte count.
void insp_section(Ui& ui, std::string_view title, std::optional<std::size_t> bytes) {
    if (bytes)
        inspector_heading(ui, title, fmt::format("{} bytes", *bytes), false);
    else
        inspector_heading(ui, title, std::nullopt, false);
}

// The outcome's icon in its colour, then the outcome in words.
void insp_outcome_line(Ui& ui, const engine::FrameRecord& frame) {
    const ThemeColors& theme = ui.theme();
    const app::OutcomeLook look = app::frame_outcome_look(frame.outcome, frame.unit);
    std::string text;
    app::summarize_reply_frame(frame.outcome, frame.unit, text);
    // The text starts after the edge, the icon and the gap; the same offset limits its width, so a
    // long outcome stays on one line within the panel.
    const float left = kInspEdge + kInspOutcomeIcon.size + kInspOutcomeGap;
    const Galley g =
        one_line(text, text_style::note, theme.text, std::max(0.0f, ui.available_width() - left - kInspEdge));
    // The row is as high as the taller of icon and text, and both are centred on its middle.
    const Rect r = ui.allocate_rect(Size{ui.available_width(), std::max(kInspOutcomeIcon.size, g.height)});
    if (!ui.is_visible(r)) return;
    Painter& p = ui.painter();
    const float mid = r.y + r.height / 2;
    p.icon(Point{r.x + kInspEdge, mid - kInspOutcomeIcon.size / 2}, kInspOutcomeIcon.size,
           font(kInspOutcomeIcon), kInspOutcomeIcon.size, tone_color(theme, look.tone),
           glyph_text(look.glyph));
    paint_galley_centred(p, g, r.x + left, mid);
}

// The note in place of the Response section of an exchange without a reply.
void insp_no_reply_note(Ui& ui, const engine::FrameRecord& frame) {
    // The width has a floor of 1, so a very narrow panel cannot produce a negative wrap width.
    const Galley g = insp_wrapped(app::frame_no_reply_note(frame), text_style::note, ui.theme().text_muted,
                                  std::max(1.0f, ui.available_width() - 2 * kInspEdge));
    const Rect r = ui.allocate_rect(Size{ui.available_width(), g.height + 2 * kInspNoteInset});
    if (ui.is_visible(r)) paint_galley(ui.painter(), g, Point{r.x + kInspEdge, r.y + kInspNoteInset});
}

}  // namespace

// Builds the bytes as two-digit hex with single blanks between them, each coloured by its part of
// the frame. A shortened MBAP frame of 20 bytes shows the first 14 and "…"; an RTU frame of 20
// shows bytes 0 to 11, "…", then 18 and 19, the CRC. Frames under 15 bytes are shown whole even
// when shortening is asked for.
TextJob frame_field_spans(std::span<const std::uint8_t> bytes, bool shorten, bool mbap,
                          const ThemeColors& theme, float wrap_width, bool wrap) {
    TextJob job;
    // Without `wrap` the job keeps its default width and wrap_width is ignored.
    if (wrap) job.wrap_width = wrap_width;
    const std::size_t n = bytes.size();
    // Made from the full length, also when the hex is cut: positions index the whole frame, so the
    // last two RTU bytes still get the CRC's look.
    const core::FrameLayout layout = core::frame_layout(n, mbap ? core::Framing::Mbap : core::Framing::Rtu);
    const bool cut = shorten && n >= kInspShortenFrom;
    const std::size_t head = !cut ? n : mbap ? kInspShortMbapBytes : kInspShortRtuBytes;
    const auto blank = [&] { insp_append(job, text_section(" ", kInspHexByte, theme.text_muted)); };
    // Holds two digits without a terminator; the view made from it carries its length, and the
    // next byte overwrites it.
    char hex[3];
    auto put_byte = [&](std::size_t pos) {
        // Each byte but the first brings its own leading blank, so just the ellipsis below needs
        // one added by hand.
        if (!job.sections.empty()) blank();
        fmt::format_to_n(hex, 2, "{:02X}", bytes[pos]);
        insp_append(job, frame_byte_section(std::string_view(hex, 2), kInspHexByte, layout.part_of(pos), theme));
    };
    for (std::size_t i = 0; i < head; ++i) put_byte(i);
    if (cut) {
        blank();
        insp_append(job, text_section(kInspEllipsis, kInspHexByte, theme.text_faint));
        // An MBAP frame has no CRC at its end, so it stops at the ellipsis. n - 2 cannot wrap,
        // because a cut frame has at least 15 bytes.
        if (!mbap)
            for (std::size_t i = n - 2; i < n; ++i) put_byte(i);
    }
    return job;
}

void show_frame_hex(Ui& ui, std::span<const std::uint8_t> bytes, bool mbap) {
    const float wrap = std::max(1.0f, ui.available_width() - kInspHexWrapInset);
    const Galley g = layout_text(frame_field_spans(bytes, false, mbap, ui.theme(), wrap, true));
    // Of the 8 px added to the height, 1 goes above the text and 7 remain below it.
    const Rect r = ui.allocate_rect(Size{ui.available_width(), g.height + kInspHexBelow});
    if (ui.is_visible(r)) paint_galley(ui.painter(), g, Point{r.x + kInspEdge, r.y + kInspHexDown});
}

// Works in two passes: the first finds the widest hex and name over all rows, the second draws, so
// the three columns line up. Rows that exceed a column's limit wrap inside it.
void show_frame_fields(Ui& ui, std::span<const app::FieldRow> rows) {
    const ThemeColors& theme = ui.theme();
    float hex_w = 0, name_w = 0;
    for (const app::FieldRow& row : rows) {
        hex_w = std::max(hex_w, text_width(font(text_style::mono_note), text_style::mono_note.size, row.hex));
        name_w = std::max(name_w, insp_name_width(row));
    }
    // One pixel is added so the widest entry fits its own wrap width. With a widest hex of 80 and
    // name of 100, the columns are 81 and 101 wide, names start at 12 + 81 + 14 = 107 and values
    // at 107 + 101 + 14 = 222. A panel of 400 leaves 168 for the value; one of 280 would leave 48,
    // which is raised to 60.
    hex_w = std::min(hex_w + 1, kInspFieldHexMax);
    name_w = std::min(name_w + 1, kInspFieldNameMax);
    const float name_x = kInspEdge + hex_w + kInspFieldColumnGap;
    const float value_x = name_x + name_w + kInspFieldColumnGap;
    const float value_w = std::max(ui.available_width() - value_x - kInspFieldRightInset, kInspFieldValueMin);

    for (const app::FieldRow& row : rows) {
        TextJob hex;
        hex.wrap_width = hex_w;
        hex.sections.push_back(
            frame_byte_section(row.hex, text_style::mono_note, insp_hex_class_part(row.hex_class), theme));
        const Galley hex_g = layout_text(hex);

        TextJob name;
        name.wrap_width = name_w;
        if (!row.address.empty())
            name.sections.push_back(text_section(row.address, text_style::mono_note, theme.text_faint));
        // Recognised by the model's wording together with the muted tone, so this literal must
        // stay equal to the model's text. A register that merely has this name keeps the usual
        // colour if its value has another tone.
        const bool unmapped = row.value_tone == app::Tone::Muted && row.name == "not in map";
        name.sections.push_back(text_section(row.name, text_style::note,
                                             unmapped ? theme.text_faint : theme.text_muted,
                                             row.address.empty() ? 0.0f : kInspAddressGap));
        const Galley name_g = layout_text(name);

        const Color32 value_color = tone_color(theme, row.value_tone);
        TextJob value = text_job(row.value, text_style::mono_note, value_color, value_w);
        // The mark takes the value's colour. A passed check also gets the explanation; a failed
        // one shows the cross alone.
        if (row.check != app::FieldCheck::None) {
            const bool passed = row.check == app::FieldCheck::Passed;
            value.sections.push_back(
                text_section(passed ? icon::check : icon::x, kInspCheckIcon, value_color, kInspCheckGap));
            if (passed)
                value.sections.push_back(text_section(kInspCheckNote, text_style::note, theme.text_faint));
        }
        const Galley value_g = layout_text(value);

        // The tallest of the three cells sets the height, and all three start at the row's top.
        const float h = std::max({hex_g.height, name_g.height, value_g.height});
        const Rect r = ui.allocate_rect(Size{ui.available_width(), h});
        // Goes on to the next row instead of leaving the loop, since hidden rows must still claim
        // their height.
        if (!ui.is_visible(r)) continue;
        Painter& p = ui.painter();
        paint_galley(p, hex_g, Point{r.x + kInspEdge, r.y});
        paint_galley(p, name_g, Point{r.x + name_x, r.y});
        paint_galley(p, value_g, Point{r.x + value_x, r.y});
    }
}

// Without a frame nothing is drawn and no space is taken.
void show_frame_inspector(Ui& ui, const FrameInspectorInput& input) {
    if (input.frame == nullptr) return;
    const engine::FrameRecord& frame = *input.frame;
    const ThemeColors& theme = ui.theme();
    // Turns off automatic spacing, so the gaps come from the constants above and from the kit's
    // headings.
    ui.set_spacing(0, 0);

    ui.add_space(kInspOutcomeTop);
    insp_outcome_line(ui, frame);

    insp_section(ui, "Request", frame.request.size());
    show_frame_hex(ui, frame.request, input.mbap);
    show_frame_fields(ui, input.request_fields);

    if (frame.reply) {
        insp_section(ui, "Response", frame.reply->size());
        show_frame_hex(ui, *frame.reply, input.mbap);
        // Decoded fields are optional: a reply without them still shows its bytes.
        if (input.reply_fields != nullptr) show_frame_fields(ui, *input.reply_fields);
    } else {
        insp_no_reply_note(ui, frame);
    }

    insp_section(ui, "Timing", std::nullopt);
    const app::FrameTimingSettings settings{input.line, input.timeout_ms, input.inter_frame_us};
    // The hint is passed as a view into `line`, which stays alive for the call.
    for (const app::TimingLine& line : app::frame_timing_lines(frame, settings))
        inspector_field(ui, line.key, line.value, tone_color(theme, line.tone),
                        line.hint ? std::optional<std::string_view>(*line.hint) : std::nullopt);
    ui.add_space(kInspTimingBelow);
}

}  // namespace korvel::ui
