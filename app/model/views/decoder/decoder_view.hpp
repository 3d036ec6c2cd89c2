#pragma once
// The decoder tab without a frame: the map it decodes against, the first-register field in the notation
// in effect, the example pastes, and the result, rebuilt only when the paste, the map object, the first
// address or the notation changed: what a frame shows, and the one step that applies what was done in it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "model/saved/state.hpp"
#include "model/texts/sample_image.hpp"
#include "model/views/decoder/decoder_table.hpp"
#include "model/workbench/workspace.hpp"

namespace korvel::app {

inline constexpr std::string_view kDecoderDefaultMap = "cold-room-controller.korvelmap.json";

// What a result was built from. The map counts by object: a map reloaded from disk is a new one.
struct DecoderCacheKey {
    std::uint64_t paste_revision = 0;
    std::weak_ptr<const core::Map> map;
    std::uint16_t first_address = 0;
    core::AddressNotation notation = core::AddressNotation::Protocol;
};
struct DecoderCache {
    DecoderCacheKey key;
    DecoderResult result;
};

// The maps folder's file names in their sorted order, those that failed to load included.
std::vector<std::string> decoder_map_names(const MapFiles& maps);
// The loaded map of `map_file`; none for no name or a file that did not load.
std::shared_ptr<const core::Map> decoder_selected_map(std::string_view map_file, const MapFiles& maps);

// The header's fields as a frame shows them: the state's, with the map kept to a listed one (the
// cold-room map, else the first name, else none, when the chosen one is gone), a valid first-register
// text rewritten in the notation in effect, and a text the application set read like an edit.
struct DecoderFields {
    std::string map_file;
    std::string first_text;
    std::uint16_t first_address = 0;  // protocol numbering: the last valid text
    bool first_invalid = false;
    std::uint8_t first_notation = 255;
    bool operator==(const DecoderFields&) const = default;
};
DecoderFields decoder_fields(const DecoderViewState& state, const std::vector<std::string>& names,
                             core::AddressNotation notation);

// What one frame of the decoder shows.
struct DecoderFrame {
    std::vector<std::string> map_names;
    std::size_t map_index = 0;  // of the shown map among the names; their count for none
    DecoderFields fields;
    std::shared_ptr<const core::Map> map;  // none: the "No map" block
    std::optional<std::string> map_line;   // "{title} · {n} registers" of a loaded map
    const DecoderResult* result = nullptr;  // of the paste, the map, the first register and the notation
    std::string source;                     // "map {} · first register {}"
    std::optional<std::string> first_warning;
};
// Reads the frame; the result is built again only when the paste, the map object, the first address or
// the notation changed since it was last built.
DecoderFrame decoder_frame(const DecoderViewState& state, const MapFiles& maps, core::AddressNotation notation);
// The result last built; none before the first build.
const DecoderResult* decoder_result(const DecoderViewState& state);

// What the user did in one frame.
struct DecoderInput {
    std::optional<std::size_t> map_picked;        // an entry of the map drop-down
    std::optional<std::string> first_text;        // the first-register field after an edit
    std::optional<SampleImageForm> example;       // an example button
    std::optional<std::string> paste_text;        // the paste editor after an edit
};

// The frame's decisions: the fields the frame showed are kept, then the map picked, the first register
// typed (a valid address is taken, an invalid one flagged while the last valid address stays, a blank
// one means 0 without a flag), an example (its paste, the first register back to 0, the cold-room map
// when listed) and the paste edited. Whether the state changed after the frame was drawn.
bool decoder_step(DecoderViewState& state, const DecoderFrame& frame, const DecoderInput& input,
                  core::AddressNotation notation);

// "map {} · first register {}" beside the summary.
std::string decoder_source_text(const DecoderFields& fields, core::AddressNotation notation);
// "“{}” is not an address in this notation." of the trimmed first-register text.
std::string decoder_first_warning(const DecoderFields& fields);
// "{title} · {n} register{s}", every register of the map counted.
std::string decoder_map_line(const core::Map& map);

// How the header is laid out in a view `room` px wide (its width less 20), the three example buttons
// measuring `labelled_width` with their labels.
struct DecoderHeaderLayout {
    bool two_rows = false;
    float first_row_height = 46;
    float second_row_height = 0;  // 36 with two rows
    float dropdown_width = 280;
    bool icon_only = false;
    bool map_line = true;  // only in the one-row forms
    bool operator==(const DecoderHeaderLayout&) const = default;
};
DecoderHeaderLayout decoder_header_layout(float room, float labelled_width);

}  // namespace korvel::app
