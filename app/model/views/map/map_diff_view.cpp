/*
 * Turns the differences between a map draft and what it is compared with into signed lines, and
 * keeps those lines and the committed text current from frame to frame. update_committed_text
 * polls or starts the background fetch and stores its answer in MapDiffState; diff_source picks
 * the comparison from that answer; refresh_diff_cache then rebuilds the lines when their key no
 * longer fits. The key is the draft's generation and the source, so a fetch that brings a
 * different text drops the cache itself.
 */
#include "model/views/map/map_diff_view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "korvel/core/map_json.hpp"
#include "korvel/core/overloaded.hpp"
#include "korvel/core/text.hpp"
#include "model/texts/register_text.hpp"

namespace korvel::app {
namespace {

using core::DataTypeKind;
using core::RegisterKind;

constexpr std::string_view kDiffAbsent = "\u2014";

// The view points into `text` when that is not empty, so the string has to outlive the formatting
// it is used in.
std::string_view diff_value_text(const std::string& text) {
    return text.empty() ? kDiffAbsent : std::string_view(text);
}

}  // namespace

// NotFetched and Missing count alike: until git has given a text, a dirty draft is compared with
// its base.
DiffSource diff_source(const CommittedText& committed, bool dirty) {
    if (std::holds_alternative<committed_text::Text>(committed)) return DiffSource::Head;
    return dirty ? DiffSource::Base : DiffSource::Nothing;
}

std::string describe_register(const core::Register& reg, core::AddressNotation notation) {
    // A two-word register at 65535 would end at 65535 + 2 - 1 = 65536, so only its start is
    // written; at 65534 it ends at 65535 and gets the range.
    std::string out = fmt::format("{} \u00B7 ", reg.name);
    // The range of a multi-word register only while its last word is an address.
    if (std::uint32_t{reg.address} + core::register_width(reg) - 1 <= 65535)
        push_register_address(out, reg, notation);
    else
        out += core::format_register_address(reg.address, reg.kind, notation);
    out += fmt::format(" \u00B7 {}", core::fmt_data_type(reg.type));
    // Word order is written for input and holding registers only, whatever type another kind
    // carries.
    const bool words = reg.kind == RegisterKind::Input || reg.kind == RegisterKind::Holding;
    if (words && core::has_word_order(reg.type)) fmt::format_to(std::back_inserter(out), " {}", core::fmt_word_order(reg.order));
    if (reg.scale.effective_multiplier() != 1.0) fmt::format_to(std::back_inserter(out), " {}", core::fmt_scale(reg.scale));
    if (!reg.unit.empty()) fmt::format_to(std::back_inserter(out), " {}", reg.unit);
    if (reg.writable) out += " \u00B7 rw";
    return out;
}

std::vector<DiffLine> map_changes_to_lines(const std::vector<core::MapChange>& changes,
                                           core::AddressNotation notation) {
    namespace mc = core::map_change;
    std::vector<DiffLine> lines;
    // Two per change is the upper bound: a changed field gives a '-' and a '+' line, an added or
    // removed register just one.
    lines.reserve(changes.size() * 2);
    for (const core::MapChange& change : changes) {
        std::visit(core::Overloaded{
                       [&](const mc::MapField& c) {
                           lines.push_back({fmt::format("{}: {}", c.key, diff_value_text(c.old_text)), '-'});
                           lines.push_back({fmt::format("{}: {}", c.key, diff_value_text(c.new_text)), '+'});
                       },
                       [&](const mc::RegisterAdded& c) { lines.push_back({describe_register(c.reg, notation), '+'}); },
                       [&](const mc::RegisterRemoved& c) {
                           lines.push_back({describe_register(c.reg, notation), '-'});
                       },
                       [&](const mc::RegisterField& c) {
                           lines.push_back(
                               {fmt::format("{}.{}: {}", c.name, c.key, diff_value_text(c.old_text)), '-'});
                           lines.push_back(
                               {fmt::format("{}.{}: {}", c.name, c.key, diff_value_text(c.new_text)), '+'});
                       },
                   },
                   change);
    }
    return lines;
}

DiffCache build_diff_cache(const CommittedText& committed, DiffSource source, const core::Map* draft,
                           const core::Map* base, std::uint64_t generation, core::AddressNotation notation) {
    DiffCache cache;
    cache.generation = generation;
    cache.source = source;
    std::vector<DiffLine> lines;
    // A missing draft or base leaves the lines empty, as Nothing does; the key is set all the
    // same, so the empty result is kept too.
    if (source == DiffSource::Base && draft != nullptr && base != nullptr) {
        lines = map_changes_to_lines(core::diff_maps(*base, *draft), notation);
    } else if (source == DiffSource::Head && draft != nullptr) {
        const auto* text = std::get_if<committed_text::Text>(&committed);
        auto head = core::map_from_json(text != nullptr ? std::string_view(text->text) : std::string_view());
        if (!head) {
            // Committed text that does not load puts the error's words into `content` in place of
            // lines. The key is already set, so the same text is not parsed again on every frame.
            cache.content = core::fmt_map_load_error(head.error());
            return cache;
        }
        lines = map_changes_to_lines(core::diff_maps(*head, *draft), notation);
    }
    for (const DiffLine& line : lines) {
        (line.sign == '+' ? cache.added : cache.removed) += 1;
        // Counted in code points, not bytes: the middle dot takes two bytes in UTF-8 but counts
        // once.
        cache.max_chars = std::max(cache.max_chars, core::code_point_count(line.text));
    }
    cache.content = std::move(lines);
    return cache;
}

bool refresh_diff_cache(std::optional<DiffCache>& cache, const CommittedText& committed,
                        const MapDiffInput& input) {
    const DiffSource source = diff_source(committed, input.dirty);
    if (cache && cache->generation == input.generation && cache->source == source) return false;
    cache = build_diff_cache(committed, source, input.draft, input.base, input.generation, input.notation);
    return true;
}

bool update_committed_text(MapDiffState& state, const CommittedTextStarter& start) {
    if (state.fetch) {
        std::optional<CommittedTextReport> report;
        // Missing stands unless a report brings a text, so a report without one and a worker that
        // closed early end alike.
        CommittedText answer = committed_text::Missing{};
        switch (state.fetch->poll(report)) {
            case CommittedTextReceiver::Poll::Waiting:
                return true;
            case CommittedTextReceiver::Poll::Ready:
                if (report->text) answer = committed_text::Text{std::move(*report->text)};
                // Taken even when no text came, so that a later change in the repository can still
                // be noticed.
                state.watch = std::move(report->watch);
                break;
            case CommittedTextReceiver::Poll::Closed:
                state.watch.clear();
                break;
        }
        state.fetch.reset();
        // The lines are keyed by the draft's generation: new committed text has them built again.
        if (answer != state.committed) state.cache.reset();
        state.committed = std::move(answer);
        ++state.answers;
        // A refresh asked for while this fetch ran is still set, and the next call acts on it.
        return false;
    }
    const bool never = std::holds_alternative<committed_text::NotFetched>(state.committed);
    if (!never && !state.refresh && !git_watch_moved(state.watch)) return false;
    // Cleared before the start, so a worker that cannot be started is not tried again for the same
    // request.
    state.refresh = false;
    state.fetch = start();
    if (!state.fetch) {
        // Without git there is nothing to compare with; a refresh keeps what git said last.
        if (never) {
            // Leaving NotFetched keeps the first fetch from being tried again on every frame. The
            // cache can stay, as both states select the same source.
            state.committed = committed_text::Missing{};
            ++state.answers;
        }
        return false;
    }
    return true;
}

void reset_committed_text(MapDiffState& state) {
    // With the receiver gone, an answer asked for before the save can no longer be stored.
    // NotFetched alone makes the next update start a fetch, so the flag is not needed.
    state.fetch.reset();
    state.committed = committed_text::NotFetched{};
    state.refresh = false;
}

void refresh_committed_text(MapDiffState& state) {
    // While nothing has been fetched the next update asks git anyway; a flag set during that first
    // fetch would start a second one right after it.
    if (!std::holds_alternative<committed_text::NotFetched>(state.committed)) state.refresh = true;
}

}  // namespace korvel::app
