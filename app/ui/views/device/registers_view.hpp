#pragma once
// The Registers sub-tab of a device tab: the toolbar, the register or coil grid and the inspector of
// the selected register. It draws and gathers the frame's clicks and keys; what they do is the model
// step's (model/views/device/registers_step.hpp).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/engine/shared.hpp"
#include "model/texts/register_text.hpp"
#include "model/views/device/decode_text.hpp"
#include "model/views/device/registers_step.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

void show_registers_view(Ui& ui, ViewContext& ctx, app::DeviceViewState& state,
                         const engine::ConnStatus& conn, const engine::UnitStatus& unit, const core::Map& map,
                         core::RegisterKind kind);

// ---- Pure parts ----

// The kind tabs in their order (holding, input, coils, discrete), each enabled when the map has
// registers of its kind; `counts` is indexed by the kind's code.
std::vector<SegOption> register_kind_options(const std::array<std::size_t, 4>& counts);
using app::count_register_kinds;

// The Poll/Pause button for the application's polling flag, and Read now.
ButtonSpec poll_button_spec(bool polling);
ButtonSpec read_now_button_spec();
// The status strip's Export CSV; icon-only, with the label as its hover text, where the strip is narrow.
ButtonSpec export_csv_button_spec(bool with_label);

// What the layout level is chosen from: the kind tabs' track widths (all wide, all compact, the enabled
// ones compact), the buttons' half at each of the levels 0 … 4, and the header row's width.
struct LevelWidths {
    float tabs_wide = 0, tabs_compact = 0, tabs_shown = 0;
    std::array<float, 5> buttons{};
    float row = 0;
};
int registers_layout_level(const LevelWidths& w, bool simulator);
// The kind tabs handed to the toolbar at `level`.
std::vector<SegOption> kind_options_for_level(std::span<const SegOption> all, int level, bool compact_fits);

// What the status strip shows, from the widths of its parts.
struct StripWidths {
    float count = 0, summary = 0, response = 0, time = 0;  // time 0 when there is none
    float notation = 0, export_button = 0, strip = 0;
};
struct StripFit {
    bool summary = false, response = false, time = false, notation = false;
    bool export_label = false;  // the Export button with its label, else icon-only
};
StripFit fit_status_strip(const StripWidths& w);

// The strip's response text, in the words the explorer and the status bar use for the unit.
std::string response_text(const engine::ConnStatus& conn, const engine::UnitStatus& unit);

// Three options that set the notation; nothing else.
void show_notation_control(core::AddressNotation& notation, Ui& ui);
// The notation popup's content: the options touching.
void notation_popup_body(core::AddressNotation& notation, Ui& ui);

// ---- Writes ----

// Puts the write review into the modal slot, dropping the modal that was there.
void open_write_review(ViewContext& ctx, app::WriteReviewOpening opening);

}  // namespace korvel::ui
