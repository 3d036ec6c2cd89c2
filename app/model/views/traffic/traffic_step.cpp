/*
 * Runs the traffic view in two halves. The first reads the state and the shared status, changes
 * neither through its parameters, and gathers everything to be drawn: toolbar, filter, rows and
 * inspector. The second takes that result with the user's input and writes the changes to the
 * state. What was drawn is thus also what clicks are resolved against. The gathered frame holds
 * pointers into the status, so the status must stay alive and unchanged until the second half is
 * done.
 */
#include "model/views/traffic/traffic_step.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "korvel/core/frame.hpp"
#include "model/texts/register_text.hpp"
#include "model/views/decoder/decoder_hand_off.hpp"
#include "model/views/transport_line.hpp"
#include "model/workbench/rows.hpp"

namespace korvel::app {

namespace {

// Needs the connection and rows of `f` to be set already, and `row` to be a valid index into the
// rows' positions; neither is checked here.
TrafficInspectorShown traffic_inspector_shown(const TrafficViewState& state, const TrafficFrame& f,
                                              std::string_view connection, std::size_t row) {
    const engine::ConnStatus& conn = *f.conn;
    TrafficInspectorShown in;
    in.row = row;
    // Two steps: the row gives a ring position, and the position gives the record. The pointer
    // refers to the ring itself, not to a copy.
    in.frame = &conn.frames.records[f.rows->positions[row]];
    in.map = traffic_unit_map(conn, in.frame->unit);
    in.fields = &inspected_fields(state, *in.frame, f.mbap, in.map, f.notation);
    in.subtitle = inspector_subtitle(*in.frame, f.zone);
    // The unit is added for a device tab, so the tab of unit 5 on "line1" gets "line1/5" and does
    // not share its salt with the connection's own "line1".
    in.salt = f.device_unit ? fmt::format("{}/{}", connection, *f.device_unit) : std::string(connection);
    // Left empty for MBAP frames, which have no serial line to calculate character times from.
    if (!f.mbap) in.line = transport_line(conn.profile.transport);
    in.timeout_ms = conn.profile.timeout_ms;
    in.inter_frame_us = conn.profile.inter_frame_us;
    in.offers_decoder = in.frame->reply.has_value();
    return in;
}

bool traffic_toolbar_moved(const TrafficToolbarInput& in) {
    // A default-made input stands for an untouched toolbar, so any difference from it means that
    // the user did something.
    return in != TrafficToolbarInput{};
}

}  // namespace

TrafficFrame traffic_frame(const TrafficViewState& state, const engine::SharedState& status,
                           std::string_view connection, std::optional<std::uint8_t> device_unit,
                           core::AddressNotation notation, LocalZone zone) {
    TrafficFrame f;
    f.conn = engine::find_conn_status(status.connections, connection);
    // For an unknown connection the rest stays at its defaults; the null `conn` makes the step
    // return without touching the state.
    if (f.conn == nullptr) return f;
    const engine::ConnStatus& conn = *f.conn;
    f.device_unit = device_unit;
    f.notation = notation;
    f.revision = conn_revision(status.revision, conn);
    f.mbap = traffic_mbap(conn.profile.transport);
    f.zone = zone;
    // A stale limit is dropped from the frame only, as the state is read-only here; the step
    // carries the result over. Code below must therefore use the frame's limit, not the state's.
    if (!pause_limit_stale(state.pause_limit, conn.frames)) f.pause_limit = state.pause_limit;

    // A device tab has no toolbar: its lists are never made.
    std::span<const std::uint8_t> codes = state.function_codes;
    f.toolbar = TrafficToolbarShown{state.function_labels, state.unit_list, std::nullopt, state.function_choice,
                                    state.unit_filter, state.errors_only, f.pause_limit.has_value()};
    if (!device_unit) {
        f.fresh_lists = traffic_lists_due(state, conn, f.revision);
        // Freshly made lists replace the state's for this frame. Codes and choice are taken from
        // the same lists, so that the filter does not combine an old choice with new codes.
        if (f.fresh_lists) {
            const TrafficLists& l = *f.fresh_lists;
            codes = l.function_codes;
            f.toolbar.function_labels = l.function_labels;
            f.toolbar.unit_chips = l.unit_list;
            f.toolbar.function_choice = l.function_choice;
            f.toolbar.unit_filter = l.unit_filter;
        }
    }
    TrafficToolbarShown& bar = f.toolbar;
    // Only the first chips are shown, up to the limit; a unit beyond it can still be the active
    // filter.
    const std::size_t listed = std::min(bar.unit_chips.size(), kTrafficUnitChips);
    bar.unit_chips = bar.unit_chips.first(listed);
    bar.chip = 0;
    // Chip 0 means no unit filter, and the units follow from 1: with units 3, 7 and 12, a filter
    // on 7 gives chip 2. A filter on a unit that is not listed leaves no chip selected.
    if (bar.unit_filter) {
        bar.chip.reset();
        for (std::size_t i = 0; i < listed; ++i)
            if (bar.unit_chips[i].first == *bar.unit_filter) bar.chip = i + 1;
    }
    // Built only now, after the stale limit and the fresh lists are settled, because the rows,
    // header and inspector below all depend on it.
    f.filter = traffic_filter(TrafficFilterFields{f.pause_limit, f.toolbar.unit_filter, codes,
                                                  f.toolbar.function_choice, f.toolbar.errors_only},
                              device_unit);
    f.rows = &traffic_rows(state, conn, f.filter, f.revision, device_unit);
    f.header = traffic_header_texts(*f.rows, conn.frames.size(), device_unit, f.pause_limit.has_value());
    f.empty = traffic_empty_text(conn.frames.empty());
    // Comes last, because the inspector's contents are read from the rows, notation and zone
    // already set in `f`. Without a row for the selected frame there is no inspector.
    if (const std::optional<std::size_t> row = inspected_row(*f.rows, conn.frames, state.selected_frame))
        f.inspector = traffic_inspector_shown(state, f, connection, *row);
    return f;
}

TrafficStep traffic_step(TrafficViewState& state, const TrafficFrame& frame, const TrafficInput& input,
                         const std::filesystem::path& recordings, const RedrawRequest& wake) {
    TrafficStep step;
    if (frame.conn == nullptr) return step;
    const engine::ConnStatus& conn = *frame.conn;

    // What the frame read becomes the state's.
    state.pause_limit = frame.pause_limit;
    // Stored before the toolbar input is applied; the other way round, the frame's older values
    // would overwrite what the user has just changed.
    if (frame.fresh_lists) store_traffic_lists(state, *frame.fresh_lists, frame.revision);

    // Runs with or without input, so a pending export can report its result in any step.
    if (state.pending_export) step.outcome.toast = poll_frame_log_export(state);

    if (input.toolbar) {
        step.redraw = traffic_toolbar_moved(*input.toolbar);
        TrafficExportContext context{frame.notation, recordings, wake, &local_now_us, frame.zone};
        append_outcome(step.outcome, apply_traffic_toolbar(state, *input.toolbar, conn, context));
    }
    // The row is checked against the list and its position then against the ring, so neither
    // lookup can run past the end.
    if (input.row_clicked && frame.rows != nullptr && *input.row_clicked < frame.rows->positions.size()) {
        const std::uint32_t pos = frame.rows->positions[*input.row_clicked];
        if (pos < conn.frames.size()) {
            // The sequence number is kept, not the position, because positions shift when the ring
            // drops its oldest frames.
            state.selected_frame = conn.frames.records[pos].seq;
            step.redraw = true;  // the inspector follows
        }
    }
    // Acts on the frame that was on show when the input was made; a row clicked in this same step
    // reaches the inspector only with the next frame.
    if (frame.inspector) {
        const engine::FrameRecord& shown = *frame.inspector->frame;
        if (input.copy_frames) {
            CopiedFrames copied = copy_frames(shown);
            step.clipboard = std::move(copied.clipboard);
            step.outcome.toast = std::move(copied.toast);
        }
        if (input.open_in_decoder && shown.reply) {
            // The unit's map, when it loaded, names the values; the request says where they begin.
            const engine::UnitStatus* unit = traffic_unit_status(conn, shown.unit);
            // A file name without a loaded map is withheld, so the decoder gets an empty name in
            // that case.
            const std::string_view map_file = unit != nullptr && unit->map ? unit->map_file : std::string_view();
            const core::Framing framing = frame.mbap ? core::Framing::Mbap : core::Framing::Rtu;
            state.pending_decoder = decoder_hand_off(
                hex_string(*shown.reply), core::frame_pdu(shown.request, framing), map_file, frame.notation);
        }
    }
    return step;
}

}  // namespace korvel::app
