#pragma once
// The body of the traffic view's side inspector for one exchange: its outcome, the request and the reply
// byte by byte in colour with their field lines, and the timing of the exchange on the line. Also the
// shortened coloured hex of the traffic table's request and response cells.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "korvel/core/line.hpp"
#include "korvel/engine/transport.hpp"
#include "model/views/traffic/frame_fields.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

struct FrameInspectorInput {
    const engine::FrameRecord* frame = nullptr;
    bool mbap = false;  // the connection's frames carry an MBAP header
    std::span<const app::FieldRow> request_fields;
    const std::vector<app::FieldRow>* reply_fields = nullptr;  // none without a reply
    std::optional<core::LineSettings> line;                    // none for MBAP frames
    std::uint32_t timeout_ms = 0;                              // the connection's response time-out
    std::optional<std::uint32_t> inter_frame_us;               // the configured inter-frame gap
};

void show_frame_inspector(Ui& ui, const FrameInspectorInput& input);
// The full coloured hex of one frame, wrapped to the panel.
void show_frame_hex(Ui& ui, std::span<const std::uint8_t> bytes, bool mbap);
// The field lines of one frame.
void show_frame_fields(Ui& ui, std::span<const app::FieldRow> rows);
// The coloured hex text of a frame: shortened for a table cell (15 bytes or more), wrapped at
// `wrap_width` when `wrap` is set.
TextJob frame_field_spans(std::span<const std::uint8_t> bytes, bool shorten, bool mbap, const ThemeColors& theme,
                          float wrap_width, bool wrap);

}  // namespace korvel::ui
