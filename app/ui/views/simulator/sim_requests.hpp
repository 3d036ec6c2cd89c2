#pragma once
// The Requests tab of the simulator view: every request the connection's simulator served, newest
// first, on the kit's virtualised grid (time, unit, function, summary, the bytes both ways and the
// result), or a hint while there is none. The simulator view calls it while the Requests tab is open,
// once its frame has listed the requests (app::list_sim_requests).
#include "korvel/core/address.hpp"
#include "korvel/engine/shared.hpp"
#include "model/views/simulator/sim_requests.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

struct SimRequestsInput {
    const engine::ConnStatus& conn;  // the connection's status, read-locked for the frame: its frame ring
    const engine::SimStatus& sim;  // the connection's simulator row: its map names registers, its unit
    core::AddressNotation notation = core::AddressNotation::Protocol;
};

// Draws the list over the rest of `ui`.
void show_sim_requests(Ui& ui, const app::SimRequestsState& state, const SimRequestsInput& in);

}  // namespace korvel::ui
