#pragma once
// A small world for the Scan tab's tests, shared by its model and frame tests: the connection "bench"
// with a boiler and a pump, and a map of plain holding registers.
#include <cstdint>
#include <string>
#include <utility>

#include "korvel/core/map.hpp"
#include "korvel/engine/shared.hpp"

namespace korvel::app::testing {

// Devices 3 "Boiler" (boiler.korvelmap.json) and 9 "Pump" (pump.korvelmap.json), a 250 ms timeout.
inline engine::ConnStatus scan_bench_sample(engine::TransportProfile transport) {
    engine::ConnStatus c;
    c.profile.id = "bench";
    c.profile.transport = std::move(transport);
    c.profile.timeout_ms = 250;
    for (std::uint8_t u : {3, 9}) {
        engine::UnitStatus s;
        s.unit = u;
        s.name = u == 3 ? "Boiler" : "Pump";
        s.map_file = u == 3 ? "boiler.korvelmap.json" : "pump.korvelmap.json";
        c.units.push_back(std::move(s));
    }
    return c;
}

// Holding registers h0 … h{count − 1} at addresses 0 to count − 1, uint16 each.
inline core::Map holding_map_sample(std::uint16_t count) {
    core::Map m;
    for (std::uint16_t a = 0; a < count; ++a) {
        core::Register r;
        r.address = a;
        r.name = "h" + std::to_string(a);
        m.registers.push_back(r);
    }
    return m;
}

}  // namespace korvel::app::testing
