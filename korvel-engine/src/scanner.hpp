#pragma once
// Bus scans: the probes of a scan and their rows, and the scan step of the connection task.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>

#include "korvel/core/map.hpp"
#include "korvel/core/pdu.hpp"
#include "korvel/engine/scan.hpp"

#include "exchange_outcome.hpp"

namespace korvel::engine {

class EngineShared;
struct ConnTask;

// Addresses per request of an address-range probe: 0 is taken as 8, values above 125 as 125.
std::uint16_t effective_scan_block(std::uint16_t block);
// The steps a scan will take.
std::uint32_t scan_total(const ScanParams& params);

// One probe of a scan: a read of one unit.
struct ScanProbe {
    std::uint8_t unit = 0;
    core::Request request;
    std::uint32_t timeout_ms = 1;
    // The table and addresses probed (an address-range probe only).
    core::RegisterKind kind = core::RegisterKind::Holding;
    std::uint16_t start = 0;
    std::uint16_t quantity = 0;
};

// The probe of step `cursor` (the number of steps already started), or nothing when the scan is complete.
// `profile_timeout_ms` is the connection's time-out, used by address-range probes.
std::optional<ScanProbe> scan_probe_at(const ScanParams& params, std::uint32_t cursor,
                                       std::uint32_t profile_timeout_ms);

// What a probe's exchange gave, as the scan sees it.
namespace probe_result {
struct Answered {
    std::optional<std::uint16_t> first_word;  // of a reply that carried words
};
struct Exception {
    std::uint8_t code = 0;
};
// No reply, a CRC mismatch or a malformed reply.
struct NoAnswer {};
}  // namespace probe_result
using ProbeResult = std::variant<probe_result::Answered, probe_result::Exception, probe_result::NoAnswer>;

// The scan's view of a checked reply.
ProbeResult probe_result_of(const core::Reply& reply);
// The scan's view of an exchange's verdict: no answer for a time-out, a CRC mismatch or a malformed reply.
ProbeResult probe_result_of_exchange(const ExchangeOutcome& outcome);

// Whether the result is a gateway's word that no device answered behind it (exception 0A, path unavailable,
// or 0B, target device failed to respond): the unit is absent whatever the scan counts as present.
bool gateway_reports_no_device(const ProbeResult& result);

// The row a probe gives, if any.
std::optional<UnitScanRow> unit_scan_row(const scan_params::UnitIds& params, const ScanProbe& probe,
                                         const ProbeResult& result, std::uint32_t latency_us);
std::optional<RangeProbeRow> range_probe_row(const ScanProbe& probe, const ProbeResult& result);
// Appends `row`, or extends the last row when it is of the same table, has the same result and ends just
// before `row` begins.
void merge_range_row(std::vector<RangeProbeRow>& rows, const RangeProbeRow& row);

// A fresh, running scan state.
ScanState new_scan_state(std::string connection_id, const ScanParams& params, std::uint64_t started_us);

// Under the write lock: when the slot holds this connection's scan, sets `done` and appends or merges the
// probe's row. Always bumps.
void publish_scan_probe(EngineShared& shared, std::string_view connection_id, std::uint32_t done,
                        const ScanProbe& probe, const ProbeResult& result, std::uint32_t latency_us);
// Under the write lock: when the slot holds this connection's scan, it stops running. Always bumps.
void mark_scan_finished(EngineShared& shared, std::string_view connection_id);

// A probe's exchange on the link, with the scan's origin and a reply expected; nothing when the link was
// lost.
struct ProbeOutcome {
    ProbeResult result;
    // The exchange's start and end in µs since the time base.
    std::uint64_t start_us = 0;
    std::uint64_t end_us = 0;
};
// End minus start, at most 4,294,967,295; 0 when the clock went backwards.
std::uint32_t probe_latency_us(std::uint64_t start_us, std::uint64_t end_us);
// The coroutine parts are left out where the compiler has no coroutines for Asio (the clang fuzz build
// reads these types only).
#if defined(ASIO_HAS_CO_AWAIT)
using ScanExchange = std::function<asio::awaitable<std::optional<ProbeOutcome>>(const ScanProbe&)>;

// One scan step of the connection task over `exchange`: the next probe, or the end of the scan. The task's
// run_scan_step is this with the link's exchange.
asio::awaitable<void> scan_step(ConnTask& task, const ScanExchange& exchange);
#endif

}  // namespace korvel::engine
