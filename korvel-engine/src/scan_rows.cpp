// Bus scans: the probes of a scan, the scan's view of a probe's verdict and the rows it gives; nothing here
// touches a link or the shared state.
#include <algorithm>
#include <limits>

#include "korvel/core/overloaded.hpp"
#include "korvel/core/register_request.hpp"

#include "scanner.hpp"

namespace korvel::engine {

namespace {

using core::Overloaded;

// Rounds up, so a short last block still gets its own step: count 20 with block 8 gives (20 + 7) /
// 8 = 3 blocks of 8, 8 and 4 addresses. A count of 0 gives 0 blocks.
std::uint32_t blocks_per_table(const scan_params::AddressRanges& p) {
    const std::uint32_t b = effective_scan_block(p.block);
    return (static_cast<std::uint32_t>(p.count) + b - 1) / b;
}

// The last step index of a unit-id scan.
std::uint32_t last_unit_step(const scan_params::UnitIds& p) {
    // Inclusive index: units 1 to 247 give 246, hence 247 steps. A reversed range gives 0 instead
    // of a wrapped difference, so such a scan still probes first_unit once.
    return p.last_unit < p.first_unit ? 0u : static_cast<std::uint32_t>(p.last_unit - p.first_unit);
}

// The four tables in step order.
constexpr core::RegisterKind scan_tables[] = {core::RegisterKind::Coil, core::RegisterKind::Discrete,
                                              core::RegisterKind::Holding, core::RegisterKind::Input};

// Variant equality compares the held alternative first and then its value, so an answered range
// and an exception are not equal.
bool same_result(const std::variant<RangeAnswered, ScanException>& a,
                 const std::variant<RangeAnswered, ScanException>& b) {
    return a == b;
}

}  // namespace

// The result lies between 1 and 125; blocks_per_table divides by it and relies on it not being 0.
std::uint16_t effective_scan_block(std::uint16_t block) {
    if (block == 0) return 8;
    return std::min<std::uint16_t>(block, 125);
}

// Must agree with the end checks in scan_probe_at, which gives a probe for cursors 0 to total - 1
// and nothing from total on. The 4 is the length of scan_tables.
std::uint32_t scan_total(const ScanParams& params) {
    return std::visit(Overloaded{
                          [](const scan_params::UnitIds& p) { return last_unit_step(p) + 1; },
                          [](const scan_params::AddressRanges& p) { return 4 * blocks_per_table(p); },
                      },
                      params);
}

// Works the probe out from the parameters and the cursor alone, so the caller needs to keep no
// more than the cursor between steps.
std::optional<ScanProbe> scan_probe_at(const ScanParams& params, std::uint32_t cursor,
                                       std::uint32_t profile_timeout_ms) {
    return std::visit(Overloaded{
                          [&](const scan_params::UnitIds& p) -> std::optional<ScanProbe> {
                              if (cursor > last_unit_step(p)) return std::nullopt;
                              ScanProbe probe;
                              // The check above keeps the sum at or below last_unit when the range
                              // is in order; in a reversed range cursor 0 alone gets here.
                              probe.unit = static_cast<std::uint8_t>(p.first_unit + cursor);
                              probe.request = core::read_request(p.probe, 0, 1);
                              probe.timeout_ms = std::max<std::uint32_t>(p.timeout_ms, 1);
                              probe.kind = p.probe;
                              probe.start = 0;
                              probe.quantity = 1;
                              return probe;
                          },
                          [&](const scan_params::AddressRanges& p) -> std::optional<ScanProbe> {
                              const std::uint32_t n = blocks_per_table(p);
                              // With a count of 0, n is 0 and this returns before the modulo and
                              // the division by n below.
                              if (cursor >= 4 * n) return std::nullopt;
                              const std::uint32_t b = effective_scan_block(p.block);
                              // The tables are walked one after the other, block by block. With
                              // count 20, block 8 and cursor 5, n is 3: 5 / 3 = 1 picks Discrete,
                              // 5 % 3 = 2 gives start 16, and the quantity is min(20 - 16, 8) = 4.
                              const std::uint32_t start = b * (cursor % n);
                              const std::uint32_t quantity = std::min<std::uint32_t>(p.count - start, b);
                              ScanProbe probe;
                              probe.unit = p.unit;
                              probe.kind = scan_tables[cursor / n];
                              probe.start = static_cast<std::uint16_t>(start);
                              probe.quantity = static_cast<std::uint16_t>(quantity);
                              probe.request = core::read_request(probe.kind, probe.start, probe.quantity);
                              probe.timeout_ms = std::max<std::uint32_t>(profile_timeout_ms, 1);
                              return probe;
                          },
                      },
                      params);
}

// Any reply that is not an exception counts as answered, even one without words; first_word then
// stays empty.
ProbeResult probe_result_of(const core::Reply& reply) {
    if (const auto* e = std::get_if<core::reply::Exception>(&reply)) return probe_result::Exception{e->code};
    probe_result::Answered a;
    if (const auto* w = std::get_if<core::reply::Words>(&reply); w && !w->words.empty()) {
        a.first_word = w->words.front();
    }
    return a;
}

ProbeResult probe_result_of_exchange(const ExchangeOutcome& outcome) {
    if (const auto* ok = std::get_if<exchange_outcome::Ok>(&outcome)) {
        // An exchange that succeeded without a decoded reply still proves that something answered.
        return ok->reply ? probe_result_of(*ok->reply) : ProbeResult(probe_result::Answered{});
    }
    if (const auto* e = std::get_if<exchange_outcome::Exception>(&outcome))
        return probe_result::Exception{e->code};
    return probe_result::NoAnswer{};
}

std::uint32_t probe_latency_us(std::uint64_t start_us, std::uint64_t end_us) {
    // The times are unsigned, so without this check an end before the start would wrap to a huge
    // latency.
    if (end_us <= start_us) return 0;
    // Clamped in 64 bits before the cast; casting first would turn 4,294,967,296 µs into 0.
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(end_us - start_us, std::numeric_limits<std::uint32_t>::max()));
}

