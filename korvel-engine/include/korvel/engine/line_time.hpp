#pragma once
// How long exchanges keep a serial line, by the rules the engine's exchanges follow: frame times at the
// line's rate, the quiet after a failed exchange and the longest a unit-ID probe holds the line.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "korvel/core/line.hpp"

namespace korvel::engine {

// ceiling(bits x len x 1e6 / baud) µs on the line; 0 without line settings.
std::uint64_t transmission_us(const std::optional<core::LineSettings>& line, std::size_t len);

// The quiet a serial line keeps after an exchange without a good reply, before the next request: half the
// time-out, at least 20 ms. Whatever the line still delivers then belongs to the failed exchange.
std::uint64_t quiet_after_failure_us(std::uint64_t timeout_us);

// The longest one probe of a unit-ID scan keeps the link: on a serial line (`line` set, `gap_us` its
// inter-frame gap) the request's frame time, the time-out counted from its end, then the quiet after no
// reply or the gap, whichever is longer; on a socket the time-out.
std::uint64_t unit_probe_worst_us(const std::optional<core::LineSettings>& line, std::uint32_t gap_us,
                                  std::uint32_t timeout_ms);

}  // namespace korvel::engine
