#pragma once
// The body of a device tab: one unit on one open connection. A header with the sub-tab chips and the
// device actions (Edit map, Copy as mbpoll, the More menu), the banners, then the chosen sub-tab's
// body. The view queues engine commands and raises requests in the tab's state; it never calls the
// engine.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/map.hpp"
#include "korvel/engine/model.hpp"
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

// The kind the register table shows: the stored one while the map has it, else the first of holding,
// input, coil and discrete that the map has; holding for an empty map.
core::RegisterKind resolve_register_kind(const core::Map& map, std::optional<core::RegisterKind> stored);

// Block write is offered on a writable, non-simulator connection whose map has a writable group.
bool block_write_offered(const engine::ConnectionProfile& profile, const core::Map& map);

// The stored sub-tab, Registers while none is chosen or when Block write is not offered.
app::DeviceView resolve_sub_tab(std::optional<app::DeviceView> stored, bool block_write);

// The chips: "Registers" ("Coils" for a map of coils with no input or holding register), "Chart",
// "Traffic", and "Block write" when offered.
std::vector<SegOption> device_sub_tab_options(const core::Map& map, bool block_write);

// The mbpoll command that reads the first planned block of the kind, on Serial RTU and Modbus TCP
// only; none otherwise or when nothing of the kind is read.
std::optional<std::string> device_mbpoll_command(const engine::ConnectionProfile& profile, std::uint8_t unit,
                                                 const core::Map& map, core::RegisterKind kind);

// ---- Widgets ----

// One label in a child area of its own, its rect rounded to 1/32 px; the parent's cursor moves past it.
void cell_label(Ui& ui, std::string_view text);

void show_device_view(Ui& ui, ViewContext& ctx, app::DeviceViewState& state);

}  // namespace korvel::ui
