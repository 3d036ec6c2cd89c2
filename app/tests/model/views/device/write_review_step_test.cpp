// The write review's decisions without a frame: what it queues, which toast it gives and when it
// closes, from the review's state, the demo world's status and one frame's input.
#include "model/views/device/write_review_step.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/fixture/fixture.hpp"
#include "model/views/device/register_rows.hpp"
#include "model/workbench/rows.hpp"
#include "support/fixture_status.hpp"

namespace korvel::app {
namespace {

namespace wo = engine::write_outcome;
using Words = std::vector<std::uint16_t>;

// Runs the write review one frame at a time on the demo status, with no window or engine. Scene
// keeps the status, the open review and the last request id; each step derives fresh facts from
// the status, hands them over with the frame's input, and returns the commands, the toast and
// whether the review stays open. The step also changes the review and the id, so the order of
// frames matters. A test opens a review first, and publishes the engine's answer by hand through
// outcome().
struct Scene {
    // Built anew for each Scene, so a test may change links, profiles and readings without
    // touching another one.
    StatusSnapshot status = build_fixture();
    WriteReview review;
    // The first write therefore gets id 42, the number the tests expect and answer.
    std::uint64_t last_request_id = 41;

    // Returns a reference into the status, so a change made through it is seen by the next facts()
    // or step().
    engine::ConnStatus& conn(std::string_view id) { return testing::fixture_conn(status, id); }
    engine::UnitStatus& unit(std::string_view id, std::uint8_t u) {
        return testing::fixture_unit(status, id, u);
    }
    // Opens the review of a register by name; the value as typed.
    void open(std::string_view id, std::uint8_t u, std::string_view name, std::string value) {
        // Starting from an empty review drops the request, the confirmation and the earlier words,
        // so one Scene can open several reviews in turn. Anything a test sets on the review has to
        // come after this call.
        review = WriteReview{};
        review.connection = std::string(id);
        review.unit = u;
        review.value_text = std::move(value);
        // Looked up by name, so the tests do not depend on the order of the registers in the demo
        // map.
        review.register_index = testing::fixture_register_index(unit(id, u), name);
    }
    WriteReviewFacts facts() {
        auto f = write_review_facts(status, review);
        // A fatal assertion cannot be used in a function that returns a value. The check marks the
        // test as failed, and empty facts are returned so that it can go on.
        EXPECT_TRUE(f.has_value());
        return f ? std::move(*f) : WriteReviewFacts{};
    }
    ReviewStep step(const ReviewInput& input) {
        const auto f = write_review_facts(status, review);
        // Without facts there is nothing to decide: the review closes with no commands, whatever
        // the input was.
        if (!f) return ReviewStep{{}, false};
        return write_review_step(*f, review, input, last_request_id);
    }
    // Plays the engine's part by storing the result of a request with the connection of the open
    // review, so open() must come first.
    void outcome(std::uint64_t request, engine::WriteOutcome o) {
        engine::WriteOutcomeEntry e;
        e.request_id = request;
        e.outcome = std::move(o);
        conn(review.connection).push_write_outcome(std::move(e));
        // The review compares this revision with the one noted when the write was sent. Without
        // the step up, it would still take the status as older than its write and not offer
        // Connect.
        ++status.revision;
    }
};

std::vector<engine::cmd::WriteRegister> writes(const ReviewStep& s) {
    std::vector<engine::cmd::WriteRegister> out;
    // Passes over other commands, such as Connect, so a count of writes is not raised by them.
    for (const auto& c : s.outcome.commands)
        if (const auto* w = std::get_if<engine::cmd::WriteRegister>(&c)) out.push_back(*w);
    return out;
}

// A frame without input. Most tests send it first, because Enter in the first frame is taken as
// the key press that opened the review.
const ReviewInput kNothing{};
const ReviewInput kEnter{.enter = true};
const ReviewInput kWrite{.write = true};

TEST(WriteReviewStep, WhatEachInputQueuesBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        const char* conn;
        std::uint8_t unit;
        const char* value;
        const char* confirm;  // typed into the live-plant confirmation
        // Played in order on one review, so a later frame meets the state an earlier one left.
        std::vector<ReviewInput> frames;
        // The total over the whole sequence, while stays_open is checked for the last frame alone.
        std::size_t writes;
        bool stays_open;
    };
    // Once a write is pending, more Enter or Write input queues nothing, so the sequence with
    // three tries still gives one write. "99" is a number but beyond the map's limit, and is held
    // back just like "warm". When Write and close come in the same frame, the write is queued
    // before the review closes.
    const std::vector<Case> cases = {
        {"the Enter that opens the review", "bench", 10, "4", "", {kEnter}, 0, true},
        {"a second Enter writes", "bench", 10, "4", "", {kEnter, kEnter}, 1, true},
        {"Write writes", "bench", 10, "4", "", {kNothing, kWrite}, 1, true},
        {"Enter while the write is pending",
         "bench",
         10,
         "4",
         "",
         {kNothing, kEnter, kEnter, kWrite},
         1,
         true},
        {"a value that does not parse", "bench", 10, "warm", "", {kNothing, kEnter, kWrite}, 0, true},
        {"a value beyond the map's limit", "bench", 10, "99", "", {kNothing, kEnter, kWrite}, 0, true},
        {"a live plant without the name", "linea", 1, "-20", "", {kNothing, kEnter, kWrite}, 0, true},
        {"a live plant with a wrong letter case",
         "linea",
         1,
         "-20",
         "Setpoint",
         {kNothing, kEnter, kWrite},
         0,
         true},
        {"a live plant with the name and blanks",
         "linea",
         1,
         "-20",
         "  setpoint ",
         {kNothing, kEnter},
         1,
         true},
        {"Cancel", "bench", 10, "4", "", {kNothing, ReviewInput{.close = true}}, 0, false},
        {"Write and close in one frame",
         "bench",
         10,
         "4",
         "",
         {kNothing, ReviewInput{.write = true, .close = true}},
         1,
         false},
    };
    for (const Case& c : cases) {
        Scene s;
        s.open(c.conn, c.unit, "setpoint", c.value);
        // Set after open(), which would clear it.
        s.review.confirm_text = c.confirm;
        std::vector<engine::cmd::WriteRegister> queued;
        ReviewStep last;
        for (const ReviewInput& in : c.frames) {
            last = s.step(in);
            // Collected from each frame, since last keeps just the final step.
            for (auto& w : writes(last)) queued.push_back(std::move(w));
        }
        EXPECT_EQ(queued.size(), c.writes) << c.name;
        EXPECT_EQ(last.stays_open, c.stays_open) << c.name;
        EXPECT_FALSE(last.outcome.toast.has_value()) << c.name;
        // The checks below read queued[0] and so need exactly one write; a wrong count has already
        // been reported above.
        if (queued.size() != 1) continue;
        // The next request id, the words of the typed value, and the review now follows that request.
        const auto parsed = parse_write_value(*s.facts().reg, c.unit, c.value);
        // The typed value is parsed here separately, so the queued words are compared with the
        // parser's result and not with the review's own state.
        ASSERT_TRUE(parsed.ok()) << c.name;
        EXPECT_EQ(queued[0].conn, c.conn) << c.name;
        EXPECT_EQ(queued[0].unit, c.unit) << c.name;
        EXPECT_EQ(queued[0].reg, s.review.register_index) << c.name;
        EXPECT_EQ(queued[0].request_id, 42u) << c.name;
        EXPECT_EQ(queued[0].words, parsed.value().words) << c.name;
        EXPECT_EQ(s.last_request_id, 42u) << c.name;
        EXPECT_EQ(s.review.request, 42u) << c.name;
        // Nothing has been published since the write, so the two revisions are still equal.
        EXPECT_EQ(s.review.sent_revision, s.status.revision) << c.name;
        // The reading from before the write is kept, so the value row does not change when a new
        // reading arrives.
        EXPECT_TRUE(s.review.words_before.has_value()) << c.name;
    }
}

TEST(WriteReviewStep, TheToastOfEachFinishedWriteIsGivenOnce) {
    struct Case {
        const char* name;
        bool readback;
        engine::WriteOutcome outcome;
        std::string title;
        ui::Glyph icon;
        ToastKind kind;
    };
    const ui::Glyph ok = ui::Glyph::CircleCheck, alert = ui::Glyph::TriangleAlert, failed = ui::Glyph::CircleX;
    // The typed 4 is sent as raw 40 at a factor of 0.1. Words{40} is therefore a match, and
    // Words{30}, which reads 3.0, a divergence. A missing read-back is a success when none was
    // asked for and a warning when one was.
    const std::vector<Case> cases = {
        {"failed", true, wo::NotWritten{"exception 03 (illegal data value)"}, "setpoint not written", failed,
         ToastKind::Failed},
        {"no read-back asked", false, wo::Written{std::nullopt, 900}, "setpoint written", ok, ToastKind::Done},
        {"read back the same", true, wo::Written{Words{40}, 900}, "setpoint written and verified", ok,
         ToastKind::Done},
        {"read back clamped", true, wo::Written{Words{30}, 900}, "setpoint written, read back diverges", failed,
         ToastKind::Failed},
        {"read-back without reply", true, wo::Written{std::nullopt, 900}, "setpoint written, not verified",
         alert, ToastKind::Warning},
    };
    for (const Case& c : cases) {
        Scene s;
        // The read-back setting belongs to the connection's profile, and the same outcome without
        // words gets a different toast depending on it.
        s.conn("bench").profile.readback = c.readback;
        s.open("bench", 10, "setpoint", "4");
        s.step(kNothing);
        // Makes sure that request 42 exists before it is answered below; otherwise the outcome
        // would belong to no write.
        ASSERT_EQ(writes(s.step(kWrite)).size(), 1u) << c.name;
        EXPECT_FALSE(s.step(kNothing).outcome.toast.has_value()) << c.name << ": still pending";
        // The id must be that of the write, as the review finds its outcome by request id.
        s.outcome(42, c.outcome);
        const ReviewStep done = s.step(kNothing);
        ASSERT_TRUE(done.outcome.toast.has_value()) << c.name;
        EXPECT_EQ(done.outcome.toast->title, c.title) << c.name;
        EXPECT_EQ(done.outcome.toast->body, "unit 10 \xC2\xB7 Bench RS-485") << c.name;
        EXPECT_EQ(done.outcome.toast->icon, c.icon) << c.name;
        EXPECT_EQ(done.outcome.toast->kind, c.kind) << c.name;
        EXPECT_TRUE(done.outcome.commands.empty()) << c.name;
        // The outcome is still stored with the connection, so the review itself has to remember
        // that its toast was given.
        EXPECT_FALSE(s.step(kNothing).outcome.toast.has_value()) << c.name << ": a second toast";
        // Enter closes a finished review and sends nothing.
        const ReviewStep enter = s.step(kEnter);
        EXPECT_FALSE(enter.stays_open) << c.name;
        EXPECT_TRUE(enter.outcome.commands.empty()) << c.name;
    }
}

TEST(WriteReviewStep, ADownLinkOffersConnectWithoutAToastAndConnectReArms) {
    Scene s;
    // The link goes down before the write. The write is queued all the same, and it is the
    // engine's answer that reports the missing connection.
    s.conn("bench").link = engine::link_state::Disconnected{};
    s.open("bench", 10, "setpoint", "4");
    s.step(kNothing);
    ASSERT_EQ(writes(s.step(kEnter)).size(), 1u);
    // The status is still the one the write was sent from, so it cannot yet say what became of the
    // write.
    EXPECT_FALSE(s.facts().offer_connect) << "nothing published since the write";
    s.outcome(42, wo::NotWritten{"not connected"});
    ASSERT_TRUE(s.facts().offer_connect);
    // While Connect is offered, the review shows the failure itself and gives no toast for it.
    EXPECT_FALSE(s.step(kNothing).outcome.toast.has_value());
    EXPECT_TRUE(review_status_lines(s.facts(), s.review).size() == 1u);  // the failure; no spinner

    const ReviewStep connect = s.step(ReviewInput{.connect = true});
    ASSERT_EQ(connect.outcome.commands.size(), 1u);
    const auto* c = std::get_if<engine::cmd::Connect>(&connect.outcome.commands.front());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->conn, "bench");
    EXPECT_TRUE(connect.stays_open);
    EXPECT_FALSE(connect.outcome.toast.has_value());
    // Connect drops the old request and the words kept with it, which makes the review ready to
    // write again. If the request stayed, the review would still show the failed write and block a
    // new one.
    EXPECT_FALSE(s.review.request.has_value());
    EXPECT_FALSE(s.review.words_before.has_value());
    EXPECT_TRUE(review_can_write(s.facts(), s.review));
    // Write again once the link is up: the next id.
    s.conn("bench").link = engine::link_state::Connected{};
    const auto again = writes(s.step(kWrite));
    ASSERT_EQ(again.size(), 1u);
    // A new id is needed because the failed outcome of 42 is still stored; using 42 again would
    // find that old failure at once.
    EXPECT_EQ(again[0].request_id, 43u);
}

