#pragma once
// The two connections a new installation starts with.
#include <vector>

#include "korvel/engine/model.hpp"

namespace korvel::app {

// "Simulator" (id "simulator": the cold-room sample map served as unit 10 on 127.0.0.1:5020 and
// on a pseudo-terminal at 57600 8N1), then "Simulator over TCP" (id "simulator-client"), the
// Modbus TCP client that reaches it. Fresh values on every call.
std::vector<engine::ConnectionProfile> default_connections();

}  // namespace korvel::app
