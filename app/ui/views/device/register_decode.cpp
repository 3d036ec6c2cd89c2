/*
 * Draws the explanation of one register's words as sections stacked down the inspector, and the
 * note box and frame bytes that go with it. show_decode_sections picks the first section by the
 * register's type, then adds the bits and the validity rules. The wording and the table rows come
 * from app functions; the code here adds layout and colour. Each piece allocates its space first
 * and paints only if that space is visible, so the height of the content does not depend on what
 * is scrolled into view. No state is kept between frames.
 */
#include "ui/views/device/register_decode.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "korvel/core/frame.hpp"
#include "model/views/device/review_text.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/frame_bytes.hpp"

namespace korvel::ui {

namespace {

constexpr float kTableRow = 22;
constexpr float kCellInset = 10;
constexpr float kSectionGap = 6;  // leading space between the pieces of a decode line
constexpr float kBitCellHeight = 28;
constexpr float kBitNameRow = 20;
constexpr float kBitColumnGap = 20;  // between the two columns of bit names
// The bit strip's digits and their numbers under them, and the byte-order table's "map" mark.
constexpr TextStyleFont kBitDigit{Family::MonoMedium, 11};
constexpr TextStyleFont kBitNumber{Family::Proportional, 8.5f};
constexpr TextStyleFont kMapMark{Family::Proportional, 9.5f};

// A one-line cell text, cut to `width`, placed left or right in `cell` and centred in its height.
void paint_cell(Painter& p, const Rect& cell, std::string_view text, TextStyleFont style, Color32 color,
                bool right) {
    // The text is cut to the width between the two insets; the floor of 1 keeps a very narrow
    // column from asking for a negative width.
    const Galley g = one_line(text, style, color, std::max(1.0f, cell.width - 2 * kCellInset));
    // Right-aligned text needs the laid-out width: in a cell 100 wide starting at 0, a text 30
    // wide starts at 100 - 10 - 30 = 60.
    const float x = right ? cell.x + cell.width - kCellInset - g.width : cell.x + kCellInset;
    paint_galley(p, g, Point{x, std::round(cell.y + (cell.height - g.height) / 2)});
}

// A row of the inspector's tables: highlighted or not, underlined by a 1 px line.
Rect table_row(Ui& ui, bool highlighted) {
    const Rect r = ui.allocate_rect(Size{ui.available_width(), kTableRow});
    if (!ui.is_visible(r)) return r;
    Painter& p = ui.painter();
    if (highlighted) p.fill(r, ui.theme().fill_highlight);
    // Half a unit up from the bottom edge, so the 1 px line lies inside the row and the next row's
    // fill does not cover half of it.
    const float y = r.y + r.height - 0.5f;
    p.line(Point{r.x, y}, Point{r.x + r.width, y}, ui.theme().fill_subtle);
    return r;
}

// Splits `r` into columns of these relative widths.
template <std::size_t N>
std::array<Rect, N> columns(const Rect& r, const std::array<float, N>& weights) {
    // The weights need not add up to 1, as each is divided by their total: 1, 1.2, 1.4 and 1.1 add
    // up to 4.7, so a row 470 wide splits into 100, 120, 140 and 110.
    float total = 0;
    for (float w : weights) total += w;
    std::array<Rect, N> out{};
    float x = r.x;
    for (std::size_t i = 0; i < N; ++i) {
        const float w = r.width * weights[i] / total;
        out[i] = Rect{x, r.y, w, r.height};
        x += w;
    }
    return out;
}

}  // namespace

Response show_framed_text(Ui& ui, std::vector<TextSection> sections, Margins m) {
    const float width = ui.available_width();
    TextJob job;
    job.sections = std::move(sections);
    // The wrapped height depends on this width, so the text is laid out before the space is
    // allocated.
    job.wrap_width = std::max(1.0f, width - m.left - m.right);
    const Galley g = layout_text(job);
    Response r = ui.allocate(Size{width, m.top + g.height + m.bottom}, ui.auto_id(), Sense::Hover, true);
    if (ui.is_visible(r.rect)) paint_galley(ui.painter(), g, Point{r.rect.x + m.left, r.rect.y + m.top});
    return r;
}

void show_inspector_note(Ui& ui, std::string_view glyph, std::span<const app::NoteSection> sections,
                         bool warning) {
    const ThemeColors& theme = ui.theme();
    constexpr float kLeft = 12, kRight = 12, kTop = 6, kBottom = 4, kGap = 6, kGlyphW = 12, kGlyphH = 14;
    const float width = ui.available_width();
    TextJob job;
    for (const auto& s : sections) {
        const Color32 c = warning ? theme.danger : (s.emphasised ? theme.text_muted : theme.text_faint);
        job.sections.push_back(
            text_section(s.text, s.emphasised ? text_style::caption : text_style::small, c));
    }
    // The text wraps right of the glyph cell: at a width of 300 it gets 300 - 24 - 12 - 6 = 258.
    job.wrap_width = std::max(1.0f, width - kLeft - kRight - kGlyphW - kGap);
    const Galley g = layout_text(job);
    // A text lower than the glyph cell still gets the cell's 14, which makes the smallest box 6 +
    // 14 + 4 = 24 high.
    const float h = std::max(kGlyphH, g.height);
    const Rect r = ui.allocate_rect(Size{width, kTop + h + kBottom});
    if (!ui.is_visible(r)) return;
    Painter& p = ui.painter();
    const Color32 glyph_color = warning ? theme.danger : theme.text_faint;
    const float gx = r.x + kLeft, gy = r.y + kTop;
    // The icon is 12 high in a cell of 14, so it starts 1 below the text's top to sit in the
    // middle of the cell.
    p.icon(Point{gx, gy + (kGlyphH - kGlyphW) / 2}, kGlyphW, font(text_style::icon_small),
           text_style::icon_small.size, glyph_color, glyph);
    paint_galley(p, g, Point{gx + kGlyphW + kGap, gy});
}

TextJob coloured_frame_hex_job(const app::RequestFrame& frame, TextStyleFont style, const ThemeColors& theme) {
    TextJob job;
    // The parts follow from the frame's length and framing, not from the byte values, so a byte
    // that is assigned at send still gets the colour of its place.
    const core::FrameLayout layout = core::frame_layout(frame.bytes.size(), frame.framing);
    char hex[3];
    for (std::size_t i = 0; i < frame.bytes.size(); ++i) {
        // Two digits with a leading zero, so 0x0A gives 0A. At most two characters are written and
        // no terminator, which is why the view below is given its length.
        fmt::format_to_n(hex, 2, "{:02X}", frame.bytes[i]);
        const std::string_view text =
            app::assigned_at_send(frame, i) ? app::kAssignedAtSendByte : std::string_view(hex, 2);
        // The gap goes before each byte but the first, so the line starts flush with its left
        // edge.
        job.sections.push_back(
            frame_byte_section(text, style, layout.part_of(i), theme, job.sections.empty() ? 0 : 6));
    }
    if (const auto note = app::request_frame_note(frame))
        job.sections.push_back(text_section(*note, text_style::small, theme.text_faint, 8));
    return job;
}

Galley show_coloured_frame_hex(const app::RequestFrame& frame, TextStyleFont style, const ThemeColors& theme) {
    // The job is laid out with its default wrap width. A caller that has to wrap the bytes can
    // take the job instead, set the width and lay it out itself.
    return layout_text(coloured_frame_hex_job(frame, style, theme));
}

// ---- Decode ----

void show_decode_section(Ui& ui, const core::Register& reg, std::span<const std::uint16_t> words,
                         const core::DecodedValue& decoded) {
    const ThemeColors& theme = ui.theme();
    inspector_heading(ui, "Decode", std::nullopt, false);
    std::vector<TextSection> sections;
    // With no words the value decodes as 0 instead of reading past the span; the table below makes
    // the same choice.
    const auto pieces = app::decode_line(reg, words.empty() ? 0 : words[0], decoded);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        sections.push_back(text_section(pieces[i].text, text_style::monospace,
                                        tone_color(theme, pieces[i].tone), i == 0 ? 0 : kSectionGap));
    }
    show_framed_text(ui, std::move(sections), Margins{kInspectorSideMargin, kInspectorSideMargin, 6, 8});
    for (const auto& row : app::decode_table(words.empty() ? 0 : words[0])) {
        const Rect r = table_row(ui, false);
        // Moves on to the next row rather than returning, because rows further down still have to
        // take their space.
        if (!ui.is_visible(r)) continue;
        const auto cols = columns<2>(r, {1.0f, 1.0f});
        paint_cell(ui.painter(), cols[0], row.label, text_style::note, theme.text_muted, false);
        paint_cell(ui.painter(), cols[1], row.value, text_style::mono_note, theme.text, true);
    }
}

