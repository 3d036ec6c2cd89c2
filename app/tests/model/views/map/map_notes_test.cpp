// The map's validation findings and the notes row: every rule's text and severity, the order of the
// list, the read plan in each notation, the remarks and the cache key.
#include "model/views/map/map_notes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace korvel::app {
namespace {

using core::DataType;
using core::DataTypeKind;
using core::RegisterKind;

// A register built up field by field (holding uint16 unless told otherwise).
struct NotesReg {
    core::Register r;
    // The defaults matter to the cases below: a coil built without a type is a uint16 coil, which
    // is itself an error.
    NotesReg(std::string name, std::uint16_t address, RegisterKind kind = RegisterKind::Holding,
             DataType type = DataType::of(DataTypeKind::Uint16)) {
        r.name = std::move(name);
        r.address = address;
        r.kind = kind;
        r.type = type;
    }
    // Like the other setters, it changes the held register and returns the builder, so calls can
    // be chained in any order.
    NotesReg& writable() {
        r.writable = true;
        return *this;
    }
    // Either bound may be nullopt, which leaves that side unset; nothing checks that lo is below
    // hi, so a case can pass them reversed.
    NotesReg& limits(std::optional<double> lo, std::optional<double> hi) {
        r.min = lo;
        r.max = hi;
        return *this;
    }
    NotesReg& scale(core::ScaleKind kind, double factor) {
        r.scale = {kind, factor};
        return *this;
    }
    // Replaces the whole list, so a second call drops the values of the first.
    NotesReg& sentinels(std::vector<std::int64_t> s) {
        r.sentinel = std::move(s);
        return *this;
    }
    // Appends b0, b1 and so on to the names already there; the count is not capped, so a case can
    // go past 16.
    NotesReg& bit_names(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) r.bits.push_back("b" + std::to_string(i));
        return *this;
    }
    // The address comes first, then the bit. The bit is stored as given, so 16 can reach the
    // validator.
    NotesReg& invalid_when(std::uint16_t address, std::uint8_t bit) {
        r.invalid_when = core::BitRef{address, bit};
        return *this;
    }
    NotesReg& group(std::string g) {
        r.group = std::move(g);
        return *this;
    }
    // Adds one label per call, or overwrites the text if the value already has one.
    NotesReg& label(std::int64_t value, std::string text) {
        r.enum_labels[value] = std::move(text);
        return *this;
    }
    // The implicit conversion lets builders stand directly in a braced list of core::Register. It
    // hands out a copy, so the builder itself is left as it was.
    operator core::Register() const { return r; }
};

// Sets the title and registers and leaves the other fields at their defaults. The read plans below
// that say "limit 64" depend on the default max_per_read.
core::Map notes_map(std::vector<core::Register> regs) {
    core::Map m;
    m.title = "t";
    m.registers = std::move(regs);
    return m;
}

DataType notes_type(DataTypeKind k) {
    return DataType::of(k);
}

// Wraps the registers in a map with default fields, so the findings compared by the callers come
// from the registers alone.
std::vector<MapIssue> notes_issues(std::vector<core::Register> regs) {
    return validate_map(notes_map(std::move(regs)));
}

// One row of the rule table: the label shown on failure, the registers to validate and the
// complete list of findings expected.
struct NotesRuleCase {
    const char* what;
    std::vector<core::Register> regs;
    std::vector<MapIssue> want;
};

