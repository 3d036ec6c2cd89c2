/*
 * Answers how one write request ended: the first entry with the same id decides, and an id with no
 * entry yet counts as pending, not as failed.
 */
#include <algorithm>

#include "korvel/engine/shared.hpp"
#include "model/texts/register_text.hpp"

namespace korvel::app {

WriteLookup find_write_outcome(std::optional<std::uint64_t> request_id,
                               const std::deque<engine::WriteOutcomeEntry>& outcomes) {
    if (!request_id) return write_lookup::NoRequest{};
    const auto it = std::find_if(outcomes.begin(), outcomes.end(), [&](const engine::WriteOutcomeEntry& e) {
        return e.request_id == *request_id;
    });
    if (it == outcomes.end()) return write_lookup::Pending{};
    if (const auto* f = std::get_if<engine::write_outcome::NotWritten>(&it->outcome)) {
        return write_lookup::Failed{f->text};
    }
    if (const auto* w = std::get_if<engine::write_outcome::Written>(&it->outcome)) {
        // Rounds up to whole milliseconds, so 1 us and 1000 us both give 1 ms, and 1001 us gives
        // 2. Widening to 64 bits first keeps the added 999 from wrapping.
        const std::uint64_t ms = (std::uint64_t{w->latency_us} + 999) / 1000;
        return write_lookup::Written{w->read_back, static_cast<std::uint32_t>(ms)};
    }
    return write_lookup::Pending{};
}

}  // namespace korvel::app
