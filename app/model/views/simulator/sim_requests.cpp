/*
 * Lists the simulator's exchanges without copying them: the state holds positions into the frame
 * ring, and each cell looks its record up when it is drawn. The rows are refreshed first, by
 * list_sim_requests, and then sim_requests_row is asked for one cell at a time. It appends to the
 * caller's text and returns the look separately. The framing guessed from the request bytes serves
 * both the summary and the wording of an unanswered request.
 */
#include "model/views/simulator/sim_requests.hpp"

#include <fmt/format.h>

#include <iterator>
#include <type_traits>
#include <variant>

#include "korvel/core/frame.hpp"
#include "korvel/core/overloaded.hpp"
#include "model/texts/grid_text.hpp"
#include "model/workbench/rows.hpp"
#include "model/views/traffic/frame_summary.hpp"
#include "model/views/traffic/traffic_view.hpp"
#include "model/workbench/app_state.hpp"

namespace korvel::app {
namespace {

RequestCellLook plain_cell(Tone tone, bool proportional = false) {
    RequestCellLook look;
    look.tone = tone;
    look.proportional = proportional;
    return look;
}
// Only the glyph carries the outcome's colour; the words beside it keep the normal text tone.
RequestCellLook result_cell(Glyph glyph, Tone glyph_tone) {
    RequestCellLook look = plain_cell(Tone::Text, true);
    look.glyph = glyph;
    look.glyph_tone = glyph_tone;
    return look;
}

// Unit 255 counts as the simulator's only in a Modbus TCP frame. An RTU request to 255 with a
// matching CRC gives false, unless the simulator's own unit is 255.
bool addressed_to_sim(const engine::FrameRecord& record, std::uint8_t sim_unit) {
    if (record.unit == sim_unit) return true;
    return record.unit == 255 && guess_request_framing(record.request).mbap;
}

}  // namespace

void refresh_request_rows(SimRequestsState& state, const engine::FrameRing& ring, std::uint64_t revision) {
    // An unchanged revision skips the scan of the ring. Otherwise the list is rebuilt whole, since
    // a position means something only for the ring contents it was taken from.
    if (state.requests_revision == revision) return;
    state.requests_revision = revision;
    state.request_rows.clear();
    const auto& records = ring.records;
    // The decrement sits in the condition because the index is unsigned: three records are visited
    // as 2, 1, 0, and an empty ring ends the loop at once.
    for (std::size_t i = records.size(); i-- > 0;)
        if (records[i].origin == engine::ExchangeOrigin::Simulator) state.request_rows.push_back(i);
}

void list_sim_requests(SimRequestsState& state, const engine::SharedState& status, const engine::ConnStatus& conn) {
    refresh_request_rows(state, conn.frames, conn_revision(status.revision, conn));
}

RequestFraming guess_request_framing(std::span<const std::uint8_t> request) {
    const std::size_t n = request.size();
    // Four bytes are the least an RTU frame can have: unit, function and two CRC bytes. The check
    // also keeps n - 2 from wrapping.
    if (n >= 4) {
        const std::uint16_t crc = core::crc16(request.first(n - 2));
        // The CRC travels low byte first: 01 03 00 00 00 01 has the CRC 0x0A84, so the frame ends
        // in 84 0A.
        if (request[n - 2] == (crc & 0xFF) && request[n - 1] == (crc >> 8)) return {false, request[0]};
    }
    // The protocol field must be zero, and the length must count everything after its own two
    // bytes: a 12-byte read request carries 6. The size test comes first, so no byte is read past
    // the end.
    const bool header =
        n >= 8 && request[2] == 0 && request[3] == 0 && core::read_be_word(request.subspan(4, 2)) == n - 6;
    return {true, header ? request[6] : std::uint8_t{0}};
}

RequestCellLook request_result(const engine::FrameRecord& record, std::uint8_t sim_unit, std::string& text) {
    const RequestCellLook failed = result_cell(Glyph::CircleX, Tone::Danger);
    // There is one handler per outcome and no catch-all, so a new outcome type won't compile until
    // it is given a text here.
    return std::visit(core::Overloaded{
                          [&](const engine::frame_outcome::Ok&) {
                              text += "ok";
                              return result_cell(Glyph::CircleCheck, Tone::Success);
                          },
                          [&](const engine::frame_outcome::Exception& e) {
                              fmt::format_to(std::back_inserter(text), "exception {:02}", e.code);
                              return result_cell(Glyph::TriangleAlert, Tone::Warning);
                          },
                          [&](const engine::frame_outcome::Timeout&) {
                              // For a simulator at unit 17, an unanswered request to 17 reads
                              // "silence" and one to unit 5 reads "no reply".
                              text += addressed_to_sim(record, sim_unit) ? "silence" : "no reply";
                              return failed;
                          },
                          [&](const engine::frame_outcome::CrcMismatch&) {
                              // With a reply it was the simulator's own, damaged by the fault; without one
                              // the request came in damaged.
                              text += record.reply ? "bad CRC" : "CRC mismatch";
                              return failed;
                          },
                          [&](const engine::frame_outcome::Malformed& m) {
                              text += m.text;
                              return failed;
                          },
                      },
                      record.outcome);
}

RequestCellLook sim_requests_row(const RequestCellSource& source, std::size_t row, std::size_t column,
                                 std::string& text) {
    const auto& rows = source.state.request_rows;
    // Checks the stored position as well as the row, because the ring may hold fewer records than
    // when the rows were built.
    if (row >= rows.size() || rows[row] >= source.ring.records.size()) return {};
    const engine::FrameRecord& rec = source.ring.records[rows[row]];
    switch (RequestColumn(column)) {
        case RequestColumn::Time:
            push_frame_time(text, rec, source.zone);
            return plain_cell(Tone::Name);
        case RequestColumn::Unit:
            fmt::format_to(std::back_inserter(text), "{}", rec.unit);
            return plain_cell(Tone::Number);
        case RequestColumn::Function:
            // The function is written in decimal, so function 16 reads "16" here but 10 among the
            // hex bytes of the request.
            fmt::format_to(std::back_inserter(text), "{:02}", rec.function);
            return plain_cell(Tone::Keyword);
        case RequestColumn::Summary: {
            const RequestFraming f = guess_request_framing(rec.request);
            summarize_request_frame(rec.request, f.unit, f.mbap, source.notation, source.map, text);
            return plain_cell(Tone::Text, true);
        }
        case RequestColumn::Request:
            text += core::format_hex_bytes(rec.request);
            return plain_cell(Tone::Muted);
        case RequestColumn::Response:
            // A missing reply has to be handled before the dereference below.
            if (!rec.reply) {
                text += "(no reply)";
                return plain_cell(Tone::Faint, true);
            }
            text += core::format_hex_bytes(*rec.reply);
            return plain_cell(Tone::Muted);
        case RequestColumn::Result:
            return request_result(rec, source.sim_unit, text);
    }
    return {};
}

}  // namespace korvel::app
