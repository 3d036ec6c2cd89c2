#pragma once
// The Diff mode of a map tab: the draft against the map committed at git HEAD, or, while there is no
// committed version, against the file on disk when the draft has unsaved edits. The comparison is the
// core's; this turns its changes into signed lines and keeps them until the draft changes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/core/map_diff.hpp"
#include "model/desktop/git_show.hpp"
#include "model/workbench/map_tab_state.hpp"

namespace korvel::app {

// What the Diff mode reads of the tab.
struct MapDiffInput {
    const core::Map* draft = nullptr;  // none while the tab has no draft
    const core::Map* base = nullptr;   // the map on disk the draft was taken from
    bool dirty = false;
    std::uint64_t generation = 0;
    core::AddressNotation notation = core::AddressNotation::Protocol;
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

// One Diff frame's fetch bookkeeping: takes a finished report, and starts the worker when none runs and
// nothing was asked yet, a refresh was asked for, or a watched file of the repository changed (a commit,
// a checkout, a staged change). A first fetch whose worker cannot be started, or ends without a report,
// leaves Missing; a refresh keeps the committed text until git answers. Returns whether a fetch is under way.
bool update_committed_text(MapDiffState& state, const CommittedTextStarter& start);

// After a save: git is asked again the next time the Diff mode is drawn; a fetch under way is dropped.
void reset_committed_text(MapDiffState& state);
// On entering the Diff mode: git is asked again, and the lines it gave last stay until it answers.
void refresh_committed_text(MapDiffState& state);

}  // namespace korvel::app