// ---- Byte order ----

void show_byte_order_section(Ui& ui, const core::Register& reg, std::span<const std::uint16_t> words) {
    const ThemeColors& theme = ui.theme();
    // Only the words the type covers are listed, and the smaller of the two counts keeps first()
    // inside the span when fewer words have arrived than the type needs.
    const std::string side = "on the wire: " + app::wire_bytes_text(words.first(std::min<std::size_t>(
                                                   words.size(), core::data_type_words(reg.type))));
    inspector_heading(ui, "Byte order", side, false);
    constexpr std::array<float, 4> weights = {1.0f, 1.2f, 1.4f, 1.1f};
    const app::ByteOrderHeader head = app::byte_order_header(reg.type);
    {
        // The title row takes the same height and column weights as the rows below, so the titles
        // line up with them, but it has no underline.
        const Rect r = ui.allocate_rect(Size{ui.available_width(), kTableRow});
        if (ui.is_visible(r)) {
            const auto cols = columns<4>(r, weights);
            const std::array<std::string_view, 4> texts = {"order", head.second, "value", head.alternative};
            for (std::size_t i = 0; i < 4; ++i)
                paint_cell(ui.painter(), cols[i], texts[i], text_style::mono_small, theme.text_faint, i != 0);
        }
    }
    for (const auto& row : app::byte_order_rows(reg, words)) {
        const Rect r = table_row(ui, row.map_order);
        if (!ui.is_visible(r)) continue;
        Painter& p = ui.painter();
        const auto cols = columns<4>(r, weights);
        paint_cell(p, cols[0], row.name, kDecodeMono, theme.text, false);
        if (row.map_order) {
            // The "map" chip after the order's name.
            TextJob name;
            // The name is measured again on its own because paint_cell does not return its width.
            // A name 28 wide puts the chip at 10 + 28 + 5 = 43 from the column's left edge.
            name.sections.push_back(text_section(row.name, kDecodeMono, theme.text));
            const float name_w = layout_text(name).width;
            paint_text_chip(p,
                            TextChip{.text = "map",
                                     .style = kMapMark,
                                     .color = theme.link,
                                     .fill = scale_color(theme.link, 0.16f),
                                     .height = 14,
                                     .radius = 3,
                                     .pad_left = 4,
                                     .pad_right = 4},
                            cols[0].x + kCellInset + name_w + 5, r.y + r.height / 2);
        }
        paint_cell(p, cols[1], row.second, kDecodeMono, theme.text, true);
        paint_cell(p, cols[2], row.value, kDecodeMono, theme.code_number, true);
        paint_cell(p, cols[3], row.alternative, kDecodeMono, theme.text_muted, true);
    }
    const auto note = app::byte_order_note(reg);
    show_inspector_note(ui, icon::info, note, false);
}

