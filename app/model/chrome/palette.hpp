#pragma once
// The command palette's model: building its rows, the matching and ranking of a query, the selection
// keys and the activation (its state is the actions' `UiState`). Drawing the panel and its rows belongs
// to the chrome.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/actions/actions.hpp"
#include "model/actions/ui_state.hpp"

namespace korvel::app {

inline constexpr std::size_t palette_group_limit = 40;

// Rebuilds the rows: actions, then per row its connection, devices, registers and go-to rows, then the
// maps; stably sorted by group.
void rebuild_palette_items(PaletteState& palette, const WorkbenchState& app, const Store& store);
// Matches the query against the rows and ranks the matches.
void match_palette(PaletteState& palette);

// The selection keys pressed this frame (already filtered by their modifiers).
struct PaletteKeys {
    bool down = false;  // ArrowDown
    bool ctrl_j = false;
    bool up = false;
    bool home = false;
    bool end = false;
    bool enter = false;
};
struct PaletteKeyOutcome {
    std::optional<std::size_t> activate;  // the item index to activate
    bool scroll_to_selection = false;
};
PaletteKeyOutcome apply_palette_keys(PaletteState& palette, const PaletteKeys& keys);

// Closes the palette and carries out the row's action. An index outside the actions does nothing.
void activate_palette_item(ActionContext& ctx, std::size_t item);

}  // namespace korvel::app
