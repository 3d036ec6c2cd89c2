#pragma once
// The engine's peer programs for link tests, started through the shared child-process helper.
#include <cstdint>
#include <string>
#include <vector>

#include <asio.hpp>

#include "child_process.hpp"

namespace korvel::engine::testing {

using korvel::testing::PeerProcess;
using korvel::testing::wait_listening;
using korvel::testing::wait_path;

inline std::string peers_dir() {
    return KORVEL_ENGINE_PEERS;
}

// A pymodbus Modbus TCP server on a free loopback port.
inline std::vector<std::string> tcp_server_argv(std::uint16_t port, const std::string& units = "1") {
    return {"/usr/bin/python3", peers_dir() + "/modbus_server.py", "tcp", std::to_string(port), units};
}
inline std::vector<std::string> rtu_server_argv(const std::string& path, std::uint32_t baud,
                                                const std::string& units = "1") {
    return {"/usr/bin/python3", peers_dir() + "/modbus_server.py", "rtu", path, std::to_string(baud), units};
}

}  // namespace korvel::engine::testing
