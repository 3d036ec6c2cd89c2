/*
 * Runs the window's single toast from its slot, one frame at a time. Views first report the areas
 * they need free through `keep_toast_clear`; `show_toast` then lays out the body, derives the
 * card's height and resting place, advances the clock with `toast_step` and paints the result. A
 * view that reports after `show_toast` has run is not heeded in that frame. The clock lives in the
 * `Toast` itself, while the reported areas live in the kit's memory, stamped with their frame
 * number.
 */
#include "ui/kit/toast.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ui/kit/drawing.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/input.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/painter.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/utf8.hpp"

namespace korvel::ui {
namespace {

constexpr float kCardWidth = 356.0f;
// Text starts 42 px into the card, so this leaves 15 px free at the right edge.
constexpr float kWrap = 299.0f;
constexpr float kBodyLine = 15.95f;
constexpr int kBodyRows = 4;

float round_to(float v, float step) {
    return std::round(v / step) * step;
}

constexpr float kClearGap = 8;  // between the card and what it keeps clear of
// Where the frame's rects to keep clear of are kept; no widget uses this id.
constexpr WidgetId kKeepClearId = 0x70A57C1Eu;

// The rects of one frame: a record of an earlier frame counts as empty.
struct KeepClear {
    int frame = -1;
    std::vector<Rect> rects;
};

}  // namespace

// The curve gives x and y from a parameter t, so t is searched for first: `bx` rises with t, and
// each halving keeps the half that holds `x`. At t = 0.5 the curve has x = 0.3125 and y = 0.5375,
// so an input of 0.3125 returns about 0.5375. Inputs below 0 or above 1 end up next to 0 or 1.
float toast_ease(float x) {
    auto bx = [](float t) {
        return 3 * (1 - t) * (1 - t) * t * 0.25f + 3 * (1 - t) * t * t * 0.25f + t * t * t;
    };
    auto by = [](float t) { return 3 * (1 - t) * (1 - t) * t * 0.1f + 3 * (1 - t) * t * t + t * t * t; };
    float lo = 0, hi = 1;
    for (int i = 0; i < 20; ++i) {
        const float m = (lo + hi) * 0.5f;
        if (x > bx(m))
            lo = m;
        else
            hi = m;
    }
    return by((lo + hi) * 0.5f);
}

ToastStep toast_step(Toast& toast, double now, bool pointer_over) {
    if (!toast.created) {
        // The first call only marks the toast and asks for another frame; the second call starts
        // the clock at age 0.
        if (!toast.raised) {
            toast.raised = true;
            return ToastStep{.hidden = true, .opacity = 0, .redraw_now = true};
        }
        toast.created = now;
    }
    double age;
    if (pointer_over) {
        // While the pointer stays, age is frozen at the moment it arrived, and so is the phase.
        if (!toast.paused_since) toast.paused_since = now;
        age = *toast.paused_since - *toast.created;
    } else {
        // Moving the start forward by the pause lets age go on where it stopped: created at 10,
        // paused at 12 and left at 15 gives a start of 13 and an age of 2.
        if (toast.paused_since) {
            *toast.created += now - *toast.paused_since;
            toast.paused_since.reset();
        }
        age = now - *toast.created;
    }
    const double remaining = toast_life - age;
    ToastStep s;
    // Tested first, since from age 4.2 on the fade branch would match as well.
    if (remaining <= -toast_fade_out) {
        s.clear = true;
        s.redraw_now = true;
        s.opacity = 0;
    } else if (age < toast_slide_in) {
        s.opacity = toast_ease(float(age / toast_slide_in));
        s.redraw_now = true;
    } else if (remaining < 0) {
        // Until the toast is cleared, the curve is read from 0 to 0.5: at age 4.1, for instance,
        // at 0.25.
        s.opacity = 1.0f - toast_ease(float(0.5 * (age - toast_life) / toast_fade_out));
        s.redraw_now = true;
    } else {
        s.opacity = 1.0f;
        // One wake-up at the start of the fade is enough, as nothing moves before it. Under the
        // pointer no time is running down, so none is set.
        if (!pointer_over) s.redraw_after = std::max(remaining, 0.0);
    }
    return s;
}

float toast_card_height(int body_rows) {
    if (body_rows <= 0) return 40.0f;
    // One row gives 15.95 + 42.85 = 58.8, so 59; four rows give 106.65, so 107.
    return std::ceil(float(body_rows) * kBodyLine + 42.85f);
}

std::vector<std::string> toast_body_rows(std::string_view text, float width, int max_rows,
                                         const MeasureText& measure) {
    // A limit of 0 has to be caught here, because to a `TextJob` it means no limit at all.
    if (text.empty() || max_rows <= 0) return {};
    TextJob job;
    TextSection body;
    body.text = std::string(text);
    job.sections.push_back(std::move(body));
    job.wrap_width = width;
    job.max_rows = max_rows;
    // Each character is measured alone, so a row's width is a sum of single widths. The section
    // has no font; only the text of the rows is used, not their heights.
    const Galley g = layout_text(job, [&measure](const TextSection&, char32_t c) {
        std::string one;
        append_utf8(one, c);
        return measure(one);
    });
    std::vector<std::string> rows;
    for (const GalleyRow& row : g.rows) {
        std::string r;
        for (const GlyphRun& run : row.runs) r += g.text(run);
        rows.push_back(std::move(r));
    }
    return rows;
}

float toast_card_top(float top, float height, float left, float right, std::span<const Rect> clear, float gap,
                     float ceiling) {
    // Each pass either settles or rises above one more rect, so as many passes as rects suffice.
    for (std::size_t pass = 0; pass <= clear.size(); ++pass) {
        bool moved = false;
        for (const Rect& r : clear) {
            const bool across = r.x < right && r.x + r.width > left;
            // Strict comparisons let a card rest exactly `gap` away. With top 500, height 59, gap
            // 8 and a rect at y 540, the card rises to 473; its lower edge plus the gap is then
            // 540, which no longer counts as covering.
            const bool covers = r.y < top + height + gap && r.y + r.height > top - gap;
            if (across && covers && r.width > 0 && r.height > 0) {
                top = r.y - gap - height;
                moved = true;
            }
        }
        if (!moved) break;
    }
    // The ceiling wins: without enough room above, the card stays in the window even if it covers
    // a rect.
    return std::max(top, ceiling);
}

void keep_toast_clear(Ui& ui, const Rect& r) {
    const Rect shown = intersect(r, ui.clip());
    if (shown.width <= 0 || shown.height <= 0) return;
    KeepClear& k = ui.kit().memory().get<KeepClear>(kKeepClearId);
    // The first report of a frame discards the rects of the earlier one.
    if (k.frame != frame_number()) k = KeepClear{frame_number(), {}};
    k.rects.push_back(shown);
}

void show_toast(Kit& kit, ShellServices& shell, std::optional<Toast>& slot) {
    if (!slot) return;
    Toast& toast = *slot;
    const ImGuiIO& io = ImGui::GetIO();
    const double now = ImGui::GetTime();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float right = round_to(vp->WorkPos.x + vp->WorkSize.x, 1.0f / 32.0f);
    const float bottom = round_to(vp->WorkPos.y + vp->WorkSize.y, 1.0f / 32.0f);

    ImFont* body_font = font(text_style::small);
    const MeasureText measure = [body_font](std::string_view s) {
        return text_width(body_font, text_style::small.size, s);
    };
    const std::vector<std::string> rows = toast_body_rows(toast.body, kWrap, kBodyRows, measure);
    const float height = toast_card_height(int(rows.size()));
    const float bo = std::round((kBodyLine - 11.0f) * 0.5f);  // the row of the 11-point font
    const KeepClear* keep = kit.memory().find<KeepClear>(kKeepClearId);
    // If no view reported in this frame, the record is still an old one and is ignored.
    const std::span<const Rect> clear = keep != nullptr && keep->frame == frame_number()
                                            ? std::span<const Rect>(keep->rects)
                                            : std::span<const Rect>();
    const float left = right - 16 - kCardWidth;
    const ImVec2 min(left, toast_card_top(bottom - 36 - height, height, left, left + kCardWidth, clear,
                                          kClearGap, vp->WorkPos.y));
    const ImVec2 max(min.x + kCardWidth, min.y + height);
    const ImVec2 m = io.MousePos;
    // Tested against the resting place, not the sliding card, so the animation cannot move the
    // card in or out from under a still pointer.
    const bool over = m.x >= min.x && m.x <= max.x && m.y >= min.y && m.y <= max.y;

    const ToastStep step = toast_step(toast, now, over);
    // Repaints are requested before the early returns: a hidden first frame needs the next one to
    // start its clock.
    if (step.redraw_now) shell.repaint();
    if (step.redraw_after) shell.repaint_after(*step.redraw_after);
    if (step.clear) {
        // This destroys the record that `toast` refers to, so nothing may use it afterwards.
        slot.reset();
        return;
    }
    if (step.hidden) return;
    const float p = std::clamp(step.opacity, 0.0f, 1.0f);
    // The card slides by its own height: fully below its place at p = 0, in place at p = 1.
    const float dy = height * (1.0f - p);
    const Rect card{min.x, min.y + dy, kCardWidth, height};
    const ThemeColors& t = current_theme();
    Painter& painter = kit.overlay();
    const OpacityGuard fade(painter, p);
    painter.shadow(card, 8, t.shadow);
    painter.fill(card, t.fill_card, 8);
    painter.stroke(card, t.fill_popup, 8, 1);
    painter.icon(Point{std::round(card.x + 12), std::round(card.y + (height - 16) * 0.5f)}, 16,
                 font(text_style::icon_large), text_style::icon_large.size, t.success,
                 glyph_text(toast.icon));
    TextJob title;
    title.sections.push_back(text_section(toast.title, text_style::body, t.text));
    title.wrap_width = kWrap;
    paint_galley(painter, layout_text(title),
                 Point{card.x + 42, std::round(card.y + 20.425f - 13.0f * 0.5f)});
    // With `bo` at 2, the first row starts 33.85 px below the card's top, the second at 49.8.
    float y = card.y + 11 + 18.85f + 2 + bo;
    for (const std::string& row : rows) {
        painter.text(Point{card.x + 42, y}, body_font, 11, t.text_muted, row);
        y += kBodyLine;
    }
}

}  // namespace korvel::ui
