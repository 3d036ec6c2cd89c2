#pragma once
// The Scan tab's header without a frame: the line the scan runs on, as one summary text, and the serial
// port's description, worked out once per tab.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "korvel/engine/shared.hpp"
#include "model/desktop/port_description.hpp"
#include "model/workbench/workspace.hpp"

namespace korvel::app {

using PortDescriber = std::function<PortDescription(std::string_view path)>;

// On a Serial RTU connection, describes its port the first time and keeps the result in the state.
void ensure_scan_port_description(ScanViewState& state, const engine::ConnStatus& conn,
                                  const PortDescriber& describe);

// "ttyUSB0 · 19200 8E1", "192.168.1.20:502", or a simulator's bind address with its line when it has one.
std::string scan_summary_text(const engine::ConnStatus& conn, const std::optional<PortDescription>& port);

}  // namespace korvel::app
