#pragma once
// The traffic table of a Traffic tab or a device tab's Traffic sub-tab: which frames of the connection's
// ring it lists (newest first, kept as ring positions and filtered again only when the filter or the ring
// moved), the texts of its header and of its cells, the frame its inspector shows with that frame's field
// lines, and the footer's copy and decoder requests. Pure: no toolkit, the clock comes in as an offset.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/line.hpp"
#include "korvel/core/map.hpp"
#include "korvel/engine/shared.hpp"
#include "model/views/traffic/frame_fields.hpp"
#include "model/views/traffic/frame_summary.hpp"
#include "model/views/transport_line.hpp"
#include "model/workbench/app_state.hpp"
#include "model/workbench/workspace.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// The frames listed, and the key they were filtered with.
struct TrafficFilterCache {
    bool valid = false;
    FrameFilter filter;
    std::uint64_t revision = 0;
    std::optional<std::uint64_t> newest_seq;
    std::vector<std::uint32_t> positions;  // ring positions, newest first
    std::uint64_t failed = 0;              // exchanges of the ring (of the unit, on a device tab) not Ok
};

// The field lines of the inspected frame. Sequence numbers start again when the engine replaces a
// connection, so the frame's start time is part of the key.
struct TrafficFieldCache {
    bool valid = false;
    std::uint64_t seq = 0;
    std::uint64_t start_us = 0;
    core::AddressNotation notation = core::AddressNotation::Protocol;
    std::vector<FieldRow> request;
    std::optional<std::vector<FieldRow>> reply;  // none without a reply
};

struct TrafficViewCache {
    TrafficFilterCache filter;
    TrafficFieldCache fields;
};

// The caches of a state, made on first use. They only remember what was computed from the state and the
// status, so a const state keeps them too.
TrafficViewCache& traffic_cache(const TrafficViewState& state);

// ---- The connection ----

// The frames are MBAP frames: the connection's framing (`connection_framing`) is MBAP.
bool traffic_mbap(const engine::TransportProfile& transport);
// The connection's row of the unit, and that unit's map when loaded.
const engine::UnitStatus* traffic_unit_status(const engine::ConnStatus& conn, std::uint8_t unit);
const core::Map* traffic_unit_map(const engine::ConnStatus& conn, std::uint8_t unit);

// ---- Filtering ----

// What the filter is made of: the toolbar's fields (or the state's) and the pause limit.
struct TrafficFilterFields {
    std::optional<std::uint64_t> pause_limit;
    std::optional<std::uint8_t> unit_filter;
    std::span<const std::uint8_t> function_codes;
    std::size_t function_choice = 0;  // into "All" and the codes
    bool errors_only = false;
};
// A device tab (`device_unit` set) lists its unit's frames up to the pause limit; a Traffic tab applies
// every filter of its toolbar.
FrameFilter traffic_filter(const TrafficFilterFields& fields, std::optional<std::uint8_t> device_unit);
FrameFilter traffic_filter(const TrafficViewState& state, std::optional<std::uint8_t> device_unit = std::nullopt);

// Sequence numbers start again when the engine replaces a connection: a pause limit above the newest
// frame of the ring then no longer stands for a moment in it.
bool pause_limit_stale(std::optional<std::uint64_t> pause_limit, const engine::FrameRing& ring);

// The frames `filter` lists, filtered again only when the filter, the revision or the newest sequence
// number changed since the cached list was made.
const TrafficFilterCache& traffic_rows(const TrafficViewState& state, const engine::ConnStatus& conn,
                                       const FrameFilter& filter, std::uint64_t revision,
                                       std::optional<std::uint8_t> device_unit);

// ---- The header ----

struct TrafficHeaderTexts {
    std::string count;        // "4,980"
    std::string count_word;   // " frames", " frames for unit 3"
    bool errors = false;      // the figure is the warning "{} errors" followed by `figure_tail`
    std::string figure;       // "3 errors" or "4,980 kept"
    std::string figure_tail;  // " in 4,980", or empty
    bool paused = false;
};
inline constexpr std::string_view kNewestFirst = " \xC2\xB7 newest first";
inline constexpr std::string_view kPausedWord = " paused";
TrafficHeaderTexts traffic_header_texts(const TrafficFilterCache& cache, std::size_t ring_size,
                                        std::optional<std::uint8_t> device_unit, bool paused);

// Which optional parts of the header fit, from their measured widths (each with the gap before it) and
// the header's available width: the count always shows.
struct TrafficHeaderFit {
    bool figure = false, newest = false, legend = false;
    bool operator==(const TrafficHeaderFit&) const = default;
};
TrafficHeaderFit fit_traffic_header(float available, float count, float figure, float newest, float legend);

// The empty state in place of the table: nothing passes the filters, or nothing was exchanged yet.
struct TrafficEmptyText {
    std::string_view title, body;
};
TrafficEmptyText traffic_empty_text(bool ring_empty);

// ---- The cells ----

enum class TrafficColumn : std::uint8_t {
    Time,
    Unit,
    Function,
    Summary,
    Request,
    Response,
    Bytes,
    Ms,
    Result
};
inline constexpr std::size_t kTrafficColumns = 9;

// A run of a cell's text, up to byte `end`, in one tone.
struct TrafficSpan {
    std::size_t end = 0;
    Tone tone = Tone::Text;
    bool operator==(const TrafficSpan&) const = default;
};
// How a cell is drawn: its text in up to three runs, or the coloured hex of the frame's request or reply.
struct TrafficCellLook {
    std::array<TrafficSpan, 3> spans{};
    std::size_t span_count = 0;
    bool proportional = false;  // else monospace
    Glyph glyph = Glyph::None;
    Tone glyph_tone = Tone::Text;
    enum class Hex : std::uint8_t { None, Request, Reply } hex = Hex::None;
    bool operator==(const TrafficCellLook&) const = default;
};

struct TrafficCellSource {
    const engine::ConnStatus& conn;
    LocalZone zone = &local_wall_us;
    bool mbap = false;
    core::AddressNotation notation = core::AddressNotation::Protocol;
};

// "hh:mm:ss.mmm" of the frame's start in local time, from the wall time recorded with it.
void push_frame_time(std::string& out, const engine::FrameRecord& frame, LocalZone zone);
// Appends the text of one cell of a frame to `text` and returns its look.
TrafficCellLook traffic_cell(const TrafficCellSource& source, const engine::FrameRecord& frame,
                             TrafficColumn column, std::string& text);

// ---- Selection and inspector ----

// The row the inspector shows: the selected frame while it is listed, else the newest listed.
std::optional<std::size_t> inspected_row(const TrafficFilterCache& cache, const engine::FrameRing& ring,
                                         std::optional<std::uint64_t> selected);

// The field lines of `frame`, decoded again when the cache was made for another frame or notation.
const TrafficFieldCache& inspected_fields(const TrafficViewState& state, const engine::FrameRecord& frame,
                                          bool mbap, const core::Map* map, core::AddressNotation notation);

// "#{} · unit {} · hh:mm:ss.mmm".
std::string inspector_subtitle(const engine::FrameRecord& frame, LocalZone zone);

// "Copy frames": the clipboard text and the toast.
struct CopiedFrames {
    std::string clipboard;
    PendingToast toast;
};
CopiedFrames copy_frames(const engine::FrameRecord& frame);

}  // namespace korvel::app
