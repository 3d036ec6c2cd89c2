#pragma once
// The notes row under a map tab's toolbar: the read plan, the validation's findings and the remarks as
// entries of an icon and a short text, flowing left to right and wrapping onto further lines.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "model/views/map/map_notes.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

// Where the entries of the sizes given go in a row `width` px wide (their top-left corners relative to
// the row's), and the row's height, its margins included.
struct NotesRowLayout {
    std::vector<Point> entries;
    float height = 0;
};
NotesRowLayout layout_notes_row(std::span<const Size> entry_sizes, float width);

// Rebuilds `notes` from the draft when it was built for another generation or notation, then draws the
// row across the scope's width, taking the height it needs. Without a draft nothing is drawn and the
// cache is left as it is. The laid-out texts are kept under `id` until the notes, the width or the colours
// change, and only the entries in sight are painted.
void show_map_notes_row(Ui& ui, WidgetId id, const ThemeColors& theme, std::optional<app::NotesCache>& notes,
                        const core::Map* draft, std::uint64_t generation, core::AddressNotation notation);

}  // namespace korvel::ui
