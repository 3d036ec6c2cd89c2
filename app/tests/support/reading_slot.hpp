#pragma once
// A unit's reading slot as the engine publishes one after a read: filled, with these words, read at
// `at_us` on the engine's clock.
#include <cstdint>
#include <initializer_list>

#include "korvel/engine/shared.hpp"

namespace korvel::app::testing {

inline engine::ValueSlot reading_slot(std::initializer_list<std::uint16_t> words,
                                      std::uint64_t at_us = 1'000'000) {
    engine::ValueSlot s;
    s.present = true;
    s.at_us = at_us;
    for (const std::uint16_t w : words) s.words[s.count++] = w;
    return s;
}

}  // namespace korvel::app::testing
