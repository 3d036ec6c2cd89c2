/*
 * Runs the decoder tab's state from frame to frame. A frame is first derived from the state, the
 * map files and the notation: fields are settled, the map is found and the result is taken from a
 * cache or rebuilt. The step then applies the user's input to that frame's fields and writes them
 * back to the state, so it must be given the frame made from the same state. Deriving a frame
 * changes nothing in the state but the cache. The remaining functions make the texts and the
 * header's layout.
 */
#include "model/views/decoder/decoder_view.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "korvel/core/decoder.hpp"
#include "korvel/core/text.hpp"

namespace korvel::app {

namespace {

std::string decoder_first_in(std::uint16_t address, core::AddressNotation notation) {
    return core::format_register_address(address, core::RegisterKind::Holding, notation);
}

bool decoder_listed(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool decoder_same_map(const std::weak_ptr<const core::Map>& kept, const std::shared_ptr<const core::Map>& map) {
    // By owner: a map freed and another allocated at the same place still differ.
    return !kept.owner_before(map) && !map.owner_before(kept);
}

}  // namespace

// Lists entries that hold no map as well, so a chosen file may have a name here and yet give no
// map below.
std::vector<std::string> decoder_map_names(const MapFiles& maps) {
    std::vector<std::string> out;
    out.reserve(maps.size());
    for (const auto& entry : maps) out.push_back(entry.first);
    return out;
}

// Null for an empty name, an unknown one, or an entry whose variant holds something other than a
// map.
std::shared_ptr<const core::Map> decoder_selected_map(std::string_view map_file, const MapFiles& maps) {
    if (map_file.empty()) return nullptr;
    const auto it = maps.find(std::string(map_file));
    if (it == maps.end()) return nullptr;
    if (const auto* map = std::get_if<std::shared_ptr<const core::Map>>(&it->second)) return *map;
    return nullptr;
}

namespace {

// Keeps the map when listed; else the cold-room map when listed, else the first name, else none.
void decoder_keep_map(DecoderFields& f, const std::vector<std::string>& names) {
    if (decoder_listed(names, f.map_file)) return;
    if (decoder_listed(names, kDecoderDefaultMap))
        f.map_file = std::string(kDecoderDefaultMap);
    else
        f.map_file = names.empty() ? std::string() : names.front();
}

// Text that does not parse marks the field invalid but keeps the last good address, so the table
// stays where it was while the user types. Blank text is no mistake: it means address 0, and the
// last line sets that whatever the parser made of it.
void decoder_first_typed(DecoderFields& f, core::AddressNotation notation) {
    const auto parsed = core::parse_register_address(f.first_text, notation);
    const bool blank = core::trim(f.first_text).empty();
    if (parsed) {
        f.first_address = parsed.value();
        f.first_invalid = false;
    } else {
        f.first_invalid = !blank;
    }
    if (blank) f.first_address = 0;
}

// Clearing the replaced mark is right because the fields come from a frame that has already read
// the replaced text; left set, the text would be parsed again in each later frame.
void decoder_store_fields(DecoderViewState& state, DecoderFields f) {
    state.map_file = std::move(f.map_file);
    state.first_text = std::move(f.first_text);
    state.first_address = f.first_address;
    state.first_invalid = f.first_invalid;
    state.first_notation = f.first_notation;
    state.first_text_replaced = false;
}

// The result for the paste, the map, the first address and the notation: the cached one while none of
// them changed, else built anew.
const DecoderResult* decoder_result_for(const DecoderViewState& state, const DecoderFields& f,
                                        const std::shared_ptr<const core::Map>& map, core::AddressNotation notation) {
    if (const DecoderCache* c = state.cache.cache.get()) {
        const DecoderCacheKey& k = c->key;
        if (k.paste_revision == state.paste_revision && decoder_same_map(k.map, map) &&
            k.first_address == f.first_address && k.notation == notation)
            return &c->result;
    }
    auto cache = std::make_shared<DecoderCache>();
    // The paste is known by its revision, not by comparing text, so a change of `paste_text` must
    // come with a new revision or the old result stays.
    cache->key = DecoderCacheKey{state.paste_revision, map, f.first_address, notation};
    if (map)
        cache->result = build_decoder_result(read_paste(state.paste_text), *map, f.map_file, f.first_address, notation);
    // A new object is swapped in rather than the old one edited, so a pointer to the earlier
    // result must not be kept past this point.
    state.cache.cache = std::move(cache);
    return &state.cache.cache->result;
}

}  // namespace

// Works on a copy of the state's fields. When the notation changed, a valid address is written
// anew in it, while an invalid text stays as the user typed it. A replaced text is parsed instead,
// and keeps its own spelling.
DecoderFields decoder_fields(const DecoderViewState& state, const std::vector<std::string>& names,
                             core::AddressNotation notation) {
    DecoderFields f{state.map_file, state.first_text, state.first_address, state.first_invalid, state.first_notation};
    decoder_keep_map(f, names);
    const auto n = static_cast<std::uint8_t>(notation);
    // A text the application set is read in the notation in effect, never rewritten before it is read.
    if (state.first_text_replaced)
        decoder_first_typed(f, notation);
    else if (f.first_notation != n && !f.first_invalid)
        f.first_text = decoder_first_in(f.first_address, notation);
    f.first_notation = n;
    return f;
}

DecoderFrame decoder_frame(const DecoderViewState& state, const MapFiles& maps, core::AddressNotation notation) {
    DecoderFrame frame;
    frame.map_names = decoder_map_names(maps);
    frame.fields = decoder_fields(state, frame.map_names, notation);
    const auto it = std::find(frame.map_names.begin(), frame.map_names.end(), frame.fields.map_file);
    // With no maps the search ends at the end, and the index equals the number of names, here 0,
    // so it must be checked before use.
    frame.map_index = static_cast<std::size_t>(it - frame.map_names.begin());
    frame.map = decoder_selected_map(frame.fields.map_file, maps);
    // Without a map the frame has its names and fields but no result, source line or warning.
    if (!frame.map) return frame;
    frame.map_line = decoder_map_line(*frame.map);
    frame.result = decoder_result_for(state, frame.fields, frame.map, notation);
    frame.source = decoder_source_text(frame.fields, notation);
    if (frame.fields.first_invalid) frame.first_warning = decoder_first_warning(frame.fields);
    return frame;
}

// Gives the last result built without checking that it still fits the state, and null before the
// first one.
const DecoderResult* decoder_result(const DecoderViewState& state) {
    return state.cache.cache ? &state.cache.cache->result : nullptr;
}

// The order settles conflicts within one frame: the example overrides a picked map and a typed
// address, and a paste overrides the example's text.
bool decoder_step(DecoderViewState& state, const DecoderFrame& frame, const DecoderInput& input,
                  core::AddressNotation notation) {
    DecoderFields f = frame.fields;
    // An index past the names is ignored and the map stays.
    if (input.map_picked && *input.map_picked < frame.map_names.size())
        f.map_file = frame.map_names[*input.map_picked];
    if (input.first_text) {
        f.first_text = *input.first_text;
        decoder_first_typed(f, notation);
    }
    if (input.example) {
        state.paste_text = sample_register_image(*input.example);
        ++state.paste_revision;
        // The example starts at address 0, so the field is reset along with the text; a leftover
        // start would shift the rows against the words.
        f.first_address = 0;
        f.first_invalid = false;
        f.first_text = decoder_first_in(0, notation);
        f.first_notation = static_cast<std::uint8_t>(notation);
        if (decoder_listed(frame.map_names, kDecoderDefaultMap)) f.map_file = std::string(kDecoderDefaultMap);
    }
    if (input.paste_text) {
        state.paste_text = *input.paste_text;
        ++state.paste_revision;
    }
    // Compared with the frame's fields, not the state's, so a default map or a rewritten address
    // filled in by the frame does not count as a move.
    const bool moved = f != frame.fields || input.example || input.paste_text;
    decoder_store_fields(state, std::move(f));
    return moved;
}

std::string decoder_source_text(const DecoderFields& fields, core::AddressNotation notation) {
    return fmt::format("map {} \u00b7 first register {}", fields.map_file, decoder_first_in(fields.first_address, notation));
}

std::string decoder_first_warning(const DecoderFields& fields) {
    return fmt::format("\u201c{}\u201d is not an address in this notation.", core::trim(fields.first_text));
}

std::string decoder_map_line(const core::Map& map) {
    const std::size_t n = map.registers.size();
    return fmt::format("{} \u00b7 {} register{}", map.title, n, n == 1 ? "" : "s");
}

// Gives up space in stages as the room shrinks. With a labelled width of 120 the full header needs
// 518; from 490 the label goes, from 390 the dropdown narrows to 180, and below that the header
// takes two rows without the map line.
DecoderHeaderLayout decoder_header_layout(float room, float labelled_width) {
    DecoderHeaderLayout l;
    if (room >= 398 + labelled_width) return l;
    l.icon_only = true;
    if (room >= 490) return l;
    if (room >= 390) {
        l.dropdown_width = 180;
        return l;
    }
    l.two_rows = true;
    l.first_row_height = 40;
    l.second_row_height = 36;
    // A room of 300 gives a dropdown of 200; at 180 or less it stays at 80, and from 380 at 280.
    l.dropdown_width = std::clamp(room - 100, 80.0f, 280.0f);
    // Decided afresh for two rows, where the label may fit again.
    l.icon_only = room < labelled_width;
    l.map_line = false;
    return l;
}

}  // namespace korvel::app
