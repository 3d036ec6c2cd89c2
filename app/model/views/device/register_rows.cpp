#include "model/views/device/register_rows.hpp"

namespace korvel::app {

void rebuild_register_rows(RegisterRowCache& cache, std::uint64_t revision, core::AddressNotation notation,
                           core::RegisterKind kind, const engine::UnitStatus& unit,
                           const std::shared_ptr<const core::Map>& map) {
    (void)unit;
    cache.revision = revision;
    cache.notation = static_cast<std::uint8_t>(notation);
    cache.kind = static_cast<std::uint8_t>(kind);
    cache.map_identity = map;
}

const core::Register* row_register(const RegisterRow& row, const core::Map& map) {
    return row.register_index < map.registers.size() ? &map.registers[row.register_index] : nullptr;
}

const core::Register* row_register(const RegisterRow& row, const core::Map* map) {
    return map ? row_register(row, *map) : nullptr;
}

}  // namespace korvel::app