TEST(WriteReviewStep, TheFrameAsksForTheConfirmationsKeyboardUntilItHasIt) {
    Scene s;
    s.open("linea", 1, "setpoint", "-20");
    ASSERT_TRUE(s.conn("linea").profile.live_plant);
    std::optional<ReviewFrame> f = write_review_frame(s.status, s.review, core::AddressNotation::Protocol);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->title_tail, " on unit 1?");
    EXPECT_EQ(f->write_label, "Write setpoint");
    // The frame's rows have to equal those built directly from its own facts, so the window and
    // the row tests see the same content.
    EXPECT_EQ(f->rows, review_rows(f->facts, s.review, core::AddressNotation::Protocol));
    EXPECT_TRUE(f->asks_confirmation);
    // Keyboard focus is asked for in each frame until an input reports that the field has it.
    EXPECT_TRUE(f->focus_confirmation);
    EXPECT_FALSE(review_can_write(f->facts, s.review));  // the name is not typed yet
    EXPECT_FALSE(s.step(kNothing).redraw);
    // The report that the field has focus ends the asking. Otherwise the review would take the
    // keyboard back each frame.
    s.step({.confirm_focused = true});
    EXPECT_TRUE(s.review.focus_done);
    f = write_review_frame(s.status, s.review, core::AddressNotation::Protocol);
    EXPECT_FALSE(f->focus_confirmation);
    s.review.confirm_text = "setpoint";
    // These facts were made before the name was typed. The answer still changes, because the
    // confirmation text is read from the review and not from the facts.
    EXPECT_TRUE(review_can_write(f->facts, s.review));
    // A write changes what the frame showed.
    EXPECT_TRUE(s.step(kWrite).redraw);
}

