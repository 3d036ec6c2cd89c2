#pragma once
// The "Inter-frame delay" choices of the connection form: the automatic t3.5 of the line, or one fixed
// silent gap between frames.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/views/connection/conn_draft.hpp"
#include "model/views/connection/form_fields.hpp"

namespace korvel::app {

// The fixed gaps the form offers after the automatic one, in microseconds.
inline constexpr std::array<std::uint32_t, 3> kInterFrameGapsUs{5000, 10000, 20000};

// The automatic choice with the t3.5 of the baud rate: "t3.5 (auto: 4.0 ms at 9600 8E1, 1.75 ms above
// 19200)", and a fixed text above 19200 Bd, where the gap is 1.75 ms whatever the rate.
std::string auto_gap_label(std::uint32_t baud, std::string_view framing);
// "5 ms" for whole milliseconds, "1.75 ms" otherwise.
std::string gap_label(std::uint32_t gap_us);

// Automatic (none), 5, 10 and 20 ms, then the draft's own gap when it is none of those; the field shows
// the label of the draft's gap. Picking one stores its value in `inter_frame_us`.
Choices<std::optional<std::uint32_t>> inter_frame_choices(const ConnDraft& draft);

}  // namespace korvel::app
