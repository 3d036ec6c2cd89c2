#pragma once
// The decoder tab without a frame: the map it decodes against, the first-register field in the notation
// in effect, the example pastes, and the result, rebuilt only when the paste, the map object, the first
// address or the notation changed. The draw file calls these steps in the order of a frame.
#include <cstdint>
#include <memory>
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
// Keeps map_file when listed; else the cold-room map when listed, else the first name, else none.
void decoder_keep_map(DecoderViewState& state, const std::vector<std::string>& names);
// The loaded map of map_file; none for no name or a file that did not load.
std::shared_ptr<const core::Map> decoder_selected_map(const DecoderViewState& state, const MapFiles& maps);

// Rewrites a valid first_text in the notation in effect when that changed (or was never noted).
void decoder_sync_notation(DecoderViewState& state, core::AddressNotation notation);
// The first-register text changed: a valid address is taken, an invalid one is flagged and the last
// valid address stays; a blank text means address 0 without a flag.
void decoder_first_edited(DecoderViewState& state, core::AddressNotation notation);
// An example button: its paste, the first register back to 0 and the cold-room map when listed.
void decoder_load_example(DecoderViewState& state, SampleImageForm form, const std::vector<std::string>& names,
                          core::AddressNotation notation);
// The paste editor changed the text.
void decoder_paste_edited(DecoderViewState& state);

// The result for the current paste, map, first address and notation: the cached one while none of
// them changed, else built anew. Returns whether it was built in this call.
bool decoder_refresh(DecoderViewState& state, const std::shared_ptr<const core::Map>& map,
                     core::AddressNotation notation);
// The result last built; none before the first build.
const DecoderResult* decoder_result(const DecoderViewState& state);

// "map {} · first register {}" beside the summary.
std::string decoder_source_text(const DecoderViewState& state, core::AddressNotation notation);
// "“{}” is not an address in this notation." of the trimmed first-register text.
std::string decoder_first_warning(const DecoderViewState& state);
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
