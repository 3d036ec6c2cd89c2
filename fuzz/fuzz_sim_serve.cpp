// Requests from any master reach the simulated device: every PDU, unit and transport must be answered
// or refused without reading past a buffer, and a refused write must leave the tables as they were.
#include <cstddef>
#include <cstdint>

#include "korvel/core/frame.hpp"
#include "korvel/core/sample_maps.hpp"
#include "sim/device.hpp"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t flags = data[0];
    const std::uint8_t unit = data[1];
    static const auto cold = std::make_shared<const core::Map>(core::sample_map_cold_room());
    static const auto irrigation = std::make_shared<const core::Map>(core::sample_map_irrigation());
    const auto local = *sim::civil_from_parts(sim::CivilParts{2026, 2, 28, 23, 59, 30});
    sim::SimShared s("fuzz", nullptr,
                     sim::build_sim_device((flags & 2) ? irrigation : cold, 1, sim::seeds_from(1),
                                           std::chrono::steady_clock::now(), local));
    s.device.faults.exception_on_out_of_range = (flags & 4) != 0;
    s.device.faults.bad_crc_on = (flags & 8) != 0;
    s.device.faults.bad_crc_percent = 50;
    const auto tr = (flags & 1) ? sim::Transport::Tcp : sim::Transport::Rtu;
    const core::ByteView pdu(data + 2, size - 2);
    const auto before = s.device.tables;
    core::Bytes reply_pdu, out;
    sim::ServeResult r = sim::sim_serve_request(s, tr, 1, unit, pdu, pdu, reply_pdu, out);
    if (r.replied && out.empty()) __builtin_trap();
    // An exception reply changes nothing.
    if (r.replied && std::holds_alternative<engine::frame_outcome::Exception>(r.record.outcome)) {
        for (std::size_t k = 0; k < 4; ++k) {
            if (s.device.tables[k].words != before[k].words) __builtin_trap();
        }
    }
    return 0;
}
