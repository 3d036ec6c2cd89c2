/*
 * Draws the inspector bodies for the selected register as a stack of framed sections, where each
 * helper lays out a child scope, measures what it used and claims that height from the parent.
 * Both bodies first check the register index against the map, then show the address, the reading
 * or read function, the write part if the register is writable, and the write panel. The write
 * part is one of three: the read-only note, the simulator note or live controls. Typed text and
 * the last coil write live in the device view state and outlast the frame, while clicks and
 * requests travel up in the returned output.
 */
#include "ui/views/device/register_inspector.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "korvel/core/text.hpp"
#include "korvel/core/value.hpp"
#include "model/texts/register_text.hpp"
#include "model/views/device/decode_text.hpp"
#include "model/views/device/register_rows.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/device/register_decode.hpp"
#include "ui/views/device/write_panel.hpp"

namespace korvel::ui {

namespace {

// Nothing is copied: the view is good only as long as the text behind `row.validity`. The validity
// is read only after `row_invalid` has said yes.
std::optional<std::string_view> invalid_text_of(const app::RegisterRow& row) {
    if (!app::row_invalid(row)) return std::nullopt;
    return std::string_view(row.validity->text);
}

std::int64_t local_now(const InspectorInput& in) {
    return in.local_now_s ? *in.local_now_s : local_now_seconds();
}

// A framed scope across the available width with these margins; `body` fills it top to bottom and the
// parent takes the height it used.
template <typename F>
void framed(Ui& ui, float left, float right, float top, float bottom, float spacing_x, float spacing_y,
            std::uint64_t salt, F&& body) {
    // The child may use all the height that is left, since the height of `body` is known only once
    // it has run. The floor of 1 keeps the inner width positive when the margins are wider than
    // the scope.
    const Rect avail = ui.available();
    const Rect inner{avail.x + left, avail.y + top, std::max(1.0f, avail.width - left - right),
                     std::max(1.0f, avail.height - top)};
    float used = 0;
    {
        Ui child = ui.child(inner, Flow::TopDown, salt);
        child.set_spacing(spacing_x, spacing_y);
        body(child);
        const Rect u = child.used();
        // Measured from the top of the inner rectangle, so any space before the first item counts
        // too. A body that places nothing counts as 0.
        used = u.height > 0 ? u.y + u.height - inner.y : 0;
    }
    // With margins 4 and 10 and content 60 high, the parent moves down by 74. Without this call
    // the next section would be drawn over this one.
    ui.allocate_rect(Size{avail.width, top + used + bottom});
}

// One left-to-right row inside a top-down scope, as tall as `height`.
template <typename F>
void row_of(Ui& ui, float height, float spacing_x, std::uint64_t salt, F&& body) {
    // The height is claimed before `body` runs, so the parent moves on by exactly `height`,
    // whatever the row holds.
    const Rect r = ui.allocate_rect(Size{ui.available_width(), height});
    Ui row = ui.child(r, Flow::LeftToRight, salt);
    row.set_cross(Cross::Center);
    row.set_spacing(spacing_x, 0);
    body(row);
}

// A box for the read-only and simulator notes: panel fill, corner radius 6, inner margins 10 / 8.
template <typename F>
void note_box(Ui& ui, std::uint64_t salt, F&& body) {
    constexpr float kOuterL = 12, kOuterR = 12, kOuterT = 4, kOuterB = 10, kInnerX = 10, kInnerY = 8;
    const Rect avail = ui.available();
    // Height 0 is a placeholder: only the position and width are used until the content has been
    // measured.
    const Rect box_top{avail.x + kOuterL, avail.y + kOuterT, std::max(1.0f, avail.width - kOuterL - kOuterR),
                       0};
    const Rect inner{box_top.x + kInnerX, box_top.y + kInnerY, std::max(1.0f, box_top.width - 2 * kInnerX),
                     std::max(1.0f, avail.height - kOuterT - kInnerY)};
    // The content is laid out once without painting to learn the box's height, then painted over the fill.
    float h = 0;
    {
        // `body` runs twice, here and again after the fill, so it must claim the same space both
        // times and change nothing outside itself. Its `measure` flag tells it not to paint in
        // this pass.
        Ui child = ui.child(inner, Flow::TopDown, salt);
        child.set_spacing(8, 8);
        body(child, /*measure=*/true);
        const Rect u = child.used();
        h = u.height > 0 ? u.y + u.height - inner.y : 0;
    }
    // Content 40 high gives a box of 40 + 2 * 8 = 56, and the parent then gives up 4 + 56 + 10 =
    // 70.
    const Rect box{box_top.x, box_top.y, box_top.width, h + 2 * kInnerY};
    if (ui.is_visible(box)) ui.painter().fill(box, ui.theme().fill_panel, 6);
    {
        // The same inner rectangle as in the measuring pass, so the text lands where it was
        // measured. The salt differs by one to keep the two scopes apart.
        Ui child = ui.child(inner, Flow::TopDown, salt + 1);
        child.set_spacing(8, 8);
        body(child, /*measure=*/false);
    }
    ui.allocate_rect(Size{avail.width, kOuterT + box.height + kOuterB});
}

// A glyph, then a wrapped 12 pt text of a strong and a muted part.
void glyph_and_text(Ui& ui, std::string_view glyph, std::string_view strong, std::string_view muted,
                    bool paint) {
    const ThemeColors& theme = ui.theme();
    constexpr float kGlyph = 14, kGap = 8;
    TextJob job;
    job.sections.push_back(text_section(strong, text_style::note_medium, theme.text));
    job.sections.push_back(text_section(muted, text_style::note, theme.text_muted));
    const float width = ui.available_width();
    // The text wraps in what the glyph and the gap leave: a scope 300 wide gives 300 - 14 - 8 =
    // 278. The floor of 1 covers a scope narrower than the glyph.
    job.wrap_width = std::max(1.0f, width - kGlyph - kGap);
    const Galley g = layout_text(job);
    const Rect r = ui.allocate_rect(Size{width, std::max(kGlyph, g.height)});
    // This exit must stay after the allocation, because the measuring pass of `note_box` learns
    // the height from the space claimed above.
    if (!paint || !ui.is_visible(r)) return;
    ui.painter().icon(Point{r.x, r.y}, kGlyph, font(text_style::icon), text_style::icon.size,
                      theme.text_faint, glyph);
    paint_galley(ui.painter(), g, Point{r.x + kGlyph + kGap, r.y});
}

void show_title_line(Ui& ui, const core::Register& reg) {
    const ThemeColors& theme = ui.theme();
    std::vector<TextSection> sections;
    // The label is preferred and the register's name stands in when it is empty. A note follows in
    // a fainter colour, after a middle dot.
    sections.push_back(
        text_section(reg.label.empty() ? reg.name : reg.label, text_style::note, theme.text_muted));
    if (reg.note) {
        sections.push_back(text_section(" \xC2\xB7 " + *reg.note, text_style::note, theme.text_faint));
    }
    show_framed_text(ui, std::move(sections), Margins{kInspectorSideMargin, kInspectorSideMargin, 8, 2});
}

// The coil switch: OFF and ON chips and the function note. Returns the picked value, none when nothing
// was picked or the last coil write is still pending.
std::optional<bool> coil_switch_row(Ui& ui, bool bit_on, bool pending) {
    // The last values, 0 and 1, are what `selection` is compared with below; a changed order or
    // number has to be followed there.
    static const std::array<SegOption, 2> options = {
        SegOption{"OFF", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, 0},
        SegOption{"ON", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, 1}};
    std::optional<bool> click;
    framed(ui, kInspectorSideMargin, kInspectorSideMargin, 4, 4, 8, 6, ui.id("coil-switch"), [&](Ui& inner) {
        row_of(inner, kChipTrackHeight, 10, inner.id("row"), [&](Ui& row) {
            keep_toast_clear(row, row.max_rect());
            std::uint8_t selection = bit_on ? 1 : 0;
            // The control is drawn and handled even while a write is pending; only its result is
            // dropped. The pick is not compared with `bit_on` here, so the caller gets whatever
            // the control reports.
            if (chip_segmented_control(row, options, selection, false, row.theme().text,
                                       row.theme().text_faint) &&
                !pending) {
                click = selection == 1;
            }
            TextJob note;
            note.sections.push_back(text_section("FC05 \xC2\xB7 FF00 = ON, 0000 = OFF", text_style::small,
                                                 row.theme().text_faint));
            const Galley g = layout_text(note);
            const Rect r = row.allocate_rect(Size{g.width, g.height});
            if (row.is_visible(r)) paint_galley(row.painter(), g, Point{r.x, r.y});
        });
    });
    return click;
}

void coil_write_status_row(Ui& ui, const app::CoilWriteStatus& s) {
    const ThemeColors& theme = ui.theme();
    framed(ui, kInspectorSideMargin, kInspectorSideMargin, 2, 2, 8, 6, ui.id("coil-status"), [&](Ui& inner) {
        // Stays empty until the write has finished, and `status_line` is then told so by
        // `!s.finished`. A finished write gets a cross or a check mark, in the colour of its
        // result.
        std::optional<StatusIcon> glyph;
        if (s.finished) {
            glyph = StatusIcon{std::string(s.failed ? icon::circle_x : icon::circle_check),
                               s.failed ? theme.danger : theme.success};
        }
        TextJob text;
        text.sections.push_back(text_section(s.text, text_style::note, s.failed ? theme.danger : theme.text));
        status_line(inner, glyph, !s.finished, text);
    });
}

// The write editor of a holding register; its typed value and write request go into `out`.
void show_write_editor(Ui& ui, const InspectorInput& in, const core::Register& reg,
                       app::DeviceViewState& state, InspectorOutput& out) {
    const ThemeColors& theme = ui.theme();
    const std::size_t index = in.register_index;
    // A reference into the view state: the field edits this string in place, and
    // `value_text_parse` finds the new text there through the same index.
    std::string& text = state.value_texts[index];
    // The parse of the text as it stands: after the field, of what was typed in this frame.
    auto parse = [&]() -> const core::Result<app::PreparedWrite, std::string>& {
        return app::value_text_parse(state, reg, in.unit.unit, index);
    };
    // Taken before the field runs, so the heading follows the text as the frame began. Don't use
    // this pointer below the field, where the text may have changed; call `parse()` again.
    const auto* parsed = parse().ok() ? &parse().value() : nullptr;
    inspector_heading(ui, "Write", app::write_heading_side(reg, parsed), false);

    framed(ui, kInspectorSideMargin, kInspectorSideMargin, 4, 10, 8, 6, ui.id("write-editor"),
           [&](Ui& inner) {
               // The value field, and the unit after it.
               row_of(inner, kFormFieldHeight, 12, inner.id("value-row"), [&](Ui& row) {
                   // A unit takes 44 px off the field: a row of 300 leaves 256 for the field and,
                   // after the spacing of 12, 32 for the unit.
                   const float w =
                       reg.unit.empty() ? row.available_width() : std::max(1.0f, row.available_width() - 44);
                   // Kept in the kit's memory between frames, because a commit is seen as a change
                   // from focused to not focused. It is a reference, so assigning to it stores the
                   // new state.
                   bool& was_editing = row.kit().memory().get<bool>(row.id("value-editing"));
                   const Response r = form_text_field(row, text, "new value", false, w);
                   out.value_typed = out.value_typed || r.changed;
                   // The field lets go of the focus on Enter: that commits the value, once, and nothing else
                   // in this frame sees the key.
                   const bool committed = was_editing && !r.has_focus && take_enter_key(row.kit());
                   // Must come after the test above, which needs the focus of the previous frame.
                   // That test asks for the Enter key last, so the key is taken only in a frame
                   // where this field has just lost the focus; losing it by a click elsewhere
                   // commits nothing.
                   was_editing = r.has_focus;
                   // Enter on a text that does not parse requests nothing; the error shows below
                   // instead.
                   if (committed && parse().ok()) out.write_requested = true;
                   if (!reg.unit.empty()) {
                       TextJob u;
                       u.sections.push_back(text_section(reg.unit, text_style::note, theme.text_faint));
                       const Galley g = layout_text(u);
                       const Rect ur = row.allocate_rect(Size{g.width, g.height});
                       if (row.is_visible(ur)) paint_galley(row.painter(), g, Point{ur.x, ur.y});
                   }
               });
               // Parsed again because the field may have changed the text in this frame; the
               // preview, the error and the button thus agree with what is on screen.
               const auto& result = parse();
               if (result.ok()) {
                   std::vector<TextSection> sections;
                   for (const auto& p : app::raw_write_line(reg, result.value())) {
                       // Parts in the Text and Name tones are set in monospace, the rest in the
                       // note style.
                       const bool mono = p.tone == Tone::Text || p.tone == Tone::Name;
                       sections.push_back(text_section(p.text,
                                                       mono ? text_style::mono_note_medium : text_style::note,
                                                       tone_color(theme, p.tone)));
                   }
                   show_framed_text(inner, std::move(sections), Margins{});
                   // Built from the same prepared PDU as the line above, with the framing of this
                   // connection's transport and this unit's number, so the preview follows the
                   // value as it is typed.
                   const Galley hex = show_coloured_frame_hex(
                       app::request_frame(app::connection_framing(in.conn.profile.transport), in.unit.unit,
                                          result.value().pdu),
                       kDecodeMono, theme);
                   const Rect hr = inner.allocate_rect(Size{inner.available_width(), hex.height});
                   if (inner.is_visible(hr)) paint_galley(inner.painter(), hex, Point{hr.x, hr.y});
               } else if (!core::trim(text).empty()) {
                   // Reached only when the trimmed text is not empty, so an untouched field shows
                   // neither a preview nor an error.
                   row_of(inner, 16, 5, inner.id("error-row"), [&](Ui& row) {
                       paint_icon(row, icon::circle_alert, theme.danger, 12);
                       TextJob e;
                       e.sections.push_back(text_section(result.error(), text_style::note, theme.danger));
                       e.wrap_width = std::max(1.0f, row.available_width());
                       const Galley g = layout_text(e);
                       const Rect er = row.allocate_rect(Size{g.width, g.height});
                       if (row.is_visible(er)) paint_galley(row.painter(), g, Point{er.x, er.y});
                   });
               }
               // The range on the left, "Write…" on the right.
               const Rect br = inner.allocate_rect(Size{inner.available_width(), 24});
               keep_toast_clear(inner, br);
               {
                   // Two scopes share the strip `br`, one filled from the left and one from the
                   // right. The button therefore stays at the right edge even when the register
                   // has no range text.
                   Ui left = inner.child(br, Flow::LeftToRight, inner.id("range"));
                   left.set_cross(Cross::Center);
                   if (const auto range = app::write_range_text(reg)) {
                       TextJob j;
                       j.sections.push_back(text_section(*range, text_style::small, theme.text_faint));
                       const Galley g = layout_text(j);
                       const Rect rr = left.allocate_rect(Size{g.width, g.height});
                       if (left.is_visible(rr)) paint_galley(left.painter(), g, Point{rr.x, rr.y});
                   }
               }
               Ui right = inner.child(br, Flow::RightToLeft, inner.id("write"));
               right.set_cross(Cross::Center);
               ButtonSpec spec;
               spec.label = "Write\xE2\x80\xA6";
               spec.icon = std::string(icon::send);
               spec.icon_size = 14;
               spec.kind = ButtonKind::Primary;
               spec.compact = true;
               spec.enabled = parse().ok();
               // The button and the Enter key set the same flag, so one frame carries at most one
               // request. The flag is only raised here, never cleared, which keeps an Enter seen
               // earlier in the frame.
               if (show_button(right, spec).clicked && parse().ok()) out.write_requested = true;
           });
}

}  // namespace

void show_read_only_note(Ui& ui, std::string_view connection_name) {
    inspector_heading(ui, "Write", std::nullopt, false);
    // Held in a local because `glyph_and_text` takes a view and the box runs its body twice; the
    // string has to outlive both passes.
    const std::string strong = std::string(connection_name) + " is read-only.";
    note_box(ui, ui.id("read-only-note"), [&](Ui& box, bool measure) {
        glyph_and_text(
            box, icon::eye, strong,
            " Every write is hidden for this connection. Change it under Edit connection \xE2\x80\xBA "
            "Safety.",
            !measure);
    });
}

bool show_simulator_note(Ui& ui) {
    inspector_heading(ui, "Write", std::nullopt, false);
    note_box(ui, ui.id("simulator-note"), [&](Ui& box, bool measure) {
        glyph_and_text(
            box, icon::flask_conical, "Edit values in the Simulator tab.",
            " This device shows what the simulator serves; there is no master link to write through.",
            !measure);
    });
    bool clicked = false;
    // The button has its own frame outside the note box: inside it, the body that runs twice would
    // create the button twice and the second pass would overwrite `clicked`.
    framed(ui, kInspectorSideMargin, kInspectorSideMargin, 0, 4, 8, 6, ui.id("open-simulator"),
           [&](Ui& inner) {
               row_of(inner, 24, 8, inner.id("row"), [&](Ui& row) {
                   ButtonSpec spec;
                   spec.label = "Open Simulator";
                   spec.icon = std::string(icon::flask_conical);
                   spec.icon_size = 14;
                   spec.kind = ButtonKind::Secondary;
                   spec.compact = true;
                   clicked = show_button(row, spec).clicked;
               });
           });
    return clicked;
}

InspectorOutput show_register_read_with(Ui& ui, const InspectorInput& in, const app::DeviceViewState& state) {
    InspectorOutput out;
    // A row of another map: nothing is shown for it.
    if (in.register_index >= in.map.registers.size()) return out;
    const core::Register& reg = in.map.registers[in.register_index];
    ui.set_spacing(0, 0);
    ui.add_space(4);
    // A coil or discrete input takes up a single address, hence the width of 1; the other body
    // asks `inspector_register_width` instead.
    show_address_notations(ui, reg.address, reg.kind, 1, in.notation);
    inspector_heading(ui, "Read with", std::nullopt, false);
    inspector_field(ui, "function", app::read_with_function_text(in.kind), ui.theme().text);
    // Discrete inputs and coils that are not writable skip the write part. Read-only is tested
    // before the simulator, so a connection that is both shows the read-only note.
    if (in.kind == core::RegisterKind::Coil && reg.writable) {
        if (in.conn.profile.read_only) {
            show_read_only_note(ui, in.conn.profile.name);
        } else if (engine::is_simulator(in.conn.profile.transport)) {
            out.open_simulator = show_simulator_note(ui);
        } else {
            inspector_heading(ui, "Write", std::nullopt, false);
            const bool written = state.coil_write.status != app::CoilWrite::Status::None;
            // Outcomes are searched only once a coil write has been made. Otherwise `NoRequest`
            // stands in, which is not pending and leaves the switch usable.
            const app::WriteLookup last =
                written ? app::find_write_outcome(state.coil_write.request_id, in.conn.write_outcomes)
                        : app::WriteLookup{app::write_lookup::NoRequest{}};
            // Concerns the last coil write of this view state, whichever register it went to:
            // while a write to register 5 is pending, the switch of register 9 ignores picks too.
            const bool pending = std::holds_alternative<app::write_lookup::Pending>(last);
            out.coil_click = coil_switch_row(ui, in.row.bit_on, pending);
            // The status belongs to the register that was written: after a write to register 5 it
            // shows there and not under register 9.
            if (written && state.coil_write.register_index == in.register_index) {
                coil_write_status_row(ui, app::coil_write_status(last, in.unit.unit));
            }
        }
    }
    // Drawn whichever branch ran above, so read-only and simulated connections get the panel as
    // well.
    show_write_panel(ui, in.changed_at_us, in.conn.write_outcomes, in.unit, reg.address, reg.kind,
                     local_now(in));
    ui.add_space(16);
    return out;
}

InspectorOutput register_inspector_body(Ui& ui, const InspectorInput& in, app::DeviceViewState& state) {
    InspectorOutput out;
    // The index comes from outside and may belong to another map; with an empty map every index
    // stops here. The output then carries no signal.
    if (in.register_index >= in.map.registers.size()) return out;
    const core::Register& reg = in.map.registers[in.register_index];
    ui.set_spacing(0, 0);
    ui.add_space(4);
    show_title_line(ui, reg);
    show_address_notations(ui, reg.address, reg.kind, app::inspector_register_width(reg), in.notation);
    // `decoded` is empty until the register has a reading. The check also guards the dereference
    // in the other branch.
    if (!in.row.decoded) {
        const std::array<app::NoteSection, 1> note = {app::NoteSection{"Not read yet.", false}};
        show_inspector_note(ui, icon::clock, note, false);
    } else {
        show_decode_sections(ui, reg, app::reading_words(in.unit, in.register_index), *in.row.decoded,
                             invalid_text_of(in.row));
    }
    if (reg.writable) {
        if (in.conn.profile.read_only) {
            show_read_only_note(ui, in.conn.profile.name);
        } else if (engine::is_simulator(in.conn.profile.transport)) {
            out.open_simulator = show_simulator_note(ui);
        } else {
            // The only branch that changes `state`: the editor keeps its typed text there. The two
            // notes leave an earlier text as it was.
            show_write_editor(ui, in, reg, state, out);
        }
    }
    show_write_panel(ui, in.changed_at_us, in.conn.write_outcomes, in.unit, reg.address, reg.kind,
                     local_now(in));
    ui.add_space(16);
    return out;
}

}  // namespace korvel::ui
