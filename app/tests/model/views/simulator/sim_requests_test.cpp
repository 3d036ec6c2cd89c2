/*
 * Checks the table of requests a simulator has served, from picking records out of the frame ring
 * to the text and look of single cells. refresh_request_rows turns the ring into request_rows, a
 * list of ring positions, and sim_requests_row goes from a table row through that list back to the
 * record. Both therefore have to see the same ring, and the list must be filled before cells are
 * read; the tests that skip the refresh write it by hand. guess_request_framing, tested on its
 * own, tells from bare bytes whether a request is RTU or Modbus TCP and which unit it names.
 */
#include "model/views/simulator/sim_requests.hpp"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel/core/frame.hpp"
#include "model/workbench/app_state.hpp"

namespace korvel::app {
namespace {

using engine::ExchangeOrigin;
using engine::FrameRecord;
using engine::FrameRing;
using Bytes = std::vector<std::uint8_t>;
namespace outcome = engine::frame_outcome;

// Sets the origin and sequence number only. The outcome stays at its default, which shows as "ok"
// in the Result column; the last test here relies on that.
FrameRecord req_record(ExchangeOrigin origin, std::uint64_t seq) {
    FrameRecord r;
    r.origin = origin;
    r.seq = seq;
    return r;
}

FrameRing req_ring_of(const std::vector<ExchangeOrigin>& origins) {
    FrameRing ring;
    std::uint64_t seq = 0;
    for (ExchangeOrigin o : origins) ring.push(req_record(o, seq++));
    return ring;
}

// Expected rows are ring positions. In the mixed ring P S W S P S the simulator's records sit at
// 1, 3 and 5, and reading backwards gives 5, 3, 1.
TEST(RefreshRequestRows, ListsTheSimulatorsRecordsNewestFirstOncePerRevision) {
    const auto P = ExchangeOrigin::Poll, S = ExchangeOrigin::Simulator, W = ExchangeOrigin::Write;
    struct Case {
        const char* name;
        std::vector<ExchangeOrigin> origins;
        std::vector<std::size_t> rows;
    };
    const std::vector<Case> cases = {
        {"empty ring", {}, {}},
        {"only exchanges of the connection itself", {P, W, P}, {}},
        {"A older than B: B first", {S, S}, {1, 0}},
        {"mixed", {P, S, W, S, P, S}, {5, 3, 1}},
    };
    for (const Case& c : cases) {
        SimRequestsState s;
        refresh_request_rows(s, req_ring_of(c.origins), 7);
        EXPECT_EQ(s.request_rows, c.rows) << c.name;
        EXPECT_EQ(s.requests_revision, 7u) << c.name;
    }

    // The same revision keeps the rows as they are; the next one rebuilds them.
    SimRequestsState s;
    refresh_request_rows(s, req_ring_of({S}), 1);
    // The ring now has a second simulator record at position 2, but revision 1 is already stored,
    // so the rows stay {0}. A caller must pass a new revision whenever the ring has changed, or
    // the list goes stale.
    refresh_request_rows(s, req_ring_of({S, P, S}), 1);
    EXPECT_EQ(s.request_rows, (std::vector<std::size_t>{0}));
    refresh_request_rows(s, req_ring_of({S, P, S}), 2);
    EXPECT_EQ(s.request_rows, (std::vector<std::size_t>{2, 0}));
    // Revision 0 counts as a revision like any other.
    SimRequestsState fresh;
    // A fresh state holds no revision at all, not 0. If 0 meant "never listed", this first refresh
    // would count as already done and the rows would stay empty.
    refresh_request_rows(fresh, req_ring_of({S}), 0);
    EXPECT_EQ(fresh.request_rows, (std::vector<std::size_t>{0}));
}

// Converts to local time with no offset, so the expected texts do not depend on the time zone of
// the machine that runs the tests.
std::int64_t req_utc(std::int64_t wall_us) {
    return wall_us;
}

// Each request shows the wall-clock time its own exchange began, in the local zone, whatever the
// engine's clock says between requests: a step of the system clock moves the requests after it only.
TEST(SimRequestsRow, TimeIsEachRequestsOwnWallClockTime) {
    constexpr std::int64_t day_us = 86'400'000'000;
    // The 20,000 whole days drop out of the time of day. What is left is 785 minutes, then 47,107
    // seconds, then 47,107,250,000 microseconds. The LL keeps the product in 64 bits; a 32-bit int
    // would overflow.
    const std::int64_t at_13_05_07_250 = 20'000 * day_us + ((13 * 60 + 5) * 60 + 7) * 1'000'000LL + 250'000;
    // In the second case 251,999 microseconds past the full second give .251; rounding would give
    // .252. In the fifth the last microsecond before midnight stays 23:59:59.999 and does not tip
    // over into the next day.
    const struct {
        std::uint64_t engine_us;
        std::int64_t wall_us;
        const char* want;
    } cases[] = {
        {0, at_13_05_07_250, "13:05:07.250"},
        {1'000'000, at_13_05_07_250 + 1'999, "13:05:07.251"},  // milliseconds are cut, not rounded
        {2'000'000, at_13_05_07_250 - 150'000, "13:05:07.100"},  // the clock was set back
        {3'000'000, at_13_05_07_250 + 3'600'000'000, "14:05:07.250"},
        {4'000'000, 20'000 * day_us - 1, "23:59:59.999"},
        {5'000'000, 0, "00:00:00.000"},
    };
    FrameRing ring;
    for (const auto& c : cases) {
        FrameRecord r = req_record(ExchangeOrigin::Simulator, ring.size());
        r.start_us = r.end_us = c.engine_us;
        r.start_wall_us = c.wall_us;
        ring.push(std::move(r));
    }
    SimRequestsState s;
    refresh_request_rows(s, ring, 1);
    ASSERT_EQ(s.request_rows.size(), std::size(cases));
    const RequestCellSource src{s, ring, nullptr, 10, core::AddressNotation::Protocol, &req_utc};
    for (std::size_t row = 0; row < s.request_rows.size(); ++row) {
        std::string text;
        sim_requests_row(src, row, std::size_t(RequestColumn::Time), text);
        // Row 0 is the last case, as the newest comes first. The ring holds nothing but these
        // records, so a ring position is also an index into cases.
        EXPECT_EQ(text, cases[s.request_rows[row]].want) << row;
    }
    // The zone is applied to the wall time: an hour east of UTC.
    const RequestCellSource east{s, ring, nullptr, 10, core::AddressNotation::Protocol,
                                 [](std::int64_t us) { return us + 3'600'000'000; }};
    std::string text;
    sim_requests_row(east, s.request_rows.size() - 1, std::size_t(RequestColumn::Time), text);
    EXPECT_EQ(text, "14:05:07.250");
}

// In RequestFraming the flag is true for Modbus TCP and the number is the unit. Bytes that fit
// neither framing come out as {true, 0}, so a 0 there can also mean that no unit could be read.
TEST(GuessRequestFraming, TellsRtuFromModbusTcpByTheCrc) {
    const Bytes rtu = core::build_rtu_frame(10, Bytes{3, 0, 0, 0, 1});
    Bytes bad_crc = rtu;
    // The frame becomes 0A 03 00 00 00 01 85 70. Read as MBAP its protocol id is 0, but its length
    // says 1 while 2 bytes follow, so byte 6 is not taken for a unit.
    bad_crc.back() ^= 1;
    const Bytes tcp = core::build_tcp_frame(1, 17, Bytes{3, 0, 0, 0, 1});
    Bytes bad_protocol = tcp, bad_length = tcp;
    bad_protocol[3] = 1;
    bad_length[5] += 1;
    struct Case {
        const char* name;
        Bytes bytes;
        RequestFraming want;
    };
    const std::vector<Case> cases = {
        {"RTU with its CRC", rtu, {false, 10}},
        {"RTU of four bytes", core::build_rtu_frame(3, Bytes{7}), {false, 3}},
        {"damaged CRC: not RTU", bad_crc, {true, 0}},
        {"MBAP with a good header", tcp, {true, 17}},
        {"MBAP with a protocol id", bad_protocol, {true, 0}},
        {"MBAP whose length is off", bad_length, {true, 0}},
        {"three bytes", Bytes{1, 2, 3}, {true, 0}},
        {"empty", Bytes{}, {true, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(guess_request_framing(c.bytes), c.want) << c.name;
}

struct ReqCellCase {
    const char* name;
    FrameRecord rec;
    RequestColumn column;
    std::string text;
    RequestCellLook req_look;
};

RequestCellLook req_look(ui::Tone tone, bool proportional = false, ui::Glyph glyph = ui::Glyph::None,
                         ui::Tone glyph_tone = ui::Tone::Text) {
    RequestCellLook l;
    l.tone = tone;
    l.proportional = proportional;
    l.glyph = glyph;
    l.glyph_tone = glyph_tone;
    return l;
}

// unit and function are set apart from the request bytes. The "function 16" case uses that: its
// bytes say function 3, so the 16 can only come from the field.
FrameRecord req_served(Bytes request, std::optional<Bytes> reply, engine::FrameOutcome o,
                       std::uint8_t unit = 10, std::uint8_t function = 3) {
    FrameRecord r;
    r.origin = ExchangeOrigin::Simulator;
    r.request = std::move(request);
    r.reply = std::move(reply);
    r.outcome = std::move(o);
    r.unit = unit;
    r.function = function;
    return r;
}

TEST(SimRequestsRow, FillsEachColumnOfARecord) {
    const Bytes req = core::build_rtu_frame(10, Bytes{3, 0, 0, 0, 1});
    const Bytes rep = core::build_rtu_frame(10, Bytes{3, 2, 0, 42});
    const Bytes tcp_req = core::build_tcp_frame(4, 0, Bytes{6, 0, 40, 0, 9});
    const Bytes tcp_unit_255 = core::build_tcp_frame(4, 255, Bytes{3, 0, 0, 0, 1});
    FrameRecord timed = req_served(req, rep, outcome::Ok{});
    timed.start_us = 1'500'000;
    timed.start_wall_us = 1'501'000;
    core::Map map;
    core::Register named;
    named.address = 40;
    named.name = "Setpoint";
    map.registers.push_back(named);

    const auto ok = req_look(ui::Tone::Text, true, ui::Glyph::CircleCheck, ui::Tone::Success);
    const auto warn = req_look(ui::Tone::Text, true, ui::Glyph::TriangleAlert, ui::Tone::Warning);
    const auto bad = req_look(ui::Tone::Text, true, ui::Glyph::CircleX, ui::Tone::Danger);
    // The Result text needs more than the outcome. A timeout reads "silence" if the request was
    // for the served unit 10, or for 255 over TCP, and "no reply" for another unit. A CRC mismatch
    // reads "bad CRC" when a reply was recorded and "CRC mismatch" when none was. Function and
    // exception numbers are padded to two decimal digits, so exception 11 reads "11", not "0B".
    const std::vector<ReqCellCase> cases = {
        {"time", timed, RequestColumn::Time, "00:00:01.501", req_look(ui::Tone::Name)},
        {"unit", timed, RequestColumn::Unit, "10", req_look(ui::Tone::Number)},
        {"function 3", timed, RequestColumn::Function, "03", req_look(ui::Tone::Keyword)},
        {"function 16", req_served(req, rep, outcome::Ok{}, 10, 16), RequestColumn::Function, "16",
         req_look(ui::Tone::Keyword)},
        {"RTU summary with the unit of byte 0", timed, RequestColumn::Summary, "Read HR 0 (1)",
         req_look(ui::Tone::Text, true)},
        {"TCP summary with the unit of byte 6 and the map's name",
         req_served(tcp_req, std::nullopt, outcome::Ok{}, 0, 6), RequestColumn::Summary,
         "Write HR 40 = 0x0009 Setpoint broadcast", req_look(ui::Tone::Text, true)},
        {"request bytes", timed, RequestColumn::Request, "0A 03 00 00 00 01 85 71",
         req_look(ui::Tone::Muted)},
        {"empty request", req_served({}, std::nullopt, outcome::Malformed{"x"}), RequestColumn::Request, "",
         req_look(ui::Tone::Muted)},
        {"reply bytes", timed, RequestColumn::Response, "0A 03 02 00 2A 9C 5A", req_look(ui::Tone::Muted)},
        {"no reply", req_served(req, std::nullopt, outcome::Ok{}), RequestColumn::Response, "(no reply)",
         req_look(ui::Tone::Faint, true)},
        {"ok", timed, RequestColumn::Result, "ok", ok},
        {"exception 02", req_served(req, rep, outcome::Exception{2}), RequestColumn::Result, "exception 02",
         warn},
        {"exception 11", req_served(req, rep, outcome::Exception{11}), RequestColumn::Result, "exception 11",
         warn},
        {"silenced", req_served(req, std::nullopt, outcome::Timeout{}), RequestColumn::Result, "silence",
         bad},
        {"silenced over TCP to unit 255", req_served(tcp_unit_255, std::nullopt, outcome::Timeout{}, 255),
         RequestColumn::Result, "silence", bad},
        {"another unit's request",
         req_served(core::build_rtu_frame(11, Bytes{3, 0, 0, 0, 1}), std::nullopt, outcome::Timeout{}, 11),
         RequestColumn::Result, "no reply", bad},
        {"unit 255 over RTU is another unit",
         req_served(core::build_rtu_frame(255, Bytes{3, 0, 0, 0, 1}), std::nullopt, outcome::Timeout{}, 255),
         RequestColumn::Result, "no reply", bad},
        {"the simulator damaged its reply", req_served(req, rep, outcome::CrcMismatch{0x1234, 0x1235}),
         RequestColumn::Result, "bad CRC", bad},
        {"the request came in damaged", req_served(req, std::nullopt, outcome::CrcMismatch{0x1234, 0x1235}),
         RequestColumn::Result, "CRC mismatch", bad},
        {"another failure",
         req_served(Bytes{1, 2}, std::nullopt, outcome::Malformed{"2 stray byte(s): frame too short"}),
         RequestColumn::Result, "2 stray byte(s): frame too short", bad},
        {"a column past the last", timed, RequestColumn(7), "", RequestCellLook{}},
    };
    for (const ReqCellCase& c : cases) {
        FrameRing ring;
        // The poll record takes position 0, so table row 0 reaches the record under test only by
        // way of request_rows = {1}.
        ring.push(req_record(ExchangeOrigin::Poll, 0));
        ring.push(c.rec);
        SimRequestsState s;
        s.request_rows = {1};
        const RequestCellSource src{s, ring, &map, 10, core::AddressNotation::Protocol, &req_utc};
        std::string text;
        EXPECT_EQ(sim_requests_row(src, 0, std::size_t(c.column), text), c.req_look) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(SimRequestsRow, APositionNoLongerInTheRingGivesAnEmptyRow) {
    FrameRing ring = req_ring_of({ExchangeOrigin::Simulator});
    SimRequestsState s;
    // Position 3 is past the ring's one record while position 0 is still there, so a stale entry
    // must come out blank without spoiling its neighbour. Row 5 below is past the list itself.
    s.request_rows = {3, 0};
    const RequestCellSource src{s, ring, nullptr, 1, core::AddressNotation::Protocol};
    for (std::size_t column = 0; column < kRequestColumns; ++column) {
        std::string text;
        EXPECT_EQ(sim_requests_row(src, 0, column, text), RequestCellLook{}) << column;
        EXPECT_EQ(text, "") << column;
        EXPECT_EQ(sim_requests_row(src, 5, column, text), RequestCellLook{}) << "row past the list";
        EXPECT_EQ(text, "");
    }
    std::string text;
    sim_requests_row(src, 1, std::size_t(RequestColumn::Result), text);
    EXPECT_EQ(text, "ok");
}

}  // namespace
}  // namespace korvel::app
