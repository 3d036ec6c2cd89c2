#pragma once
// The Requests list of the simulator tab: the exchanges the connection's simulator served, newest first,
// read from the connection's frame ring as positions into it, and the text of each cell of the list.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/engine/shared.hpp"
#include "korvel/engine/transport.hpp"
#include "model/workbench/app_state.hpp"
#include "model/workbench/sim_tab_state.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// Rebuilds the rows from the ring when the published revision is not the one they were built at: the
// position of every record the simulator served, from the newest to the oldest.
void refresh_request_rows(SimRequestsState& state, const engine::FrameRing& ring, std::uint64_t revision);

// A frame of the list: the rows of the connection's ring at the status's revision.
void list_sim_requests(SimRequestsState& state, const engine::SharedState& status, const engine::ConnStatus& conn);

// How a request reached the simulator, told from its bytes alone: an RTU frame when its CRC checks out
// (its unit is the first byte), else a Modbus TCP frame, whose unit is byte 6 when its header holds up
// and 0 otherwise.
struct RequestFraming {
    bool mbap = false;
    std::uint8_t unit = 0;
    bool operator==(const RequestFraming&) const = default;
};
RequestFraming guess_request_framing(std::span<const std::uint8_t> request);

// The columns of the list, in order.
enum class RequestColumn : std::uint8_t { Time, Unit, Function, Summary, Request, Response, Result };
inline constexpr std::size_t kRequestColumns = 7;

// How a cell's text is drawn, beside the text itself.
struct RequestCellLook {
    Tone tone = Tone::Text;
    bool proportional = false;  // else monospace
    Glyph glyph = Glyph::None;
    Tone glyph_tone = Tone::Text;
    bool operator==(const RequestCellLook&) const = default;
};

// The result column of one record. The engine keeps a withheld reply as a timeout: one addressed to the
// simulator (its unit, or 255 over Modbus TCP) was silenced by the fault, any other was not its to answer.
RequestCellLook request_result(const engine::FrameRecord& record, std::uint8_t sim_unit, std::string& text);

// What the cells are made from in one frame.
struct RequestCellSource {
    const SimRequestsState& state;
    const engine::FrameRing& ring;
    const core::Map* map = nullptr;  // the simulator's map, which names registers in summaries
    std::uint8_t sim_unit = 0;
    core::AddressNotation notation = core::AddressNotation::Protocol;
    LocalZone zone = &local_wall_us;  // turns the requests' wall times into local ones
};

// Appends the text of one cell to `text` and returns its look; a row whose position is no longer in
// the ring, or a column past the last, stays empty.
RequestCellLook sim_requests_row(const RequestCellSource& source, std::size_t row, std::size_t column,
                                 std::string& text);

}  // namespace korvel::app