// The whole list is compared, so a case also fails when a second rule fires. That is why the
// writable input is given limits: without them it could not show that the read-only error stands
// alone.
TEST(MapValidation, EachRuleGivesItsTextAndSeverity) {
    using S = IssueSeverity;
    // For int16 the accepted sentinels run from -32768 to 65535, covering both the signed value
    // and the raw unsigned word. Of the four in that case, just 65536 and -32769 are reported, one
    // finding per value.
    const DataType i16 = notes_type(DataTypeKind::Int16);
    // A float has no sentinel range to test, so its two sentinels together give one warning about
    // the type rather than one for each value.
    const DataType f32 = notes_type(DataTypeKind::Float32);
    // Many cases come in pairs on either side of a limit. An int32 at 65535 would need word 65536
    // and fails, while a uint16 there fits; 16 bit names pass and 17 do not. An enum with labels
    // needs no min and max, one without labels does. The invalid_when cases show that the lookup
    // goes by kind as well as address: an input at address 1 does not satisfy a holding register
    // that refers to 1.
    const std::vector<NotesRuleCase> cases = {
        {"a clean register", {NotesReg("a", 0)}, {}},
        {"no name", {NotesReg("", 0)}, {{"register without a name", S::Error}}},
        {"runs past the last address",
         {NotesReg("wide", 65535, RegisterKind::Holding, notes_type(DataTypeKind::Int32))},
         {{"wide (2 words) runs past address 65535", S::Error}}},
        {"uint16 at the last address", {NotesReg("last", 65535)}, {}},
        {"bool in a register table",
         {NotesReg("flag", 3, RegisterKind::Input, notes_type(DataTypeKind::Bool))},
         {{"flag is a register typed bool; use bits", S::Warning}}},
        {"coil typed uint16",
         {NotesReg("c", 0, RegisterKind::Coil)},
         {{"c is a coil but typed uint16", S::Error}}},
        {"discrete typed ascii",
         {NotesReg("d", 0, RegisterKind::Discrete, DataType::ascii(4))},
         {{"d is a discrete but typed ascii:4", S::Error}}},
        {"writable discrete",
         {NotesReg("d", 0, RegisterKind::Discrete, notes_type(DataTypeKind::Bool)).writable()},
         {{"d is writable but discretes are read-only", S::Error}}},
        {"writable input",
         {NotesReg("i", 0, RegisterKind::Input).writable().limits(0, 1)},
         {{"i is writable but inputs are read-only", S::Error}}},
        {"writable without limits", {NotesReg("sp", 0).writable()}, {{"sp is writable without min/max", S::Warning}}},
        {"writable with only a minimum",
         {NotesReg("sp", 0).writable().limits(0, std::nullopt)},
         {{"sp is writable without min/max", S::Warning}}},
        {"writable coil needs no limits",
         {NotesReg("c", 0, RegisterKind::Coil, notes_type(DataTypeKind::Bool)).writable()},
         {}},
        {"writable ascii needs no limits", {NotesReg("s", 0, RegisterKind::Holding, DataType::ascii(8)).writable()}, {}},
        {"writable enum with labels", {NotesReg("m", 0, RegisterKind::Holding, notes_type(DataTypeKind::Enum)).writable().label(0, "off")}, {}},
        {"writable enum without labels",
         {NotesReg("m", 0, RegisterKind::Holding, notes_type(DataTypeKind::Enum)).writable()},
         {{"m is writable without min/max", S::Warning}}},
        {"min above max", {NotesReg("x", 0).limits(10, 0.1)}, {{"x: min 10 > max 0.1", S::Error}}},
        {"zero scale", {NotesReg("x", 0).scale(core::ScaleKind::Div, 0)}, {{"x: scale \u00F70 is invalid", S::Error}}},
        {"infinite scale",
         {NotesReg("x", 0).scale(core::ScaleKind::Mul, std::numeric_limits<double>::infinity())},
         {{"x: scale \u00D7inf is invalid", S::Error}}},
        {"negative scale passes", {NotesReg("x", 0).scale(core::ScaleKind::Mul, -2)}, {}},
        {"sentinel of a float",
         {NotesReg("t", 0, RegisterKind::Holding, f32).sentinels({70000, -1})},
         {{"t: sentinel has no meaning for float32", S::Warning}}},
        {"sentinels of int16 in and out of range",
         {NotesReg("t", 0, RegisterKind::Holding, i16).sentinels({-32768, 65535, 65536, -32769})},
         {{"t: sentinel 65536 outside int16 range", S::Error}, {"t: sentinel -32769 outside int16 range", S::Error}}},
        {"sentinel of uint16 below zero",
         {NotesReg("u", 0).sentinels({-1})},
         {{"u: sentinel -1 outside uint16 range", S::Error}}},
        {"sentinel of uint32",
         {NotesReg("u", 0, RegisterKind::Holding, notes_type(DataTypeKind::Uint32)).sentinels({4294967295, 4294967296})},
         {{"u: sentinel 4294967296 outside uint32 range", S::Error}}},
        {"sentinel of int32",
         {NotesReg("s", 0, RegisterKind::Holding, notes_type(DataTypeKind::Int32)).sentinels({-2147483649})},
         {{"s: sentinel -2147483649 outside int32 range", S::Error}}},
        {"sentinel of uint64", {NotesReg("q", 0, RegisterKind::Holding, notes_type(DataTypeKind::Uint64)).sentinels({-5})},
         {{"q: sentinel -5 outside uint64 range", S::Error}}},
        {"sentinel of int64 is always in range",
         {NotesReg("q", 0, RegisterKind::Holding, notes_type(DataTypeKind::Int64))
              .sentinels({std::numeric_limits<std::int64_t>::min()})},
         {}},
        {"seventeen bit names",
         {NotesReg("st", 0, RegisterKind::Holding, notes_type(DataTypeKind::Bits)).bit_names(17)},
         {{"st: more than 16 bit names", S::Error}}},
        {"sixteen bit names", {NotesReg("st", 0, RegisterKind::Holding, notes_type(DataTypeKind::Bits)).bit_names(16)}, {}},
        {"invalid_when bit above 15 on a mapped register",
         {NotesReg("v", 0).invalid_when(1, 16), NotesReg("st", 1)},
         {{"v: invalid_when bit 16 > 15", S::Error}}},
        {"invalid_when of an unmapped register",
         {NotesReg("v", 0).invalid_when(7, 0)},
         {{"v: invalid_when refers to unmapped register 7", S::Warning}}},
        {"invalid_when of another kind's address",
         {NotesReg("v", 0).invalid_when(1, 0), NotesReg("st", 1, RegisterKind::Input)},
         {{"v: invalid_when refers to unmapped register 1", S::Warning}}},
        {"group without write", {NotesReg("g", 0).group("clock")}, {{"g is in a write group but not writable", S::Warning}}},
    };
    for (const NotesRuleCase& c : cases) {
        // The label is streamed because all cases share this one line, and EXPECT lets the
        // remaining cases run after a failure.
        EXPECT_EQ(notes_issues(c.regs), c.want) << c.what;
    }
}

