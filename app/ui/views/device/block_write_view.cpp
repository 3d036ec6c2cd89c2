/*
 * Draws the block write pane and turns what the user does there into a step. Each pass,
 * show_block_write takes a dialog and its facts from block_write_frame, then draws the intro, a
 * card per block, the confirmation if asked for, and the footer in a scroll area. Text fields edit
 * the dialog in place, while clicks are only noted in a shared BlockWriteInput that
 * block_write_step handles after drawing. Boxes painted behind their content take their height
 * from the previous pass, kept in the kit's memory under a widget id.
 */
#include "ui/views/device/block_write_view.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "model/views/device/block_write.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/device/block_write_result.hpp"
#include "ui/views/device/live_plant.hpp"
#include "ui/views/device/register_decode.hpp"

namespace korvel::ui {
namespace {

constexpr float kBlockFrameMargin = 16;
constexpr float kBlockMinWidth = 400, kBlockMaxWidth = 760;
constexpr float kBlockGapX = 8, kBlockGapY = 6;
constexpr float kCardPadX = 12, kCardPadTop = 10, kCardPadBottom = 10, kCardRadius = 6;
// Kept free of the block's name, for the title on its left and the button or switch on its right.
constexpr float kCardNameReserve = 190;
constexpr float kCardHeaderHeight = 24;
constexpr float kHeadsHeight = 22, kValueRowHeight = 25;
constexpr float kValueFieldWidth = 64, kValueFieldHeight = 20, kValueFieldInset = 4, kValueFieldRadius = 3;
constexpr float kFramePadY = 6;
constexpr float kCheckIconGap = 4, kCheckItemGap = 14, kCheckRowHeight = 16;
constexpr float kResultPadY = 6;
constexpr float kFooterGap = 10, kFooterNoteReserve = 140, kFooterHeight = 28;
constexpr float kNothingSentPadX = 12, kNothingSentPadY = 8;
constexpr float kStackBelow = 480;
constexpr float kDangerCardMix = 0.55f, kDangerBoxMix = 0.09f, kSuccessMix = 0.07f;
// The content's child takes this salt and the footer's row the next number, so the two stay
// distinct.
constexpr std::uint64_t kBlockWriteSalt = 0xb10c;

// The height of a box painted before its content: the one its content took in the last frame; a change
// asks for the next frame, in which the box fits.
float last_height(Kit& kit, WidgetId id) {
    // Zero until a height has been kept, so a new box is painted flat in its first pass.
    return kit.memory().get<float>(id, 0.0f);
}
void keep_height(Kit& kit, WidgetId id, float height) {
    // A reference into the kit's memory, so the assignment below is what the next pass reads.
    float& kept = kit.memory().get<float>(id, 0.0f);
    // The comparison ends the cycle. A new card of 180 px finds 0, stores 180 and asks for a
    // frame; the next pass finds 180 and asks for nothing. Without it the pane would redraw
    // without end.
    if (kept != height) {
        kept = height;
        kit.request_frame();
    }
}

// The intro: the muted sentence around a semibold "FC16".
void block_intro(Ui& ui, const ThemeColors& t) {
    TextJob job;
    job.sections.push_back(
        text_section("Registers that must change together go out in one ", text_style::note, t.text_muted));
    job.sections.push_back(text_section("FC16", text_style::note_semibold, t.text));
    job.sections.push_back(text_section(
        " frame per block. Every block is validated before any byte reaches the bus; one bad block rejects "
        "the whole request.",
        text_style::note, t.text_muted));
    job.wrap_width = std::max(1.0f, ui.available_width());
    const Galley g = layout_text(job);
    // Rounded up to whole pixels, so the last line is not cut and what follows starts on a pixel
    // boundary.
    const Rect r = ui.allocate_rect(Size{ui.available_width(), std::ceil(g.height)});
    if (ui.is_visible(r)) paint_galley(ui.painter(), g, Point{r.x, r.y});
}

// "Block n", the block's name, and Remove or the time switch at the right.
void card_header(Ui& body, const ThemeColors& t, const app::BlockWriteDialog& d, std::size_t i,
                 app::BlockWriteInput& in) {
    const app::WriteBlockDraft& b = d.blocks[i];
    const float w = body.available_width();
    const Galley title = one_line(fmt::format("Block {}", i + 1), text_style::note_semibold, t.text);
    // The name may wrap, so it is laid out before the row is allocated and can make it taller than
    // 24 px.
    const Galley name = layout_text(
        text_job(b.name, text_style::note, t.text_faint, std::max(1.0f, w - kCardNameReserve)));
    const float h = std::max(kCardHeaderHeight, std::ceil(name.height));
    const Rect row = body.allocate_rect(Size{w, h});
    Painter& p = body.painter();
    // Centred in the first 24 px, not in the whole row, so the title stays beside the name's first
    // line when the name wraps.
    paint_galley_centred(p, title, row.x, row.y + 0.5f * kCardHeaderHeight);
    paint_galley(p, name, Point{row.x + title.width + kBlockGapX,
                                std::round(row.y + 0.5f * (kCardHeaderHeight - name.rows.front().height))});
    // Adding the index keeps the right-hand children of different blocks apart.
    Ui right = body.child(Rect{row.x, row.y, row.width, kCardHeaderHeight}, Flow::RightToLeft, 0x4ead + i);
    right.set_cross(Cross::Center);
    // The first block cannot be removed, so its place at the right is free for the time switch,
    // which shows only if that block has a clock.
    if (i > 0) {
        if (show_button(right, ButtonSpec{.label = "Remove",
                                          .icon = std::string(icon::x),
                                          .kind = ButtonKind::Ghost,
                                          .compact = true})
                .clicked)
            in.remove_clicked = true;
    } else if (b.clock) {
        // The checkbox works on a copy; the dialog's own flag is left to block_write_step, so the
        // rows below still follow the old setting in this pass.
        bool on = d.use_computer_time;
        if (checkbox(right, on, "Use this computer's time", text_style::body, kCardHeaderHeight).changed)
            in.time_toggled = true;
    }
}

// The x of the card's columns: name at 18 %, value's right edge at 85 % − 12, raw 12 px from the right.
float block_name_x(const Rect& card) {
    // In a card 600 px wide at x 0 the names start at 108 + 12 = 120, and the values end at 510 -
    // 12 = 498. Heads and rows both use these two functions, which keeps them aligned.
    return card.x + 0.18f * card.width + kCardPadX;
}
float block_value_right(const Rect& card) {
    return card.x + 0.85f * card.width - kCardPadX;
}

void column_heads(Ui& body, const Rect& card, const ThemeColors& t) {
    const Rect row = body.allocate_rect(Size{card.width, kHeadsHeight});
    Painter& p = body.painter();
    const float mid = row.y + 0.5f * kHeadsHeight;
    const auto head = [&](std::string_view text) { return one_line(text, text_style::small, t.text_faint); };
    paint_galley_centred(p, head("addr"), card.x + kCardPadX, mid);
    paint_galley_centred(p, head("name"), block_name_x(card), mid);
    const Galley value = head("value");
    // Numbers are right-aligned, so the head's own width is taken off the column's right edge.
    paint_galley_centred(p, value, block_value_right(card) - value.width, mid);
    const Galley raw = head("raw");
    paint_galley_centred(p, raw, card.x + card.width - kCardPadX - raw.width, mid);
}

// One register of a block: address, name, its value's field (read-only while the computer's time
// fills it) and the raw word.
void value_row(Ui& body, const Rect& card, const ThemeColors& t, app::BlockWriteDialog& d,
               const core::Map& map, std::size_t i, std::size_t row_index, app::BlockWriteInput& in) {
    app::WriteBlockDraft& b = d.blocks[i];
    const Rect row = body.allocate_rect(Size{card.width, kValueRowHeight});
    Painter& p = body.painter();
    const float mid = row.y + 0.5f * kValueRowHeight;
    const std::uint16_t address = app::block_row_address(b.start, row_index);
    // Null when the map has no holding register at this address; the row then shows a question
    // mark for its name and stays editable.
    const core::Register* reg = app::holding_register_at(map, address);
    paint_galley_centred(p, one_line(std::to_string(address), text_style::monospace, t.text), card.x + kCardPadX,
                         mid);
    const float field_x = block_value_right(card) - kValueFieldWidth;
    const std::string_view name = reg ? std::string_view(reg->name) : std::string_view("?");
    // With the 600 px card the field starts at 498 - 64 = 434, so the name has 434 - 8 - 120 = 306
    // px before it is cut short.
    const float name_room = std::max(0.0f, field_x - kBlockGapX - block_name_x(card));
    const Galley name_line = one_line(name, text_style::body, t.text, name_room);
    paint_galley_centred(p, name_line, block_name_x(card), mid);
    // A name cut short shows whole in a tip.
    if (name_line.elided)
        show_hover_tip(body.interact(Rect{block_name_x(card), row.y, name_room, kValueRowHeight},
                                     body.id(fmt::format("block-name/{}/{}", i, row_index)), Sense::Hover),
                       name);

    // A reference into the dialog: typing changes the draft at once, and the raw word and the
    // frame preview of the same pass show it.
    std::string& value = b.values[row_index];
    const Rect field{field_x, std::round(mid - 0.5f * kValueFieldHeight), kValueFieldWidth, kValueFieldHeight};
    const Rect editor{field.x + kValueFieldInset, field.y, field.width - 2 * kValueFieldInset, field.height};
    // A row filled by the clock is painted as plain text, so there is no field to type into; it is
    // right-aligned inside the same inset as the editor.
    if (app::row_follows_computer_time(d, map, i, row_index)) {
        const Galley g = one_line(value, text_style::monospace, t.text_muted, editor.width);
        paint_galley_centred(p, g, editor.x + editor.width - g.width, mid);
    } else {
        // The block and row numbers make the id unique within the pane. It follows the position,
        // not the register.
        const WidgetId id = body.id(fmt::format("block-value/{}/{}", i, row_index));
        const Response r = cell_text_field(body, id, value, editor, text_style::monospace, true, {}, t.code_number);
        // Collected with "or", so an untouched row drawn later does not clear an edit made in an
        // earlier one.
        in.typed = in.typed || r.changed;
        if (r.hovered || r.has_focus) p.stroke(field, t.outline, kValueFieldRadius);
    }

    // Read after the field has run. A word of 10 shows as 000A; text that is no 16-bit number
    // shows a dash.
    const std::optional<std::uint16_t> word = app::parse_u16_number(value);
    const Galley raw = one_line(word ? fmt::format("{:04X}", *word) : std::string("\xE2\x80\x94"),
                                text_style::monospace, t.accent_value);
    paint_galley_centred(p, raw, card.x + card.width - kCardPadX - raw.width, mid);
}

void frame_preview(Ui& body, const Rect& card, const ThemeColors& t, const app::WriteBlockDraft& b,
                   core::Framing framing) {
    // Built from the draft as it stands after the value rows, so the preview includes what was
    // typed in this pass.
    TextJob job = coloured_frame_hex_job(app::block_frame(b, framing), kDecodeMono, t);
    job.wrap_width = std::max(1.0f, card.width - 2 * kCardPadX);
    const Galley g = layout_text(job);
    const Rect r = body.allocate_rect(Size{card.width, std::ceil(g.height) + 2 * kFramePadY});
    if (body.is_visible(r)) paint_galley(body.painter(), g, Point{card.x + kCardPadX, r.y + kFramePadY});
}

// The three checks on one line, wrapping item by item when the card is narrow.
void check_line(Ui& body, const Rect& card, const ThemeColors& t, const app::BlockCheck& check) {
    // An item laid out but not yet painted. Its position is relative to the top of the line, since
    // the row can only be allocated once the wrapping has settled its height.
    struct Placed {
        Galley text;
        Color32 color;
        std::string_view glyph;
        Point at;
    };
    std::vector<Placed> items;
    const float left = card.x + kCardPadX, right = card.x + card.width - kCardPadX;
    float x = left, y = 0;
    for (const app::BlockCheckItem* item : {&check.unit, &check.count, &check.registers}) {
        const Color32 c = item->ok ? t.success : t.warning;
        // The 12 px are the glyph's box. Taking it and the gap off the limit lets even the longest
        // text fit on a line of its own.
        Galley g = one_line(item->text, text_style::small, c, std::max(0.0f, right - left - 12 - kCheckIconGap));
        const float w = 12 + kCheckIconGap + g.width;
        // The first test keeps an item at the start of a line from wrapping again and leaving an
        // empty line. With 300 px of room and items of 120 px, the second starts at 134 and ends
        // at 254; the third would run from 268 to 388, so it moves down 16 px.
        if (x > left && x + w > right) {
            x = left;
            y += kCheckRowHeight;
        }
        items.push_back(Placed{std::move(g), c, item->ok ? icon::check : icon::circle_x, Point{x, y}});
        x += w + kCheckItemGap;
    }
    // The last item's offset plus one row gives the height: 16 px on one line, 32 px on two.
    const Rect r = body.allocate_rect(Size{card.width, y + kCheckRowHeight});
    if (!body.is_visible(r)) return;
    Painter& p = body.painter();
    for (const Placed& it : items) {
        const float mid = r.y + it.at.y + 0.5f * kCheckRowHeight;
        paint_glyph(p, Point{it.at.x + 6, mid}, text_style::icon_small.size, it.color, it.glyph);
        paint_galley_centred(p, it.text, it.at.x + 12 + kCheckIconGap, mid);
    }
}

void result_line(Ui& body, const Rect& card, const ThemeColors& t, const app::WriteBlockDraft& b,
                 const app::BlockResult& result, WidgetId id) {
    const Rect top = body.available();
    // Uses the height kept under the same id in the previous pass, as the text has not been laid
    // out yet.
    const Rect frame{card.x, top.y, card.width, last_height(body.kit(), id)};
    // Painted before the text so that it lies behind it; a pending or failed result gets no tint.
    if (result.success) body.painter().fill(frame, lerp_color(t.success, t.fill_panel, kSuccessMix));
    // The height is far more than any result needs, so the content alone decides how much is used.
    Ui inner = body.child(Rect{card.x + kCardPadX, top.y + kResultPadY, card.width - 2 * kCardPadX, 1e5f},
                          Flow::TopDown, id);
    block_write_result_row(inner, BlockWriteResult{result.pending, result.success, b.unit, b.start,
                                                   result.code, result.detail});
    const float h = inner.used().height + 2 * kResultPadY;
    keep_height(body.kit(), id, h);
    // The child was placed by hand, so its measured height is claimed from the card here; without
    // it the padding below would overlap the result.
    body.allocate_rect(Size{card.width, h});
}

// Draws one block from top to bottom and measures it on the way. It needs a check in the facts for
// index i, while a result is optional.
void block_card(Ui& ui, const ThemeColors& t, app::BlockWriteDialog& d, std::size_t i,
                const app::BlockWriteFacts& facts, const core::Map& map, app::BlockWriteInput& in) {
    Kit& kit = ui.kit();
    const WidgetId id = ui.id(fmt::format("block-card/{}", i));
    const float w = ui.available_width();
    const Rect top = ui.available();
    const Rect card{top.x, top.y, w, last_height(kit, id)};
    const bool passes = facts.checks[i].passes();
    Painter& p = ui.painter();
    // Fill and outline go first, behind the content, at the height the card had in the previous
    // pass.
    p.fill(card, t.fill_panel, kCardRadius);
    p.stroke(card, passes ? t.fill_popup : lerp_color(t.danger, t.fill_popup, kDangerCardMix), kCardRadius);

    Ui body = ui.child(Rect{card.x, card.y, w, 1e5f}, Flow::TopDown, id);
    body.set_spacing(kBlockGapX, 0);
    body.add_space(kCardPadTop);
    {
        // A padded child for the header only; the rows below take the card's full width and add
        // the padding themselves.
        Ui header = body.child(Rect{card.x + kCardPadX, body.cursor().y, w - 2 * kCardPadX, 1e5f},
                               Flow::TopDown, id + 1);
        header.set_spacing(kBlockGapX, 0);
        card_header(header, t, d, i, in);
        // Moves the body past the header, which was placed by hand and may be taller than one
        // line.
        body.allocate_rect(Size{w, header.used().height});
    }
    column_heads(body, card, t);
    // The rows come before the preview because they may change the values it encodes. The checks
    // below date from before the edit.
    for (std::size_t r = 0; r < d.blocks[i].values.size(); ++r) value_row(body, card, t, d, map, i, r, in);
    frame_preview(body, card, t, d.blocks[i], facts.framing);
    check_line(body, card, t, facts.checks[i]);
    // The results can be fewer than the blocks, so the index is tested and a block without one
    // ends after its checks.
    if (i < facts.results.size()) {
        body.add_space(kBlockGapY);
        result_line(body, card, t, d.blocks[i], facts.results[i], id + 2);
    }
    body.add_space(kCardPadBottom);
    // The cursor's distance from the card's top covers all content and both paddings; this pass
    // allocates it and the next one paints with it.
    const float h = body.cursor().y - card.y;
    keep_height(kit, id, h);
    ui.allocate_rect(Size{w, h});
}

// Add block, or the note on the unit-0 block; then Write.
void footer_row(Ui& ui, const ThemeColors& t, const app::BlockWriteDialog& d, const app::BlockWriteFacts& facts,
                app::BlockWriteInput& in) {
    const float w = ui.available_width();
    std::optional<Galley> note;
    // With the extra block present the note takes the place of the Add block button, so no further
    // block can be added from here. It is laid out first because its height can raise the row's.
    if (d.extra_block)
        note = layout_text(text_job("Block 2 targets unit 0 on purpose: a field left empty must never become a "
                                    "broadcast.",
                                    text_style::small, t.text_faint, std::max(1.0f, w - kFooterNoteReserve)));
    const float h = std::max(kFooterHeight, note ? std::ceil(note->height) : 0.0f);
    const Rect row = ui.allocate_rect(Size{w, h});
    Ui left = ui.child(row, Flow::LeftToRight, kBlockWriteSalt + 1);
    left.set_spacing(kFooterGap, 0);
    left.set_cross(Cross::Center);
    if (note) {
        const Rect r = left.allocate_rect(Size{note->width, note->height});
        paint_galley(left.painter(), *note, Point{r.x, r.y});
    } else if (show_button(left, ButtonSpec{.label = "Add block", .icon = std::string(icon::plus)}).clicked) {
        in.add_clicked = true;
    }
    // Drawn in either case. The danger style warns that the target is live; can_write alone
    // decides whether the button reacts.
    if (show_button(left, ButtonSpec{.label = app::write_blocks_label(d.blocks.size()),
                                     .icon = std::string(icon::send),
                                     .kind = facts.live ? ButtonKind::Danger : ButtonKind::Primary,
                                     .enabled = facts.can_write})
            .clicked)
        in.write_clicked = true;
}

// "Nothing was sent." while a block fails its checks.
void nothing_sent_box(Ui& ui, const ThemeColors& t) {
    TextJob job;
    job.sections.push_back(text_section("Nothing was sent.", text_style::note_medium, t.danger));
    // Beside the title, or under it in a narrow pane.
    const bool stacked = ui.available_width() < kStackBelow;
    // Stacked, the line break separates the two sentences and the lead is 0; side by side, a lead
    // of 4 px does so instead.
    job.sections.push_back(text_section(
        std::string(stacked ? "\n" : "") + "Fix the blocks marked in red, then write again.",
        text_style::note, t.danger, stacked ? 0.0f : 4.0f));
    show_error_card(
        ui, ErrorCard{.text = std::move(job),
                      .glyph = icon::circle_alert,
                      .glyph_color = t.danger,
                      .fill = lerp_color(t.danger, t.fill_panel, kDangerBoxMix),
                      .radius = kCardRadius,
                      .insets = {kNothingSentPadX, kNothingSentPadX, kNothingSentPadY, kNothingSentPadY}});
}

}  // namespace

void show_block_write(Ui& ui, ViewContext& ctx, app::DeviceViewState& state, const engine::ConnStatus& conn,
                      const engine::UnitStatus& unit, const core::Map& map) {
    // The facts are worked out once, before drawing, so each card, the footer and the error box
    // judge the same state of the dialog.
    const app::BlockWriteFrame f =
        app::block_write_frame(state.block_write, conn, unit, map, app::local_date_time_now());
    app::BlockWriteDialog& d = f.dialog;
    const app::BlockWriteFacts& facts = f.facts;
    Kit& kit = ui.kit();
    // While the clock runs, a repaint is requested one second ahead, so the time goes on without
    // any input.
    if (f.ticking) kit.repaint().request_at(kit.now() + 1.0);
    const ThemeColors& t = ctx.theme;

    const Rect avail = ui.available();
    const Rect frame{avail.x + kBlockFrameMargin, avail.y + kBlockFrameMargin,
                     std::max(1.0f, avail.width - 2 * kBlockFrameMargin),
                     std::max(1.0f, avail.height - 2 * kBlockFrameMargin)};
    // Connection and unit are part of the id, so each pair keeps a scroll area and a content
    // height of its own.
    const WidgetId content_id = ui.id(fmt::format("block-write/{}/{}", state.connection, state.unit));
    ScrollAreaSpec spec;
    spec.id_salt = content_id;
    // The scroll area needs the content's height before the content is drawn, so it gets that of
    // the previous pass, at least 1 px.
    spec.content = Size{frame.width, std::max(1.0f, last_height(kit, content_id))};
    app::BlockWriteInput in;
    {
        ScrollArea area(ui, frame, spec);
        const Point origin = area.content_origin();
        // A frame 900 px wide gives content of 760 px; one of 600 px is used in full.
        const float w = std::clamp(frame.width, kBlockMinWidth, kBlockMaxWidth);
        Ui c = area.ui().child(Rect{origin.x, origin.y, w, 1e5f}, Flow::TopDown, kBlockWriteSalt);
        c.set_spacing(kBlockGapX, kBlockGapY);
        block_intro(c, t);
        // Add and Remove only set flags while this loop runs, so the blocks keep matching the
        // checks, which are read by the same index.
        for (std::size_t i = 0; i < d.blocks.size(); ++i) block_card(c, t, d, i, facts, map, in);
        // The call stands before the "or" on purpose: the other way round, an earlier edit would
        // skip it and the confirmation would not be drawn in that pass.
        if (facts.asks_confirmation)
            in.typed = live_plant_confirm(c, conn, facts.expected, d.confirm_text).field.changed || in.typed;
        footer_row(c, t, d, facts, in);
        if (!facts.all_valid) nothing_sent_box(c, t);
        // Measured after the last item, error box included, so the scroll range covers everything
        // drawn.
        keep_height(kit, content_id, c.used().height);
    }
    ui.allocate_rect(Size{avail.width, avail.height});

    // Runs once all drawing is done, as it may change the dialog that the cards were reading.
    app::BlockWriteStep step = app::block_write_step(d, in, conn, unit, map, ctx.last_request_id);
    // Only the outcome is moved from; the redraw flag is a separate member and still valid below.
    hand_on(ctx, std::move(step.outcome));
    // What was typed in this frame is checked in the next.
    if (step.redraw) kit.discard_frame("block write changed what it drew");
}

}  // namespace korvel::ui
