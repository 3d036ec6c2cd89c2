/*
 * Places a detail panel beside a view's content or under it, and draws it. show_inspector makes
 * that choice from the stored width, and both arrangements end in contents, which paints the
 * background, then the title bar, the footer and last the body. The footer's height has to be
 * known before the footer is drawn, so it is kept in the kit's memory under the panel's footer id:
 * each frame lays out with the stored value, measures the row, and stores a changed height for the
 * next frame. The placement functions are plain arithmetic on rects and share no state.
 */
#include "ui/kit/inspector_panel.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "ui/kit/button.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/scroll_area.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/toast_clear.hpp"

namespace korvel::ui {
namespace {

// Title bar.
constexpr float kRowLeft = 12;
constexpr float kRowRight = 6;
constexpr float kRowBottom = 1;  // keeps the row off the divider
constexpr float kRowSpacing = 6;
constexpr float kSubtitleReserve = 32;  // kept free right of the subtitle, for Copy
constexpr float kCopySize = 24;

// Footer.
constexpr float kFooterInset = 12;
constexpr float kFooterMargin = 7;  // above and below the footer row
// The footer's area gets this height instead of the strip's, so a stored height that is still too
// small does not bound the row being measured; the clip around it cuts off what lies outside the
// panel.
constexpr float kFooterMaxHeight = 4096;
// A measurement this close to the stored height is not written back, so tiny differences do not
// keep asking for frames.
constexpr float kFooterTolerance = 0.5f;

// Stacked panel.
constexpr float kStackedShare = 0.45f;

// Salts of the parts' ids and scopes.
constexpr std::uint32_t kHandleSalt = 0x68616E64u;
constexpr std::uint32_t kFooterSalt = 0x666F6F74u;
constexpr std::uint64_t kStackedSalt = 0x737461636Bu;
constexpr std::uint64_t kColumnSalt = 0x636F6C756Du;
constexpr std::uint64_t kTitleSalt = 0x7469746Cu;
constexpr std::uint64_t kCopySalt = 0x636F7079u;
constexpr std::uint64_t kBodySalt = 0x626F6479u;
constexpr std::uint64_t kScrollSalt = 0x7363726Fu;
constexpr std::uint64_t kFooterClipSalt = 0x66636C70u;

// Hashes the salt with the panel's id as the seed, so the same panel finds its handle and its
// footer height again in every frame. A hash of 0 becomes 1, because 0 is what an id field such as
// InspectorDrag::handle holds when nothing is set.
WidgetId derive(WidgetId panel, std::uint32_t salt) {
    const WidgetId id = ImHashData(&salt, sizeof salt, panel);
    return id != 0 ? id : 1;
}

float float_or_zero(const float* v) {
    return v != nullptr ? *v : 0.0f;
}

// The bar is allocated from `r` itself and not just painted, because contents reads the cursor of
// `r` after this call as the top of the body.
void title_bar(Ui& r, std::string_view title, std::optional<std::string_view> subtitle,
               std::optional<std::string_view> copy_text, bool& copied) {
    const ThemeColors& theme = r.theme();
    const Response bar =
        r.allocate(Size{r.available_width(), inspector_title_height}, r.auto_id(), Sense::Hover, true, title);
    const Rect& b = bar.rect;
    r.painter().line(Point{b.x, b.y + b.height - 0.5f}, Point{b.x + b.width, b.y + b.height - 0.5f},
                     theme.fill_subtle);

    const Rect inner{b.x + kRowLeft, b.y, std::max(0.0f, b.width - kRowLeft - kRowRight),
                     std::max(0.0f, b.height - kRowBottom)};
    Ui row = r.child(inner, Flow::LeftToRight, kTitleSalt, true);
    row.set_cross(Cross::Center);
    row.set_spacing(kRowSpacing, 0);

    // The bar is drawn every frame and its texts seldom change: their layouts are kept.
    TextLayoutCache& layouts = r.kit().layouts();
    const std::shared_ptr<const Galley> t = layouts.layout(text_job(title, text_style::title, theme.text));
    const Rect tr = row.allocate_rect(Size{t->width, t->height});
    if (row.is_visible(tr)) paint_galley(row.painter(), *t, Point{tr.x, tr.y});

    if (subtitle) {
        TextJob job;
        job.sections.push_back(text_section(*subtitle, text_style::mono_small, theme.text_faint));
        // The 32 px cover the row's 6 px spacing and the 24 px Copy button with 2 px to spare:
        // with 200 px left after the title, the subtitle wraps at 168.
        job.wrap_width = std::max(0.0f, row.available_width() - kSubtitleReserve);
        const std::shared_ptr<const Galley> s = layouts.layout(job);
        const Rect sr = row.allocate_rect(Size{s->width, s->height});
        if (row.is_visible(sr)) paint_galley(row.painter(), *s, Point{sr.x, sr.y});
    }

    if (copy_text) {
        Ui right = row.child(row.available(), Flow::RightToLeft, kCopySalt);
        right.set_cross(Cross::Center);
        if (icon_button(right, icon::copy, inspector_copy_tip, kCopySize).clicked) {
            // The clipboard call takes a zero-terminated string, which a string_view does not
            // promise, hence the copy.
            ImGui::SetClipboardText(std::string(*copy_text).c_str());
            copied = true;
        }
    }
}

// Draws the footer in the strip from `b`, the body's bottom, to the panel's bottom, then measures
// what its items covered. Before the first measurement that strip has no height, yet `footer`
// still runs, which is how the height becomes known.
void footer_area(Ui& r, WidgetId panel, float b, const std::function<void(Ui&)>& footer) {
    const Rect rr = r.max_rect();
    const float bottom = rr.y + rr.height;
    r.painter().line(Point{rr.x, b + 0.5f}, Point{rr.x + rr.width, b + 0.5f}, r.theme().fill_subtle);
    keep_toast_clear(r, Rect{rr.x, b, rr.width, std::max(0.0f, bottom - b)});

    const WidgetId foot = inspector_footer_id(panel);
    Ui clip =
        r.child(Rect{rr.x, b, rr.width, std::max(0.0f, bottom - b)}, Flow::TopDown, kFooterClipSalt, true);
    const Rect area_rect{rr.x + kFooterInset, b + kFooterMargin, std::max(0.0f, rr.width - 2 * kFooterInset),
                         kFooterMaxHeight};
    Ui area = clip.child(area_rect, Flow::TopDown, foot);
    // The row grows to its tallest item, which the last measurement gives; its items are centred in it.
    Kit& kit = r.kit();
    const float stored = inspector_footer_height(kit, panel);
    const float least = ImGui::GetFrameHeight();
    // The stored height includes both margins, so they come off here: 44 stored gives a 30 px row.
    // With nothing stored the difference is -14 and the toolkit's frame height is used.
    const float row_height = std::max(least, stored - 2 * kFooterMargin);
    const Rect used =
        inspector_footer(area, Rect{area_rect.x, area_rect.y, area_rect.width, row_height}, footer);
    // This adds back the margins that row_height took off, so a footer whose items keep their
    // height measures the same again and the requests for frames end.
    const float measured = std::max(least, used.height) + 2 * kFooterMargin;
    if (std::abs(measured - stored) > kFooterTolerance) {
        kit.memory().get<float>(foot) = measured;
        // The toolkit cannot lay a frame out again: the next frame places the body with this height.
        kit.request_frame();
    }
}

// The panel's contents in `r`, which they fill.
void contents(Ui& r, WidgetId panel, bool stacked, std::string_view title,
              std::optional<std::string_view> subtitle, std::optional<std::string_view> copy_text,
              bool& copied, const std::function<void(Ui&)>& body, const std::function<void(Ui&)>& footer) {
    const ThemeColors& theme = r.theme();
    const Rect rr = r.max_rect();
    const float bottom = rr.y + rr.height;
    // Without spacing the cursor stands right at the bar's lower edge after title_bar, which is
    // where the body begins.
    r.set_spacing(0, 0);
    Painter& p = r.painter();
    p.fill(rr, theme.fill_base);
    // The line runs along the edge shared with the content: the top when stacked, the left
    // otherwise.
    if (stacked)
        p.line(Point{rr.x, rr.y + 0.5f}, Point{rr.x + rr.width, rr.y + 0.5f}, theme.fill_popup);
    else
        p.line(Point{rr.x + 0.5f, rr.y}, Point{rr.x + 0.5f, bottom}, theme.fill_popup);

    title_bar(r, title, subtitle, copy_text, copied);

    // In a panel lower than the title bar the cursor lies past the bottom; the cap keeps the
    // body's height from going negative.
    const float top = std::min(r.cursor().y, bottom);
    // For example, a top of 236, a bottom of 600 and a stored footer of 44 give 556, so the body
    // is 320 px high.
    const float b = inspector_body_bottom(
        top, bottom, footer ? std::optional<float>(inspector_footer_height(r.kit(), panel)) : std::nullopt);
    if (footer) footer_area(r, panel, b, footer);
    if (b - top >= inspector_min_body)
        measured_scroll_body(r, Rect{rr.x, top, rr.width, b - top}, kBodySalt, kScrollSalt, body);
}

}  // namespace

// With the default least view of 581 and a 380 px panel, an area of 960 leaves 580 and stacks,
// while 961 leaves exactly 581 and does not.
bool inspector_stacked(float area_width, float panel_width, float least_view) {
    return area_width - panel_width < least_view;
}

// The counterpart of inspector_stacked: a panel of exactly this width still leaves `least_view`,
// so a drag held to it does not tip the layout into stacking. An area of 1000 with 581 needed
// allows 419.
float inspector_widest(float area_width, float least_view) {
    return std::max(0.0f, area_width - least_view);
}

float inspector_stacked_height(float footer_height, float available_height) {
    const float h = std::max(0.0f, available_height);
    // With a 44 px footer, the least height is 80: an area of 600 gives 270 by the share, one of
    // 100 gives 80, and one of 60 gives 60, since the area's own height has the last word.
    return std::min(std::max(footer_height + inspector_title_height, std::round(kStackedShare * h)), h);
}

// Panel and view together cover `avail` without overlapping, and negative sizes count as 0.
// `width` matters only beside the content, `footer_height` only when stacked. An area 1000 px wide
// at x 0 with a width of 380 puts the panel at 620 and leaves the view 620 px.
InspectorPlacement inspector_placement(const Rect& avail, bool stacked, float width, float footer_height) {
    const float w = std::max(0.0f, avail.width);
    const float h = std::max(0.0f, avail.height);
    if (stacked) {
        const float ph = inspector_stacked_height(footer_height, h);
        return {Rect{avail.x, avail.y + h - ph, w, ph}, Rect{avail.x, avail.y, w, h - ph}};
    }
    const float pw = std::min(width, w);
    return {Rect{avail.x + w - pw, avail.y, pw, h}, Rect{avail.x, avail.y, w - pw, h}};
}

float inspector_body_bottom(float body_top, float panel_bottom, std::optional<float> footer_height) {
    if (!footer_height) return panel_bottom;
    // When the footer needs more than the room under the title bar, the body shrinks to nothing
    // and the footer gets what there is: top 236, bottom 260 and a footer of 44 give 236, not 216.
    return std::max(body_top, panel_bottom - *footer_height);
}

WidgetId inspector_handle_id(WidgetId panel) {
    return derive(panel, kHandleSalt);
}

WidgetId inspector_footer_id(WidgetId panel) {
    return derive(panel, kFooterSalt);
}

float inspector_footer_height(Kit& kit, WidgetId panel) {
    // Looks the value up with find, which adds no entry, so asking about a panel that was never
    // measured leaves the memory as it was.
    return float_or_zero(kit.memory().find<float>(inspector_footer_id(panel)));
}

Rect show_inspector(Ui& region, WidgetId id, std::string_view title, std::optional<std::string_view> subtitle,
                    std::optional<std::string_view> copy_text, bool& copied,
                    const std::function<void(Ui&)>& body, const std::function<void(Ui&)>& footer,
                    float least_view, float most_width) {
    Kit& kit = region.kit();
    const Rect avail = region.available();
    const float stored_footer = footer ? inspector_footer_height(kit, id) : 0.0f;

    // The stored width decides, so that a drag never moves the panel under the content.
    if (inspector_stacked(avail.width, std::min(inspector_width(kit), most_width), least_view)) {
        // The width is passed as 0 because a stacked placement does not read it.
        const InspectorPlacement at = inspector_placement(avail, true, 0, stored_footer);
        Ui panel = region.child(at.panel, Flow::TopDown, kStackedSalt ^ id, true);
        contents(panel, id, true, title, subtitle, copy_text, copied, body, footer);
        return at.view;
    }

    // Filled in by the callback below, which inspector_resize_handle runs before it returns; the
    // locals captured by reference depend on that too.
    Rect view;
    inspector_resize_handle(
        region, inspector_handle_id(id),
        [&](float width) {
            // The live width of a drag does not know `most_width`, so the cap used in the stacking
            // test is applied here again.
            const float w = std::min(width, most_width);
            const InspectorPlacement at = inspector_placement(avail, false, w, stored_footer);
            view = at.view;
            Ui panel = region.child(at.panel, Flow::TopDown, id, true);
            // The column keeps the full width; a narrower panel clips it.
            Ui column =
                panel.child(Rect{at.panel.x, at.panel.y, w, at.panel.height}, Flow::TopDown, kColumnSalt);
            contents(column, id, false, title, subtitle, copy_text, copied, body, footer);
            return at.panel;
        },
        inspector_widest(avail.width, least_view));
    return view;
}

}  // namespace korvel::ui