TEST(MapValidation, MapFieldsAreCheckedOnce) {
    // With no registers, the findings can come from the map's own fields only.
    core::Map m = notes_map({});
    m.schema = 2;
    m.address_base = 2;
    // Zero is just below the permitted range. The three findings are expected in the order schema,
    // address_base, max_per_read.
    m.max_per_read = 0;
    EXPECT_EQ(validate_map(m), (std::vector<MapIssue>{{"schema 2 is not supported (expected 1)", IssueSeverity::Error},
                                                      {"address_base 2 must be 0 or 1", IssueSeverity::Error},
                                                      {"max_per_read 0 outside 1 to 125", IssueSeverity::Error}}));
    // Starts from a fresh map so that the bad schema does not carry over. Base 1 and 125 are the
    // highest values allowed.
    m = notes_map({});
    m.address_base = 1;
    m.max_per_read = 125;
    EXPECT_TRUE(validate_map(m).empty());
    // One above the limit; 125 is also the most registers a Modbus read of holding or input
    // registers may ask for.
    m.max_per_read = 126;
    EXPECT_EQ(validate_map(m), (std::vector<MapIssue>{{"max_per_read 126 outside 1 to 125", IssueSeverity::Error}}));
}

// The first register to use a name is not reported, so three registers called "a" give two
// findings.
TEST(MapValidation, DuplicateNamesAreReportedFromTheSecondOnAndEmptyNamesNever) {
    EXPECT_EQ(notes_issues({NotesReg("a", 0), NotesReg("a", 1), NotesReg("a", 2)}),
              (std::vector<MapIssue>{{"duplicate name \"a\"", IssueSeverity::Error},
                                     {"duplicate name \"a\"", IssueSeverity::Error}}));
    // Two nameless registers share the same name text but get the missing-name error alone, one
    // each, with no duplicate error on top.
    EXPECT_EQ(notes_issues({NotesReg("", 0), NotesReg("", 1)}),
              (std::vector<MapIssue>{{"register without a name", IssueSeverity::Error},
                                     {"register without a name", IssueSeverity::Error}}));
}

