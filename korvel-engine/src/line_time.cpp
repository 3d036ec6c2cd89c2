/*
 * Works out, in microseconds, how long bytes occupy a serial line and how long to stay quiet after
 * a failure, and combines both with the timeout into the worst case of one scan probe. Without
 * line settings that worst case is the timeout alone.
 */
#include "korvel/engine/line_time.hpp"

#include <algorithm>

#include "korvel/core/frame.hpp"
#include "korvel/core/pdu.hpp"

namespace korvel::engine {

namespace {

constexpr std::uint64_t kLeastQuietUs = 20'000;

}  // namespace

std::uint64_t transmission_us(const std::optional<core::LineSettings>& line, std::size_t len) {
    if (!line) return 0;
    const std::uint64_t bits = core::bits_per_character(*line);
    const std::uint64_t baud = line->baud < 2 ? 1 : line->baud;
    const std::uint64_t num = bits * len * 1'000'000u;
    // Rounds up so that a frame's time is not understated: 8 characters of 11 bits at 9600 baud
    // take 9166.67, given as 9167.
    return (num + baud - 1) / baud;
}

std::uint64_t quiet_after_failure_us(std::uint64_t timeout_us) {
    return std::max(timeout_us / 2, kLeastQuietUs);
}

std::uint64_t unit_probe_worst_us(const std::optional<core::LineSettings>& line, std::uint32_t gap_us,
                                  std::uint32_t timeout_ms) {
    const std::uint64_t timeout_us = std::uint64_t(std::max<std::uint32_t>(timeout_ms, 1)) * 1000;
    if (!line) return timeout_us;
    // The scan's probe: a read of holding register 0.
    const std::size_t request = core::request_to_rtu_frame(1, core::ReadHoldingRegisters{0, 1}).size();
    // The quiet time and the gap overlap, so only the longer counts: a 1000 ms timeout gives
    // 500,000 of quiet, one of 10 ms the floor of 20,000.
    return transmission_us(line, request) + timeout_us +
           std::max<std::uint64_t>(quiet_after_failure_us(timeout_us), gap_us);
}

}  // namespace korvel::engine