TEST(WriteReviewStep, AReviewWhoseRegisterIsGoneHasNoFacts) {
    Scene s;
    s.open("bench", 10, "setpoint", "4");
    EXPECT_TRUE(write_review_facts(s.status, s.review).has_value());
    // The empty map leaves the review's register index past the end, so the lookup must check the
    // range and not just the connection and unit.
    s.unit("bench", 10).map = std::make_shared<const core::Map>();
    EXPECT_FALSE(write_review_facts(s.status, s.review).has_value());
    s.review.connection = "gone";
    EXPECT_FALSE(write_review_facts(s.status, s.review).has_value());
    EXPECT_FALSE(s.step(kWrite).stays_open);
}

// Joins the runs with nothing between them, so blanks and arrows have to be part of the runs. The
// tones are lost and need their own checks.
std::string runs_text(const ReviewRow& row) {
    std::string s;
    for (const ReviewRun& r : row.runs) s += r.text;
    return s;
}

// Returns the first row with the label, or null. The pointer goes into the given vector, so that
// must be a named variable that outlives it, not a temporary.
const ReviewRow* row_of(const std::vector<ReviewRow>& rows, std::string_view label) {
    for (const ReviewRow& r : rows)
        if (r.label == label) return &r;
    return nullptr;
}

// The Frame row is the request as the connection's link carries it: the MBAP header over Modbus TCP,
// unit and CRC around the PDU on a serial line and over RTU over TCP.
TEST(WriteReviewStep, FrameRowIsInTheConnectionsFraming) {
    using Bytes = std::vector<std::uint8_t>;
    const Bytes pdu{0x06, 0x00, 0x03, 0x00, 0x28};  // FC06 of 40 to holding 3
    // Unit 0x0A = 10 in front, the five PDU bytes, then the two CRC bytes.
    const Bytes rtu{0x0A, 0x06, 0x00, 0x03, 0x00, 0x28, 0x78, 0xAF};
    // Two bytes each for the transaction id, the protocol id and the length, then the unit. The
    // length 0x0006 counts the unit and the five PDU bytes; there is no CRC.
    const Bytes mbap{0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x0A, 0x06, 0x00, 0x03, 0x00, 0x28};
    const struct {
        const char* name;
        engine::TransportProfile transport;
        core::Framing framing;
        // A reference to one of the arrays above, which live as long as the table.
        const Bytes& bytes;
        bool note;
    } cases[] = {
        {"modbus tcp", engine::TcpTransport{"127.0.0.1", 502, std::nullopt}, core::Framing::Mbap, mbap, true},
        {"serial rtu", engine::RtuTransport{"/dev/ttyUSB0", {}, false}, core::Framing::Rtu, rtu, false},
        {"rtu over tcp", engine::RtuOverTcpTransport{"127.0.0.1", 4001, {}, std::nullopt}, core::Framing::Rtu,
         rtu, false},
    };
    for (const auto& c : cases) {
        Scene s;
        s.conn("bench").profile.transport = c.transport;
        s.open("bench", 10, "setpoint", "4");
        const auto rows = review_rows(s.facts(), s.review, core::AddressNotation::Protocol);
        const ReviewRow* frame = row_of(rows, "Frame");
        ASSERT_NE(frame, nullptr) << c.name;
        // Fatal, because the frame is optional and is dereferenced below. This row carries the
        // frame's bytes in place of text runs.
        ASSERT_TRUE(frame->frame) << c.name;
        EXPECT_TRUE(frame->runs.empty()) << c.name;
        EXPECT_EQ(frame->frame->framing, c.framing) << c.name;
        EXPECT_EQ(frame->frame->bytes, c.bytes) << c.name;
        EXPECT_EQ(core::frame_pdu(frame->frame->bytes, c.framing).size(), pdu.size()) << c.name;
        // Byte 0 is the start of the transaction id over Modbus TCP, which gets its real value on
        // sending, so the zeros shown need a note. An RTU frame starts with the unit, which is
        // already final.
        EXPECT_EQ(assigned_at_send(*frame->frame, 0), c.note) << c.name;
        EXPECT_EQ(request_frame_note(*frame->frame).has_value(), c.note) << c.name;
    }
}