// Registers are compared with their neighbours within one kind, sorted by address. A gap is
// counted from the word after the earlier register up to the start of the next.
TEST(MapValidation, NeighboursOverlapOrLeaveGaps) {
    using S = IssueSeverity;
    // Two words wide, so at 100 it also covers 101, where the uint16 in the first case collides
    // with it.
    const DataType f32 = notes_type(DataTypeKind::Float32);
    struct Case {
        const char* what;
        std::vector<core::Register> regs;
        std::vector<MapIssue> want;
    };
    // The turning point for gaps is between 8 and 9 words. Registers at 0 and 9 leave 1 to 8
    // unused, 8 words, and one read spans them; with the second at 10 there are 9 unused words and
    // the reads split. The last case lists holdings first on purpose: the findings must still come
    // out as coil, discrete, input, holding. An overlap prints the range of the earlier register,
    // 7..7 for a single coil.
    const std::vector<Case> cases = {
        {"float32 overlapped by the next word",
         {NotesReg("f", 100, RegisterKind::Holding, f32), NotesReg("u", 101)},
         {{"u overlaps f (100..101)", S::Error}}},
        {"two coils at one address",
         {NotesReg("c1", 7, RegisterKind::Coil, notes_type(DataTypeKind::Bool)),
          NotesReg("c2", 7, RegisterKind::Coil, notes_type(DataTypeKind::Bool))},
         {{"c2 overlaps c1 (7..7)", S::Error}}},
        {"a gap the planner reads through",
         {NotesReg("a", 0), NotesReg("b", 9)},
         {{"gap of 8 holdings before b (read through)", S::Info}}},
        {"a gap that splits the read",
         {NotesReg("a", 0), NotesReg("b", 10)},
         {{"gap of 9 holdings before b (reads split there)", S::Info}}},
        {"neighbours by address, not map order",
         {NotesReg("b", 10), NotesReg("a", 0)},
         {{"gap of 9 holdings before b (reads split there)", S::Info}}},
        {"kinds are apart: a holding and an input at one address", {NotesReg("h", 5), NotesReg("i", 5, RegisterKind::Input)}, {}},
        {"kinds in the order coil, discrete, input, holding",
         {NotesReg("h1", 0), NotesReg("h2", 2), NotesReg("i1", 0, RegisterKind::Input), NotesReg("i2", 3, RegisterKind::Input),
          NotesReg("c1", 0, RegisterKind::Coil, notes_type(DataTypeKind::Bool)),
          NotesReg("c2", 4, RegisterKind::Coil, notes_type(DataTypeKind::Bool)),
          NotesReg("d1", 0, RegisterKind::Discrete, notes_type(DataTypeKind::Bool)),
          NotesReg("d2", 5, RegisterKind::Discrete, notes_type(DataTypeKind::Bool))},
         {{"gap of 3 coils before c2 (read through)", S::Info},
          {"gap of 4 discretes before d2 (read through)", S::Info},
          {"gap of 2 inputs before i2 (read through)", S::Info},
          {"gap of 1 holdings before h2 (read through)", S::Info}}},
    };
    for (const Case& c : cases) EXPECT_EQ(notes_issues(c.regs), c.want) << c.what;
}

TEST(MapValidation, ErrorsComeFirstThenWarningsThenInformationInTheOrderFound) {
    // The map order mixes severities, so the result shows the sorting. Gaps follow from the
    // addresses: 0 to 20 leaves 19, 20 to 100 leaves 79, 101 to 200 leaves 98 and 200 to 300
    // leaves 99.
    const std::vector<MapIssue> got = notes_issues({
        NotesReg("w", 0).writable(),                                          // warning
        NotesReg("gap", 20),                                                  // info (gap before it)
        NotesReg("f", 100, RegisterKind::Holding, notes_type(DataTypeKind::Float32)),
        NotesReg("u", 101),                                                   // error (overlap)
        NotesReg("", 200),                                                    // error
        NotesReg("g", 300).group("x"),                                        // warning
    });
    // Reduced to text and severity, which gtest can print readably if the order is wrong.
    std::vector<std::pair<std::string, IssueSeverity>> order;
    for (const MapIssue& i : got) order.emplace_back(i.text, i.severity);
    // Within one severity the order of discovery must survive the sort. The nameless register at
    // 200 precedes the overlap at 101 because the checks on single registers run before those
    // between neighbours. The double space in the third gap line is where the missing name would
    // stand.
    const std::vector<std::pair<std::string, IssueSeverity>> want = {
        {"register without a name", IssueSeverity::Error},
        {"u overlaps f (100..101)", IssueSeverity::Error},
        {"w is writable without min/max", IssueSeverity::Warning},
        {"g is in a write group but not writable", IssueSeverity::Warning},
        {"gap of 19 holdings before gap (reads split there)", IssueSeverity::Info},
        {"gap of 79 holdings before f (reads split there)", IssueSeverity::Info},
        {"gap of 98 holdings before  (reads split there)", IssueSeverity::Info},
        {"gap of 99 holdings before g (reads split there)", IssueSeverity::Info},
    };
    EXPECT_EQ(order, want);
}

