// The texts of the write review: function codes, the rows and status lines, the toast and
// the live-plant check.
#include "model/views/device/decode_text.hpp"
#include "model/views/device/review_text.hpp"
#include "model/texts/request_frame.hpp"

#include "korvel/core/frame.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace korvel::app {
namespace {

using core::DataType;
using core::DataTypeKind;
using core::RegisterKind;

// Checks the text helpers of the write review against literal expected strings, mostly from tables
// of cases. Typed values go through parse_write_value, whose words, function code and PDU then
// feed the frame, raw row and function code checks. The value, read-back and toast checks start
// from register words written out by hand instead. Registers come from make_reg, whose default
// address 3 is the 0003 in the expected frames, and no state passes from one test to the next.
core::Register make_reg(RegisterKind kind, DataTypeKind type, std::uint16_t address = 3) {
    core::Register r;
    r.name = "reg";
    r.kind = kind;
    r.type = DataType::of(type);
    r.address = address;
    r.writable = true;
    return r;
}

// The upper-case hex of the frame's bytes in `range`, unseparated.
std::string joined(const std::vector<std::uint8_t>& frame, core::ByteRange range) {
    // The end of the range is exclusive and frame[i] is not bounds-checked, so the range has to
    // come from a layout of this same frame. Two padded digits per byte keep the positions fixed:
    // unit 7 gives "07", not "7".
    std::string out;
    for (std::size_t i = range.start; i < range.end; ++i) out += fmt::format("{:02X}", frame[i]);
    return out;
}

// Every writable type and kind: the function code, the frame without its CRC and the then-row.
TEST(ReviewText, FunctionCodeFrameAndThenRowForEveryRegisterType) {
    // The body strings are function code, address and data in hex. "050003FF00" is function 05,
    // address 0003 and FF00 for ON. "1000030002" is function 0x10 = 16, address 3 and a count of 2
    // registers; "04" is then the byte count (2 registers of 2 bytes) and "3FC00000" is 1.5 as a
    // 32-bit float. A 64-bit type gives count 4 and byte count 08.
    const struct {
        RegisterKind kind;
        DataTypeKind type;
        const char* typed;
        const char* fc;
        const char* body;  // the frame after the unit byte, before the CRC
        const char* then;  // with read-back on
    } cases[] = {
        {RegisterKind::Coil, DataTypeKind::Bool, "1", "FC05", "050003FF00",
         "Read back with FC01 and compare"},
        {RegisterKind::Coil, DataTypeKind::Bool, "0", "FC05", "0500030000",
         "Read back with FC01 and compare"},
        {RegisterKind::Holding, DataTypeKind::Int16, "-2", "FC06", "060003FFFE",
         "Read back with FC03 and compare"},
        {RegisterKind::Holding, DataTypeKind::Uint16, "65535", "FC06", "060003FFFF",
         "Read back with FC03 and compare"},
        {RegisterKind::Holding, DataTypeKind::Bcd16, "1234", "FC06", "0600031234",
         "Read back with FC03 and compare"},
        {RegisterKind::Holding, DataTypeKind::Int32, "-1", "FC16",
         "1000030002"
         "04"
         "FFFFFFFF",
         "Read back with FC03 and compare"},
        {RegisterKind::Holding, DataTypeKind::Uint32, "65536", "FC16",
         "1000030002"
         "04"
         "00010000",
         "Read back with FC03 and compare"},
        {RegisterKind::Holding, DataTypeKind::Float32, "1.5", "FC16",
         "1000030002"
         "04"
         "3FC00000",
         "Read back with FC03 and compare"},
        {RegisterKind::Holding, DataTypeKind::Int64, "1", "FC16",
         "1000030004"
         "08"
         "0000000000000001",
         "Read back with FC03 and compare"},
        {RegisterKind::Holding, DataTypeKind::Uint64, "2", "FC16",
         "1000030004"
         "08"
         "0000000000000002",
         "Read back with FC03 and compare"},
        {RegisterKind::Holding, DataTypeKind::Float64, "1", "FC16",
         "1000030004"
         "08"
         "3FF0000000000000",
         "Read back with FC03 and compare"},
    };
    for (const auto& c : cases) {
        const core::Register reg = make_reg(c.kind, c.type);
        const auto w = parse_write_value(reg, 7, c.typed);
        // The assertion has to be fatal, because the lines below read w.value(). The type is
        // printed as its enum number.
        ASSERT_TRUE(w.ok()) << c.typed << " " << int(c.type) << ": " << w.error();
        EXPECT_EQ(function_code_text(w.value().function_code), c.fc) << c.typed;
        const std::vector<std::uint8_t> frame = request_frame(core::Framing::Rtu, 7, w.value().pdu).bytes;
        // The layout is worked out from the frame's size and framing, not from its bytes. For
        // Int16 -2 the RTU frame has 8 bytes: 1 for the unit, 5 for the PDU 060003FFFE and 2 for
        // the CRC.
        const core::FrameLayout layout = core::frame_layout(frame.size(), core::Framing::Rtu);
        EXPECT_EQ(joined(frame, layout.address), "07");
        EXPECT_EQ(joined(frame, layout.pdu), c.body) << c.typed << " " << int(c.type);
        // The CRC is checked here for its length, not its value.
        EXPECT_EQ(layout.crc.size(), 2u);
        // The read-back function follows the register kind, not the width: FC01 for coils, FC03
        // for holding registers whether they take one word or four.
        EXPECT_EQ(then_row_text(reg, true), c.then);
        EXPECT_EQ(then_row_text(reg, false), "No read back (off for this connection)");
    }
}

TEST(ReviewText, RegisterNoteGivesTheModiconFormByKindAndWidth) {
    // The second number is a kind digit (0 coil, 1 discrete, 3 input, 4 holding) followed by the
    // address plus one, padded to at least four digits. Address 3 gives 4 and 0004, so 40004.
    // Address 9998 still fits as 49999, while 9999 becomes 10000 and the number grows to six
    // digits, 410000. For 65535 the sum is 65536, so it must not wrap at 16 bits.
    const struct {
        RegisterKind kind;
        std::uint16_t address;
        const char* note;
    } cases[] = {
        {RegisterKind::Coil, 0, " (protocol 0, 00001)"},
        {RegisterKind::Discrete, 9, " (protocol 9, 10010)"},
        {RegisterKind::Input, 9997, " (protocol 9997, 39998)"},
        {RegisterKind::Holding, 9998, " (protocol 9998, 49999)"},
        {RegisterKind::Holding, 9999, " (protocol 9999, 410000)"},
        {RegisterKind::Holding, 65535, " (protocol 65535, 465536)"},
        {RegisterKind::Holding, 3, " (protocol 3, 40004)"},
    };
    for (const auto& c : cases) {
        // The type stays Uint16 even for the coil and discrete rows, so the cases differ in kind
        // and address alone.
        EXPECT_EQ(register_row_note(make_reg(c.kind, DataTypeKind::Uint16, c.address)), c.note);
    }
}

TEST(ReviewText, ValueTextsOfTheValueRow) {
    core::Register setpoint = make_reg(RegisterKind::Holding, DataTypeKind::Int16);
    setpoint.scale = core::Scale{core::ScaleKind::Mul, 0.1};
    // 0xFFCE is 65486 unsigned and -50 as Int16; times 0.1 that is -5.0. The factor's one decimal
    // stays even when the value is whole.
    EXPECT_EQ(review_value_text(setpoint, std::vector<std::uint16_t>{0xFFCE}), "-5.0");
    EXPECT_EQ(review_value_text(setpoint, std::vector<std::uint16_t>{40}), "4.0");
    const core::Register big = make_reg(RegisterKind::Holding, DataTypeKind::Uint32);
    // The high word comes first: 0x0001 0x0000 is 1 × 65536 + 0. Thousands are grouped with
    // commas.
    EXPECT_EQ(review_value_text(big, std::vector<std::uint16_t>{0x0001, 0x0000}), "65,536");
    // Every digit of a 64-bit integer: as a double, 2^53 + 1 would read as 2^53.
    const core::Register wide = make_reg(RegisterKind::Holding, DataTypeKind::Int64);
    // 0x0020 in the top word is 2^5 × 2^48 = 2^53, and the last word adds 1.
    EXPECT_EQ(review_value_text(wide, std::vector<std::uint16_t>{0x0020, 0, 0, 1}), "9,007,199,254,740,993");
    // A float shows the digits that type back as the same float; its scale's decimals are the least.
    const core::Register level = make_reg(RegisterKind::Holding, DataTypeKind::Float32);
    // The float stored in 0x41AAF5C3 is about 21.3700008, but 21.37 is enough to get the same bits
    // back, so the extra digits are left out.
    EXPECT_EQ(review_value_text(level, std::vector<std::uint16_t>{0x41AA, 0xF5C3}), "21.37");
    EXPECT_EQ(review_value_text(level, std::vector<std::uint16_t>{0x41A0, 0x0000}), "20.0");
    const core::Register coil = make_reg(RegisterKind::Coil, DataTypeKind::Bool);
    // Compared with the decoder's own text rather than a literal, so the review and the decoded
    // reading must word a coil alike.
    EXPECT_EQ(review_value_text(coil, std::vector<std::uint16_t>{1}),
              core::decode_register_value(coil, std::vector<std::uint16_t>{1}).text);
}

TEST(ReviewText, RawRowShowsTheTwosComplementOfNegativeIntegers) {
    // The left side is the raw integer, the right side its words in hex. Int16 -2 is stored as
    // 65536 - 2 = 65534 = 0xFFFE, and the note is there because the sign is not visible in the
    // hex. A float shows its bit pattern as an integer: 1.5 is 0x3FC00000, which is 1069547520. A
    // positive value has no note.
    const struct {
        DataTypeKind type;
        const char* typed;
        RawRowText raw;
    } cases[] = {
        {DataTypeKind::Int16, "-2", {"-2 → 0xFFFE", " (two's complement, 65534)"}},
        {DataTypeKind::Uint16, "5", {"5 → 0x0005", std::nullopt}},
        {DataTypeKind::Float32, "1.5", {"1069547520 → 0x3FC00000", std::nullopt}},
        {DataTypeKind::Int32, "-1", {"-1 → 0xFFFFFFFF", " (two's complement, 65535)"}},
    };
    for (const auto& c : cases) {
        const auto w = parse_write_value(make_reg(RegisterKind::Holding, c.type), 1, c.typed);
        ASSERT_TRUE(w.ok()) << c.typed;
        // raw_row_text is given just the parsed write, without the register, so whatever it needs
        // to tell a signed value from a float or a coil must travel in that result.
        EXPECT_EQ(raw_row_text(w.value()), c.raw) << c.typed;
    }
}

// A coil's raw row says ON or OFF, as its value row does, and the value FC05 carries.
TEST(ReviewText, RawRowOfACoilNamesTheStateAndTheWireValue) {
    const core::Register coil = make_reg(RegisterKind::Coil, DataTypeKind::Bool);
    // FC05 carries a coil as 0xFF00 for on and 0x0000 for off, not as the 1 or 0 that was typed.
    // The escaped bytes in the texts are the UTF-8 form of the arrow.
    const struct {
        const char* typed;
        const char* raw;
    } cases[] = {{"1", "ON \xE2\x86\x92 0xFF00"}, {"0", "OFF \xE2\x86\x92 0x0000"}};
    for (const auto& c : cases) {
        const auto w = parse_write_value(coil, 1, c.typed);
        ASSERT_TRUE(w.ok()) << c.typed;
        // The parentheses around RawRowText are needed: the macro would otherwise take the comma
        // inside the braces as the start of another argument.
        EXPECT_EQ(raw_row_text(w.value()), (RawRowText{c.raw, std::nullopt})) << c.typed;
    }
}

TEST(ReviewText, ReadBackLineMatchesOrNamesTheLimit) {
    core::Register setpoint = make_reg(RegisterKind::Holding, DataTypeKind::Int16);
    setpoint.scale = core::Scale{core::ScaleKind::Mul, 0.1};
    setpoint.unit = "°C";
    const std::vector<std::uint16_t> sent{900};
    // 900 is 0x0384, and times 0.1 it reads 90.0. The same words on both sides give a match.
    const ReadBackLine same = read_back_line(setpoint, sent, sent);
    EXPECT_TRUE(same.matches);
    EXPECT_EQ(same.text, "Read back 0x0384 = 90.0 °C · matches");

    // Setting the accepted range is what lets the diverging text name a limit; the register
    // without one further down gets the general wording.
    setpoint.accepts = std::pair{0.0, 80.0};
    // The words read back come first and the words sent second. The text shows the first: 800 is
    // 0x0320, or 80.0. The limits are written without the scale's decimals, as 0 and 80.
    const ReadBackLine clamped = read_back_line(setpoint, std::vector<std::uint16_t>{800}, sent);
    EXPECT_FALSE(clamped.matches);
    EXPECT_EQ(
        clamped.text,
        "Read back 0x0320 = 80.0 °C · diverges: the device accepted the write but clamped it to its own "
        "limit (0 … 80 °C).");

    const core::Register plain = make_reg(RegisterKind::Holding, DataTypeKind::Uint32);
    // A different number of words is a divergence too. The text still shows what was read: 0x0001
    // 0002 is 65536 + 2 = 65,538, with one 0x in front and a space between the words. Without a
    // unit, nothing stands between the value and the dot.
    const ReadBackLine changed =
        read_back_line(plain, std::vector<std::uint16_t>{1, 2}, std::vector<std::uint16_t>{1});
    EXPECT_EQ(changed.text,
              "Read back 0x0001 0002 = 65,538 · diverges: the device accepted the write but clamped it or "
              "changed it.");
}

TEST(ReviewText, StatusLineTexts) {
    // The function code is passed as a decimal number, so 16 reads FC16 although the frame carries
    // 0x10.
    EXPECT_EQ(sending_text(6, 3), "Sending FC06 to unit 3…");
    EXPECT_EQ(sending_text(16, 247), "Sending FC16 to unit 247…");
    EXPECT_EQ(echo_text(3, 12), "Unit 3 echoed the request · 12 ms");
    EXPECT_EQ(write_failed_text("exception 2"), "Write failed: exception 2");
    EXPECT_EQ(device_row_text("Bench", 10, "Cold room"), "Bench · unit 10 · Cold room");
    // Unit 0 is not enough for a broadcast: the second argument must be true as well, and with it
    // true unit 1 is still an ordinary write.
    EXPECT_TRUE(review_is_broadcast(0, true));
    EXPECT_FALSE(review_is_broadcast(0, false));
    EXPECT_FALSE(review_is_broadcast(1, true));
}

TEST(ReviewText, RoundTripIsRoundedUpToWholeMilliseconds) {
    // The outcome holds microseconds and the lookup gives milliseconds. 1000 µs is exactly 1 ms,
    // while 1001 µs already counts as 2 ms, so a reply is not shown as faster than it was.
    for (auto [us, ms] : {std::pair{1001u, 2u}, std::pair{1000u, 1u}}) {
        std::deque<engine::WriteOutcomeEntry> outcomes(1);
        outcomes[0].request_id = 4;
        outcomes[0].outcome = engine::write_outcome::Written{std::nullopt, us};
        // The outcome is found by its request id, so the 4 here must equal the id stored in the
        // entry above.
        const auto p = find_write_outcome(4, outcomes);
        // Fatal, because std::get below throws if the lookup gives another alternative.
        ASSERT_TRUE(std::holds_alternative<write_lookup::Written>(p));
        EXPECT_EQ(echo_text(1, std::get<write_lookup::Written>(p).round_trip_ms),
                  "Unit 1 echoed the request · " + std::to_string(ms) + " ms");
    }
}

TEST(ReviewText, ConnectIsOfferedOnlyForAWriteWaitingOnADownLink) {
    using engine::LinkState;
    const LinkState down = engine::link_state::Disconnected{};
    const LinkState failed = engine::link_state::Failed{"refused", std::nullopt, 0};
    const LinkState up = engine::link_state::Connected{};
    // Connect is offered when there is a request, the link is not up, something was published
    // since the write, and the write is still pending or failed for want of a connection.
    // "exception 2" is an answer from the device, so connecting again would not change it. The
    // failure is recognised by its text, so rewording those reasons in one place alone would break
    // the offer.
    const struct {
        bool request;
        WriteLookup progress;
        LinkState link;
        std::uint64_t revision;
        bool offer;
    } cases[] = {
        {true, write_lookup::Pending{}, down, 5, true},
        {true, write_lookup::Pending{}, failed, 5, true},
        {true, write_lookup::Pending{}, up, 5, false},
        {true, write_lookup::Pending{}, down, 4, false},  // nothing published since the write
        {false, write_lookup::NoRequest{}, down, 5, false},
        {true, write_lookup::Failed{"not connected"}, down, 5, true},
        {true, write_lookup::Failed{"connection lost"}, failed, 5, true},
        {true, write_lookup::Failed{"disconnected"}, down, 5, true},
        {true, write_lookup::Failed{"exception 2"}, down, 5, false},
        {true, write_lookup::Written{}, down, 5, false},
    };
    // The last argument, 4, is the status revision at the time of the write; a case with revision
    // 5 has had one publication since.
    for (const auto& c : cases)
        EXPECT_EQ(review_offers_connect(c.request, c.progress, c.link, c.revision, 4), c.offer)
            << c.progress.index();
}

TEST(ReviewText, ToastOfAFinishedWrite) {
    const std::vector<std::uint16_t> sent{900};
    // The toast depends on what came back: no words with read-back off is a plain success, no
    // words with read-back on is a warning, and words are compared with those sent. {900, 0}
    // diverges although its first word matches, because the count differs. Expected toasts without
    // a kind rely on ReviewToast's default.
    const struct {
        WriteLookup progress;
        bool read_back_on;
        std::optional<ReviewToast> toast;
    } cases[] = {
        {write_lookup::Pending{}, true, std::nullopt},
        {write_lookup::NoRequest{}, true, std::nullopt},
        {write_lookup::Failed{"timeout"}, true,
         ReviewToast{"setpoint not written", "unit 2 · Line A", ui::Glyph::CircleX, ToastKind::Failed}},
        {write_lookup::Written{std::nullopt, 3}, false,
         ReviewToast{"setpoint written", "unit 2 · Line A", ui::Glyph::CircleCheck}},
        {write_lookup::Written{std::nullopt, 3}, true,
         ReviewToast{"setpoint written, not verified", "unit 2 · Line A", ui::Glyph::TriangleAlert,
                     ToastKind::Warning}},
        {write_lookup::Written{sent, 3}, true,
         ReviewToast{"setpoint written and verified", "unit 2 · Line A", ui::Glyph::CircleCheck}},
        {write_lookup::Written{std::vector<std::uint16_t>{800}, 3}, true,
         ReviewToast{"setpoint written, read back diverges", "unit 2 · Line A", ui::Glyph::CircleX,
                     ToastKind::Failed}},
        {write_lookup::Written{std::vector<std::uint16_t>{900, 0}, 3}, true,
         ReviewToast{"setpoint written, read back diverges", "unit 2 · Line A", ui::Glyph::CircleX,
                     ToastKind::Failed}},
    };
    // The same sent words go into each case, so the outcome and the read-back setting alone decide
    // the toast.
    for (const auto& c : cases)
        EXPECT_EQ(review_toast(c.progress, "setpoint", sent, c.read_back_on, 2, "Line A"), c.toast)
            << c.progress.index();
}

TEST(ReviewText, ConfirmationIsTrimmedAndCaseSensitive) {
    // White space is dropped at both ends of the typed text, never inside it, and letter case
    // counts. An empty expected text is matched by an empty or blank field, so it would let a
    // write through without any name typed.
    const struct {
        const char* typed;
        const char* expected;
        bool matches;
    } cases[] = {
        {"setpoint", "setpoint", true},
        {"  setpoint\t", "setpoint", true},
        {"\xC2\xA0setpoint\xE2\x80\x83", "setpoint", true},  // no-break and em spaces are white space
        {"Setpoint", "setpoint", false},
        {"set point", "setpoint", false},
        {"setpoin", "setpoint", false},
        {"", "", true},
        {"   ", "", true},
        {"x", "", false},
        {" a ", " a ", false},  // the expected text is not trimmed
    };
    for (const auto& c : cases) EXPECT_EQ(confirmation_matches(c.typed, c.expected), c.matches) << c.typed;
    // With no register name, the second argument becomes the text to type, so the confirmation
    // does not fall back to an empty one.
    EXPECT_EQ(expected_confirmation("", "Cold rooms, line A"), "Cold rooms, line A");
    EXPECT_EQ(expected_confirmation("setpoint", "Cold rooms, line A"), "setpoint");
}

TEST(ReviewText, WordsHex) {
    // Each word takes four digits, so 0x0001 keeps its leading zeros. The separator stands between
    // words and not at the ends, and no words give an empty text.
    EXPECT_EQ(words_hex(std::vector<std::uint16_t>{0x3FC0, 0x0001}, ""), "3FC00001");
    EXPECT_EQ(words_hex(std::vector<std::uint16_t>{0x3FC0, 0x0001}, " "), "3FC0 0001");
    EXPECT_EQ(words_hex(std::vector<std::uint16_t>{}, " "), "");
}

}  // namespace
}  // namespace korvel::app
