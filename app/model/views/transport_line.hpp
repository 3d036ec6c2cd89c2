#pragma once
// The serial line of a connection, where its units share one, and the one text that names the line a
// view works on.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "korvel/core/line.hpp"
#include "korvel/engine/shared.hpp"
#include "model/desktop/port_description.hpp"

namespace korvel::app {

// The line settings of Serial RTU, RTU over TCP and a simulator with line settings; none for Modbus TCP
// and a simulator without them, whose frames are MBAP.
std::optional<core::LineSettings> transport_line(const engine::TransportProfile& transport);

// Describes a serial port by its path.
using PortDescriber = std::function<PortDescription(std::string_view path)>;
// On Serial RTU, describes the port into an empty `port` with `describe`, or when that is empty with
// `describe_serial_port`, which reads the file system: a tab does so once. Returns whether it did.
bool ensure_port_description(std::optional<PortDescription>& port, const engine::TransportProfile& transport,
                             const PortDescriber& describe);

// "ttyUSB0 · 19200 8E1", "192.168.1.20:502", or a simulator's bind address with its line when it has one:
// the endpoint (the port's kernel name, empty while it is not described), then the line's baud and
// framing.
std::string transport_summary_text(const engine::TransportProfile& transport,
                                   const std::optional<PortDescription>& port);

}  // namespace korvel::app