// Drops the info flag and the level, for tests where only the wording and order count.
std::vector<std::string> notes_texts(const std::vector<MapNote>& notes) {
    std::vector<std::string> out;
    for (const MapNote& n : notes) out.push_back(n.text);
    return out;
}

TEST(MapNotes, AnEmptyMapReadsNothingAndHasNoFinding) {
    // Even without registers there is a read plan line, followed by the two remarks. The remark on
    // validity rules is left out when no register has one.
    const std::vector<MapNote> notes = build_map_notes(notes_map({}), core::AddressNotation::Protocol);
    EXPECT_EQ(notes, (std::vector<MapNote>{{"0 reads \u00B7 limit 64", false, NoteLevel::Ok},
                                           {"no overlaps", false, NoteLevel::Ok},
                                           {"scale: multiplier or divisor explicit", false, NoteLevel::Ok}}));
}

TEST(MapNotes, TheReadPlanFollowsTheNotation) {
    // Addresses 0 and 8 leave a gap of 7, so both holdings share a read. With the input and the
    // coil that makes three reads, listed by function code and not in map order.
    core::Map m = notes_map({NotesReg("a", 0), NotesReg("b", 8), NotesReg("c", 0, RegisterKind::Input),
                             NotesReg("k", 4, RegisterKind::Coil, notes_type(DataTypeKind::Bool))});
    struct Case {
        core::AddressNotation notation;
        const char* plan;
    };
    // The same stored addresses are only printed differently. The coil at 4 reads 4, then 5 when
    // counting from one, then 00005 in Modicon form; the holdings at 0 to 8 become 40001 to 40009
    // and the input at 0 becomes 30001.
    const Case cases[] = {
        {core::AddressNotation::Protocol, "3 reads \u00B7 FC01 4 \u00B7 FC03 0\u20138 \u00B7 FC04 0 \u00B7 limit 64"},
        {core::AddressNotation::OneBased, "3 reads \u00B7 FC01 5 \u00B7 FC03 1\u20139 \u00B7 FC04 1 \u00B7 limit 64"},
        {core::AddressNotation::Modicon,
         "3 reads \u00B7 FC01 00005 \u00B7 FC03 40001\u201340009 \u00B7 FC04 30001 \u00B7 limit 64"},
    };
    for (const Case& c : cases) {
        const std::vector<MapNote> notes = build_map_notes(m, c.notation);
        // Must be an ASSERT, since front() on an empty vector is undefined.
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.front(), (MapNote{c.plan, false, NoteLevel::Ok}));
    }
    // One block reads as one read; the findings keep plain addresses in any notation.
    core::Map one = notes_map({NotesReg("a", 0), NotesReg("b", 2)});
    const std::vector<MapNote> notes = build_map_notes(one, core::AddressNotation::Modicon);
    EXPECT_EQ(notes_texts(notes),
              (std::vector<std::string>{"1 read \u00B7 FC03 40001\u201340003 \u00B7 limit 64", "no overlaps",
                                        "gap of 1 holdings before b (read through)",
                                        "scale: multiplier or divisor explicit"}));
    // The gap is the one entry here that comes from an information finding, and the flag carries
    // that over to the note.
    EXPECT_TRUE(notes[2].info);
}

