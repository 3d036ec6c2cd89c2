#pragma once
// What the frame inspector says of one exchange besides its bytes: the outcome's icon and tone (shared
// with the traffic table's result column), the note in place of a missing reply, and the timing lines of
// the exchange on the line (the socket's round trip on Modbus TCP; character time, t3.5, transmission,
// turnaround and reception on an RTU line).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvel/core/line.hpp"
#include "korvel/engine/transport.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// The icon and tone an exchange's outcome is shown with.
struct OutcomeLook {
    Glyph glyph = Glyph::None;
    Tone tone = Tone::Text;
    bool operator==(const OutcomeLook&) const = default;
};
// Ok: a check in success (a broadcast, unit 0: the send glyph, faint); an exception: a warning
// triangle; a time-out: a timer in danger; a CRC mismatch or a malformed reply: a cross in danger.
OutcomeLook frame_outcome_look(const engine::FrameOutcome& outcome, std::uint8_t unit);

// The exchange's duration in microseconds: end minus start, 0 when the end lies before the start.
std::uint64_t frame_duration_us(const engine::FrameRecord& frame);

// The note shown where an exchange has no reply: that unit 0 is never answered, or how long the bus
// stayed reserved in vain.
std::string frame_no_reply_note(const engine::FrameRecord& frame);

// One key: value line of the inspector's timing section.
struct TimingLine {
    std::string key;
    std::string value;
    Tone tone = Tone::Number;
    std::optional<std::string> hint;
    bool operator==(const TimingLine&) const = default;
};

// The timing settings of the exchange's connection.
struct FrameTimingSettings {
    std::optional<core::LineSettings> line;       // none for MBAP frames (Modbus TCP)
    std::uint32_t timeout_ms = 0;                 // the response time-out
    std::optional<std::uint32_t> inter_frame_us;  // the configured gap; none: t3.5 follows the baud
};

// The timing lines, top to bottom. Without line settings: round trip, inter-frame gap, request and
// response sizes. With them: character time, t3.5, transmission, the wait (a time-out's "waited"),
// reception and total, each transmission a whole number of microseconds within the exchange.
std::vector<TimingLine> frame_timing_lines(const engine::FrameRecord& frame,
                                           const FrameTimingSettings& settings);

}  // namespace korvel::app
