#pragma once
// The Diff mode of a map tab: the draft against the map committed at git HEAD, or, while there is no
// committed version, against the file on disk when the draft has unsaved edits. The comparison is the
// core's; this turns its changes into signed lines and keeps them until the draft changes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/core/map_diff.hpp"
#include "model/views/map/git_show.hpp"

namespace korvel::app {

// The map as committed at HEAD: not asked yet (since the tab opened or was last saved), no committed
// version, or its text.
namespace committed_text {
struct NotFetched {
    bool operator==(const NotFetched&) const = default;
};
struct Missing {
    bool operator==(const Missing&) const = default;
};
struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
};
}  // namespace committed_text
using CommittedText = std::variant<committed_text::NotFetched, committed_text::Missing, committed_text::Text>;

// What the draft is compared with.
enum class DiffSource : std::uint8_t { Head = 0, Base = 1, Nothing = 2 };

// One line of the diff; the sign is drawn in a column of its own, not part of the text.
struct DiffLine {
    std::string text;
    char sign = '+';  // '+' added or new value, '-' removed or old value
    bool operator==(const DiffLine&) const = default;
};

// The lines as built for one generation of the draft and one source, or the text of the error met
// reading the committed text as a map.
struct DiffCache {
    std::uint64_t generation = 0;
    DiffSource source = DiffSource::Nothing;
    std::variant<std::vector<DiffLine>, std::string> content;
    std::size_t added = 0;      // "+" lines
    std::size_t removed = 0;    // "-" lines
    std::size_t max_chars = 0;  // code points of the longest line's text
};

// The Diff mode's slots of a map tab's state.
struct MapDiffState {
    CommittedText committed;
    std::optional<CommittedTextReceiver> fetch;  // the git worker in flight
    std::optional<DiffCache> cache;
};

// What the Diff mode reads of the tab.
struct MapDiffInput {
    const core::Map* draft = nullptr;  // none while the tab has no draft
    const core::Map* base = nullptr;   // the map on disk the draft was taken from
    bool dirty = false;
    std::uint64_t generation = 0;
    core::AddressNotation notation = core::AddressNotation::Protocol;
    std::filesystem::path maps_folder;
    std::string_view file_name;
};

// Head when there is a committed text, else Base while the draft has unsaved edits, else Nothing.
DiffSource diff_source(const CommittedText& committed, bool dirty);

// "name · address · type[ order][ scale][ unit][ · rw]", the address in the notation.
std::string describe_register(const core::Register& reg, core::AddressNotation notation);

// The lines of the changes in their order; an absent value is written "—".
std::vector<DiffLine> map_changes_to_lines(const std::vector<core::MapChange>& changes,
                                           core::AddressNotation notation);

// The cache of one source, counts included.
DiffCache build_diff_cache(const CommittedText& committed, DiffSource source, const core::Map* draft,
                           const core::Map* base, std::uint64_t generation, core::AddressNotation notation);

// Rebuilds the cache when it is absent or built for another generation or source; returns whether it
// did. The notation is not part of the key.
bool refresh_diff_cache(std::optional<DiffCache>& cache, const CommittedText& committed,
                        const MapDiffInput& input);

// Starts a fetch of the committed text with `start`.
using CommittedTextStarter = std::function<std::optional<CommittedTextReceiver>()>;

// One Diff frame's fetch bookkeeping: takes a finished report, and starts the worker when nothing was
// asked yet and none runs. A worker that cannot be started, or ends without a report, leaves Missing.
// Returns whether a fetch is still under way.
bool update_committed_text(MapDiffState& state, const CommittedTextStarter& start);

// After a save: git is asked again the next time the Diff mode is drawn; a fetch under way is dropped.
void reset_committed_text(MapDiffState& state);

}  // namespace korvel::app
