#pragma once
// One-off checks of an endpoint, for the connection window's tests: each opens what a connection would
// open, with the engine's own code, and closes it again at once. Every call blocks its thread (never
// the engine thread's runtime, which they do not use) and sends nothing to the device.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "korvel/core/line.hpp"
#include "korvel/core/result.hpp"
#include "korvel/engine/model.hpp"

namespace korvel::engine {

// Why a serial port did not open: the operating system's error number (EBUSY also for a port that
// another link of this program holds) and its text.
struct SerialProbeError {
    int os_error = 0;
    std::string text;
    bool operator==(const SerialProbeError&) const = default;
};

// Opens the port as a link does (a terminal device only, locked and held exclusively, raw, with the
// line settings), then gives the port up and closes it. Nothing is written to it.
core::Result<std::monostate, SerialProbeError> probe_serial_port(const std::string& path,
                                                                 const core::LineSettings& line);

// Why a TCP endpoint was not reached: its name did not resolve, or no address accepted.
struct TcpProbeError {
    enum class Stage : std::uint8_t { Resolve, Connect };
    Stage stage = Stage::Resolve;
    std::string text;  // the resolver's text, the last attempt's, or "no address"
    bool operator==(const TcpProbeError&) const = default;
};

// Resolves host and port as they are (an IPv6 literal without brackets) and connects to the addresses
// in the resolver's order, giving each `per_address`; the first connection is closed at once.
core::Result<std::monostate, TcpProbeError> probe_tcp_endpoint(const std::string& host, std::uint16_t port,
                                                               std::chrono::milliseconds per_address);

// A failed set-up: a message and an optional hint, ready texts.
struct SshProbeError {
    std::string message;
    std::optional<std::string> hint;
    bool operator==(const SshProbeError&) const = default;
};

// Opens the tunnel to device_host:device_port through the profile's bastion (host key checked against,
// and a new one pinned in, `known_hosts`; a mismatch is refused and never re-pinned), under the
// engine's set-up limit, and closes it again. The secret is wiped when the set-up ends. On success,
// the fingerprint pinned when the bastion was met for the first time.
core::Result<std::optional<std::string>, SshProbeError> probe_ssh_tunnel(
    const SshProfile& profile, std::optional<std::string> secret, const std::string& device_host,
    std::uint16_t device_port, const std::filesystem::path& known_hosts);

}  // namespace korvel::engine