// ---- Bits ----

void show_bits_section(Ui& ui, const core::Register& reg, std::span<const std::uint16_t> words) {
    const ThemeColors& theme = ui.theme();
    inspector_heading(ui, "Bits", app::bits_side_text(words), false);
    // The strip and the names below show the first word only, even when the register spans
    // several.
    const std::uint16_t word = words.empty() ? 0 : words[0];
    const float width = ui.available_width();
    const Rect strip = ui.allocate_rect(Size{width, kBitCellHeight});
    // No early return here: the bit names below the strip may be in view when the strip itself has
    // been scrolled out.
    if (ui.is_visible(strip)) {
        Painter& p = ui.painter();
        const float inner = std::max(16.0f, strip.width - 2 * kInspectorSideMargin);
        // Sixteen cells have 15 gaps between them: 14 of 2 and one of 6 between the two bytes. A
        // strip 378 wide has 354 inside its margins, which leaves (354 - 28 - 6) / 16 = 20 for
        // each cell. The steps at the end of the loop must use the same gaps.
        const float cell_w = (inner - 14 * 2 - 6) / 16;
        const Color32 zero_tint = theme.dark ? scale_color(Color32::rgb(0xDF, 0xE1, 0xE5), 0.05f)
                                             : scale_color(Color32::rgb(0x1E, 0x1F, 0x22), 0.05f);
        float x = strip.x + kInspectorSideMargin;
        // From the highest bit down, so the word reads as a binary number: 0x8001 lights the first
        // and the last cell.
        for (int bit = 15; bit >= 0; --bit) {
            const bool on = ((word >> bit) & 1u) != 0;
            const Rect c{x, strip.y, cell_w, kBitCellHeight};
            p.fill(c, on ? scale_color(theme.primary, 0.18f) : zero_tint, 3);
            TextJob digit;
            digit.sections.push_back(
                text_section(on ? "1" : "0", kBitDigit, on ? theme.link : theme.text_faint));
            const Galley dg = layout_text(digit);
            paint_galley(p, dg, Point{std::round(c.x + (c.width - dg.width) / 2), c.y + 2});
            TextJob num;
            num.sections.push_back(
                text_section(std::to_string(bit), kBitNumber, scale_color(theme.text_faint, 0.8f)));
            const Galley ng = layout_text(num);
            paint_galley(p, ng,
                         Point{std::round(c.x + (c.width - ng.width) / 2), c.y + c.height - ng.height - 1});
            // The names are indexed by bit number and the list may be shorter than 16, so the size
            // is checked first. A named bit gets a bar just under its cell, outside the strip's
            // own rect.
            if (static_cast<std::size_t>(bit) < reg.bits.size() && !reg.bits[bit].empty()) {
                p.fill(Rect{c.x, c.y + c.height, c.width, 2}, scale_color(theme.text, 0.18f));
            }
            // The wide gap follows bit 8, the last bit of the high byte.
            x += cell_w + (bit == 8 ? 6 : 2);
        }
    }
    const std::size_t rows = app::bit_name_row_count(reg);
    if (rows == 0) return;
    // Room for the 2 px bars that hang below the strip, so that they do not touch the first row of
    // names.
    ui.add_space(2);
    const Rect area = ui.allocate_rect(Size{width, static_cast<float>(rows) * kBitNameRow});
    if (!ui.is_visible(area)) return;
    Painter& p = ui.painter();
    // The gutter keeps a left row's state clear of the right row's bit number.
    const float col_w = std::max(0.0f, (area.width - 2 * kInspectorSideMargin - kBitColumnGap) / 2);
    for (const auto& b : app::bit_name_rows(reg, word)) {
        // Row and column come with each name. In an area 344 wide a column is (344 - 24 - 20) / 2
        // = 150, so the second one starts 170 right of the first.
        const Rect r{area.x + kInspectorSideMargin + static_cast<float>(b.column) * (col_w + kBitColumnGap),
                     area.y + static_cast<float>(b.row) * kBitNameRow, col_w, kBitNameRow};
        TextJob num;
        num.sections.push_back(text_section(std::to_string(b.bit), text_style::note, theme.text_faint));
        const Galley ng = layout_text(num);
        paint_galley(p, ng, Point{r.x, std::round(r.y + (r.height - ng.height) / 2)});
        // An alarm bit reads "on" like any other set bit; the colour alone tells the two apart.
        const char* state = b.state == app::BitState::Off ? "off" : "on";
        const Color32 sc = b.state == app::BitState::Off     ? theme.text_faint
                           : b.state == app::BitState::Alarm ? theme.danger
                                                             : theme.success;
        TextJob st;
        st.sections.push_back(text_section(state, text_style::note, sc));
        const Galley sg = layout_text(st);
        // The state is placed first, from the right edge, because the name gets what is left. In a
        // column 150 wide, a state of 18 starts at 132, and the name, which starts at 22 and keeps
        // a gap of 6, is cut to 104.
        const float state_x = r.x + r.width - sg.width;
        TextJob name;
        name.sections.push_back(text_section(b.name, text_style::note, theme.text));
        cut_to_one_line(name, std::max(1.0f, state_x - (r.x + 22) - 6));
        const Galley nm = layout_text(name);
        paint_galley(p, nm, Point{r.x + 22, std::round(r.y + (r.height - nm.height) / 2)});
        paint_galley(p, sg, Point{state_x, std::round(r.y + (r.height - sg.height) / 2)});
    }
}

