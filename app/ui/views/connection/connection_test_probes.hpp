#pragma once
// The engine's endpoint checks as the connection window's tests run them.
#include "model/views/connection/connection_test.hpp"

namespace korvel::ui {

app::ConnProbes engine_conn_probes();

}  // namespace korvel::ui