TEST(MapNotes, TheLimitIsShownAsWrittenWhileTheReadsStayWithin125) {
    // The two registers span 200 words, exactly the limit written below, which is above what the
    // validator accepts.
    core::Map m = notes_map({NotesReg("a", 0), NotesReg("b", 199)});
    m.max_per_read = 200;
    const std::vector<MapNote> notes = build_map_notes(m, core::AddressNotation::Protocol);
    // The written limit would allow a single read of 0 to 199, yet two are planned; the text still
    // shows 200.
    EXPECT_EQ(notes[0].text, "2 reads \u00B7 FC03 0 \u00B7 FC03 199 \u00B7 limit 200");
    // Index 2, because the plan and the "no overlaps" remark come before the findings.
    EXPECT_EQ(notes[2], (MapNote{"max_per_read 200 outside 1 to 125", false, NoteLevel::Error}));
}

TEST(MapNotes, EntriesFollowTheFindingsAndTheRemarks) {
    // f covers 100 to 101, so u overlaps it. From w at 102 to serial at 110 there are 7 free
    // words. serial fills 110 to 129 and model, with 16 words, 130 to 145. The whole span is 46
    // words, below the limit of 64, hence one read. The status bit of w points at 101, which u
    // maps, so no finding about an unmapped register appears.
    core::Map m = notes_map({
        NotesReg("f", 100, RegisterKind::Holding, notes_type(DataTypeKind::Float32)),
        NotesReg("u", 101).sentinels({65535}),
        NotesReg("w", 102).writable().invalid_when(101, 3).sentinels({0}),
        NotesReg("serial", 110, RegisterKind::Holding, DataType::ascii(40)),
        NotesReg("model", 130, RegisterKind::Holding, DataType::ascii(32)),
    });
    // The map's own note comes last and is marked as information.
    m.note = "Wired to the panel's terminal 4.";
    const std::vector<MapNote> notes = build_map_notes(m, core::AddressNotation::Protocol);
    // Everything lies within one read; ascii:40 takes 20 words, so model follows serial without a gap.
    const std::vector<MapNote> want = {
        {"1 read \u00B7 FC03 100\u2013145 \u00B7 limit 64", false, NoteLevel::Ok},
        {"u overlaps f (100..101)", false, NoteLevel::Error},
        {"w is writable without min/max", false, NoteLevel::Warning},
        {"gap of 7 holdings before serial (read through)", true, NoteLevel::Ok},
        {"serial: ascii:40 exceeds 32 characters; a reading holds 16 words", false, NoteLevel::Warning},
        {"scale: multiplier or divisor explicit", false, NoteLevel::Ok},
        {"2 validity rules (sentinel / status bit)", false, NoteLevel::Ok},
        {"Wired to the panel's terminal 4.", true, NoteLevel::Ok},
    };
    // The order is plan, findings by severity, the ascii length warning, then the remarks. The
    // real overlap suppresses "no overlaps". The validity count is 2 since u and w have rules,
    // although w has both a sentinel and a status bit. model, at exactly 32 characters, draws no
    // warning.
    EXPECT_EQ(notes, want);
}

TEST(MapNotes, TheRemarksTestTheTextsOfTheFindings) {
    // A name that holds the word makes its finding say it: the remark goes.
    const std::vector<MapNote> scale_named =
        build_map_notes(notes_map({NotesReg("scale_a", 0).writable()}), core::AddressNotation::Protocol);
    // The remarks are chosen by looking for a word in the finding texts, so rewording a finding
    // can make a remark appear or vanish.
    EXPECT_EQ(notes_texts(scale_named),
              (std::vector<std::string>{"1 read \u00B7 FC03 0 \u00B7 limit 64", "no overlaps",
                                        "scale_a is writable without min/max"}));
    // Here the name puts the overlap wording into the min/max warning, so "no overlaps" is dropped
    // although a lone register overlaps nothing.
    const std::vector<MapNote> overlap_named = build_map_notes(
        notes_map({NotesReg("x overlaps y", 0).writable()}), core::AddressNotation::Protocol);
    EXPECT_EQ(notes_texts(overlap_named),
              (std::vector<std::string>{"1 read \u00B7 FC03 0 \u00B7 limit 64", "x overlaps y is writable without min/max",
                                        "scale: multiplier or divisor explicit"}));
    // A bad scale is a finding about the scale.
    const std::vector<MapNote> bad_scale = build_map_notes(
        notes_map({NotesReg("v", 0).scale(core::ScaleKind::Mul, 0)}), core::AddressNotation::Protocol);
    // The finding's own text mentions the scale, so the general scale remark is not added after
    // it.
    EXPECT_EQ(notes_texts(bad_scale), (std::vector<std::string>{"1 read \u00B7 FC03 0 \u00B7 limit 64", "no overlaps",
                                                                "v: scale \u00D70 is invalid"}));
    // One register with a sentinel and a status bit counts once.
    const std::vector<MapNote> one_rule = build_map_notes(
        notes_map({NotesReg("v", 0).sentinels({1}).invalid_when(0, 1)}), core::AddressNotation::Protocol);
    // The count is of registers, not of rules, and 1 takes the singular. The bit refers to address
    // 0, the register itself, which is mapped and so raises no finding.
    EXPECT_EQ(one_rule.back(), (MapNote{"1 validity rule (sentinel / status bit)", false, NoteLevel::Ok}));
}

