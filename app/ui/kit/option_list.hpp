#pragma once
// The option lists of drop-downs: one row per option in the look of a checkable menu row, the current
// one marked, and the list bodies that report the option the user picks.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/kit/kit.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// Asks the selected row of the list in popup `popup` to take the focus and come into view, once: a
// drop-down does this when it opens its list.
void request_option_reveal(Kit& kit, WidgetId popup);

// One option row of a drop-down's list: a checkable menu row, its mark when `selected`. The selected
// row takes up a pending reveal of its popup.
Response select_option(Ui& ui, std::string_view label, bool selected);
// The same row under the name the choice widgets use.
inline Response seg_option(Ui& ui, std::string_view label, bool selected) {
    return select_option(ui, label, selected);
}

// One row per option, in order, the `current` one selected; a picked row's index goes to `result`
// (picking the current one too). `current` is not changed here.
void seg_options_row(Ui& ui, std::span<const std::string> options, std::optional<std::size_t> current,
                     std::optional<std::size_t>& result);
// One row per option, in order, the `current` one selected; picking another row makes it current and
// sets `changed` (never cleared here); picking the current one changes nothing.
void seg_options_row_in_place(Ui& ui, std::span<const std::string> options, std::size_t& current,
                              bool& changed);
// The select box's list body.
inline void select_list_rows(Ui& ui, std::span<const std::string> options, std::size_t& current,
                             bool& changed) {
    seg_options_row_in_place(ui, options, current, changed);
}

}  // namespace korvel::ui
