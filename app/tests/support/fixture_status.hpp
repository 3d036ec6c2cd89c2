#pragma once
// Lookups into the demo world's status for tests that change it: a connection by its id, one of its
// units, a register of a unit's map by name.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "model/fixture/fixture.hpp"

namespace korvel::app::testing {

inline engine::ConnStatus& fixture_conn(StatusSnapshot& status, std::string_view id) {
    for (engine::ConnStatus& c : status.connections)
        if (c.profile.id == id) return c;
    ADD_FAILURE() << "no connection " << id;
    return status.connections.front();
}

inline engine::UnitStatus& fixture_unit(StatusSnapshot& status, std::string_view id, std::uint8_t unit) {
    engine::ConnStatus& conn = fixture_conn(status, id);
    for (engine::UnitStatus& u : conn.units)
        if (u.unit == unit) return u;
    ADD_FAILURE() << "no unit " << int(unit);
    return conn.units.front();
}

inline std::uint64_t fixture_register_index(const engine::UnitStatus& unit, std::string_view name) {
    const auto& regs = unit.map->registers;
    for (std::size_t i = 0; i < regs.size(); ++i)
        if (regs[i].name == name) return i;
    ADD_FAILURE() << "no register " << name;
    return 0;
}

}  // namespace korvel::app::testing
