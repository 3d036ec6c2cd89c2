#pragma once
// The registers view's decisions, apart from its drawing: the table and the inspector a frame shows,
// what the clicks, keys and picks of a frame select, send, save, export and open, and the toast that
// tells how a coil write went. Before drawing, `begin_registers_frame` brings the tab in step with the
// status; the draw file fills one input record per frame from what it drew, calls `registers_step`
// once and hands the outcome on. Nothing here needs a frame.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/engine/shared.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/desktop/file_dialog.hpp"
#include "model/saved/state.hpp"
#include "model/views/device/register_rows.hpp"
#include "model/workbench/app_state.hpp"
#include "model/workbench/register_count.hpp"
#include "model/workbench/workspace.hpp"
#include "model/workbench/write_review_state.hpp"

namespace korvel::app {

// Whether the connection takes writes from the interface: not read-only and not a simulator.
bool connection_takes_writes(const engine::ConnStatus& conn);

// What a pick of ON or OFF on a coil does: sent at once (FC05), or, on a live plant, the write review
// first; nothing for a register that is not a writable coil or a connection that takes no writes.
enum class CoilClickRoute : std::uint8_t { Send, Review, Ignore };
CoilClickRoute coil_click_route(const engine::ConnStatus& conn, const core::Register& reg);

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

// What the write review of one register starts from.
struct WriteReviewOpening {
    std::string connection;
    std::size_t register_index = 0;
    std::uint8_t unit = 0;
    std::string value_text;
    bool as_sent = false;  // shown as if already sent, with request id 0 (a screenshot preset)
    bool operator==(const WriteReviewOpening&) const = default;
};
// The review an opening puts into the modal slot.
WriteReview write_review_of(WriteReviewOpening opening);

// The head of the inspector of the selected register: its title and subtitle, the address it copies
// (none for a coil or discrete input), and the hint over its body (none for a coil or discrete input).
struct InspectorHead {
    std::string title;
    std::string subtitle;
    std::optional<std::string> address;
    std::string hint;
    bool operator==(const InspectorHead&) const = default;
};

// The tab's connection, unit and map as the frame's published status holds them, and the kind of
// register the table shows; then what `begin_registers_frame` found for the frame to show.
struct RegistersFrame {
    const engine::ConnStatus& conn;
    const engine::UnitStatus& unit;
    const core::Map& map;
    std::uint64_t revision = 0;  // the unit's (unit_revision)
    core::AddressNotation notation = core::AddressNotation::Protocol;
    core::RegisterKind kind = core::RegisterKind::Holding;
    const Store* store = nullptr;  // the saved profiles, for the unit's interval
    // Found by begin_registers_frame.
    std::optional<std::size_t> selected_row;  // the row that shows the selected register
    std::optional<std::size_t> scroll_to;     // the table scrolls to this row, once
    std::optional<InspectorHead> inspector;   // the selected register's, with a selected row
    std::uint32_t interval_ms = 0;            // the unit's, as saved, else as polled
    KindCounts kinds{};                       // the map's registers of each kind
};

// What the user did in one frame, as the draw file saw it. The table keys count only while nothing
// else has the keyboard and no modal is open; the draw file leaves them out otherwise.
struct RegistersInput {
    std::optional<core::RegisterKind> kind_picked;  // a kind tab
    bool poll_clicked = false;
    bool read_clicked = false;
    bool key_up = false;
    bool key_down = false;
    bool key_home = false;
    bool key_end = false;
    bool key_page_up = false;
    bool key_page_down = false;
    std::size_t page_rows = 1;  // the rows the table shows at once: what Page Up and Page Down move by
    bool key_enter = false;
    std::optional<core::AddressNotation> notation_picked;  // what the notation control holds
    bool export_clicked = false;                           // the status strip's Export CSV
    std::optional<std::size_t> row_clicked;
    std::optional<std::pair<std::size_t, std::size_t>> row_double_clicked;  // row, column
    bool address_copied = false;                                            // the inspector's copy
    bool value_typed = false;         // the inspector's value field was edited
    bool write_requested = false;     // the inspector's "Write…", or Enter in its value field
    std::optional<bool> coil_picked;  // the coil switch: ON (true) or OFF (false)
    bool simulator_opened = false;    // the inspector's "Open Simulator"
    std::optional<std::uint32_t> interval_picked;  // the toolbar's poll interval
};

// Where the step reaches beyond the tab's state.
struct RegistersPorts {
    Store& store;                            // a picked interval is saved into the unit's profile
    RedrawRequest wake;                      // asks for a frame when the export's save dialog answers
    LocalClock local_clock = &local_now_us;  // names the export's file
};

// What one frame's input comes to, besides the changes to the tab's state.
struct RegistersStep {
    ViewOutcome outcome;
    std::optional<WriteReviewOpening> review;  // opens in the modal slot, replacing what is there
    std::uint64_t last_request_id = 0;         // the application's write counter after the frame
    // The frame drew another table or another selected row than the state now holds: it is better
    // not shown, and the next frame drawn at once.
    bool redraw = false;
};

// The start of a frame, before anything is drawn: the kind the frame shows (a register selected from
// outside, by the palette or the problems list, shows in its own table), the rows rebuilt for it once,
// a tab without a selection on its first row, the selection revealed once, and the inspector's value
// text (`begin_value_editor`). Writes the kind, the selected row, the row to scroll to, the inspector's
// head and the interval into `frame`.
void begin_registers_frame(DeviceViewState& state, RegistersFrame& frame);

// The inspector's value text of map register `index` (the register of `row`), prefilled with the
// register's current value until the user edits it, while the inspector shows its write editor: a
// writable input or holding register on a connection that takes writes.
void begin_value_editor(DeviceViewState& state, const engine::ConnStatus& conn, const core::Register& reg,
                        std::size_t index, const RegisterRow& row);
// The parse of the value text typed for register `index`, kept in the state for the text it was made of.
const core::Result<PreparedWrite, std::string>& value_text_parse(const DeviceViewState& state,
                                                                 const core::Register& reg, std::uint8_t unit,
                                                                 std::size_t index);

// The end of a frame: what its input does to the table it drew. `last_request_id` is the application's
// write counter; a write takes the next number and the step hands the counter back.
RegistersStep registers_step(DeviceViewState& state, const RegistersFrame& frame, const RegistersInput& input,
                             std::uint64_t last_request_id, const RegistersPorts& ports);

}  // namespace korvel::app
