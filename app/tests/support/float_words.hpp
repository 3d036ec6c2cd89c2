#pragma once
// The register words of a float, high word first (the default word order).
#include <bit>
#include <cstdint>
#include <vector>

namespace korvel::app::testing {

inline std::vector<std::uint16_t> float32_words(float f) {
    const auto u = std::bit_cast<std::uint32_t>(f);
    return {static_cast<std::uint16_t>(u >> 16), static_cast<std::uint16_t>(u & 0xFFFF)};
}

inline std::vector<std::uint16_t> float64_words(double d) {
    const auto u = std::bit_cast<std::uint64_t>(d);
    return {static_cast<std::uint16_t>(u >> 48), static_cast<std::uint16_t>(u >> 32),
            static_cast<std::uint16_t>(u >> 16), static_cast<std::uint16_t>(u)};
}

}  // namespace korvel::app::testing
