// Bus scans: one probe per step of the connection task, published in the engine's single scan slot.
#include "scanner.hpp"

#include "korvel/engine/shared.hpp"

#include "conn.hpp"

namespace korvel::engine {

void publish_scan_probe(EngineShared& shared, std::string_view connection_id, std::uint32_t done,
                        const ScanProbe& probe, const ProbeResult& result, std::uint32_t latency_us) {
    shared.with_write([&](SharedState& s) {
        // The engine has one scan slot, so another connection's scan may have replaced this one;
        // the late result is then dropped.
        if (!s.scan || s.scan->connection_id != connection_id) return;
        ScanState& scan = *s.scan;
        // Set before the row is worked out, so progress also moves on for a probe that gives no
        // row.
        scan.done = done;
        if (const auto* ids = std::get_if<scan_params::UnitIds>(&scan.params)) {
            if (auto row = unit_scan_row(*ids, probe, result, latency_us)) scan.unit_rows.push_back(*row);
            // Counted apart from the rows: unit_scan_row gives none for these exceptions, so this
            // count is their only trace in the scan state.
            if (gateway_reports_no_device(result)) ++scan.gateway_no_device;
        } else if (auto row = range_probe_row(probe, result)) {
            merge_range_row(scan.range_rows, *row);
        }
    });
}

void mark_scan_finished(EngineShared& shared, std::string_view connection_id) {
    shared.with_write([&](SharedState& s) {
        // The running check keeps the first finish time when the scan is marked finished again.
        if (!s.scan || s.scan->connection_id != connection_id || !s.scan->running) return;
        s.scan->running = false;
        s.scan->finished_us = shared.now_us();
    });
}

void start_scan(ConnTask& t, ScanParams params) {
    t.wanted = true;
    // The cursor starts at 0, and a scan the task still had is replaced.
    t.scan = std::pair{params, std::uint32_t{0}};
    // A stopping task leaves the shared slot as it is.
    if (t.stopping()) return;
    const std::uint64_t now = t.shared->now_us();
    t.shared->with_write([&](SharedState& s) { s.scan = new_scan_state(t.connection_id, params, now); });
}

void mark_scan_finished(ConnTask& t) {
    // Cleared before the stopping check, so the task drops its scan even when nothing more is
    // published.
    t.scan.reset();
    if (t.stopping()) return;
    // Deferred state goes out first, while the slot still shows the scan as running.
    if (has_deferred(t)) publish_deferred(t);
    mark_scan_finished(*t.shared, t.connection_id);
}

asio::awaitable<void> scan_step(ConnTask& t, const ScanExchange& exchange) {
    if (!t.scan) co_return;
    const std::uint32_t cursor = t.scan->second;
    std::optional<ScanProbe> probe = scan_probe_at(t.scan->first, cursor, t.profile.timeout_ms);
    // The end is found one call after the last probe: a scan of 3 steps finishes on the fourth
    // call.
    if (!probe) {
        mark_scan_finished(t);
        co_return;
    }
    // Advanced before the wait, so the next call takes the next step whatever this probe gives.
    t.scan->second = cursor + 1;
    std::optional<ProbeOutcome> outcome = co_await exchange(*probe);
    // The task may have been stopped, or its scan cleared, during the wait, so both are checked
    // again before publishing. An empty outcome ends the scan, while a NoAnswer result is an
    // outcome and lets it go on.
    if (t.stopping()) co_return;
    if (!outcome || !t.scan) {
        mark_scan_finished(t);
        co_return;
    }
    publish_scan_probe(*t.shared, t.connection_id, cursor + 1, *probe, outcome->result,
                       probe_latency_us(outcome->start_us, outcome->end_us));
}

namespace {

// Both times are taken from the same base, so their difference is the probe's latency.
ProbeOutcome probe_outcome_of(const ExchangeDone& done, Clock::time_point base) {
    return ProbeOutcome{probe_result_of_exchange(done.outcome), micros_since(base, done.start),
                        micros_since(base, done.end)};
}

// The probe as one exchange on the task's link; nothing when the link was lost.
asio::awaitable<std::optional<ProbeOutcome>> probe_over_link(ConnTask& t, ScanProbe probe) {
    const ExchangeResult r = co_await exchange_request(t, probe.request, probe.unit, ExchangeOrigin::Scan,
                                                       std::chrono::milliseconds(probe.timeout_ms), false);
    std::optional<ProbeOutcome> out;
    // Any other result leaves the outcome empty, which scan_step takes as the end of the scan.
    if (const auto* done = std::get_if<ExchangeDone>(&r))
        out = probe_outcome_of(*done, t.shared->time_base());
    co_return out;
}

}  // namespace

asio::awaitable<void> run_scan_step(ConnTask& t) {
    // probe_over_link takes the probe by value, so its coroutine frame holds its own copy during
    // the exchange.
    const ScanExchange exchange = [&t](const ScanProbe& probe) { return probe_over_link(t, probe); };
    co_await scan_step(t, exchange);
}

}  // namespace korvel::engine
