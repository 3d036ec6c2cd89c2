#pragma once
// The body of a device tab: one unit on one open connection. A header with the sub-tab chips and the
// device actions (Edit map, Copy as mbpoll, the More menu), the banners, then the chosen sub-tab's
// body. It draws what the tab's frame holds and hands what the user did to the tab's step
// (model/views/device/device_step.hpp); the sub-tabs draw and step on their own.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "model/views/device/device_step.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

// How much of the header fits: labelled buttons, icon-only buttons, or icon-only chips and the two
// actions only in the More menu.
enum class HeaderLayout : std::uint8_t { Full, IconButtons, Compact };

// The measured widths the header layout is chosen from; 0 for what is not shown.
struct HeaderWidths {
    float chips = 0;      // the chip track with labelled chips
    float edit = 0;       // "Edit map" with its label
    float copy = 0;       // "Copy as mbpoll" with its label
    float copy_icon = 0;  // "Copy as mbpoll" icon-only
};

// ---- Pure parts ----

HeaderLayout header_layout(float available, const HeaderWidths& w);

// The chips of the sub-tabs (`app::device_sub_tabs`).
std::vector<SegOption> device_sub_tab_options(std::span<const app::DeviceSubTab> sub_tabs);

// ---- Widgets ----

// One label in a child area of its own, its rect rounded to 1/32 px; the parent's cursor moves past it.
void cell_label(Ui& ui, std::string_view text);

void show_device_view(Ui& ui, ViewContext& ctx, app::DeviceViewState& state);

}  // namespace korvel::ui
