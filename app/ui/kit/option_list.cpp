#include "ui/kit/option_list.hpp"

#include "ui/kit/menu.hpp"
#include "ui/kit/popup.hpp"

namespace korvel::ui {
namespace {

// Left in the widget memory under a popup's id until its selected row takes it up.
struct RevealOnce {};

}  // namespace

void request_option_reveal(Kit& kit, WidgetId popup) {
    kit.memory().get<RevealOnce>(popup);
}

Response select_option(Ui& ui, std::string_view label, bool selected) {
    Response r = menu_item(ui, MenuItemSpec{.label = std::string(label), .checked = selected});
    if (!selected || ui.sizing()) return r;
    Kit& kit = ui.kit();
    const PopupFrame* popup = current_popup(kit);
    if (popup == nullptr || kit.memory().find<RevealOnce>(popup->id) == nullptr) return r;
    kit.memory().forget<RevealOnce>(popup->id);
    kit.focus().set_focus(r.id);
    reveal_in_popup(kit, r.rect);
    return r;
}

void seg_options_row(Ui& ui, std::span<const std::string> options, std::optional<std::size_t> current,
                     std::optional<std::size_t>& result) {
    for (std::size_t i = 0; i < options.size(); ++i)
        if (select_option(ui, options[i], current == i).clicked) result = i;
}

void seg_options_row_in_place(Ui& ui, std::span<const std::string> options, std::size_t& current,
                              bool& changed) {
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (select_option(ui, options[i], current == i).clicked && i != current) {
            current = i;
            changed = true;
        }
    }
}

}  // namespace korvel::ui