TEST(WriteReviewStep, RowsOfAValueThatParsesAndOfOneThatDoesNot) {
    Scene s;
    s.open("bench", 10, "setpoint", "4");
    const auto f = s.facts();
    const auto rows = review_rows(f, s.review, core::AddressNotation::Protocol);
    std::vector<std::string> labels;
    for (const auto& r : rows) labels.push_back(r.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Device", "Register", "Value", "Raw", "Frame", "Then"}));
    EXPECT_EQ(runs_text(*row_of(rows, "Device")),
              "Bench RS-485 \xC2\xB7 unit 10 \xC2\xB7 Cold room 1 controller");
    EXPECT_EQ(row_of(rows, "Device")->swatch, parse_connection_colour("#1E9AA6"));
    EXPECT_EQ(runs_text(*row_of(rows, "Register")), "3 (protocol 3, 40004)");
    // -18.0 is the demo reading and 4.0 the typed value in the register's own format. The literal
    // is split before the C because C is a hex digit and would otherwise be read as part of the
    // \xB0 escape.
    EXPECT_EQ(runs_text(*row_of(rows, "Value")),
              "-18.0 \xE2\x86\x92 4.0 \xC2\xB0"
              "C");
    EXPECT_EQ(row_of(rows, "Value")->runs[2].tone, ui::Tone::Number);
    EXPECT_EQ(runs_text(*row_of(rows, "Raw")), "40 \xE2\x86\x92 0x0028");
    // The expected frame is built from the same typed text, with unit 10 and the RTU framing of
    // the demo's serial connection.
    EXPECT_EQ(row_of(rows, "Frame")->frame,
              request_frame(core::Framing::Rtu, 10, parse_write_value(*f.reg, 10, "4").value().pdu));
    EXPECT_EQ(runs_text(*row_of(rows, "Then")), "Read back with FC03 and compare");

    // Changed on the open review, so the facts have to be taken again below.
    s.review.value_text = "warm";
    const auto bad = review_rows(s.facts(), s.review, core::AddressNotation::Protocol);
    // Text that does not parse gives no PDU, so the row is left out rather than shown empty.
    EXPECT_EQ(row_of(bad, "Frame"), nullptr);
    // The typed text is shown as it stands, with the unit still behind it.
    EXPECT_EQ(runs_text(*row_of(bad, "Value")),
              "-18.0 \xE2\x86\x92 warm \xC2\xB0"
              "C");
    ASSERT_EQ(row_of(bad, "Raw")->runs.size(), 1u);
    EXPECT_EQ(row_of(bad, "Raw")->runs[0].text, "Not a number");
    EXPECT_EQ(row_of(bad, "Raw")->runs[0].tone, ui::Tone::Danger);
}

// A coil's review says ON and OFF on both sides of the arrow, whatever the pick was written as.
TEST(WriteReviewStep, ACoilsValueRowSaysOnOrOffOnBothSides) {
    Scene s;
    // Stays valid over the calls of open() below, which replace the review and not the status.
    engine::UnitStatus& irr = s.unit("irr", 1);
    std::optional<std::string> on, off;  // a coil that reads 1, one that reads 0
    for (std::size_t i = 0; i < irr.map->registers.size(); ++i) {
        const core::Register& r = irr.map->registers[i];
        // A coil that cannot be written has no review to open, and one without a reading has no
        // state to show on the left of the arrow.
        if (r.kind != core::RegisterKind::Coil || !r.writable) continue;
        const auto words = reading_words(irr, i);
        if (words.empty()) continue;
        (words[0] != 0 ? on : off) = r.name;
    }
    // The demo map must hold a writable coil in each state; both names are dereferenced below.
    ASSERT_TRUE(on && off);
    const struct {
        std::string coil;
        const char* picked;
        const char* value;
    } cases[] = {
        {*on, "0", "ON \xE2\x86\x92 OFF"},
        {*on, "1", "ON \xE2\x86\x92 ON"},
        {*off, "1", "OFF \xE2\x86\x92 ON"},
        {*off, "0", "OFF \xE2\x86\x92 OFF"},
    };
    for (const auto& c : cases) {
        s.open("irr", 1, c.coil, c.picked);
        const auto rows = review_rows(s.facts(), s.review, core::AddressNotation::Protocol);
        EXPECT_EQ(runs_text(*row_of(rows, "Value")), c.value) << c.coil << " " << c.picked;
    }
}

TEST(WriteReviewStep, TheDeviceSwatchIsTheConnectionsColourEverywhere) {
    // Holds several forms of colour text, an empty one included. The expected swatch comes from
    // parse_connection_colour itself, so this checks that the review uses that parser, not which
    // colour it gives.
    for (const char* colour : {"#D6453D", "#fff", "#FF000080", "D6453D", "", "#GG0000"}) {
        Scene s;
        s.conn("bench").profile.color = colour;
        s.open("bench", 10, "setpoint", "4");
        const auto rows = review_rows(s.facts(), s.review, core::AddressNotation::Protocol);
        EXPECT_EQ(row_of(rows, "Device")->swatch, parse_connection_colour(colour)) << colour;
    }
}

TEST(WriteReviewStep, TheWordsBeforeAreTheReadingsOwnCount) {
    Scene s;
    s.open("bench", 10, "setpoint", "4");
    // The unit's values are indexed like its map's registers, so the review's index finds the
    // reading of the same register.
    engine::ValueSlot& slot = s.unit("bench", 10).values[s.review.register_index];
    slot.count = 0;
    EXPECT_TRUE(s.facts().before.empty());
    slot.count = 200;  // never more than a slot holds
    // The count is limited to the size of the word array, so a count that is too large does not
    // lead to a read past its end.
    EXPECT_EQ(s.facts().before.size(), slot.words.size());
    slot.count = 1;
    slot.words[0] = 0x0190;
    EXPECT_EQ(s.facts().before, Words{0x0190});
    // A slot that is not present has no words even though its count is still 1.
    slot.present = false;
    EXPECT_TRUE(s.facts().before.empty());
    // Once written, the value row starts from the words the write was sent over.
    slot.present = true;
    // The idle frame comes first, then the write, which stores the current 0x0190 with the review.
    s.step(kNothing);
    s.step(kWrite);
    // Stands for a new reading that arrives after the write. The facts must keep 0x0190, or the
    // row would show the new value on both sides of the arrow.
    slot.words[0] = 0x0001;
    EXPECT_EQ(s.facts().before, Words{0x0190});
}

}  // namespace
}  // namespace korvel::app
