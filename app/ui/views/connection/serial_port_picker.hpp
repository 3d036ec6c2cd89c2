#pragma once
// The serial port picker, the first block of the connection form's serial transport: the "Port" label
// with Rescan, the listed ports as rows to choose from, and the notes under them.
#include <functional>
#include <optional>
#include <string_view>

#include "model/views/connection/serial_port_picker.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

inline constexpr float kPortRowHeight = 50;

// Paints one note under the picker (the form's field note: its glyph, then its marked text).
using PortNotePainter = std::function<void(Ui& ui, std::string_view glyph, std::string_view text)>;

// Draws the picker's view (its rows, then `below_list` when given, then the notes through `note`) and
// puts a clicked row and Rescan into `in`; the window's step takes them.
void show_serial_port_picker(Ui& ui, const app::PortPickerView& view, app::PortPickerInput& in,
                             const PortNotePainter& note, const std::function<void(Ui&)>& below_list = {});

// A chip against `right` on the row's centre line `centre_y`: an 8 px dot in `dot` or the glyph `icon`,
// then `text` in 11 pt medium; `fill` behind it, or the faint overlay. Returns where the row's texts
// must stop (8 px left of the chip).
struct PortChip {
    std::optional<Color32> dot;
    std::string_view icon;
    std::string_view text;
    Color32 text_color;
    std::optional<Color32> fill;
};
float paint_port_chip(Painter& painter, const ThemeColors& theme, const PortChip& chip, float right,
                      float centre_y);

}  // namespace korvel::ui
