#pragma once
// The inspector's explanation of a register's latest words: the Decode section of a one-register value,
// the Byte order section of a wide one, the Bits strip and the Validity section, and the pieces other
// views share: the note box and the coloured bytes of a request frame.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "korvel/core/map.hpp"
#include "korvel/core/value.hpp"
#include "model/texts/request_frame.hpp"
#include "model/views/device/decode_text.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

// The inspector's sections keep this margin from its sides.
inline constexpr float kInspectorSideMargin = 12;

// One wrapped paragraph of `sections` in a frame with these margins, across the available width.
struct Margins {
    float left = 0, right = 0, top = 0, bottom = 0;
};
Response show_framed_text(Ui& ui, std::vector<TextSection> sections, Margins margins);

// A note box: the glyph in a 12 × 14 cell, then the sections as one wrapped 11 pt text; plain sections
// faint, emphasised ones medium weight and muted; everything in the danger colour for a warning.
void show_inspector_note(Ui& ui, std::string_view glyph, std::span<const app::NoteSection> sections,
                         bool warning);

// The decode tables' and request frames' monospace, a step under the grid's.
inline constexpr TextStyleFont kDecodeMono{Family::Monospace, 11.5f};

// The bytes of a request frame in `style` (a monospace one), each in the look of its part; a byte
// assigned at send as its stand-in, and the frame's note after the bytes.
TextJob coloured_frame_hex_job(const app::RequestFrame& frame, TextStyleFont style, const ThemeColors& theme);
Galley show_coloured_frame_hex(const app::RequestFrame& frame, TextStyleFont style, const ThemeColors& theme);

// The sections for the register's type (Decode or Byte order or neither, then Bits), then Validity.
// `words` holds at least one word. `invalid_text` is the selected row's rule text when it is invalid.
void show_decode_sections(Ui& ui, const core::Register& reg, std::span<const std::uint16_t> words,
                          const core::DecodedValue& decoded, std::optional<std::string_view> invalid_text);

void show_decode_section(Ui& ui, const core::Register& reg, std::span<const std::uint16_t> words,
                         const core::DecodedValue& decoded);
void show_byte_order_section(Ui& ui, const core::Register& reg, std::span<const std::uint16_t> words);
void show_bits_section(Ui& ui, const core::Register& reg, std::span<const std::uint16_t> words);
void show_validity_section(Ui& ui, const core::Register& reg, std::optional<std::string_view> invalid_text);

}  // namespace korvel::ui
