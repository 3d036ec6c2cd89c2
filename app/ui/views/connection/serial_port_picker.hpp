#pragma once
// The serial port picker, the first block of the connection form's serial transport: the "Port" label
// with Rescan, the listed ports as rows to choose from, and the notes under them.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "korvel/engine/shared.hpp"
#include "model/views/connection/serial_port_picker.hpp"
#include "model/workbench/app_state.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

inline constexpr float kPortRowHeight = 50;

// Paints one note under the picker (the form's field note: its glyph, then its marked text).
using PortNotePainter = std::function<void(Ui& ui, std::string_view glyph, std::string_view text)>;

struct SerialPortPickerArgs {
    app::PortPickerState& state;
    std::string_view serial_path;  // the draft's, as typed
    std::span<const engine::ConnStatus> statuses;
    std::optional<std::string_view> editing_id;  // the edited connection's id
    app::PortScanStarter start;                  // starts a listing (Rescan)
    PortNotePainter note;
};

struct SerialPortPickerResult {
    // A chosen path: the window puts it into the draft and drops the last test result.
    std::optional<std::string> chosen_path;
    // The listed port the draft's path names, for the permission and latency callouts.
    std::optional<app::SerialPortEntry> matched;
};

SerialPortPickerResult show_serial_port_picker(Ui& ui, const SerialPortPickerArgs& args);

// Once per frame of the window, whatever section it shows: takes a finished listing (see
// `app::poll_port_scan`) and asks for the next frame while one still runs.
void poll_serial_ports(Kit& kit, app::PortPickerState& state, std::string& serial_path,
                       std::optional<app::PendingToast>& toast);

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
