#pragma once
// The registers view's decisions, apart from its drawing: the table a frame shows, what the clicks and
// keys of a frame select, send and open, and the toast that tells how a coil write went. The draw
// file fills one input record per frame from what it drew and hands the outcome on; nothing here
// needs a frame.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/engine/shared.hpp"
#include "model/views/device/register_rows.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/workbench/workspace.hpp"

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

// The tab's connection, unit and map as the frame's published status holds them, and the kind of
// register the table shows.
struct RegistersFrame {
    const engine::ConnStatus& conn;
    const engine::UnitStatus& unit;
    const core::Map& map;
    std::uint64_t revision = 0;  // the unit's (unit_revision)
    core::AddressNotation notation = core::AddressNotation::Protocol;
    core::RegisterKind kind = core::RegisterKind::Holding;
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
    bool write_requested = false;     // the inspector's "Write…", or Enter in its value field
    std::optional<bool> coil_picked;  // the coil switch: ON (true) or OFF (false)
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
// and a tab without a selection on its first row. Writes the kind into `frame`.
void begin_registers_frame(DeviceViewState& state, RegistersFrame& frame);

// The end of a frame: what its input does to the table it drew. `last_request_id` is the application's
// write counter; a write takes the next number and the step hands the counter back.
RegistersStep registers_step(DeviceViewState& state, const RegistersFrame& frame, const RegistersInput& input,
                             std::uint64_t last_request_id);

}  // namespace korvel::app
