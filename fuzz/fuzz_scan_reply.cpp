// A bus scan probes units that may answer anything: the probe's reply, read by the link's reply reader,
// must give the scan a result that matches the verdict, and the rows it gives must describe the probe.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "korvel/core/frame.hpp"
#include "reply_reader.hpp"

#include "scanner.hpp"

using namespace korvel;
using namespace korvel::engine;

namespace {

// What the link makes of `stream` as the reply to the probe (time-out when it runs out).
ExchangeOutcome read_reply(const ScanProbe& probe, bool mbap, core::ByteView stream) {
    // Holds the bytes received but not yet consumed. The reader is asked before each read, first
    // with an empty buffer, so all that is buffered gets used before more arrives.
    std::vector<std::uint8_t> rx;
    std::size_t fed = 0;
    for (;;) {
        if (mbap) {
            const MbapReplyStep step = mbap_reply_step(rx, 1);
            // A stream that has lost its framing ends the probe as a time-out, whatever bytes
            // remain.
            if (std::holds_alternative<reply_step::OutOfStep>(step)) return exchange_outcome::Timeout{};
            if (const auto* drop = std::get_if<reply_step::Drop>(&step)) {
                rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(drop->count));
                // Asks again without reading, since the bytes left may already hold a whole reply.
                continue;
            }
            if (const auto* done = std::get_if<reply_step::Complete>(&step)) {
                // Only the delimited frame is judged; bytes behind it are ignored. The view points
                // into rx, which ends with this function.
                return judge_mbap_reply(probe.request, probe.unit, core::ByteView(rx.data(), done->length));
            }
        } else {
            const RtuReplyStep step = rtu_reply_step(rx, probe.request, probe.unit);
            if (const auto* drop = std::get_if<reply_step::Drop>(&step)) {
                rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(drop->count));
                continue;
            }
            if (std::holds_alternative<reply_step::UnexpectedFunction>(step)) {
                return exchange_outcome::Malformed{"unexpected function code"};
            }
            if (const auto* done = std::get_if<reply_step::Complete>(&step)) {
                return judge_rtu_reply(probe.request, core::ByteView(rx.data(), done->length));
            }
        }
        // Reached only when the reader wants more bytes, in either framing.
        if (fed == stream.size()) return exchange_outcome::Timeout{};
        // Reads are at most 16 bytes, so a 40-byte stream arrives as 16, 16 and 8 and replies get
        // split across reads.
        const std::size_t n = std::min<std::size_t>(16, stream.size() - fed);
        rx.insert(rx.end(), stream.begin() + static_cast<std::ptrdiff_t>(fed),
                  stream.begin() + static_cast<std::ptrdiff_t>(fed + n));
        fed += n;
    }
}

}  // namespace

// Byte 0 holds the flags, bytes 1 to 3 the scan parameters and byte 4 the cursor; the rest is the
// reply stream. The run goes from probe to outcome to result to row, checking each against the one
// before.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const std::uint8_t flags = data[0];
    const bool mbap = (flags & 2) != 0;
    ScanParams params;
    if (flags & 1) {
        scan_params::AddressRanges p;
        p.unit = data[1];
        p.count = static_cast<std::uint16_t>(data[2] << 8 | data[3]);
        // The upper five flag bits give a block of 0 to 31. Zero is possible, so the check below
        // compares with effective_scan_block rather than this raw value.
        p.block = static_cast<std::uint16_t>(flags >> 3);
        params = p;
    } else {
        scan_params::UnitIds p;
        // The two ids are not put in order, so the first may lie above the last.
        p.first_unit = data[1];
        p.last_unit = data[2];
        p.exception_counts = (flags & 4) != 0;
        params = p;
    }
    const std::uint32_t cursor = data[4];
    const auto probe = scan_probe_at(params, cursor, 100);
    // A cursor below the total must give a probe; without one there is nothing left to check.
    if (cursor < scan_total(params) && !probe) __builtin_trap();
    if (!probe) return 0;

    const ExchangeOutcome outcome = read_reply(*probe, mbap, core::ByteView(data + 5, size - 5));
    const ProbeResult result = probe_result_of_exchange(outcome);
    if (const auto* a = std::get_if<probe_result::Answered>(&result)) {
        const auto* ok = std::get_if<exchange_outcome::Ok>(&outcome);
        if (!ok || !ok->reply) __builtin_trap();
        const auto* words = std::get_if<core::reply::Words>(&*ok->reply);
        // A first word must be present exactly when the reply carries at least one register word.
        // Coil replies and write confirmations have none.
        if (a->first_word.has_value() != (words && !words->words.empty())) __builtin_trap();
        if (a->first_word && *a->first_word != words->words.front()) __builtin_trap();
    } else if (const auto* e = std::get_if<probe_result::Exception>(&result)) {
        const auto* ex = std::get_if<exchange_outcome::Exception>(&outcome);
        if (!ex || ex->code != e->code) __builtin_trap();
    } else if (std::holds_alternative<exchange_outcome::Ok>(outcome) ||
               std::holds_alternative<exchange_outcome::Exception>(outcome)) {
        // What remains is no answer, so a good reply or an exception must not have been lost on
        // the way.
        __builtin_trap();
    }

    if (const auto* ids = std::get_if<scan_params::UnitIds>(&params)) {
        if (probe->unit < ids->first_unit) __builtin_trap();
        // The upper bound is checked only for ids in order; a pair such as 10 and 5 has only the
        // lower check.
        if (ids->last_unit >= ids->first_unit && probe->unit > ids->last_unit) __builtin_trap();
        const auto row = unit_scan_row(*ids, *probe, result, 0);
        // An exception shows that a unit is there, but gives a row only when the parameters count
        // it.
        const bool expected =
            std::holds_alternative<probe_result::Answered>(result) ||
            (ids->exception_counts && std::holds_alternative<probe_result::Exception>(result));
        if (row.has_value() != expected) __builtin_trap();
        if (row && row->unit != probe->unit) __builtin_trap();
    } else {
        const auto& ranges = std::get<scan_params::AddressRanges>(params);
        if (probe->quantity == 0 || probe->quantity > effective_scan_block(ranges.block)) __builtin_trap();
        // The sum is made in 32 bits and may equal the count: start 96 with quantity 4 fits a
        // count of 100, ending at address 99.
        if (std::uint32_t{probe->start} + probe->quantity > ranges.count) __builtin_trap();
        const auto row = range_probe_row(*probe, result);
        // Unlike the unit scan, an exception gives a row here too; only silence gives none.
        if (row.has_value() == std::holds_alternative<probe_result::NoAnswer>(result)) __builtin_trap();
        if (row) {
            if (row->kind != probe->kind || row->first != probe->start) __builtin_trap();
            // The last address is inclusive: first 10 and quantity 4 give last 13, and 13 - 10 + 1
            // is 4.
            if (std::uint32_t{row->last} - row->first + 1 != probe->quantity) __builtin_trap();
            // The row extends one that ends just before it with the same result.
            std::vector<RangeProbeRow> rows;
            // A row at address 0 has nothing before it, and first - 1 would wrap to 65535.
            if (row->first > 0) {
                RangeProbeRow before = *row;
                before.first = 0;
                before.last = static_cast<std::uint16_t>(row->first - 1);
                rows.push_back(before);
                merge_range_row(rows, *row);
                // Rows 0 to 15 and 16 to 23 must become one row, 0 to 23.
                if (rows.size() != 1 || rows[0].first != 0 || rows[0].last != row->last) __builtin_trap();
            }
        }
    }
    return 0;
}
