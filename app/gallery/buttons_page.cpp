// Every button look: the four kinds in their normal, hot (selected) and disabled looks, both sizes,
// with icon and shortcut badge, icon-only; icon buttons of the three sizes, a key badge and a paragraph.
// The first button has the keyboard focus, so its ring shows.
#include <string>

#include "gallery/gallery.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/lucide_icons.hpp"

namespace korvel::gallery {
namespace {

using ui::ButtonKind;
using ui::ButtonSpec;

// The order here is the order of the rows. A new kind needs an entry here as well as in kind_name,
// since the compiler does not notice when it is absent from this list.
constexpr ButtonKind kKinds[] = {ButtonKind::Secondary, ButtonKind::Primary, ButtonKind::Ghost,
                                 ButtonKind::Danger};

// There is no default case, so a compiler that checks switches can warn about an unhandled kind.
// The return after the switch covers values outside the enumerators and gives an empty label.
std::string kind_name(ButtonKind k) {
    switch (k) {
        case ButtonKind::Secondary:
            return "Secondary";
        case ButtonKind::Primary:
            return "Primary";
        case ButtonKind::Ghost:
            return "Ghost";
        case ButtonKind::Danger:
            return "Danger";
    }
    return {};
}

}  // namespace

void draw_buttons_page(ui::Ui& page) {
    // The margin is 20 px on each side, hence the 40 taken off: a page 800 wide leaves 760. The
    // origin is a fixed 20, 20, which fits a page whose rect starts at zero.
    ui::Ui ui = page.child(ui::Rect{20, 20, page.max_rect().width - 40, page.max_rect().height - 40},
                           ui::Flow::TopDown, 1);
    ui.set_spacing(12, 14);
    // Incremented before use, so the four rows get 11 to 14, well below the 50 of the icon row.
    std::uint64_t salt = 10;
    for (ButtonKind kind : kKinds) {
        ui::Ui row = ui.child(ui.allocate_rect({ui.available_width(), 28}), ui::Flow::LeftToRight, ++salt);
        row.set_cross(ui::Cross::Center);
        row.set_spacing(12, 0);
        const std::string name = kind_name(kind);
        ui::show_button(row, ButtonSpec{.label = name, .kind = kind});
        // Setting selected gives the hot look without a pointer, so all rows can show it at once.
        ui::show_button(row, ButtonSpec{.label = "Hot", .kind = kind, .selected = true});
        ui::show_button(row, ButtonSpec{.label = "Disabled", .kind = kind, .enabled = false});
        ui::show_button(
            row, ButtonSpec{.label = "Retry", .icon = std::string(ui::icon::refresh_cw), .kind = kind});
        ui::show_button(row, ButtonSpec{.label = "New connection",
                                        .icon = std::string(ui::icon::plus),
                                        .shortcut = "Ctrl N",
                                        .kind = kind});
        ui::show_button(
            row,
            ButtonSpec{.label = "Copy", .icon = std::string(ui::icon::copy), .kind = kind, .compact = true});
        ui::show_button(row, ButtonSpec{.label = "Edit", .kind = kind, .compact = true, .selected = true});
        ui::show_button(
            row,
            ButtonSpec{
                .label = "Delete", .icon = std::string(ui::icon::trash_2), .kind = kind, .icon_only = true});
        ui::show_button(row, ButtonSpec{.label = "Send",
                                        .icon = std::string(ui::icon::send),
                                        .kind = kind,
                                        .compact = true,
                                        .icon_only = true});
    }

    // The row is 28 px high, the same as the largest of the three icon buttons.
    ui::Ui icons = ui.child(ui.allocate_rect({ui.available_width(), 28}), ui::Flow::LeftToRight, 50);
    icons.set_cross(ui::Cross::Center);
    icons.set_spacing(12, 0);
    for (float size : {20.0f, 24.0f, 28.0f}) ui::icon_button(icons, ui::icon::search, "Search", size);

    // The badge is a painted shape, so its text is laid out first and its rect made from the
    // measured width plus 12: a 34 px text gives 46. Taking the rect from the icon row places it
    // after the last icon button.
    ui::TextJob key;
    key.sections.push_back(ui::text_section("Ctrl K", ui::text_style::badge, ui.theme().text_muted));
    const ui::Galley badge = ui::layout_text(key);
    const ui::Rect badge_rect = icons.allocate_rect({badge.width + 12, 18});
    ui::paint_key_badge(ui.painter(), badge_rect, badge, ui.theme().fill_base, ui.theme().fill_popup,
                        ui.theme().text_muted);

    // This goes into the outer column, so it starts below the icon row and has the full width to
    // wrap in.
    ui::show_paragraph(ui,
                       "Buttons keep nothing between frames: the view that draws one decides what its click "
                       "does. A disabled button still shows its tip, and only a keyboard user sees the focus "
                       "ring.",
                       ui::text_style::body, ui.theme().text_muted);
}

}  // namespace korvel::gallery
