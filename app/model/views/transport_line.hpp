#pragma once
// The serial line of a connection, where its units share one.
#include <optional>

#include "korvel/core/line.hpp"
#include "korvel/engine/shared.hpp"

namespace korvel::app {

// The line settings of Serial RTU, RTU over TCP and a simulator with line settings; none for Modbus TCP
// and a simulator without them, whose frames are MBAP.
std::optional<core::LineSettings> transport_line(const engine::TransportProfile& transport);

}  // namespace korvel::app
