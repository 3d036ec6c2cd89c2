// An open menu with every kind of row, the pointer on one of them, a select box with its list open
// over it, and closed select boxes.
#include <string>
#include <vector>

#include "gallery/gallery.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/menu.hpp"
#include "ui/kit/option_list.hpp"
#include "ui/kit/popup.hpp"

namespace korvel::gallery {

// Where the menus page's pointer rests: on the menu's "Rename" row.
const ui::Point kMenusPagePointer{90, 125};

void draw_menus_page(ui::Ui& page) {
    ui::Ui left = page.child(ui::Rect{20, 20, 300, 380}, ui::Flow::TopDown, 1);
    const ui::WidgetId menu = left.id("menu");
    const ui::Response more =
        ui::show_button(left, ui::ButtonSpec{.label = "More",
                                             .icon = std::string(ui::icon::chevron_down),
                                             .kind = ui::ButtonKind::Ghost});
    ui::open_popup(left.kit(), menu);
    ui::show_popup(
        left, menu, ui::anchored_popup(more.rect, ui::Side::Below, ui::Side::Above, 4), [](ui::Ui& m) {
            ui::menu_heading(m, "Connection");
            ui::menu_item(
                m, {.icon = std::string(ui::icon::copy), .label = "Copy address", .shortcut = "Ctrl C"});
            ui::menu_item(m, {.icon = std::string(ui::icon::pencil), .label = "Rename", .shortcut = "F2"});
            ui::menu_item(m, {.icon = std::string(ui::icon::x), .label = "Close others", .enabled = false});
            ui::menu_separator(m);
            ui::menu_item(m, {.label = "Show raw frames", .checked = true});
            ui::menu_item(m, {.label = "Follow the newest", .checked = false});
            ui::menu_separator(m);
            ui::menu_item(m, {.icon = std::string(ui::icon::trash_2),
                              .label = "Delete connection\xE2\x80\xA6",
                              .danger = true});
        });

    // The select box's list, opened as a click on the box would open it.
    static const std::vector<std::string> intervals{"100 ms", "250 ms", "500 ms", "1 s", "2 s", "5 s"};
    std::size_t index = 3;
    const ui::Rect right{400, 120, 260, 200};
    {
        ui::Ui probe = page.child(right, ui::Flow::TopDown, 2);
        const ui::WidgetId list = ui::select_list_id(probe, probe.auto_id());
        ui::open_popup(page.kit(), list);
        ui::request_option_reveal(page.kit(), list);
    }
    ui::Ui column = page.child(right, ui::Flow::TopDown, 2);
    ui::select_box(column, "every", intervals, index, 180);

    // Closed boxes: a short value, and one cut to the room the caption leaves.
    static const std::vector<std::string> functions{"Read holding registers (03)",
                                                    "Read input registers (04)"};
    std::size_t function = 0, unit = 0;
    static const std::vector<std::string> units{"17"};
    ui::Ui closed = page.child(ui::Rect{400, 340, 300, 40}, ui::Flow::LeftToRight, 3);
    ui::select_box(closed, "unit", units, unit, 90);
    ui::select_box(closed, "function", functions, function, 180);
}

}  // namespace korvel::gallery
