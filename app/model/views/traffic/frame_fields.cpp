#include "model/views/traffic/frame_fields.hpp"

namespace korvel::app {

// The bare lines until the full dissection is in: the frame's bytes on one line.
std::vector<FieldRow> decode_frame_fields(std::span<const std::uint8_t> frame, bool mbap,
                                          const std::optional<core::Request>&, const core::Map*,
                                          core::AddressNotation) {
    FieldRow row;
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const std::uint8_t b : frame) {
        if (!row.hex.empty()) row.hex += ' ';
        row.hex += digits[b >> 4];
        row.hex += digits[b & 15];
    }
    row.name = mbap ? "MBAP frame" : "RTU frame";
    row.value = std::to_string(frame.size()) + " bytes";
    return {row};
}

}  // namespace korvel::app
