// The connection task. The link layer (opening serial, TCP and SSH links, exchanges, poll cycles, writes
// and scans) fills this module; until it does, the task answers every request that needs the line with a
// published failure, so nothing is ever shown as done that was not.
#include "korvel/engine/conn.hpp"

#include <algorithm>

namespace korvel::engine {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

core::Request read_request_for(const core::ReadBlock& b) {
    switch (b.kind) {
        case core::RegisterKind::Coil:
            return core::ReadCoils{b.start, b.count};
        case core::RegisterKind::Discrete:
            return core::ReadDiscreteInputs{b.start, b.count};
        case core::RegisterKind::Holding:
            return core::ReadHoldingRegisters{b.start, b.count};
        case core::RegisterKind::Input:
            break;
    }
    return core::ReadInputRegisters{b.start, b.count};
}

}  // namespace

void plan_unit_polls(UnitSchedule& unit, std::shared_ptr<const core::Map> map, std::uint16_t conn_per_read) {
    std::vector<PlannedRead> plan;
    if (map) {
        core::Map limited = *map;
        std::uint16_t m = std::min(conn_per_read, map->max_per_read);
        limited.max_per_read = std::clamp<std::uint16_t>(m, 1, 125);
        for (const auto& b : core::plan_read_blocks(limited)) {
            plan.push_back(PlannedRead{read_request_for(b), b, {}});
        }
        const auto& regs = map->registers;
        for (std::size_t i = 0; i < regs.size(); ++i) {
            const auto& r = regs[i];
            const std::uint32_t a = r.address;
            const std::uint32_t w = core::register_width(r);
            std::optional<std::size_t> first;
            std::optional<std::size_t> last;
            for (std::size_t j = 0; j < plan.size(); ++j) {
                const auto& b = plan[j].block;
                if (b.kind != r.kind) continue;
                const std::uint32_t s = b.start;
                const std::uint32_t e = s + b.count;
                if (!first && s <= a && a < e) first = j;
                if (!last && s < a + w && a + w <= e) last = j;
            }
            if (first && last) {
                plan[*last].registers.push_back(
                    AttachedRegister{i, *first, a - plan[*first].block.start, w});
            }
        }
    }
    unit.block_words.assign(plan.size(), {});
    unit.plan = std::move(plan);
    unit.map = std::move(map);
}

UnitSchedule make_unit_schedule(const DeviceProfile& device, const ConnectionProfile& profile,
                                const MapOutcome& outcome, Clock::time_point now) {
    UnitSchedule u;
    u.unit = device.unit;
    u.enabled = device.enabled;
    u.interval = std::chrono::milliseconds(std::max<std::uint32_t>(device.interval_ms.value_or(profile.interval_ms), 1));
    u.due = now;
    u.failures = 0;
    std::shared_ptr<const core::Map> map;
    if (const auto* m = std::get_if<std::shared_ptr<const core::Map>>(&outcome)) map = *m;
    plan_unit_polls(u, std::move(map), profile.max_per_read);
    return u;
}

asio::awaitable<void> run_connection(std::unique_ptr<ConnTask> task) {
    auto& t = *task;
    const auto ctl = t.control;
    auto stopped = [&] { return t.stop || (ctl && ctl->stopped); };
    auto publish = [&](auto&& change) {
        if (stopped()) return;
        t.shared->with_write([&](SharedState& s) {
            if (ConnStatus* c = find_conn_status(s.connections, t.connection_id)) change(*c);
        });
    };
    auto publish_link_failure = [&] {
        const std::uint64_t at = t.shared->now_us();
        publish([&](ConnStatus& c) { c.link = link_state::Failed{links_unavailable_text, std::nullopt, at}; });
    };
    auto refuse_write = [&](std::uint8_t unit, std::uint16_t address, std::uint64_t request_id,
                            const std::vector<std::uint16_t>& words) {
        const std::uint64_t at = t.shared->now_us();
        publish([&](ConnStatus& c) {
            c.push_write_outcome(WriteOutcomeEntry{words, write_outcome::NotWritten{links_unavailable_text},
                                                   request_id, at, address, unit});
        });
    };

    if (t.wanted) publish_link_failure();
    for (;;) {
        std::optional<ConnCommand> c = co_await t.commands.recv();
        if (stopped() || !c) co_return;
        std::visit(Overloaded{
                       [&](conn_command::Stop&) { t.stop = true; },
                       [&](conn_command::RetryNow&) {
                           t.wanted = true;
                           publish_link_failure();
                       },
                       [&](conn_command::Disconnect&) {
                           t.wanted = false;
                           publish([](ConnStatus& s) { s.link = link_state::Disconnected{}; });
                       },
                       [&](conn_command::SetPolling& p) {
                           t.polling = p.on;
                           publish([&](ConnStatus& s) { s.polling = p.on; });
                       },
                       [&](conn_command::ReadNow&) { publish_link_failure(); },
                       [&](conn_command::StartScan&) { publish_link_failure(); },
                       [&](conn_command::WriteRegister& w) {
                           std::uint16_t address = 0;
                           for (const auto& u : t.units) {
                               if (u.unit == w.unit && u.map && w.reg < u.map->registers.size()) {
                                   address = u.map->registers[w.reg].address;
                                   break;
                               }
                           }
                           refuse_write(w.unit, address, w.request_id, w.words);
                       },
                       [&](conn_command::WriteBlocks& w) {
                           for (const auto& b : w.blocks) refuse_write(b.unit, b.address, w.request_id, b.words);
                       },
                       [&](conn_command::MapReloaded& m) {
                           std::shared_ptr<const core::Map> map;
                           if (auto* p = std::get_if<std::shared_ptr<const core::Map>>(&m.outcome)) map = *p;
                           for (std::size_t i = 0; i < t.units.size() && i < t.profile.devices.size(); ++i) {
                               if (t.profile.devices[i].map_file == m.map_file) {
                                   plan_unit_polls(t.units[i], map, t.profile.max_per_read);
                               }
                           }
                       },
                       [&](auto&) {},
                   },
                   *c);
        if (stopped()) co_return;
    }
}

}  // namespace korvel::engine
