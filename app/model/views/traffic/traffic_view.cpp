/*
 * Turns a connection's ring of recorded exchanges into what the traffic table, its header and its
 * inspector show. A filter is built from the tab's state, traffic_rows runs it over the ring and
 * keeps the positions that pass, and the selection is then looked up among those positions. Cells
 * and inspector texts are made from single records. Row positions and decoded fields sit in one
 * cache reached through the state and are rebuilt only when their keys change. Positions are
 * indexes into the ring, so they are meaningful only with the ring they were made from.
 */
#include "model/views/traffic/traffic_view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <variant>

#include "korvel/core/frame.hpp"
#include "korvel/core/pdu.hpp"
#include "model/texts/grid_text.hpp"
#include "model/texts/register_text.hpp"
#include "model/texts/request_frame.hpp"

namespace korvel::app {

// Takes a const state and still fills it in: the cache is created on first use, so reading
// functions can share it. The reference lasts as long as something holds that shared pointer.
TrafficViewCache& traffic_cache(const TrafficViewState& state) {
    if (!state.caches.cache) state.caches.cache = std::make_shared<TrafficViewCache>();
    return *state.caches.cache;
}

// ---- The connection ----

bool traffic_mbap(const engine::TransportProfile& transport) {
    // Every other framing gives false, and inspected_fields then reads the bytes as RTU.
    return connection_framing(transport) == core::Framing::Mbap;
}

// The pointer leads into conn.units and is good only while that list stays unchanged. Null means
// that the unit has no row.
const engine::UnitStatus* traffic_unit_status(const engine::ConnStatus& conn, std::uint8_t unit) {
    for (const engine::UnitStatus& u : conn.units)
        if (u.unit == unit) return &u;
    return nullptr;
}

// Null both for a unit without a row and for one whose map is not set. The raw pointer does not
// keep the map alive; the unit's status does.
const core::Map* traffic_unit_map(const engine::ConnStatus& conn, std::uint8_t unit) {
    const engine::UnitStatus* u = traffic_unit_status(conn, unit);
    return u != nullptr ? u->map.get() : nullptr;
}

// ---- Filtering ----

FrameFilter traffic_filter(const TrafficFilterFields& fields, std::optional<std::uint8_t> device_unit) {
    FrameFilter f;
    f.limit_on = fields.pause_limit.has_value();
    // An absent value becomes 0 here and for the unit below, so filters with the same settings
    // compare equal in traffic_rows.
    f.limit = fields.pause_limit.value_or(0);
    // A device tab has no toolbar, so only its unit and the pause limit count; the function choice
    // and Errors only are skipped by the early return.
    if (device_unit) {
        f.unit_on = true;
        f.unit = *device_unit;
        return f;
    }
    f.unit_on = fields.unit_filter.has_value();
    f.unit = fields.unit_filter.value_or(0);
    // Choice n is code n - 1: with codes 1, 3, 4 a choice of 2 filters for 3. A choice past the
    // end filters by no function.
    if (fields.function_choice != 0 && fields.function_choice <= fields.function_codes.size()) {
        f.function_on = true;
        f.function = fields.function_codes[fields.function_choice - 1];
    }
    f.errors_only = fields.errors_only;
    return f;
}

FrameFilter traffic_filter(const TrafficViewState& state, std::optional<std::uint8_t> device_unit) {
    return traffic_filter(TrafficFilterFields{state.pause_limit, state.unit_filter, state.function_codes,
                                              state.function_choice, state.errors_only},
                          device_unit);
}

// The last record is the newest, so after a pause at 500 its number stays at 500 or above. A
// newest of 3 shows that the numbering began again and the limit no longer fits. An empty ring
// proves nothing, so the limit is kept.
bool pause_limit_stale(std::optional<std::uint64_t> pause_limit, const engine::FrameRing& ring) {
    return pause_limit && !ring.empty() && ring.records.back().seq < *pause_limit;
}

namespace {

// None for an empty ring, which keeps it distinct from a newest frame numbered 0 when traffic_rows
// compares keys.
std::optional<std::uint64_t> traffic_newest_seq(const engine::FrameRing& ring) {
    if (ring.empty()) return std::nullopt;
    return ring.records.back().seq;
}

// Goes over the whole ring, ignoring the function choice, Errors only and the pause, so the header
// can report more errors than the table lists rows.
std::uint64_t traffic_count_failed(const engine::FrameRing& ring, std::optional<std::uint8_t> device_unit) {
    std::uint64_t n = 0;
    for (const engine::FrameRecord& r : ring.records)
        if ((!device_unit || r.unit == *device_unit) && frame_failed(r.outcome)) ++n;
    return n;
}

}  // namespace

// Filtering goes over the whole ring, so the result is kept until the filter, the revision or the
// newest frame changes. `device_unit` is not among the keys although the failed count depends on
// it: a call that changes it alone gets the earlier count. The returned cache is overwritten by
// the next rebuild for the same state.
const TrafficFilterCache& traffic_rows(const TrafficViewState& state, const engine::ConnStatus& conn,
                                       const FrameFilter& filter, std::uint64_t revision,
                                       std::optional<std::uint8_t> device_unit) {
    const std::optional<std::uint64_t> newest = traffic_newest_seq(conn.frames);
    TrafficFilterCache& cache = traffic_cache(state).filter;
    if (cache.valid && cache.filter == filter && cache.revision == revision && cache.newest_seq == newest)
        return cache;
    // Positions come newest first, so row 0 is the latest frame that passes.
    filter_frames(conn.frames, filter, cache.positions);
    cache.failed = traffic_count_failed(conn.frames, device_unit);
    cache.filter = filter;
    cache.revision = revision;
    cache.newest_seq = newest;
    cache.valid = true;
    return cache;
}

// ---- The header ----

TrafficHeaderTexts traffic_header_texts(const TrafficFilterCache& cache, std::size_t ring_size,
                                        std::optional<std::uint8_t> device_unit, bool paused) {
    // The count is of listed rows, while the figure is about what the ring keeps. With 3 failures
    // among 200 frames it reads "3 errors" and " in 200"; with none it reads "200 kept". Leading
    // spaces belong to the texts because the parts are drawn one after another.
    TrafficHeaderTexts t;
    t.count = format_thousands(cache.positions.size());
    t.count_word = device_unit ? fmt::format(" frames for unit {}", *device_unit) : std::string(" frames");
    t.errors = cache.failed > 0;
    if (t.errors) {
        t.figure = fmt::format("{} errors", format_thousands(cache.failed));
        t.figure_tail = " in " + format_thousands(ring_size);
    } else {
        t.figure = format_thousands(ring_size) + " kept";
    }
    t.paused = paused;
    return t;
}

// Each part needs the one before it, so they vanish from the end: legend, newest, figure. The
// count has no flag. With 424 available, w is 400; widths of 100, 120, 90 and 80 need 220 for the
// figure, 310 with the newest and 402 with the legend, so only the legend goes.
TrafficHeaderFit fit_traffic_header(float available, float count, float figure, float newest, float legend) {
    const float w = available - 24;
    TrafficHeaderFit fit;
    fit.figure = w >= count + figure;
    fit.newest = fit.figure && w >= count + figure + newest;
    fit.legend = fit.newest && w >= count + figure + newest + legend + 12;
    return fit;
}

TrafficEmptyText traffic_empty_text(bool ring_empty) {
    if (ring_empty) return {"No frames yet", "Frames appear here as the scheduler polls."};
    return {"No frame matches", "Clear the filters or turn off Errors only."};
}

// ---- The cells ----

void push_frame_time(std::string& out, const engine::FrameRecord& frame, LocalZone zone) {
    // The zone turns wall microseconds into local ones, and the division rounds down to
    // milliseconds: local 1,234,567 µs is 1,234 ms, shown as 00:00:01.234.
    push_time_of_day(out, floor_div(zone(frame.start_wall_us), 1000));
}

namespace {

// A span holds the offset where it ends, not its length, so this must be called once the span's
// text has been appended and before the next part is.
TrafficCellLook traffic_one_span(const std::string& text, Tone tone, bool proportional = false) {
    TrafficCellLook look;
    look.spans[0] = {text.size(), tone};
    look.span_count = 1;
    look.proportional = proportional;
    return look;
}

}  // namespace

// Appends to `text`, which has to come in empty: the first span runs from the start of the string,
// and leftover text would be drawn as part of the cell.
TrafficCellLook traffic_cell(const TrafficCellSource& source, const engine::FrameRecord& frame,
                             TrafficColumn column, std::string& text) {
    switch (column) {
        case TrafficColumn::Time:
            push_frame_time(text, frame, source.zone);
            return traffic_one_span(text, Tone::Name);
        case TrafficColumn::Unit:
            fmt::format_to(std::back_inserter(text), "{}", frame.unit);
            return traffic_one_span(text, Tone::Number);
        case TrafficColumn::Function: {
            push_function_number(text, frame.function);
            // Called between the two appends so that the first span ends after the number; the
            // name then extends to the end of the second.
            TrafficCellLook look = traffic_one_span(text, Tone::Number);
            text += function_short_name(frame.function);
            look.spans[1] = {text.size(), Tone::Faint};
            look.span_count = 2;
            return look;
        }
        case TrafficColumn::Summary:
            summarize_request_frame(frame.request, frame.unit, source.mbap, source.notation,
                                    traffic_unit_map(source.conn, frame.unit), text);
            return traffic_one_span(text, Tone::Text, true);
        // No text is made for the bytes. The look only names which of the frame's byte strings the
        // cell shows, and `text` stays as it was.
        case TrafficColumn::Request: {
            TrafficCellLook look;
            look.hex = TrafficCellLook::Hex::Request;
            return look;
        }
        case TrafficColumn::Response: {
            if (frame.reply) {
                TrafficCellLook look;
                look.hex = TrafficCellLook::Hex::Reply;
                return look;
            }
            text += no_reply_text(frame.unit);
            return traffic_one_span(text, Tone::Faint);
        }
        case TrafficColumn::Bytes: {
            fmt::format_to(std::back_inserter(text), "{}", frame.request.size());
            TrafficCellLook look = traffic_one_span(text, Tone::Number);
            text += kBytesArrow;
            // For a request of 8 bytes and a reply of 9, the spans end after "8", after the arrow
            // and after "9". The arrow's end is taken from text.size(), so it may be several bytes
            // long.
            look.spans[1] = {text.size(), Tone::Faint};
            fmt::format_to(std::back_inserter(text), "{}", reply_length(frame));
            look.spans[2] = {text.size(), Tone::Number};
            look.span_count = 3;
            return look;
        }
        case TrafficColumn::Ms:
            push_frame_ms(text, frame.start_us, frame.end_us);
            return traffic_one_span(text, Tone::Number);
        case TrafficColumn::Result: {
            summarize_reply_frame(frame.outcome, frame.unit, text);
            // Text and glyph take the same tone, so the two cannot disagree about how the exchange
            // ended.
            const GlyphTone g = frame_result_glyph(frame.outcome, frame.unit);
            TrafficCellLook look = traffic_one_span(text, g.tone, true);
            look.glyph = g.glyph;
            look.glyph_tone = g.tone;
            return look;
        }
    }
    // Each case above returns, so only a column value without a case gets here, and its cell stays
    // blank.
    return {};
}

// ---- Selection and inspector ----

std::optional<std::size_t> inspected_row(const TrafficFilterCache& cache, const engine::FrameRing& ring,
                                         std::optional<std::uint64_t> selected) {
    // None only when no row is listed. The selection is a sequence number because rows move down
    // as frames arrive. If the selected frame is filtered out or gone, row 0 is inspected instead,
    // while the stored selection is left alone and applies again once the frame is listed.
    if (cache.positions.empty()) return std::nullopt;
    if (selected) {
        for (std::size_t row = 0; row < cache.positions.size(); ++row) {
            const std::uint32_t pos = cache.positions[row];
            // The positions come from a cache, so each is checked against the ring's present size
            // before it is used as an index.
            if (pos < ring.size() && ring.records[pos].seq == *selected) return row;
        }
    }
    return std::size_t{0};
}

const TrafficFieldCache& inspected_fields(const TrafficViewState& state, const engine::FrameRecord& frame,
                                          bool mbap, const core::Map* map, core::AddressNotation notation) {
    TrafficFieldCache& cache = traffic_cache(state).fields;
    // The start time is compared as well because a number can come back for another frame once the
    // numbering starts again. Notation is a key since it changes how addresses are written in the
    // fields.
    if (cache.valid && cache.seq == frame.seq && cache.start_us == frame.start_us &&
        cache.notation == notation)
        return cache;
    // The request is parsed to help decode the reply: a Modbus read reply carries values but not
    // the address they start at. If there is no PDU or it does not parse, this stays empty and the
    // reply is decoded without it.
    std::optional<core::Request> request;
    if (const auto pdu = core::frame_pdu(frame.request, mbap ? core::Framing::Mbap : core::Framing::Rtu);
        !pdu.empty()) {
        auto parsed = core::parse_request_pdu(pdu);
        if (parsed) request = std::move(parsed).value();
    }
    cache.request = decode_frame_fields(frame.request, mbap, std::nullopt, map, notation);
    if (frame.reply)
        cache.reply = decode_frame_fields(*frame.reply, mbap, request, map, notation);
    else
        cache.reply.reset();
    cache.seq = frame.seq;
    cache.start_us = frame.start_us;
    cache.notation = notation;
    cache.valid = true;
    return cache;
}

std::string inspector_subtitle(const engine::FrameRecord& frame, LocalZone zone) {
    // The two escaped bytes are a middle dot in UTF-8. The space after them matters: a hex digit
    // there would be read as part of the escape.
    std::string out = fmt::format("#{} \xC2\xB7 unit {} \xC2\xB7 ", frame.seq, frame.unit);
    push_frame_time(out, frame, zone);
    return out;
}

// Builds the clipboard text and the toast but performs neither; the caller does. Without a reply
// the text is the TX line alone, with no line break at its end.
CopiedFrames copy_frames(const engine::FrameRecord& frame) {
    CopiedFrames c;
    c.clipboard = "TX ";
    format_hex_spaced(frame.request, c.clipboard);
    if (frame.reply) {
        c.clipboard += "\nRX ";
        format_hex_spaced(*frame.reply, c.clipboard);
    }
    c.toast = PendingToast{"Frames copied", fmt::format("#{} \xC2\xB7 unit {}", frame.seq, frame.unit),
                           Glyph::Copy};
    return c;
}

}  // namespace korvel::app
