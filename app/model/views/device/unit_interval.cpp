/*
 * Reads and changes a unit's poll interval in the saved connection profiles. Both paths find the
 * profile by id and then the device by unit number; a change is made on a copy, stored through
 * `upsert_connection`, and then handed back as an engine command in the `ViewOutcome`.
 */
#include "model/views/device/unit_interval.hpp"

#include <string>
#include <utility>

#include "korvel/engine/commands.hpp"

namespace korvel::app {
namespace {

// The pointer refers into `store.profiles`, so it must not be used after the store's profiles
// change.
const engine::ConnectionProfile* saved_profile(const Store& store, std::string_view conn_id) {
    for (const engine::ConnectionProfile& p : store.profiles)
        if (p.id == conn_id) return &p;
    return nullptr;
}

const engine::DeviceProfile* device_of(const engine::ConnectionProfile& p, std::uint8_t unit) {
    for (const engine::DeviceProfile& d : p.devices)
        if (d.unit == unit) return &d;
    return nullptr;
}

}  // namespace

// The results are positions in `kIntervalChoices` and must follow its order; 1000 has no case
// because the default already gives its row, 1.
std::size_t interval_choice_index(std::uint32_t ms) {
    switch (ms) {
        case 250:
            return 0;
        case 2000:
            return 2;
        case 5000:
            return 3;
        default:
            return 1;
    }
}

std::optional<std::uint32_t> saved_unit_interval(const Store& store, std::string_view conn_id,
                                                 std::uint8_t unit) {
    const engine::ConnectionProfile* p = saved_profile(store, conn_id);
    if (p == nullptr) return std::nullopt;
    const engine::DeviceProfile* d = device_of(*p, unit);
    if (d == nullptr) return std::nullopt;
    return d->interval_ms.value_or(p->interval_ms);
}

ViewOutcome apply_unit_interval(Store& store, const engine::ConnectionProfile& shown, std::uint8_t unit,
                                std::uint32_t ms) {
    ViewOutcome out;
    const engine::ConnectionProfile* saved = saved_profile(store, shown.id);
    // Starting from the saved profile keeps its other settings even if `shown` differs from it.
    engine::ConnectionProfile copy = saved != nullptr ? *saved : shown;
    bool found = false;
    for (engine::DeviceProfile& d : copy.devices) {
        if (d.unit != unit) continue;
        d.interval_ms = ms;
        found = true;
        break;
    }
    if (!found) return out;
    // Taken before `copy` is moved into the store, because the command below still needs the id.
    const std::string conn_id = copy.id;
    const IoResult saved_ok = store.upsert_connection(std::move(copy));
    if (!saved_ok) out.toast = failed_toast("Interval not saved", saved_ok.error().text);
    // The store holds the new interval either way; the engine follows it so that the dropdown never
    // shows an interval that is not in force.
    out.commands.push_back(engine::cmd::SetUnitInterval{conn_id, unit, ms});
    return out;
}

}  // namespace korvel::app
