#pragma once
// The write review's state in the modal slot: one write of one register, from the value the user typed
// to the outcome the engine reports for it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel::app {

struct WriteReview {
    std::optional<std::uint64_t>
        request;               // the write queued from this review; none before Write and after Connect
    std::string connection;    // the connection's id
    std::string value_text;    // as typed in the registers view; never edited here
    std::string confirm_text;  // the live-plant confirmation as typed
    std::optional<std::vector<std::uint16_t>> words_before;  // the register's words when the write was queued
    std::uint64_t register_index = 0;                        // in the unit's register map
    std::uint64_t sent_revision = 0;  // the engine's status revision when the write was queued
    bool focus_done = false;          // the confirmation field got the keyboard focus once
    bool toast_shown = false;
    std::uint8_t unit = 0;
    // Drawn at least once: the Enter that opened the review belongs to the gesture that opened it.
    bool shown = false;
    bool operator==(const WriteReview&) const = default;
};

}  // namespace korvel::app
