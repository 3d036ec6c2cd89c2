#include "model/views/decoder/decoder_view.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "korvel/core/decoder.hpp"
#include "korvel/core/text.hpp"

namespace korvel::app {

namespace {

constexpr std::uint8_t kDecoderNoNotation = 255;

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

std::vector<std::string> decoder_map_names(const MapFiles& maps) {
    std::vector<std::string> out;
    out.reserve(maps.size());
    for (const auto& entry : maps) out.push_back(entry.first);
    return out;
}

void decoder_keep_map(DecoderViewState& state, const std::vector<std::string>& names) {
    if (decoder_listed(names, state.map_file)) return;
    if (decoder_listed(names, kDecoderDefaultMap))
        state.map_file = std::string(kDecoderDefaultMap);
    else
        state.map_file = names.empty() ? std::string() : names.front();
}

std::shared_ptr<const core::Map> decoder_selected_map(const DecoderViewState& state, const MapFiles& maps) {
    if (state.map_file.empty()) return nullptr;
    const auto it = maps.find(state.map_file);
    if (it == maps.end()) return nullptr;
    if (const auto* map = std::get_if<std::shared_ptr<const core::Map>>(&it->second)) return *map;
    return nullptr;
}

void decoder_sync_notation(DecoderViewState& state, core::AddressNotation notation) {
    const auto n = static_cast<std::uint8_t>(notation);
    if (state.first_notation == n) return;
    if (!state.first_invalid) state.first_text = decoder_first_in(state.first_address, notation);
    state.first_notation = n;
}

void decoder_first_edited(DecoderViewState& state, core::AddressNotation notation) {
    state.first_text_replaced = false;
    const auto parsed = core::parse_register_address(state.first_text, notation);
    const bool blank = core::trim(state.first_text).empty();
    if (parsed) {
        state.first_address = parsed.value();
        state.first_invalid = false;
    } else {
        state.first_invalid = !blank;
    }
    if (blank) state.first_address = 0;
}

void decoder_load_example(DecoderViewState& state, SampleImageForm form, const std::vector<std::string>& names,
                          core::AddressNotation notation) {
    state.paste_text = sample_register_image(form);
    ++state.paste_revision;
    state.first_address = 0;
    state.first_invalid = false;
    state.first_text = decoder_first_in(0, notation);
    state.first_notation = static_cast<std::uint8_t>(notation);
    if (decoder_listed(names, kDecoderDefaultMap)) state.map_file = std::string(kDecoderDefaultMap);
}

void decoder_paste_edited(DecoderViewState& state) {
    ++state.paste_revision;
}

bool decoder_refresh(DecoderViewState& state, const std::shared_ptr<const core::Map>& map,
                     core::AddressNotation notation) {
    if (const DecoderCache* c = state.cache.cache.get()) {
        const DecoderCacheKey& k = c->key;
        if (k.paste_revision == state.paste_revision && decoder_same_map(k.map, map) &&
            k.first_address == state.first_address && k.notation == notation)
            return false;
    }
    auto cache = std::make_shared<DecoderCache>();
    cache->key = DecoderCacheKey{state.paste_revision, map, state.first_address, notation};
    if (map) {
        cache->result =
            build_decoder_result(read_paste(state.paste_text), *map, state.map_file, state.first_address, notation);
    }
    state.cache.cache = std::move(cache);
    return true;
}

const DecoderResult* decoder_result(const DecoderViewState& state) {
    return state.cache.cache ? &state.cache.cache->result : nullptr;
}

std::string decoder_source_text(const DecoderViewState& state, core::AddressNotation notation) {
    return fmt::format("map {} \u00b7 first register {}", state.map_file, decoder_first_in(state.first_address, notation));
}

std::string decoder_first_warning(const DecoderViewState& state) {
    return fmt::format("\u201c{}\u201d is not an address in this notation.", core::trim(state.first_text));
}

std::string decoder_map_line(const core::Map& map) {
    const std::size_t n = map.registers.size();
    return fmt::format("{} \u00b7 {} register{}", map.title, n, n == 1 ? "" : "s");
}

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
    l.dropdown_width = std::clamp(room - 100, 80.0f, 280.0f);
    l.icon_only = room < labelled_width;
    l.map_line = false;
    return l;
}

}  // namespace korvel::app
