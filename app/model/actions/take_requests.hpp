#pragma once
// What a tab's view left for the application in its state's one-shot slots, taken out after the view
// has drawn: each slot is cleared as it is read, so one user action makes exactly one request.
#include <cstddef>
#include <optional>
#include <vector>

#include "model/actions/requests.hpp"
#include "model/workbench/workspace.hpp"

namespace korvel::app {

// The requests in a fixed order per kind, each carrying `conn`, the requesting tab's connection:
// Bus: open unit, edit connection. Traffic: open in decoder, edit connection. Scan: add device, open
// unit, edit connection. Device: the traffic sub-view's open in decoder and edit connection, open map,
// open Traffic, Bus, Scan, Simulator, edit connection. Recordings: open in decoder. The other kinds
// leave none.
std::vector<ViewRequest> take_view_requests(TabViewState& state, std::optional<std::size_t> conn);

}  // namespace korvel::app
