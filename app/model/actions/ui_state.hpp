#pragma once
// What the interface keeps beside the application object's state and what the actions touch of it:
// the action queue, the modal slot, this frame's clipboard output and the command palette with its
// rows. Matching, keys and activation of the palette belong to the chrome.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/actions/actions.hpp"
#include "model/workbench/color.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

struct PaletteTag {
    Color32 colour;
    std::string text;
    bool operator==(const PaletteTag&) const = default;
};

// One palette row. The search text is derived: lower-case title, one blank, lower-case detail.
struct PaletteItem {
    std::string group;
    Glyph icon = Glyph::None;
    std::string title;
    std::string detail;
    std::optional<std::string> shortcut;
    std::optional<PaletteTag> tag;
    std::optional<Color32> marker;
    bool search_only = false;
    std::string search;         // derived
    std::size_t title_len = 0;  // bytes of `search` that belong to the title

    PaletteItem(std::string group, Glyph icon, std::string title, std::string detail);
};

// What activating a row does.
namespace palette_action {
struct OpenTab {
    Tab tab;
    bool operator==(const OpenTab&) const = default;
};
struct OpenRegister {
    std::size_t reg = 0;
    Tab tab;  // a device tab
    bool operator==(const OpenRegister&) const = default;
};
struct Action {
    AppAction action;
    bool operator==(const Action&) const = default;
};
struct NewConnection {
    bool operator==(const NewConnection&) const = default;
};
struct OpenLogsFolder {
    bool operator==(const OpenLogsFolder&) const = default;
};
struct OpenTabToSide {
    bool operator==(const OpenTabToSide&) const = default;
};
struct SetLayout {
    PaneLayout layout = PaneLayout::Single;
    bool operator==(const SetLayout&) const = default;
};
struct RefreshDevice {
    bool operator==(const RefreshDevice&) const = default;
};
}  // namespace palette_action
using PaletteAction =
    std::variant<palette_action::OpenTab, palette_action::OpenRegister, palette_action::Action,
                 palette_action::NewConnection, palette_action::OpenLogsFolder, palette_action::OpenTabToSide,
                 palette_action::SetLayout, palette_action::RefreshDevice>;

struct PaletteMatch {
    std::size_t item = 0;
    std::uint8_t score = 0;  // 1..3
    bool operator==(const PaletteMatch&) const = default;
};
struct PaletteGroup {
    std::string label;
    std::uint8_t best = 0;
    bool operator==(const PaletteGroup&) const = default;
};

struct PaletteState {
    bool open = false;
    bool focus = false;
    std::string query;
    std::size_t selected = 0;  // index into `matches`
    std::vector<PaletteItem> items;
    std::vector<PaletteAction> actions;  // one per item
    // Working lists, rebuilt every frame while open.
    std::string query_lower;
    std::vector<PaletteMatch> matches;
    std::vector<PaletteGroup> groups;
};

struct UiState {
    std::vector<AppAction> actions;
    std::optional<ModalRequest> modal;
    std::optional<std::string> clipboard;  // this frame's copy-to-clipboard output
    PaletteState palette;
};

// Text in Unicode lower case, one code point at a time (invalid bytes are kept as they are).
std::string to_lower_text(std::string_view text);

// Opens the palette with an empty query, the first row selected and the focus in the field.
void open_palette(PaletteState& palette);

}  // namespace korvel::app
