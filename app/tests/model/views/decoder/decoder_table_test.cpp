// The decoder's table: the summary of every kind of paste, the notes on its length, and one row per
// input and holding register with its words, value and status, for every data type and word order.
#include "model/views/decoder/decoder_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "korvel/core/frame.hpp"
#include "korvel/core/sample_maps.hpp"
#include "model/texts/sample_image.hpp"

namespace korvel::app {
namespace {

using core::DataType;
using core::DataTypeKind;
using core::RegisterKind;
using core::WordOrder;
using Words = std::vector<std::uint16_t>;

// Builds a register named after its address, such as "r5". Its kind stays at the default, which
// the Modicon addresses below (40003 for address 2) show to be a holding register.
core::Register dt_reg(std::uint16_t address, DataType type, WordOrder order = WordOrder::ABCD) {
    core::Register r;
    r.address = address;
    r.name = "r" + std::to_string(address);
    r.type = type;
    r.order = order;
    return r;
}

// The registers keep the order they are given in, and the tests index the result's rows by that
// order.
core::Map dt_map(std::vector<core::Register> regs) {
    core::Map m;
    m.title = "Test map";
    m.registers = std::move(regs);
    return m;
}

// A blob paste of these words.
PasteOutcome dt_blob(Words words) {
    // Made directly from words, without going through read_paste, so these tests do not depend on
    // how pasted text is read.
    return core::PastedFrame(core::pasted_frame::Blob{std::move(words), false});
}

// The first word belongs to the register at address first, so a register's words start at its
// address minus first.
DecoderResult dt_build(const core::Map& map, Words words, std::uint16_t first = 0,
                       core::AddressNotation notation = core::AddressNotation::Protocol) {
    return build_decoder_result(dt_blob(std::move(words)), map, "test.korvelmap.json", first, notation);
}

TEST(DecoderTable, EveryDataTypeAndWordOrder) {
    // One register and the exact words it needs. The type text names the word order just for the
    // 32- and 64-bit types, and the hex text shows the words as they arrived, before any
    // reordering.
    struct Case {
        DataType type;
        WordOrder order;
        Words words;
        std::string type_text, hex, value;
        RowStatus status = row_status::Ok{};
    };
    const auto k = [](DataTypeKind kind) { return DataType::of(kind); };
    // The orders, worked through: CDAB swaps the words, so 0001 0002 is 0x00020001 = 131,073. BADC
    // swaps the bytes in each word, so 0100 0000 is 0x00010000 = 65,536. DCBA reverses all bytes,
    // so 0100 0000 is 1. In the one-word types, 0xFF48 is 65,352 - 65,536 = -184 as int16, and 90
    // as a time of day is minutes, 01:30.
    const Case cases[] = {
        {k(DataTypeKind::Int16), WordOrder::ABCD, {0xFF48}, "int16", "FF48", "-184"},
        {k(DataTypeKind::Uint16), WordOrder::ABCD, {0x3039}, "uint16", "3039", "12,345"},
        {k(DataTypeKind::Bool), WordOrder::ABCD, {0x0001}, "bool", "0001", "ON"},
        {k(DataTypeKind::Int32), WordOrder::ABCD, {0xFFFF, 0xFFFE}, "int32 ABCD", "FFFF FFFE", "-2"},
        {k(DataTypeKind::Uint32), WordOrder::CDAB, {0x0001, 0x0002}, "uint32 CDAB", "0001 0002", "131,073"},
        {k(DataTypeKind::Int32), WordOrder::BADC, {0x0100, 0x0000}, "int32 BADC", "0100 0000", "65,536"},
        {k(DataTypeKind::Uint32), WordOrder::DCBA, {0x0100, 0x0000}, "uint32 DCBA", "0100 0000", "1"},
        {k(DataTypeKind::Int64), WordOrder::ABCD, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFE}, "int64 ABCD",
         "FFFF FFFF FFFF FFFE", "-2"},
        {k(DataTypeKind::Uint64), WordOrder::DCBA, {0x0100, 0, 0, 0}, "uint64 DCBA", "0100 0000 0000 0000", "1"},
        {k(DataTypeKind::Float32), WordOrder::ABCD, {0x4180, 0x0000}, "float32 ABCD", "4180 0000", "16"},
        {k(DataTypeKind::Float32), WordOrder::CDAB, {0x0000, 0x4180}, "float32 CDAB", "0000 4180", "16"},
        {k(DataTypeKind::Float64), WordOrder::ABCD, {0x4030, 0, 0, 0}, "float64 ABCD", "4030 0000 0000 0000",
         "16"},
        {k(DataTypeKind::Bits), WordOrder::ABCD, {0x0005}, "bits", "0005", "0000 0101"},
        {k(DataTypeKind::TimeOfDay), WordOrder::ABCD, {90}, "tod", "005A", "01:30"},
        {k(DataTypeKind::Bcd16), WordOrder::ABCD, {0x1234}, "bcd16", "1234", "1,234"},
        {DataType::ascii(4), WordOrder::ABCD, {0x4B6F, 0x7276}, "ascii:4", "4B6F 7276", "Korv"},
        // Values that are no reading.
        {k(DataTypeKind::Float32), WordOrder::ABCD, {0x7FC0, 0x0000}, "float32 ABCD", "7FC0 0000", "NaN",
         row_status::Invalid{"NaN"}},
        {k(DataTypeKind::Float32), WordOrder::ABCD, {0x7F80, 0x0000}, "float32 ABCD", "7F80 0000", "inf",
         row_status::Invalid{"inf"}},
        {k(DataTypeKind::Float64), WordOrder::ABCD, {0xFFF0, 0, 0, 0}, "float64 ABCD", "FFF0 0000 0000 0000",
         "-inf", row_status::Invalid{"-inf"}},
        {k(DataTypeKind::Bcd16), WordOrder::ABCD, {0x12AF}, "bcd16", "12AF", "0x12AF",
         row_status::Invalid{"0x12AF is not BCD"}},
    };
    for (const Case& c : cases) {
        // The register sits at address 0 and the paste has exactly its length, so a length note
        // would point to a wrong width for the type.
        const core::Map map = dt_map({dt_reg(0, c.type, c.order)});
        const DecoderResult r = dt_build(map, c.words);
        ASSERT_EQ(r.rows.size(), 1u) << c.type_text;
        const DecoderRow& row = r.rows[0];
        EXPECT_EQ(row.type_text, c.type_text);
        EXPECT_EQ(row.hex, c.hex) << c.type_text;
        // An invalid value is still shown beside its status. 0x12AF, whose last two digits are
        // above 9, appears as raw hex since it has no decimal reading.
        EXPECT_EQ(row.value_text, c.value) << c.type_text;
        EXPECT_EQ(row.status, c.status) << c.type_text;
        EXPECT_TRUE(r.notes.empty()) << c.type_text;
    }
}

TEST(DecoderTable, EnumTextsAndUnits) {
    core::Register e = dt_reg(0, DataType::of(DataTypeKind::Enum));
    // The row shows the label and then the raw number, so the value on the wire stays visible.
    e.enum_labels = {{2, "low temperature"}};
    core::Register t = dt_reg(1, DataType::of(DataTypeKind::Int16));
    // The factor applies to the signed value: 0xFF48 is -184, times 0.1 gives -18.4. The unit goes
    // into its own field and not into the value text.
    t.scale = core::Scale{core::ScaleKind::Mul, 0.1};
    t.unit = "\u00b0C";
    const DecoderResult r = dt_build(dt_map({e, t}), {2, 0xFF48});
    EXPECT_EQ(r.rows[0].value_text, "low temperature 2");
    EXPECT_EQ(r.rows[1].value_text, "-18.4");
    EXPECT_EQ(r.rows[1].unit, "\u00b0C");
}

TEST(DecoderTable, SentinelsAndStatusBits) {
    core::Register u = dt_reg(0, DataType::of(DataTypeKind::Uint16));
    u.sentinel = {65535};
    core::Register s = dt_reg(1, DataType::of(DataTypeKind::Int16));
    // Sentinels are compared with the decoded value, not with the raw word: 0xFFFF is 65535 for
    // the unsigned register above but -1 here. The status names the sentinel that matched, here
    // the second of the two.
    s.sentinel = {7, -1};
    core::Register flagged = dt_reg(2, DataType::of(DataTypeKind::Int16));
    // Register 3, bit 6, counted from the lowest bit: the word 0x0040 is 1 shifted left by 6, so
    // exactly this bit is set.
    flagged.invalid_when = core::BitRef{3, 6};
    core::Register flags = dt_reg(3, DataType::of(DataTypeKind::Bits));
    const core::Map map = dt_map({u, s, flagged, flags});

    // The words belong to addresses 0 to 3 in turn, so the flag word 0x0040 comes after the
    // register it marks. The status must be looked up in the whole paste and not just in the words
    // already passed.
    const DecoderResult r = dt_build(map, {0xFFFF, 0xFFFF, 0x0001, 0x0040});
    EXPECT_EQ(r.rows[0].status, RowStatus(row_status::Invalid{"sentinel 65535"}));
    EXPECT_EQ(r.rows[1].status, RowStatus(row_status::Invalid{"sentinel -1"}));
    // A sentinel changes the status and leaves the value text in place.
    EXPECT_EQ(r.rows[1].value_text, "-1");
    EXPECT_EQ(r.rows[2].status, RowStatus(row_status::Invalid{"status bit 6 of register 3 is set"}));
    // The register that holds the bit is not invalid itself; it just marks the one that refers to
    // it.
    EXPECT_EQ(r.rows[3].status, RowStatus(row_status::Ok{}));

    // The bit's register written in any notation is still named by its protocol address.
    const DecoderResult modicon = dt_build(map, {0, 0, 1, 0x0040}, 0, core::AddressNotation::Modicon);
    EXPECT_EQ(modicon.rows[2].status, RowStatus(row_status::Invalid{"status bit 6 of register 3 is set"}));
    // Modicon numbers holding registers from 40001, so address 2 becomes 40003.
    EXPECT_EQ(modicon.rows[2].address_text, "40003");

    // A status register past the paste, or before the first register, marks nothing.
    EXPECT_EQ(dt_build(map, {0, 0, 1}).rows[2].status, RowStatus(row_status::Ok{}));
    core::Register early = dt_reg(5, DataType::of(DataTypeKind::Int16));
    // The paste starts at 5, so status register 4 lies one place before its first word. The offset
    // 4 - 5 is negative and must not be used as an index; the register then counts as unmarked.
    early.invalid_when = core::BitRef{4, 0};
    EXPECT_EQ(dt_build(dt_map({dt_reg(4, DataType::of(DataTypeKind::Bits)), early}), {0xFFFF}, 5).rows[1].status,
              RowStatus(row_status::Ok{}));
}

TEST(DecoderTable, FirstRegisterAndLength) {
    // Address 4 is left free, and the uint32 at 5 also takes 6, so the map reaches from 3 to 8
    // with four registers.
    const core::Map map = dt_map({dt_reg(3, DataType::of(DataTypeKind::Int16)),
                                  dt_reg(5, DataType::of(DataTypeKind::Uint32)),
                                  dt_reg(7, DataType::of(DataTypeKind::Int16)),
                                  dt_reg(8, DataType::of(DataTypeKind::Int16))});
    // Three words from 5: register 3 is before them, 5–6 and 7 are in, 8 is past them.
    const DecoderResult r = dt_build(map, {0, 1, 2}, 5);
    // Registers outside the paste keep their rows, with empty hex and value texts, so the table
    // always has the map's length.
    ASSERT_EQ(r.rows.size(), 4u);
    EXPECT_EQ(r.rows[0].status, RowStatus(row_status::Outside{"before first"}));
    EXPECT_EQ(r.rows[0].hex, "");
    // A register of two words shows both addresses, joined by an en dash.
    EXPECT_EQ(r.rows[1].address_text, "5\u20136");
    // The offset is 5 - 5 = 0, so this register takes words 0 and 1; register 7 takes word 2,
    // which holds the 2 checked next.
    EXPECT_EQ(r.rows[1].hex, "0000 0001");
    EXPECT_EQ(r.rows[2].value_text, "2");
    EXPECT_EQ(r.rows[3].status, RowStatus(row_status::Outside{"not in blob"}));
    EXPECT_EQ(r.rows[3].value_text, "");
    ASSERT_EQ(r.notes.size(), 1u);
    // The expected count runs from the first address to the end of the map: 5 to 8 is 4 registers.
    // Three were pasted, so 1 is missing. Register 3, before the start, does not count.
    EXPECT_EQ(r.notes[0].text,
              "Length mismatch: 3 registers pasted, the map expects 4 from 5. The last 1 are missing; check the "
              "block length the gateway publishes.");
    EXPECT_EQ(r.severity, Severity::Ok);  // the notes do not change the level

    // A first register beyond the map: every word is trailing.
    const DecoderResult beyond = dt_build(map, {1, 2}, 100, core::AddressNotation::Modicon);
    ASSERT_EQ(beyond.notes.size(), 1u);
    // The map ends at 8, so from 100 it covers 0 registers and both pasted words are trailing. The
    // first address follows the notation: 40001 + 100 = 40101.
    EXPECT_EQ(beyond.notes[0].text,
              "Length mismatch: 2 registers pasted, the map covers 0 from 40101. 2 trailing registers are not in "
              "the map.");
    // All four registers lie before the first address, and each still has its row.
    EXPECT_EQ(beyond.rows.size(), 4u);

    // The widest address sizes the column; the earlier one on a tie.
    EXPECT_EQ(dt_build(map, {}, 0, core::AddressNotation::Modicon).widest_address, "40006\u201340007");
    // "10" and "11" are equally wide and the first is kept, so a later address has to be strictly
    // wider to replace it.
    EXPECT_EQ(dt_build(dt_map({dt_reg(10, DataType::of(DataTypeKind::Int16)),
                               dt_reg(11, DataType::of(DataTypeKind::Int16))}),
                       {})
                  .widest_address,
              "10");
}

TEST(DecoderTable, SummaryOfEveryPaste) {
    const core::Map map = dt_map({dt_reg(0, DataType::of(DataTypeKind::Uint16))});
    // Fixes the map, its name, the first address and the notation, so that the paste is the one
    // thing that varies below.
    const auto summary = [&](const PasteOutcome& p) { return build_decoder_result(p, map, "m", 0, {}); };

    // A paste that could not be read is a plain string. It becomes the summary word for word, at
    // error level, with no rows.
    const DecoderResult msg = summary(PasteOutcome(std::string("3 hex digits: odd, a nibble is missing")));
    EXPECT_EQ(msg.severity, Severity::Error);
    EXPECT_EQ(msg.summary, "3 hex digits: odd, a nibble is missing");
    EXPECT_TRUE(msg.rows.empty() && msg.notes.empty());

    // A prefix and blanks without a digit count as an empty paste: there is no summary at all, and
    // no error.
    const DecoderResult empty = summary(read_paste(" 0x "));
    EXPECT_FALSE(empty.summary);
    EXPECT_TRUE(empty.rows.empty());

    // One word: the singular in the summary, the template's plural in the length note.
    const DecoderResult one = summary(dt_blob({0x0001}));
    EXPECT_EQ(one.summary, "positional blob \u00b7 4 hex chars = 1 register");
    EXPECT_TRUE(one.notes.empty());
    // A uint32 needs two registers and one was pasted, which forces the length note.
    const DecoderResult one_short = build_decoder_result(
        dt_blob({1}), dt_map({dt_reg(0, DataType::of(DataTypeKind::Uint32))}), "m", 0, {});
    // The first 37 characters are the text up to and including the space after "pasted,".
    EXPECT_EQ(one_short.notes[0].text.substr(0, 37), "Length mismatch: 1 registers pasted, ");

    const DecoderResult odd = summary(read_paste("0001 02"));
    // Six hex digits are 3 bytes: one whole register and one byte left over. The digits are all
    // counted, the register just once.
    EXPECT_EQ(odd.summary, "positional blob \u00b7 6 hex chars = 1 register");
    ASSERT_EQ(odd.notes.size(), 1u);
    EXPECT_EQ(odd.notes[0], (DecoderNote{Severity::Warning,
                                         "Odd byte count: the last byte has no partner and is ignored."}));

    // Unit 10, then function 3, a byte count of 2 and one register holding 7. The builder adds the
    // CRC at the end.
    const std::vector<std::uint8_t> rtu = core::build_rtu_frame(10, std::vector<std::uint8_t>{0x03, 0x02, 0x00, 0x07});
    const DecoderResult ok = summary(PasteOutcome(core::recognize_pasted_frame(rtu)));
    EXPECT_EQ(ok.summary, "RTU response frame \u00b7 unit 10 \u00b7 FC03 \u00b7 1 register \u00b7 CRC ok");
    EXPECT_EQ(ok.severity, Severity::Ok);
    EXPECT_EQ(ok.rows[0].value_text, "7");

    std::vector<std::uint8_t> changed = rtu;
    // Byte 4 is the low byte of the register, after unit, function, byte count and high byte. The
    // CRC at the end still belongs to the old value, so the check fails and the register reads 8.
    changed[4] = 0x08;
    const auto& frame = core::recognize_pasted_frame(changed);
    const auto& parsed = std::get<core::pasted_frame::RtuResponse>(frame);
    const DecoderResult bad = summary(PasteOutcome(frame));
    EXPECT_EQ(bad.severity, Severity::Error);
    // Both CRC values are taken from the parsed frame, so the test checks which one is called
    // expected and which got without fixed numbers.
    EXPECT_EQ(bad.summary, fmt::format("RTU response frame \u00b7 unit 10 \u00b7 FC03 \u00b7 1 register \u00b7 CRC "
                                       "mismatch: expected 0x{:04X}, got 0x{:04X}",
                                       parsed.crc_computed, parsed.crc_received));
    // The CRC note is the only one: the frame still holds one register, as the map expects.
    ASSERT_EQ(bad.notes.size(), 1u);
    EXPECT_EQ(bad.notes[0].level, Severity::Error);
    EXPECT_EQ(bad.rows[0].value_text, "8");  // what arrived

    // An exception answer sets the top bit of the function code: 0x83 is function 3 with 0x80
    // added, which the summary shows as FC03. The next byte, 02, is the exception code.
    const std::vector<std::uint8_t> exc = core::build_rtu_frame(10, std::vector<std::uint8_t>{0x83, 0x02});
    const DecoderResult refused = summary(PasteOutcome(core::recognize_pasted_frame(exc)));
    // The frame arrived intact and the device refused the request, so this is a warning and not an
    // error.
    EXPECT_EQ(refused.severity, Severity::Warning);
    EXPECT_EQ(refused.summary,
              "RTU exception frame \u00b7 unit 10 \u00b7 FC03 \u2192 02 Illegal data address \u00b7 CRC ok");
    // The map has a register, but an exception carries no data, so there are neither rows nor a
    // note on missing registers.
    EXPECT_TRUE(refused.rows.empty() && refused.notes.empty());

    const DecoderResult tcp = summary(read_paste(sample_register_image(SampleImageForm::TcpFrame)));
    // Modbus TCP frames carry no CRC, so the summary gives the transaction id and says nothing
    // about a check.
    EXPECT_EQ(tcp.summary, "Modbus TCP response \u00b7 tid 42 \u00b7 unit 10 \u00b7 FC03 \u00b7 20 registers");
}

TEST(DecoderTable, CoilsOnlyMap) {
    core::Register coil = dt_reg(0, DataType::of(DataTypeKind::Bool));
    // Coils are not part of this table. A map with nothing else leaves no rows, so a note has to
    // explain the empty table.
    coil.kind = RegisterKind::Coil;
    const DecoderResult r = build_decoder_result(dt_blob({1}), dt_map({coil}), "valves.korvelmap.json", 0, {});
    // The summary describes the paste alone and does not depend on what the map holds.
    EXPECT_EQ(r.summary, "positional blob \u00b7 4 hex chars = 1 register");
    EXPECT_TRUE(r.rows.empty());
    ASSERT_EQ(r.notes.size(), 1u);
    // The note names the map by the name passed to build_decoder_result, not by its title, which
    // is "Test map" here.
    EXPECT_EQ(r.notes[0].text, "valves.korvelmap.json has no registers (coils only); pick another map.");
}

TEST(DecoderTable, TheDemoCoversTheColdRoomMap) {
    const core::Map map = core::sample_map_cold_room();
    // The same registers in three wrappings must give the same rows; the summary is left out here
    // because it differs by form.
    for (auto form : {SampleImageForm::Blob, SampleImageForm::RtuFrame, SampleImageForm::TcpFrame}) {
        const DecoderResult r =
            build_decoder_result(read_paste(sample_register_image(form)), map, "cold", 0, {});
        EXPECT_EQ(r.severity, Severity::Ok);
        EXPECT_TRUE(r.notes.empty());
        ASSERT_EQ(r.rows.size(), 18u);
        EXPECT_EQ(r.rows[0].name, "temp_room");
        EXPECT_EQ(r.rows[0].value_text, "-18.4");
        EXPECT_EQ(r.rows[0].status, RowStatus(row_status::Ok{}));
        // This row needs no length note: the word is in the paste, and its value marks the reading
        // as absent.
        EXPECT_EQ(r.rows[2].status, RowStatus(row_status::Invalid{"sentinel 32767"}));  // no aux probe
        EXPECT_EQ(r.rows[10].name, "compressor_hours");
        // A uint32 takes two registers, so this row covers 10 and 11.
        EXPECT_EQ(r.rows[10].address_text, "10\u201311");
        EXPECT_EQ(r.rows[10].type_text, "uint32 ABCD");
    }
    const DecoderResult blob =
        build_decoder_result(read_paste(sample_register_image(SampleImageForm::Blob)), map, "cold", 0, {});
    // Each register is 4 hex digits: 80 / 4 = 20.
    EXPECT_EQ(blob.summary, "positional blob \u00b7 80 hex chars = 20 registers");
    const DecoderResult odd =
        build_decoder_result(read_paste(sample_register_image(SampleImageForm::Blob) + "00"), map, "cold", 0, {});
    // The added "00" is one byte without a partner: 82 digits are 41 bytes, which make 20
    // registers and leave one byte over. The single note is about that byte; the length still fits
    // the map.
    EXPECT_EQ(odd.summary, "positional blob \u00b7 82 hex chars = 20 registers");
    EXPECT_EQ(odd.notes.size(), 1u);
}

}  // namespace
}  // namespace korvel::app