bool gateway_reports_no_device(const ProbeResult& result) {
    const auto* e = std::get_if<probe_result::Exception>(&result);
    if (e == nullptr) return false;
    const core::ExceptionCode code = core::exception_code_from(e->code);
    return code == core::ExceptionCode::GatewayPathUnavailable ||
           code == core::ExceptionCode::GatewayTargetFailedToRespond;
}

std::optional<UnitScanRow> unit_scan_row(const scan_params::UnitIds& params, const ScanProbe& probe,
                                         const ProbeResult& result, std::uint32_t latency_us) {
    return std::visit(
        Overloaded{
            [&](const probe_result::Answered& a) -> std::optional<UnitScanRow> {
                // The first word is holding register 0 only when that is what the probe read.
                const bool holding = probe.kind == core::RegisterKind::Holding;
                return UnitScanRow{probe.unit, ScanAnswered{holding ? a.first_word : std::nullopt}, latency_us};
            },
            [&](const probe_result::Exception& e) -> std::optional<UnitScanRow> {
                // The gateway check holds even when exceptions count as present, because such an
                // exception comes from the gateway and not from the unit.
                if (!params.exception_counts || gateway_reports_no_device(e)) return std::nullopt;
                return UnitScanRow{probe.unit, ScanException{e.code}, latency_us};
            },
            [](const probe_result::NoAnswer&) -> std::optional<UnitScanRow> { return std::nullopt; },
        },
        result);
}

std::optional<RangeProbeRow> range_probe_row(const ScanProbe& probe, const ProbeResult& result) {
    // A probe of no addresses has no last address: start 0 would give 0 + 0 - 1, which the cast
    // turns into 65535.
    if (probe.quantity == 0) return std::nullopt;
    const auto last = static_cast<std::uint16_t>(probe.start + probe.quantity - 1);
    return std::visit(
        Overloaded{
            [&](const probe_result::Answered&) -> std::optional<RangeProbeRow> {
                return RangeProbeRow{probe.kind, probe.start, last, RangeAnswered{}};
            },
            [&](const probe_result::Exception& e) -> std::optional<RangeProbeRow> {
                return RangeProbeRow{probe.kind, probe.start, last, ScanException{e.code}};
            },
            [](const probe_result::NoAnswer&) -> std::optional<RangeProbeRow> { return std::nullopt; },
        },
        result);
}

// Looks at the last row alone, so rows must come in step order. Answered blocks 0-7 and 8-15
// become one row 0-15, and an exception at 16-23 then starts a new one. An unanswered block gives
// no row, so the gap it leaves keeps the rows on either side apart.
void merge_range_row(std::vector<RangeProbeRow>& rows, const RangeProbeRow& row) {
    if (!rows.empty()) {
        RangeProbeRow& prev = rows.back();
        // The table is compared too, since addresses start again at 0 in the next one. The sum is
        // taken in 32 bits, so a row ending at 65535 gives 65536 and matches no 16-bit start.
        if (prev.kind == row.kind && same_result(prev.result, row.result) &&
            static_cast<std::uint32_t>(prev.last) + 1 == row.first) {
            prev.last = row.last;
            return;
        }
    }
    rows.push_back(row);
}

ScanState new_scan_state(std::string connection_id, const ScanParams& params, std::uint64_t started_us) {
    ScanState s;
    s.connection_id = std::move(connection_id);
    s.params = params;
    s.started_us = started_us;
    s.done = 0;
    // Derived from the same parameters as the probes, so done reaches total when the last probe is
    // published.
    s.total = scan_total(params);
    s.running = true;
    return s;
}

}  // namespace korvel::engine
