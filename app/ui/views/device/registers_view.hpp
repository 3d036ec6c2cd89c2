#pragma once
// The Registers sub-tab of a device tab: the toolbar, the register or coil grid and the inspector of
// the selected register.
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
#include "model/workbench/workspace.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/option_chips.hpp"
#include "ui/kit/ui.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

void show_registers_view(Ui& ui, ViewContext& ctx, app::DeviceViewState& state,
                         const engine::ConnStatus& conn, const engine::UnitStatus& unit, const core::Map& map,
                         core::RegisterKind kind);

// ---- Pure parts ----

// The kind tabs in their order (holding, input, coils, discrete), each enabled when the map has
// registers of its kind; `counts` is indexed by the kind's code.
std::vector<SegOption> register_kind_options(const std::array<std::size_t, 4>& counts);
std::array<std::size_t, 4> count_register_kinds(const core::Map& map);

// The Poll/Pause button for the application's polling flag, and Read now.
ButtonSpec poll_button_spec(bool polling);
ButtonSpec read_now_button_spec();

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


// The strip's response text: "no reply" while the unit backs off, else the last response in ms
// rounded up.
std::string response_text(const engine::UnitStatus& unit);

// The coil write's state as the inspector tells it; the flags drive the registers view's toast.
using app::coil_write_status;
using app::CoilWriteStatus;

// Three options that set the notation; nothing else.
void show_notation_control(core::AddressNotation& notation, Ui& ui);
// The notation popup's content: the options touching.
void notation_popup_body(core::AddressNotation& notation, Ui& ui);

// ---- Selection ----

// The row of `rows` (anything with a `register_index`) that shows the selected register; none when
// there is no selection, when it lies outside a map of `map_size` registers, or when no row shows it.
template <typename Rows>
std::optional<std::size_t> selected_row_of(const std::optional<std::size_t>& selection, const Rows& rows,
                                           std::size_t map_size) {
    if (!selection || *selection >= map_size) return std::nullopt;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].register_index == *selection) return i;
    return std::nullopt;
}

// ---- Writes ----

// What the write review of one register starts from.
struct WriteReviewOpening {
    std::string connection;
    std::size_t register_index = 0;
    std::uint8_t unit = 0;
    std::string value_text;
    bool as_sent = false;  // shown as if already sent, with request id 0 (a screenshot preset)
    bool operator==(const WriteReviewOpening&) const = default;
};
// Puts the write review into the modal slot, dropping the modal that was there.
void open_write_review(ViewContext& ctx, WriteReviewOpening opening);

// Whether the connection takes writes from the interface: not read-only and not a simulator.
bool connection_takes_writes(const engine::ConnStatus& conn);

// What a pick of ON or OFF on a coil does: sent at once (FC05), or, on a live plant, the write review
// first; nothing for a register that is not a writable coil or a connection that takes no writes.
enum class CoilClickRoute : std::uint8_t { Send, Review, Ignore };
CoilClickRoute coil_click_route(const engine::ConnStatus& conn, const core::Register& reg);

}  // namespace korvel::ui