// ---- Validity ----

void show_validity_section(Ui& ui, const core::Register& reg, std::optional<std::string_view> invalid_text) {
    // Tested before the heading is drawn, so a register without validity rules leaves no empty
    // section behind.
    if (!app::has_validity_section(reg)) return;
    const ThemeColors& theme = ui.theme();
    const app::ValidityLines v = app::validity_lines(reg, invalid_text);
    inspector_heading(ui, "Validity", std::nullopt, false);
    if (v.sentinel) {
        // The hint is passed as a view into v, so v has to outlive this call. A missing hint stays
        // missing and does not turn into an empty text.
        inspector_field(ui, "sentinel", *v.sentinel, theme.code_number,
                        v.sentinel_hint ? std::optional<std::string_view>(*v.sentinel_hint) : std::nullopt);
    }
    if (v.invalid_when) {
        inspector_field(
            ui, "invalid when", *v.invalid_when, theme.text,
            v.invalid_when_hint ? std::optional<std::string_view>(*v.invalid_when_hint) : std::nullopt);
    }
    if (v.warning) {
        // Left unemphasised for the small font; the warning flag below sets the danger colour
        // whatever the emphasis is.
        const std::array<app::NoteSection, 1> note = {app::NoteSection{*v.warning, false}};
        show_inspector_note(ui, icon::ban, note, true);
    }
}

void show_decode_sections(Ui& ui, const core::Register& reg, std::span<const std::uint16_t> words,
                          const core::DecodedValue& decoded, std::optional<std::string_view> invalid_text) {
    // Each type gets one of the two sections or neither, never both. With None the inspector opens
    // on the bits.
    switch (app::first_decode_section(reg.type)) {
        case app::FirstSection::Decode:
            show_decode_section(ui, reg, words, decoded);
            break;
        case app::FirstSection::ByteOrder:
            show_byte_order_section(ui, reg, words);
            break;
        case app::FirstSection::None:
            break;
    }
    // The bits are drawn for every type, after whichever section came first.
    show_bits_section(ui, reg, words);
    show_validity_section(ui, reg, invalid_text);
}

}  // namespace korvel::ui
