/*
 * Explains where the time of one exchange went and how its outcome looks. The measured duration is
 * the fixed total. On a serial line, the transmission times of request and reply are calculated
 * from the line settings and capped to fit into that total, and what remains is shown as waiting.
 * Over a socket no such split is made, and only the round trip and the sizes are given. Whether
 * line settings are present decides between the two forms.
 */
#include "model/views/traffic/frame_timing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

#include "korvel/core/overloaded.hpp"

namespace korvel::app {

namespace {

// The comparison is strictly greater, so 19200 itself still counts as 3.5 characters.
constexpr std::uint32_t kFixedGapAboveBaud = 19200;

// Microseconds as milliseconds with `decimals` places.
std::string timing_ms(double us, int decimals) {
    return fmt::format("{:.{}f} ms", us / 1000.0, decimals);
}

// The time `bytes` characters of `bits` take at `baud`, a started microsecond counting as a whole one.
std::uint64_t timing_transmit_us(std::size_t bytes, unsigned bits, std::uint32_t baud) {
    // Multiplies in 64 bits and divides rounding up: 8 bytes of 11 bits at 9600 baud are
    // 88,000,000 / 9600 = 9166.67, so 9167 µs. The baud must not be 0.
    const std::uint64_t bit_us = std::uint64_t(bytes) * bits * 1'000'000u;
    return (bit_us + baud - 1) / baud;
}

// "8 × 1.146 = 9.17 ms": the bytes, the character time and their transmission time.
std::string timing_bytes_line(std::size_t bytes, double char_us, std::uint64_t us) {
    // The time is passed in, not multiplied here, because the caller has already rounded it up and
    // capped it.
    return fmt::format("{} \xC3\x97 {:.3f} = {:.2f} ms", bytes, char_us / 1000.0, double(us) / 1000.0);
}

std::vector<TimingLine> timing_socket_lines(const engine::FrameRecord& frame, std::uint64_t total_us,
                                            std::uint32_t timeout_ms) {
    std::vector<TimingLine> lines;
    lines.push_back({"round_trip", timing_ms(double(total_us), 1), Tone::Number, "socket"});
    lines.push_back({"inter_frame", "none on TCP", Tone::Faint, std::nullopt});
    lines.push_back(
        {"request", fmt::format("{} bytes", frame.request.size()), Tone::Number, "7 MBAP + PDU"});
    // Only the presence of a reply counts here, not the outcome. The time named for a missing one
    // is the configured time-out, not the measured duration.
    if (frame.reply)
        lines.push_back(
            {"response", fmt::format("{} bytes", frame.reply->size()), Tone::Number, std::nullopt});
    else
        lines.push_back(
            {"response", fmt::format("none in {} ms", timeout_ms), Tone::Danger, std::nullopt});
    return lines;
}

std::vector<TimingLine> timing_line_lines(const engine::FrameRecord& frame, std::uint64_t total_us,
                                          const core::LineSettings& line,
                                          std::optional<std::uint32_t> inter_frame_us) {
    const unsigned bits = core::bits_per_character(line);
    // A baud of 0 would divide by zero below, so it is raised to 1.
    const std::uint32_t baud = std::max<std::uint32_t>(line.baud, 1);
    const double char_us = double(bits) * 1'000'000.0 / double(baud);
    const bool timed_out = std::holds_alternative<engine::frame_outcome::Timeout>(frame.outcome);
    // After a time-out, bytes that may still be in the record do not count as a reply, so the rest
    // of the exchange is shown as waiting.
    const bool received = frame.reply.has_value() && !timed_out;

    // The order matters: the request is capped at the total, and the reply at what the request
    // leaves, so neither unsigned subtraction can wrap. For 8 bytes out and 25 back, at 11 bits
    // and 9600 baud in 50,000 µs, tx is 9167, rx is 28,646 and the wait 12,187. In a total of 5000
    // µs, tx would take all of it and leave 0 for both others.
    const std::uint64_t tx = std::min(timing_transmit_us(frame.request.size(), bits, baud), total_us);
    const std::uint64_t rx =
        received ? std::min(timing_transmit_us(frame.reply->size(), bits, baud), total_us - tx) : 0;
    const std::uint64_t wait = total_us - tx - rx;
    // A configured gap wins over the one that follows from the baud.
    const std::uint32_t gap = inter_frame_us.value_or(core::inter_frame_gap_us(baud));
    const bool fixed_gap = baud > kFixedGapAboveBaud;

    std::vector<TimingLine> lines;
    lines.push_back(
        {"char_time", timing_ms(char_us, 3), Tone::Number, fmt::format("{} bits @ {}", bits, baud)});
    // The hint names the source of the gap, and a configured one takes precedence. The number of
    // decimals depends on the baud alone.
    lines.push_back({"t3.5", timing_ms(double(gap), fixed_gap ? 2 : 3), Tone::Number,
                     inter_frame_us ? "configured"
                     : fixed_gap    ? "fixed >19200"
                                    : "3.5 chars"});
    lines.push_back(
        {"tx", timing_bytes_line(frame.request.size(), char_us, tx), Tone::Number, std::nullopt});
    // The same remainder under two names: after a time-out it is the time the bus was held in
    // vain, otherwise the turnaround before the reply.
    if (timed_out)
        lines.push_back({"waited", fmt::format("{:.0f} ms timeout", double(wait) / 1000.0), Tone::Danger,
                         "bus held"});
    else
        lines.push_back({"wait", timing_ms(double(wait), 1), Tone::Number, "turnaround"});
    if (received)
        lines.push_back(
            {"rx", timing_bytes_line(frame.reply->size(), char_us, rx), Tone::Number, std::nullopt});
    else
        lines.push_back({"rx", "no reply", Tone::Faint, std::nullopt});
    lines.push_back({"total", timing_ms(double(total_us), 1), Tone::Number, std::nullopt});
    return lines;
}

}  // namespace

OutcomeLook frame_outcome_look(const engine::FrameOutcome& outcome, std::uint8_t unit) {
    // The unit matters only for Ok: a broadcast gets no answer, so a success check would claim too
    // much.
    return std::visit(core::Overloaded{
                          [unit](const engine::frame_outcome::Ok&) {
                              return unit == 0 ? OutcomeLook{Glyph::Send, Tone::Faint}
                                               : OutcomeLook{Glyph::CircleCheck, Tone::Success};
                          },
                          [](const engine::frame_outcome::Exception&) {
                              return OutcomeLook{Glyph::TriangleAlert, Tone::Warning};
                          },
                          [](const engine::frame_outcome::Timeout&) {
                              return OutcomeLook{Glyph::Timer, Tone::Danger};
                          },
                          [](const engine::frame_outcome::CrcMismatch&) {
                              return OutcomeLook{Glyph::CircleX, Tone::Danger};
                          },
                          [](const engine::frame_outcome::Malformed&) {
                              return OutcomeLook{Glyph::CircleX, Tone::Danger};
                          },
                      },
                      outcome);
}

std::uint64_t frame_duration_us(const engine::FrameRecord& frame) {
    // The times are unsigned, so without this test an end before the start would wrap to a huge
    // duration.
    return frame.end_us > frame.start_us ? frame.end_us - frame.start_us : 0;
}

std::string frame_no_reply_note(const engine::FrameRecord& frame) {
    if (frame.unit == 0) return "Broadcast: no unit replies to unit 0.";
    // Whole milliseconds, but at least 1: an exchange of 400 µs would otherwise read "within 0
    // ms".
    const std::uint64_t ms = std::max<std::uint64_t>(frame_duration_us(frame) / 1000, 1);
    return fmt::format("No reply within {} ms. The bus stayed reserved for this unit the whole time.", ms);
}

std::vector<TimingLine> frame_timing_lines(const engine::FrameRecord& frame,
                                           const FrameTimingSettings& settings) {
    const std::uint64_t total = frame_duration_us(frame);
    if (!settings.line) return timing_socket_lines(frame, total, settings.timeout_ms);
    return timing_line_lines(frame, total, *settings.line, settings.inter_frame_us);
}

}  // namespace korvel::app
