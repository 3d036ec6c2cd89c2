/*
 * Builds a sample register image of the cold room map as hex text. Fixed values are encoded into a
 * word array that starts at address 0. That array is then either printed as bare words or wrapped
 * in a read response and framed for RTU or TCP.
 */
#include "model/texts/sample_image.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "korvel/core/address.hpp"
#include "korvel/core/frame.hpp"
#include "korvel/core/map.hpp"
#include "korvel/core/sample_maps.hpp"
#include "korvel/core/value.hpp"

namespace korvel::app {

namespace {

constexpr std::uint8_t kUnit = 10;
constexpr std::uint16_t kTransaction = 42;

// The value of each register by name; every other register reads 0. energy_total is a
// single-precision value on purpose, so that it survives a float32 round trip unchanged.
constexpr std::array<std::pair<std::string_view, double>, 18> kValues{{
    {"temp_room", -18.4},
    {"temp_evaporator", -25.0},
    {"temp_aux", 3276.7},
    {"setpoint", -18.0},
    {"differential", 2.0},
    {"status", 3.0},
    {"alarm_code", 0.0},
    {"defrost_interval", 6.0},
    {"defrost_end_temp", 8.0},
    {"defrost_max_time", 30.0},
    {"compressor_hours", 18342.0},
    {"energy_total", 4152.439453125},
    {"time_of_day", 0.0},
    {"clock_day", 13.0},
    {"clock_month", 10.0},
    {"clock_year", 26.0},
    {"clock_hour", 0.0},
    {"clock_minute", 55.0},
}};

double value_of(std::string_view name) {
    for (const auto& [n, v] : kValues)
        if (n == name) return v;
    return 0.0;
}

core::Map cold_room_map() {
    auto maps = core::sample_maps();
    // Moving the map out is fine because `maps` is a local copy that ends here. If the file is not
    // listed, the map is built directly.
    for (auto& [file, map] : maps)
        if (file == core::kColdRoomMapFile) return std::move(map);
    return core::sample_map_cold_room();
}

// Coils and discrete inputs count one word each, as register_width gives them.
std::vector<std::uint16_t> image_words(const core::Map& map) {
    std::size_t length = 0;
    // The highest end address sets the length, so gaps between registers remain as zero words.
    for (const core::Register& r : map.registers)
        length = std::max<std::size_t>(length, std::size_t{r.address} + core::register_width(r));
    std::vector<std::uint16_t> words(length, 0);
    for (const core::Register& r : map.registers) {
        auto encoded = core::encode_register_value(r, value_of(r.name));
        // A register whose value cannot be encoded keeps its zeros, and the image is still
        // produced.
        if (!encoded) continue;
        std::size_t at = r.address;
        for (std::uint16_t w : *encoded) {
            // Keeps an encoding longer than register_width from writing past the end.
            if (at >= length) break;
            words[at++] = w;
        }
    }
    return words;
}

// Lays out a Modbus response for function 3: code, byte count, then each word with its high byte
// first, so 0xFF48 becomes FF 48. The count is a single byte, which limits `words` to 127 entries.
core::Bytes response_pdu(const std::vector<std::uint16_t>& words) {
    core::Bytes pdu;
    pdu.reserve(2 + 2 * words.size());
    pdu.push_back(0x03);
    pdu.push_back(static_cast<std::uint8_t>(2 * words.size()));  // 40 for this map
    for (std::uint16_t w : words) {
        pdu.push_back(static_cast<std::uint8_t>(w >> 8));
        pdu.push_back(static_cast<std::uint8_t>(w & 0xFF));
    }
    return pdu;
}

}  // namespace

std::string sample_register_image(SampleImageForm form) {
    const std::vector<std::uint16_t> words = image_words(cold_room_map());
    switch (form) {
        case SampleImageForm::RtuFrame:
            return core::format_hex_bytes(core::build_rtu_frame(kUnit, response_pdu(words)));
        case SampleImageForm::TcpFrame:
            return core::format_hex_bytes(core::build_tcp_frame(kTransaction, kUnit, response_pdu(words)));
        case SampleImageForm::Blob:
            break;
    }
    // The bare form has four hex digits per word and no separators: 0x000A and 0xFF48 give
    // "000AFF48".
    std::string out;
    out.reserve(4 * words.size());
    for (std::uint16_t w : words) out += fmt::format("{:04X}", w);
    return out;
}

}  // namespace korvel::app