TEST(MapNotes, AnEmptyNoteIsNoEntry) {
    core::Map m = notes_map({});
    m.note = "";
    // The same three entries as for a map without a note: the plan and the two remarks.
    EXPECT_EQ(build_map_notes(m, core::AddressNotation::Protocol).size(), 3u);
}

TEST(MapNotes, TheCacheIsRebuiltForAnotherGenerationOrNotationOnly) {
    core::Map m = notes_map({NotesReg("a", 0)});
    // Starts without a value, so the first refresh has to build whatever the key is.
    std::optional<NotesCache> cache;
    // The result tells whether the list was rebuilt.
    EXPECT_TRUE(refresh_map_notes(cache, m, 1, core::AddressNotation::Protocol));
    // Stops the test here if nothing was stored, as the lines below dereference the cache.
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->notes.front().text, "1 read \u00B7 FC03 0 \u00B7 limit 64");
    // The same key keeps the list, even when the map handed in differs.
    m.registers.front().address = 5;
    // The address is now 5 but the generation is still 1, so the old text stays. Whoever edits a
    // map must therefore pass a new generation, or the notes go stale.
    EXPECT_FALSE(refresh_map_notes(cache, m, 1, core::AddressNotation::Protocol));
    EXPECT_EQ(cache->notes.front().text, "1 read \u00B7 FC03 0 \u00B7 limit 64");
    // Generation 2 picks up the address changed earlier.
    EXPECT_TRUE(refresh_map_notes(cache, m, 2, core::AddressNotation::Protocol));
    EXPECT_EQ(cache->notes.front().text, "1 read \u00B7 FC03 5 \u00B7 limit 64");
    // The generation is unchanged; the notation alone triggers this rebuild, and address 5 now
    // reads 6.
    EXPECT_TRUE(refresh_map_notes(cache, m, 2, core::AddressNotation::OneBased));
    EXPECT_EQ(cache->notes.front().text, "1 read \u00B7 FC03 6 \u00B7 limit 64");
    // Both parts of the key must be stored with the list, or the next refresh would compare
    // against old values.
    EXPECT_EQ(cache->generation, 2u);
    EXPECT_EQ(cache->notation, core::AddressNotation::OneBased);
}

TEST(MapNotes, EachEntryKindHasItsLook) {
    using ui::Glyph;
    using ui::Tone;
    // The second field of the note is the info flag, the third its level. In the expected look,
    // the last tone is Muted for information and Ok entries and Text for warnings and errors.
    EXPECT_EQ(map_note_look({"x", true, NoteLevel::Ok}), (MapNoteLook{Glyph::Info, Tone::Link, Tone::Muted}));
    // The info flag wins over the level: even with Error the look is that of information.
    EXPECT_EQ(map_note_look({"x", true, NoteLevel::Error}), (MapNoteLook{Glyph::Info, Tone::Link, Tone::Muted}));
    EXPECT_EQ(map_note_look({"x", false, NoteLevel::Ok}),
              (MapNoteLook{Glyph::CircleCheck, Tone::Success, Tone::Muted}));
    EXPECT_EQ(map_note_look({"x", false, NoteLevel::Warning}),
              (MapNoteLook{Glyph::TriangleAlert, Tone::Warning, Tone::Text}));
    EXPECT_EQ(map_note_look({"x", false, NoteLevel::Error}), (MapNoteLook{Glyph::CircleX, Tone::Danger, Tone::Text}));
}

}  // namespace
}  // namespace korvel::app
