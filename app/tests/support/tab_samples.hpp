#pragma once
// Small worlds for the map and simulator tabs' tests, shared by their model and frame tests: a plant
// map of two holding registers, and a status with a simulator serving one float32 register.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "korvel/core/map.hpp"
#include "korvel/engine/shared.hpp"

namespace korvel::app::testing {

// temp_room ("Room temperature", 100, int16, degC) and setpoint (101, writable).
inline core::Map plant_map_sample(std::string title = "Plant") {
    core::Map m;
    m.title = std::move(title);
    core::Register a;
    a.address = 100;
    a.name = "temp_room";
    a.label = "Room temperature";
    a.type = core::DataType::of(core::DataTypeKind::Int16);
    a.unit = "degC";
    core::Register b;
    b.address = 101;
    b.name = "setpoint";
    b.writable = true;
    m.registers = {a, b};
    return m;
}

// Connection "sim" on the simulator transport (the cold-room map's file, TCP 127.0.0.1:5020) and its
// simulator row: unit 10, `pty` as its RTU side, listening on TCP while running, serving setpoint
// (address 3, float32) at 4.5.
inline engine::SharedState sim_status_sample(bool running, std::optional<std::string> pty = "/dev/pts/7") {
    engine::SharedState status;
    engine::ConnStatus conn;
    conn.profile.id = "sim";
    conn.profile.name = "Simulator";
    engine::SimulatorTransport transport;
    transport.map_file = "cold-room-controller.korvelmap.json";
    transport.tcp_bind = "127.0.0.1:5020";
    conn.profile.transport = transport;
    status.connections = {conn};
    engine::SimStatus row;
    row.connection_id = "sim";
    row.running = running;
    row.unit = 10;
    row.serial_endpoint = std::move(pty);
    if (running) row.tcp_endpoint = "127.0.0.1:5020";
    auto map = std::make_shared<core::Map>();
    core::Register setpoint;
    setpoint.address = 3;
    setpoint.name = "setpoint";
    setpoint.type = core::DataType::of(core::DataTypeKind::Float32);
    map->registers = {setpoint};
    row.map = map;
    row.values = {4.5};
    status.simulators = {row};
    return status;
}

}  // namespace korvel::app::testing
