/*
 * Keeps the width of a resizable side panel and draws its field rows, headings, footer and notes.
 * The chosen width and the record of a running drag live in the kit's memory; a drag changes only
 * the width shown, and the stored one follows when the drag stops. The resize function acts on
 * what the handle reported last, shows the panel, then places the handle at the edge of the
 * rectangle it got back. Rows and headings take their space first and paint only if visible, with
 * text layouts from the kit's cache.
 */
#include "ui/kit/inspector.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "ui/kit/fonts.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/resize_edge.hpp"

namespace korvel::ui {
namespace {

// The handle strip around the panel's left edge.
constexpr float kHandleOutside = 4;
// Inside and outside together make a strip 7 px wide: a panel at x 500 is gripped from 496 to 503.
constexpr float kHandleInside = 3;
constexpr float kHandleIdleAlpha = 0.6f;  // the highlight under the pointer; focus shows it fully

// Field rows.
constexpr TextStyleFont kFieldHint{Family::Proportional, 10.5f};
constexpr float kFieldValueLead = 6;
constexpr float kFieldIndent = 26;  // the text's left edge in the row
// Equals the text's indent of 26 plus the hint's right margin of 10, so change the three together.
constexpr float kFieldWrapInset = 36;
constexpr float kFieldHintGap = 8;
constexpr float kFieldMinWrap = 40;
constexpr float kFieldMinHeight = 24;
constexpr float kFieldPadY = 2;
constexpr float kFieldHintRight = 10;
constexpr float kFieldHintBand = 20;  // the first line's band the hint is centred in

// Headings.
constexpr float kHeadingGap = 6;
constexpr float kInspectorHeadingHeight = 30;
constexpr float kHeadingIndent = 12;
constexpr float kHeadingWrapInset = 24;
constexpr float kSubtitleGap = 6;  // title's end to subtitle, beyond the title's indent

// Footers.
constexpr float kFooterSpacing = 12;

// Writes and asks for a frame unconditionally; the callers compare first, so that an unchanged
// width causes no extra frame.
void store_width(Kit& kit, float w) {
    kit.memory().get<float>(inspector_width_id) = w;
    kit.request_frame();
}

}  // namespace

// ---- Pure parts ----

float inspector_width_rule(float w) {
    // Must come before the clamp, which would let a NaN through and turn an infinity into one of
    // the limits instead of the default.
    if (!std::isfinite(w)) return inspector_default_width;
    return std::round(std::clamp(w, inspector_min_width, inspector_max_width));
}

// The handle is on the left edge, so moving right narrows the panel: a start of 300 with a drag of
// -40 asks for 340, before the limits apply.
float inspector_live_width(float start_width, float drag_dx) {
    return inspector_width_rule(start_width - drag_dx);
}

// Left widens and right narrows, matching the direction the edge moves; both together cancel out.
int inspector_key_steps(bool left, bool right) {
    return (left ? 1 : 0) - (right ? 1 : 0);
}

float inspector_usable_width(const Rect& screen) {
    // Each edge is rounded by itself before subtracting, the same way tip_wrap_width measures the
    // screen.
    const auto round32 = [](float v) { return std::round(v * 32.0f) / 32.0f; };
    return round32(screen.x + screen.width) - round32(screen.x);
}

bool inspector_full_width(const Rect& screen) {
    return inspector_usable_width(screen) <= inspector_full_width_limit;
}

Rect inspector_handle_rect(const Rect& panel) {
    return Rect{panel.x - kHandleOutside, panel.y, kHandleOutside + kHandleInside, panel.height};
}

// With 300 available and a hint 50 wide, the text gets 300 - 36 - 58 = 206. With 60 and no hint,
// 24 would be left, so the minimum of 40 applies.
float inspector_field_wrap_width(float available, std::optional<float> hint_width) {
    const float hint = hint_width ? *hint_width + kFieldHintGap : 0.0f;
    return std::max(available - kFieldWrapInset - hint, kFieldMinWrap);
}

// A text 14 high would need 18 and gets the minimum of 24; one 40 high gets 44.
float inspector_field_height(float text_height) {
    return std::max(text_height + 2 * kFieldPadY, kFieldMinHeight);
}

TextJob inspector_field_job(std::string_view key, std::string_view value, Color32 value_color,
                            const ThemeColors& theme) {
    TextJob job;
    job.sections.push_back(text_section(key, text_style::monospace, theme.accent_value));
    job.sections.push_back(text_section(":", text_style::monospace, theme.code_dim));
    // The space after the colon is this section's lead, not a character in the text.
    job.sections.push_back(text_section(value, text_style::monospace, value_color, kFieldValueLead));
    return job;
}

// ---- Width ----

float inspector_width(Kit& kit) {
    // Looks the entry up without changing it; until a width has been stored, the default stands
    // in.
    const float* w = kit.memory().find<float>(inspector_width_id);
    return w != nullptr ? *w : inspector_default_width;
}

void set_inspector_width(Kit& kit, float width) {
    const float w = inspector_width_rule(width);
    // Compared after the rule has been applied, so asking for 312.3 while 312 is stored changes
    // nothing.
    if (w == inspector_width(kit)) return;
    store_width(kit, w);
}

// The width to show now: the stored one, or during a drag the start width less the whole distance
// dragged. Starting from the same width each time keeps rounding from adding up over frames.
float inspector_drag_resize(Kit& kit) {
    const float w = inspector_width(kit);
    const InspectorDrag* drag = kit.memory().find<InspectorDrag>(inspector_drag_id);
    if (drag == nullptr) return w;
    const std::optional<float> dx = resize_edge_drag_dx(kit, drag->handle);
    return dx ? inspector_live_width(drag->start_width, *dx) : w;
}

// Call once per frame for a handle. The handle's last report is handled before the panel is shown,
// so a stored change already affects this frame's panel.
void inspector_resize_handle(Ui& ui, WidgetId handle, const std::function<Rect(float width)>& show_panel,
                             float widest) {
    Kit& kit = ui.kit();
    // At full width there is no edge to pull: the panel is shown without a handle, and `widest`
    // isn't applied.
    if (inspector_full_width(kit.screen())) {
        show_panel(inspector_drag_resize(kit));
        return;
    }
    // The minimum wins over a smaller `widest`, so the panel never gets narrower than
    // inspector_min_width through this cap.
    const auto capped = [&](float w) { return std::min(w, std::max(widest, inspector_min_width)); };

    const std::optional<ResizeEdgeLast> last = resize_edge_last(kit, handle);
    if (last) {
        if (last->drag_started) {
            kit.memory().get<InspectorDrag>(inspector_drag_id) = InspectorDrag{handle, inspector_width(kit)};
        } else if (last->drag_stopped) {
            // The final width has to be worked out while the drag record exists. Were the record
            // forgotten first, inspector_drag_resize would return the stored width and the drag
            // would have no effect.
            const float w = inspector_width_rule(capped(inspector_drag_resize(kit)));
            if (w != inspector_width(kit)) store_width(kit, w);
            kit.memory().forget<InspectorDrag>(inspector_drag_id);
        } else if (last->double_clicked) {
            if (inspector_width(kit) != inspector_default_width) store_width(kit, inspector_default_width);
        } else if (!last->dragging) {
            // Arrow keys count only while no drag is running, so the two can't compete for the
            // width.
            const FocusKeys& keys = kit.focus().keys_for(handle);
            if (const int d = inspector_key_steps(keys.left, keys.right); d != 0)
                set_inspector_width(kit, capped(inspector_width(kit) + float(d) * inspector_key_step));
        }
    }

    // The cap applies to the width shown, while the stored one stays as it was. A panel squeezed
    // by a small `widest` therefore regains its width once there is room.
    const Rect panel = show_panel(capped(inspector_drag_resize(kit)));

    // The drag of the last frame keeps the handle lit while the pointer runs ahead of it.
    const Rect strip = inspector_handle_rect(panel);
    resize_edge(ui, handle, strip, ResizeEdgeLook{strip, kHandleIdleAlpha, true, last && last->dragging});
}

// ---- Rows ----

InspectorFieldLayout inspector_field_layout(Ui& ui, std::string_view key, std::string_view value,
                                            Color32 value_color, std::optional<std::string_view> hint) {
    const ThemeColors& theme = ui.theme();
    // Rows are drawn every frame and their texts seldom change: their layouts are kept.
    TextLayoutCache& layouts = ui.kit().layouts();
    InspectorFieldLayout out;
    // The hint is laid out first because its width reduces the room the text may wrap in.
    if (hint) {
        TextJob job;
        job.sections.push_back(text_section(*hint, kFieldHint, theme.text_faint));
        out.hint = layouts.layout(job);
    }
    TextJob job = inspector_field_job(key, value, value_color, theme);
    job.wrap_width = inspector_field_wrap_width(
        ui.available_width(), out.hint ? std::optional<float>(out.hint->width) : std::nullopt);
    // Set on every path, unlike the hint, which stays null when none is given; inspector_field
    // relies on this.
    out.text = layouts.layout(job);
    return out;
}

Response inspector_field(Ui& ui, const InspectorFieldLayout& layout, std::string_view key) {
    const ThemeColors& theme = ui.theme();
    const Galley& text = *layout.text;
    // Space is taken before the visibility test, so rows scrolled out of view still count towards
    // the content's height.
    const Response r = ui.allocate(Size{ui.available_width(), inspector_field_height(text.height)},
                                   ui.auto_id(), Sense::Hover, true, key);
    if (!ui.is_visible(r.rect)) return r;
    Painter& p = ui.painter();
    if (r.hovered) p.fill(r.rect, theme.fill_sunken);
    paint_galley(p, text, Point{r.rect.x + kFieldIndent, r.rect.y + kFieldPadY});
    if (layout.hint) {
        const Galley& hint = *layout.hint;
        // Aligned by its right end: in a row 300 wide, a hint of 50 starts at 240. The text may
        // reach 26 + 206 = 232, which leaves the gap of 8.
        const float x = r.rect.x + r.rect.width - kFieldHintRight - hint.width;
        // Centred in the first line's band, not the whole row, so it stays beside the key when the
        // value wraps. A hint 12 high sits 2 + 4 = 6 below the row's top.
        const float y = r.rect.y + kFieldPadY + (kFieldHintBand - hint.height) / 2;
        paint_galley(p, hint, Point{x, y});
    }
    return r;
}

Response inspector_field(Ui& ui, std::string_view key, std::string_view value, Color32 value_color,
                         std::optional<std::string_view> hint) {
    return inspector_field(ui, inspector_field_layout(ui, key, value, value_color, hint), key);
}

Response inspector_heading(Ui& ui, std::string_view title, std::optional<std::string_view> subtitle,
                           bool first) {
    const ThemeColors& theme = ui.theme();
    // The gap and the line below only separate a heading from what precedes it, so the first one
    // has neither.
    if (!first) ui.add_space(kHeadingGap);
    const Response r = ui.allocate(Size{ui.available_width(), kInspectorHeadingHeight}, ui.auto_id(),
                                   Sense::Hover, true, title);
    if (!ui.is_visible(r.rect)) return r;
    Painter& p = ui.painter();
    if (!first) {
        // Half a pixel down puts the line's centre in the middle of a pixel row when the heading
        // starts on a whole pixel.
        const float y = r.rect.y + 0.5f;
        p.line(Point{r.rect.x, y}, Point{r.rect.x + r.rect.width, y}, theme.fill_subtle);
    }
    TextJob job;
    job.sections.push_back(text_section(title, text_style::small_semibold, theme.text_muted));
    job.wrap_width = r.rect.width - kHeadingWrapInset;
    TextLayoutCache& layouts = ui.kit().layouts();
    const std::shared_ptr<const Galley> t = layouts.layout(job);
    const float mid = r.rect.y + r.rect.height / 2;
    paint_galley(p, *t, Point{r.rect.x + kHeadingIndent, mid - t->height / 2});
    if (subtitle) {
        TextJob sub;
        sub.sections.push_back(text_section(*subtitle, text_style::small, theme.text_faint));
        const std::shared_ptr<const Galley> s = layouts.layout(sub);
        // Placed after the title's measured width: a title 80 wide puts it 12 + 6 + 80 = 98 from
        // the left. Both are centred on the same middle line, though their heights may differ.
        paint_galley(p, *s, Point{r.rect.x + kHeadingIndent + kSubtitleGap + t->width, mid - s->height / 2});
    }
    return r;
}

// ---- Footer ----

Rect inspector_footer(Ui& ui, const Rect& strip, const std::function<void(Ui&)>& body) {
    Ui row = ui.child(strip, Flow::LeftToRight, ui.auto_id());
    row.set_spacing(kFooterSpacing, kFooterSpacing);
    row.set_cross(Cross::Center);
    body(row);
    return row.used();
}

void inspector_note(Ui& ui, std::string_view text) {
    TextJob job;
    job.sections.push_back(text_section(text, text_style::small, ui.theme().text_faint));
    // Held to a single row, so a long note can't grow in height.
    job.max_rows = 1;
    const std::shared_ptr<const Galley> g = ui.kit().layouts().layout(job);
    const Rect r = ui.allocate_rect(Size{g->width, g->height});
    if (ui.is_visible(r)) paint_galley(ui.painter(), *g, Point{r.x, r.y});
}

}  // namespace korvel::ui
