/*
 * Builds menu rows and drop-down lists. An action row measures its text, claims space in the
 * scope, then handles input and paints from the response. A drop-down claims and paints its box,
 * asks by an id derived from the box's whether its list is open, and shows the list through a
 * placer that puts the current row over the box. Placement counts in kMenuRowHeight, so the rows
 * of a list must have that height to land there. In a sizing pass action rows and boxes stop once
 * space is claimed, before popup state is touched.
 */
#include "ui/kit/menu.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "ui/kit/fonts.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/option_list.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/text_field.hpp"
#include "ui/kit/text_layout.hpp"

namespace korvel::ui {
namespace {

constexpr float kShortcutGap = 16.0f;  // between the label and the shortcut, counted in the width
constexpr float kRowEdge = 8.0f;       // the shortcut's right edge from the row's
// A 14 px icon centred at 15 covers 8 to 22 px from the left edge, clear of a plain label at 30. A
// 16 px check mark covers 7 to 23 px from the right edge, inside the 32 px reserve.
constexpr float kMarkCentre = 15.0f;   // icon and check mark centres from their edges
constexpr float kRowIconSize = 14.0f;
constexpr float kCheckSize = 16.0f;
constexpr float kActiveRadius = 5.0f;
constexpr float kDisabledRowOpacity = 0.5f;

constexpr float kHeadingSize = 11.0f;
constexpr float kHeadingMinWidth = 210.0f;
constexpr float kHeadingInset = 8.0f;
constexpr float kHeadingAbove = 6.0f;
constexpr float kHeadingLine = 1.45f * kHeadingSize;

// The select box and its list.
constexpr float kChevronSize = 12.0f;
constexpr float kCaptionX = 10.0f;
constexpr float kValueGap = 18.0f;    // from the box's left edge past the caption to the value
// Split as 18 px before the value and 26 after it. In a 160 px box with a 40 px caption the value
// starts at 58 and may be 76 wide, ending at 134; the chevron starts at 140.
constexpr float kValueSpare = 44.0f;  // the box's width not given to caption and value
constexpr float kChevronCentre = 14.0f;
constexpr float kListWidthLess = 9.0f;  // the list's content is this much narrower than the box

}  // namespace

MenuRowMetrics menu_row_metrics(bool checkable) {
    return checkable ? MenuRowMetrics{8, 32, 118} : MenuRowMetrics{30, 8, 210};
}

float menu_item_width(const MenuRowMetrics& m, float label_width, std::optional<float> shortcut_width,
                      float available) {
    // A plain row with a 150 px label and a 40 px shortcut needs 150 + 30 + 56 + 8 = 244 px; with
    // a 100 px label it needs 194 and takes the minimum of 210.
    const float natural =
        label_width + m.label_x + (shortcut_width ? *shortcut_width + kShortcutGap : 0.0f) + m.right_reserve;
    return std::max({natural, m.min_width, available});
}

bool menu_row_active(Ui& ui, const Response& row) {
    Kit& kit = ui.kit();
    const ImGuiIO& io = ImGui::GetIO();
    if (row.hovered) {
        const bool moved = io.MouseDelta.x != 0 || io.MouseDelta.y != 0;
        // A pointer at rest must not take the focus, or it would undo an arrow-key move on the
        // next frame. A hovered disabled row takes no focus but still returns true, so menu_item
        // tests enabled itself.
        if (moved && row.enabled && kit.focus().focused() != row.id) kit.focus().set_focus(row.id);
        return true;
    }
    if (!row.has_focus) return false;
    // The question is about the popup, not this row: a pointer resting on another row hides the
    // focused row's highlight, so two rows do not light up together.
    if (const PopupFrame* popup = current_popup(kit)) return !popup->pointer_inside;
    // Rows outside a popup: the menu is the scope they are drawn in.
    const Point mouse{io.MousePos.x, io.MousePos.y};
    // The scope's rect is cut by its clip, so a pointer over a part scrolled out of view counts as
    // outside. So does an invalid mouse position, which leaves the highlight to the keyboard.
    return !(ImGui::IsMousePosValid() && contains(intersect(ui.max_rect(), ui.clip()), mouse));
}

Response menu_item(Ui& ui, const MenuItemSpec& spec) {
    const ThemeColors& t = ui.theme();
    const MenuRowMetrics m = menu_row_metrics(spec.checked.has_value());
    // The texts are laid out before allocation because their widths decide the row's size. Whether
    // the row is active is known only from the response, so these colours are provisional and
    // recoloured replaces them below.
    const Galley label = one_line(spec.label, text_style::body, t.text);
    std::optional<Galley> shortcut;
    if (spec.shortcut) shortcut = one_line(*spec.shortcut, text_style::small, t.text_faint);
    const float width = menu_item_width(
        m, label.width, shortcut ? std::optional(shortcut->width) : std::nullopt, ui.available_width());
    Response r = ui.allocate(Size{width, kMenuRowHeight}, ui.auto_id(),
                             spec.enabled ? Sense::Click : Sense::Hover, spec.enabled, spec.label);
    if (ui.sizing()) return r;
    // Must come before the visibility test, so that enabled rows scrolled out of sight are
    // registered too.
    if (r.enabled) add_popup_row(ui.kit(), r.id, r.rect);
    // This sets a flag and goes on, so the caller still gets the click in the returned response.
    if (r.clicked)
        if (PopupFrame* popup = current_popup(ui.kit())) popup->close = true;
    if (!r.visible) return r;

    const bool active = r.enabled && menu_row_active(ui, r);
    if (active && r.hovered) ui.kit().set_hand_cursor();
    Painter& p = ui.painter();
    // The guard holds until the function returns, so icon, label, shortcut and mark fade together.
    OpacityGuard fade(p, r.enabled ? 1.0f : kDisabledRowOpacity);
    if (active) p.fill(r.rect, spec.danger ? t.danger : t.primary, kActiveRadius);
    const Color32 on = t.text_on_primary;
    // Active wins over danger: at rest the danger colour is in the text, but once highlighted it
    // fills the background and the text has to contrast with it.
    const Color32 label_color = active ? on : spec.danger ? t.danger : t.text;
    const Color32 icon_color = active ? on : spec.danger ? t.danger : t.text_muted;
    const float cy = r.rect.y + 0.5f * r.rect.height;
    const float right = r.rect.x + r.rect.width;

    if (spec.icon) paint_glyph(p, Point{r.rect.x + kMarkCentre, cy}, kRowIconSize, icon_color, *spec.icon);
    paint_galley_centred(p, recoloured(label, label_color), r.rect.x + m.label_x, cy);
    if (shortcut)
        paint_galley(p, recoloured(*shortcut, active ? on : t.text_faint),
                     Point{right - kRowEdge - shortcut->width, std::round(cy - 0.5f * shortcut->height)});
    if (spec.checked.value_or(false))
        paint_glyph(p, Point{right - kMarkCentre, cy}, kCheckSize, active ? on : t.text_muted, icon::check);
    return r;
}

void menu_separator(Ui& ui) {
    // Asks for no more than the scope offers, so a divider does not widen a menu while it is
    // measured.
    const Response r =
        ui.allocate(Size{ui.available_width(), kMenuSeparatorHeight}, ui.auto_id(), Sense::Hover, true);
    if (!r.visible) return;
    // Across the frame's margin on both sides; the painter puts the line on a pixel centre.
    const float y = r.rect.y + 0.5f * r.rect.height;
    ui.painter().line(Point{r.rect.x - kMenuFrameMargin, y},
                      Point{r.rect.x + r.rect.width + kMenuFrameMargin, y}, ui.theme().fill_popup);
}

void menu_heading(Ui& ui, std::string_view text) {
    const float width = std::max(ui.available_width(), kHeadingMinWidth);
    const Response r = ui.allocate(Size{width, kMenuHeadingHeight}, ui.auto_id(), Sense::Hover, true, text);
    if (!r.visible) return;
    const Galley g = one_line(text, text_style::small, ui.theme().text_faint, width - 2 * kHeadingInset);
    // The text is centred in a 15.95 px line starting 6 px down, then rounded to a whole pixel: a
    // 14 px galley in a row at y 100 gives 106.975, so 107.
    const float top = std::round(r.rect.y + kHeadingAbove + 0.5f * (kHeadingLine - g.height));
    paint_galley(ui.painter(), g, Point{r.rect.x + kHeadingInset, top});
}

WidgetId select_list_id(const Ui& ui, WidgetId box) {
    // The shift makes room for a tag in the low byte, giving the list a seed of its own. The same
    // box in the same scope must give the same id each frame, or an open list would not be found
    // again.
    return ui.id((std::uint64_t(box) << 8) | 0x4cu);
}

Point select_list_origin(const Rect& box, std::size_t index) {
    // Works back from the box's centre. For a box at y 100, 30 high, and index 2, the centre is
    // 115, so the row must start at 101; two rows above it take 56, so the first starts at 45 and
    // the frame kMenuFrameInset higher. Nothing is clamped here, so the point may lie off the
    // screen.
    const float cy = box.y + 0.5f * box.height;
    return Point{box.x - kMenuFrameOutline,
                 cy - 0.5f * kMenuRowHeight - kMenuRowHeight * float(index) - kMenuFrameInset};
}

SelectListPlace place_select_list(const Rect& box, Size outer, std::size_t index, const Rect& screen) {
    const Point o = select_list_origin(box, index);
    auto clamp_into = [](float v, float len, float lo, float hi) {
        // std::clamp needs ordered bounds, so a length that fills or exceeds the range goes to its
        // start instead.
        return len >= hi - lo ? lo : std::clamp(v, lo, hi - len);
    };
    SelectListPlace out;
    out.outer.x = clamp_into(o.x, outer.width, screen.x, screen.x + screen.width);
    out.outer.width = outer.width;
    if (outer.height <= screen.height) {
        out.outer.y = clamp_into(o.y, outer.height, screen.y, screen.y + screen.height);
        out.outer.height = outer.height;
        return out;
    }
    // Taller than the screen: all of the screen, scrolled so that the current row lies over the box,
    // or as near as the ends of the list allow, and in view in any case.
    out.outer.y = screen.y;
    out.outer.height = screen.height;
    const float viewport = screen.height - 2 * kMenuFrameInset;
    const float content = outer.height - 2 * kMenuFrameInset;
    const float row_top = kMenuRowHeight * float(index);
    const float over_box = box.y + 0.5f * box.height - 0.5f * kMenuRowHeight;
    // If the wanted place is 100 px below the viewport's top, row 20 starts at 560 and scrolls by
    // 460. Row 2 starts at 56 and would need -44, which the last clamp turns into 0, leaving it 56
    // px down.
    float scroll = row_top - (over_box - (out.outer.y + kMenuFrameInset));
    // The row's bottom edge sets the least scroll and its top edge the greatest.
    scroll = std::clamp(scroll, row_top + kMenuRowHeight - viewport, row_top);
    // Comes last, so the ends of the list win over lining the row up with the box.
    out.scroll = std::clamp(scroll, 0.0f, std::max(0.0f, content - viewport));
    return out;
}

namespace {

// A click on a drop-down's box opens its list with the current row revealed; whether the list is open.
bool drop_down_open(Ui& ui, const Response& box, WidgetId list) {
    // A click while the list is open neither opens it again nor asks for another reveal.
    if (box.clicked && !popup_open(ui.kit(), list)) {
        open_popup(ui.kit(), list, box.id);
        request_option_reveal(ui.kit(), list);
    }
    return popup_open(ui.kit(), list);
}

// The open list of a drop-down, its row `row` over the box.
// `max_rows_height`: rows taller than this scroll in a list that starts with its first row over the box.
void show_drop_down_list(Ui& ui, WidgetId list, const Rect& box, std::size_t row, float content_width,
                         const std::function<void(Ui&)>& rows, std::optional<float> max_rows_height = std::nullopt) {
    // Captured by value, so the placer holds no reference to the caller's box or limit.
    const PopupPlacer place = [box, row, max_rows_height](Size outer, const Rect& screen) {
        Rect room = screen;
        // A list over the limit gets a smaller room: a band as tall as the limit plus the frame,
        // its top where row 0 would lie over the box. It is then too tall for the band, so
        // place_select_list scrolls it. With 560 px of rows, a limit of 300 and row 15, the row
        // starts at 420 but scrolling ends at 260, so it shows 160 px down.
        if (max_rows_height && outer.height - 2 * kMenuFrameInset > *max_rows_height) {
            const float height = std::min(screen.height, *max_rows_height + 2 * kMenuFrameInset);
            const float top = select_list_origin(box, 0).y;
            // The height is at most the screen's, which keeps the clamp's bounds in order and the
            // band on the screen.
            room = Rect{screen.x, std::clamp(top, screen.y, screen.y + screen.height - height), screen.width, height};
        }
        const SelectListPlace s = place_select_list(box, outer, row, room);
        return PopupPlace{s.outer, s.scroll};
    };
    show_popup(ui, list, place, rows, content_width);
}

}  // namespace

bool select_box(Ui& ui, std::string_view caption, std::span<const std::string> options, std::size_t& index,
                float width) {
    Kit& kit = ui.kit();
    const ThemeColors& t = ui.theme();
    const WidgetId id = ui.auto_id();
    const Response r = ui.allocate(Size{width, kSelectBoxHeight}, id, Sense::Click, true, caption);
    if (ui.sizing()) return false;
    const WidgetId list = select_list_id(ui, id);
    const bool open = drop_down_open(ui, r, list);

    if (r.visible) {
        Painter& p = ui.painter();
        const Galley cap = one_line(caption, text_style::caption, t.text_faint);
        const std::string_view value = index < options.size() ? std::string_view(options[index]) : "";
        const Galley val = one_line(value, text_style::monospace, t.text, width - cap.width - kValueSpare);
        const float cy = r.rect.y + 0.5f * r.rect.height;
        paint_text_field_frame(p, r.rect, t, open || r.has_focus, false);
        paint_galley_centred(p, cap, r.rect.x + kCaptionX, cy);
        paint_galley_centred(p, val, r.rect.x + cap.width + kValueGap, cy);
        paint_glyph(p, Point{r.rect.x + r.rect.width - kChevronCentre, cy}, kChevronSize, t.text_muted,
                    icon::chevron_down);
        if (r.hovered) kit.set_hand_cursor();
    }

    bool changed = false;
    // Stands outside the visibility block, so an open list is still shown when its box is scrolled
    // out of sight. The value is already painted by now, so a pick appears in the box on the next
    // frame.
    if (open)
        show_drop_down_list(ui, list, r.rect, index < options.size() ? index : 0, width - kListWidthLess,
                            [&](Ui& body) { select_list_rows(body, options, index, changed); });
    return changed;
}

std::optional<std::size_t> choice_field(Ui& ui, std::string_view name, std::string_view current,
                                        bool monospace, std::span<const std::string> options, bool enabled) {
    constexpr float kChoiceTextX = 11, kChoiceTextSpare = 48, kChoiceChevronCentre = 19;
    constexpr float kChoiceChevronSize = 16, kChoiceListWidthLess = 9, kChoiceListRowsMax = 300;
    Kit& kit = ui.kit();
    const ThemeColors& t = ui.theme();
    const float width = std::max(1.0f, ui.available_width());
    const WidgetId id = ui.auto_id();
    const Response r = ui.allocate(Size{width, kChoiceFieldHeight}, id, Sense::Click, enabled, name);
    if (ui.sizing()) return std::nullopt;
    const WidgetId list = select_list_id(ui, id);
    const bool open = drop_down_open(ui, r, list);
    std::optional<std::size_t> at;
    // Stops at the first match, so of equal options one is marked. Without a match nothing is
    // marked and the list is placed by row 0.
    for (std::size_t i = 0; i < options.size() && !at; ++i)
        if (options[i] == current) at = i;

    if (r.visible) {
        Painter& p = ui.painter();
        // The fade goes into the text and chevron colours, not a guard, so the frame is painted at
        // full strength.
        const float opacity = enabled ? 1.0f : 0.45f;
        const TextStyleFont face = monospace ? text_style::monospace : text_style::body;
        // The text ends at least 37 px from the right edge, 10 px short of the chevron, which
        // starts 27 px from it.
        const Galley val = one_line(current, face, scale_color(t.text, opacity), width - kChoiceTextSpare);
        const float cy = r.rect.y + 0.5f * r.rect.height;
        paint_text_field_frame(p, r.rect, t, !open && r.has_focus, false);
        paint_galley_centred(p, val, r.rect.x + kChoiceTextX, std::round(cy));
        paint_glyph(p, Point{r.rect.x + r.rect.width - kChoiceChevronCentre, cy}, kChoiceChevronSize,
                    scale_color(lerp_color(t.text_muted, t.fill_input, 0.5f), opacity), icon::chevron_down);
        if (r.hovered && enabled) kit.set_hand_cursor();
    }

    // The field does not store the pick: the caller must pass the new option as current, or the
    // old text stays.
    std::optional<std::size_t> picked;
    if (open)
        show_drop_down_list(
            ui, list, r.rect, at.value_or(0), width - kChoiceListWidthLess,
            [&](Ui& body) { seg_options_row(body, options, at, picked); }, kChoiceListRowsMax);
    return picked;
}

}  // namespace korvel::ui
