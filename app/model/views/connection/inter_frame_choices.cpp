/*
 * Builds the choices for the gap between frames, growing values and texts in step so that one
 * index serves both. An empty value is the automatic gap, labelled from the draft's baud rate and
 * framing.
 */
#include "model/views/connection/inter_frame_choices.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "korvel/core/line.hpp"
#include "korvel/core/text.hpp"

namespace korvel::app {

std::string auto_gap_label(std::uint32_t baud, std::string_view framing) {
    if (baud > 19200) return "t3.5 (auto: 1.75 ms, fixed above 19200)";
    const std::uint32_t gap = core::inter_frame_gap_us(baud);
    return fmt::format("t3.5 (auto: {} ms at {} {}, 1.75 ms above 19200)", core::fmt_fixed(gap / 1000.0, 1),
                       baud, framing);
}

std::string gap_label(std::uint32_t gap_us) {
    if (gap_us % 1000 == 0) return fmt::format("{} ms", gap_us / 1000);
    return fmt::format("{} ms", core::fmt_fixed(gap_us / 1000.0, 2));
}

Choices<std::optional<std::uint32_t>> inter_frame_choices(const ConnDraft& draft) {
    Choices<std::optional<std::uint32_t>> c;
    c.values.emplace_back(std::nullopt);
    for (std::uint32_t gap : kInterFrameGapsUs) c.values.emplace_back(gap);
    // A draft gap of 1750 is appended as a fifth value; 5000 is already offered and is not
    // repeated.
    if (draft.inter_frame_us && std::find(kInterFrameGapsUs.begin(), kInterFrameGapsUs.end(),
                                          *draft.inter_frame_us) == kInterFrameGapsUs.end())
        c.values.emplace_back(draft.inter_frame_us);
    for (const auto& value : c.values) {
        if (value == draft.inter_frame_us) c.current = c.texts.size();
        c.texts.push_back(value ? gap_label(*value) : auto_gap_label(draft.baud, draft.framing));
    }
    // Safe to dereference: an empty gap matches the first value, and any other was either offered
    // or just appended.
    c.shown = c.texts[*c.current];
    return c;
}

}  // namespace korvel::app
