#pragma once
// How a byte of a Modbus frame looks wherever a frame is shown byte by byte (the traffic table and its
// inspector, the write review, the block write, the register inspector's request): by the part of the
// frame it lies in, as the protocol core places the parts.
#include "korvel/core/frame.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

struct FrameByteLook {
    Color32 color;
    bool underline = false;  // in `underline_color`
    Color32 underline_color;
};

// The slave address in the accent colour, the MBAP header in the header colour, the function code as a
// keyword, the CRC faint and underlined in the outline colour, the data muted.
FrameByteLook frame_byte_look(core::FramePart part, const ThemeColors& theme);

// A section of `text` in the look of `part`.
TextSection frame_byte_section(std::string_view text, TextStyleFont style, core::FramePart part,
                               const ThemeColors& theme, float leading_space = 0);

}  // namespace korvel::ui
