// The readings CSV of the registers table: its fields and quoting, the file name, and the export
// followed from the click to the toast.
#include "model/views/device/readings_export.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "model/views/device/register_rows.hpp"
#include "support/reading_slot.hpp"
#include "support/no_desktop.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using core::AddressNotation;
using core::DataType;
using core::DataTypeKind;
using core::RegisterKind;

core::Register rx_reg(std::uint16_t address, RegisterKind kind, DataType type, std::string name,
                      std::string unit = {}) {
    core::Register r;
    r.address = address;
    r.kind = kind;
    r.type = type;
    r.name = std::move(name);
    r.unit = std::move(unit);
    return r;
}

// A polled unit whose rows come from the row model, as the table shows them.
struct ReadingsWorld {
    // Kept non-const so that registers can still be appended; the row model and the writer share
    // this one object.
    std::shared_ptr<core::Map> map = std::make_shared<core::Map>();
    engine::UnitStatus unit;
    // The space and the slash are there for the file name tests, where neither may appear in the
    // result.
    DeviceViewState state{.connection = "plant A/boiler", .unit = 7};

    ReadingsWorld() {
        unit.state = engine::unit_state::Polled{};
        unit.interval = 1000;
    }
    // Register and slot are appended together, so index i means the same register in both lists.
    // Leaving out the slot stores a default one, which stands for a register that has not been
    // read yet.
    ReadingsWorld& add(core::Register r, std::optional<engine::ValueSlot> s = std::nullopt) {
        map->registers.push_back(std::move(r));
        unit.values.push_back(s.value_or(engine::ValueSlot{}));
        return *this;
    }
    // The rows are rebuilt into the state's cache first and the text is made from them, so only
    // registers of the given kind appear. The export tests depend on this side effect: they export
    // the rows that the last call left behind.
    std::string csv(RegisterKind kind, AddressNotation n = AddressNotation::Protocol) {
        rebuild_register_rows(state.row_cache, 1, n, kind, unit, map, engine::link_state::Connected{});
        return readings_csv(state.row_cache.rows, *map);
    }
};

engine::ValueSlot rx_slot(std::initializer_list<std::uint16_t> words) {
    return testing::reading_slot(words, 5'000'000);
}

TEST(ReadingsCsv, TextsASpreadsheetWouldRunAreWrittenAsText) {
    // An ascii register whose device holds a formula, and map texts that look like formulas.
    ReadingsWorld w;
    const std::string payload = "+cmd|' /C calc'!A0";
    engine::ValueSlot slot = rx_slot({});
    // Two characters go into a word, the first in the high byte: "+c" becomes 2B63. The payload
    // has 18 characters and fills nine words.
    for (std::size_t i = 0; i < payload.size(); i += 2)
        slot.words[slot.count++] = std::uint16_t((std::uint8_t(payload[i]) << 8) | std::uint8_t(payload[i + 1]));
    w.add(rx_reg(0, RegisterKind::Holding, DataType::ascii(std::uint8_t(payload.size())), "=HYPERLINK(\"http://x\")", "\r=1"), slot);
    // The word FFF6 is -10 as a signed 16-bit number, a value that begins with a minus sign but is
    // no formula.
    w.add(rx_reg(20, RegisterKind::Holding, DataType::of(DataTypeKind::Int16), "@cmd", "-"), rx_slot({0xFFF6}));

    // A reference to the cache, which is still empty here; its contents are valid only after the
    // csv() call below has filled it.
    const std::vector<RegisterRow>& rows = w.state.row_cache.rows;
    const std::string csv = w.csv(RegisterKind::Holding);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(rows[0].value_text.starts_with("+cmd|'")) << rows[0].value_text;  // as the table shows it
    EXPECT_EQ(rows[1].value_text + rows[1].value_suffix, "-10");
    // The apostrophe is put in front of the text before the CSV quoting, so it ends up inside the
    // quotes of the name. The unit is quoted because of its carriage return. A lone "-" gets the
    // apostrophe, while -10 goes without it.
    const std::string expected = "address,name,raw_hex,value,unit\n" + rows[0].address_text +
                                 ",\"'=HYPERLINK(\"\"http://x\"\")\",2B63 6D64 7C27 202F 4320 6361 6C63 2721 "
                                 "4130,'" + rows[0].value_text + ",\"'\r=1\"\n"
                                 "20,'@cmd,FFF6,-10,'-\n";  // a plain negative number stays a number
    EXPECT_EQ(csv, expected);
}

TEST(ReadingsCsv, RegisterRowsWithSuffixesSentinelsAndText) {
    ReadingsWorld w;
    core::Register temp = rx_reg(0, RegisterKind::Holding, DataType::of(DataTypeKind::Int16), "temp, room", "°C");
    // The raw word 215 times 0.1 gives 21.5, while the hex column keeps the unscaled 00D7.
    temp.scale.factor = 0.1;
    w.add(temp, rx_slot({215}));
    core::Register mode = rx_reg(1, RegisterKind::Holding, DataType::of(DataTypeKind::Enum), "mode");
    mode.enum_labels = {{2, "auto"}};
    w.add(mode, rx_slot({2}));
    core::Register probe = rx_reg(2, RegisterKind::Holding, DataType::of(DataTypeKind::Int16), "probe", "°C");
    // The sentinel is compared with the decoded number, not the raw word: FFFF read as a signed
    // 16-bit value is -1.
    probe.sentinel = {-1};
    w.add(probe, rx_slot({0xFFFF}));
    // The words spell a,b" and so hold both characters that force quoting. Two words at address 3
    // also give the range 4 to 5 in one-based notation.
    w.add(rx_reg(3, RegisterKind::Holding, DataType::ascii(4), "tag \"A\""), rx_slot({0x612C, 0x6222}));
    w.add(rx_reg(5, RegisterKind::Holding, DataType::of(DataTypeKind::Uint16), "never"));
    // A coil at an address already used by a holding register. It must be left out, which is why
    // six registers give five rows.
    w.add(rx_reg(0, RegisterKind::Coil, DataType::of(DataTypeKind::Bool), "pump"), rx_slot({1}));

    const std::vector<RegisterRow>& rows = w.state.row_cache.rows;
    const std::string csv = w.csv(RegisterKind::Holding, AddressNotation::OneBased);
    ASSERT_EQ(rows.size(), 5u);
    // The sentinel reading keeps its raw word and has no value.
    const std::string expected =
        "address,name,raw_hex,value,unit\n"
        "1,\"temp, room\",00D7,21.5,°C\n"
        "2,mode,0002,auto 2,\n"
        "3,probe,FFFF,,°C\n"
        "4\u20135,\"tag \"\"A\"\"\",612C 6222,\"a,b\"\"\",\n"
        "6,never,,,\n";
    EXPECT_EQ(csv, expected);
    // The reason for the empty cell exists in the row only; the file does not tell a sentinel from
    // a register that was not read, except by its raw word.
    EXPECT_EQ(rows[2].validity, RowValidity::invalid("sentinel -1"));
}

// Numbers go into the file without grouping and with "." as the point; read back with Python's csv
// module every value is the number the register holds, and an invalid one is no number at all.
TEST(ReadingsCsv, NumbersReadBackAsTheValuesWithPythonsCsvModule) {
    ReadingsWorld w;
    struct Want {
        std::string name;
        std::optional<double> value;  // none: the cell is empty
        bool single = false;          // compare as float32
    };
    std::vector<Want> want;
    const auto add = [&](core::Register r, std::initializer_list<std::uint16_t> words, Want v) {
        // Four words are reserved for each register, the width of a Float64, so no two registers
        // overlap. The index is the number of entries so far, hence the push onto the list comes
        // last.
        r.address = static_cast<std::uint16_t>(4 * want.size());
        r.name = v.name;
        w.add(std::move(r), rx_slot(words));
        want.push_back(std::move(v));
    };
    const auto f32_words = [](float f) {
        const auto u = std::bit_cast<std::uint32_t>(f);
        return std::pair<std::uint16_t, std::uint16_t>(std::uint16_t(u >> 16), std::uint16_t(u & 0xFFFF));
    };
    const auto reg = [](DataTypeKind k) { return rx_reg(0, RegisterKind::Holding, DataType::of(k), ""); };

    // High word first: 0 and 12345 make 12345, a number large enough to show a thousands separator
    // if one were written.
    add(reg(DataTypeKind::Int32), {0, 12345}, {"count", 12345});
    core::Register scaled = reg(DataTypeKind::Int16);
    scaled.scale.factor = 0.1;
    add(scaled, {32767}, {"scaled", 3276.7});
    add(reg(DataTypeKind::Int16), {0xFFFB}, {"negative", -5});
    // These cover small and large magnitudes, negative zero and the largest float. Negative zero
    // compares equal to zero, so its sign is not checked by the comparison below.
    for (const float f : {0.025f, 1.23f, 1e-7f, 123456.7f, -0.0f, -1234567.0f, 3.4028235e38f}) {
        const auto [hi, lo] = f32_words(f);
        add(reg(DataTypeKind::Float32), {hi, lo}, {fmt::format("f32 {}", f), double(f), true});
    }
    const auto f64 = std::bit_cast<std::uint64_t>(-9876543.21);
    // The most significant word goes first; each cast keeps the low 16 bits of the shifted value.
    add(reg(DataTypeKind::Float64),
        {std::uint16_t(f64 >> 48), std::uint16_t(f64 >> 32), std::uint16_t(f64 >> 16), std::uint16_t(f64)},
        {"f64", -9876543.21});
    const auto [nan_hi, nan_lo] = f32_words(std::numeric_limits<float>::quiet_NaN());
    add(reg(DataTypeKind::Float32), {nan_hi, nan_lo}, {"not a number", std::nullopt});
    core::Register sentinel = reg(DataTypeKind::Uint16);
    sentinel.sentinel = {65535};
    add(sentinel, {0xFFFF}, {"sentinel", std::nullopt});

    const testing::TempDir dir;
    const auto path = dir.path() / "readings.csv";
    testing::spit(path, w.csv(RegisterKind::Holding));
    // The script prints a name, a tab and the number, or "-" for an empty cell. Python's repr
    // gives enough digits to get the same double back. It uses single quotes only, because the
    // shell command wraps it in double quotes.
    const std::string script =
        "import csv, sys\n"
        "for row in csv.DictReader(open(sys.argv[1], newline='')):\n"
        "    print(row['name'] + '\\t' + (repr(float(row['value'])) if row['value'] else '-'))\n";
    const std::string command = fmt::format("/usr/bin/python3 -c \"{}\" '{}'", script, path.string());
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[512];
    while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
    // Closing the pipe waits for the interpreter and returns its exit status, so a missing Python
    // or a cell that float() rejects fails the test here.
    ASSERT_EQ(::pclose(pipe), 0) << output;

    std::istringstream lines(output);
    std::string line;
    std::size_t k = 0;
    for (; std::getline(lines, line); ++k) {
        // Checked before the list is indexed, as a surplus line would read past its end. The count
        // after the loop catches the opposite case, lines that are missing.
        ASSERT_LT(k, want.size()) << line;
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        EXPECT_EQ(line.substr(0, tab), want[k].name);
        const std::string cell = line.substr(tab + 1);
        if (!want[k].value) {
            EXPECT_EQ(cell, "-") << want[k].name;
            continue;
        }
        ASSERT_NE(cell, "-") << want[k].name;
        const double read = std::strtod(cell.c_str(), nullptr);
        // A float32 is written with the digits a float needs. Read as a double, 0.025 differs from
        // the widened 0.025f, so both sides are narrowed before they are compared.
        if (want[k].single)
            EXPECT_EQ(static_cast<float>(read), static_cast<float>(*want[k].value)) << want[k].name << " " << cell;
        else
            EXPECT_EQ(read, *want[k].value) << want[k].name << " " << cell;
    }
    EXPECT_EQ(k, want.size());
    // No grouping anywhere in the file.
    EXPECT_EQ(w.csv(RegisterKind::Holding).find("12,345"), std::string::npos);
    // The commas on both sides show that 3276.7 is the whole cell, without stray digits from
    // multiplying 32767 by 0.1.
    EXPECT_NE(w.csv(RegisterKind::Holding).find(",3276.7,"), std::string::npos);
}

TEST(ReadingsCsv, BitsThatWereNeverReadHaveEmptyCells) {
    for (const RegisterKind kind : {RegisterKind::Coil, RegisterKind::Discrete}) {
        ReadingsWorld w;
        w.add(rx_reg(0, kind, DataType::of(DataTypeKind::Bool), "run"), rx_slot({1}));
        w.add(rx_reg(1, kind, DataType::of(DataTypeKind::Bool), "fault"), rx_slot({0}));
        w.add(rx_reg(2, kind, DataType::of(DataTypeKind::Bool), "spare"));
        // The hex column shows a set bit as FF00, the word Modbus uses to switch a coil on,
        // although the slot holds 1. A bit without a reading stays empty, so it cannot be mistaken
        // for OFF.
        EXPECT_EQ(w.csv(kind),
                  "address,name,raw_hex,value,unit\n"
                  "0,run,FF00,ON,\n"
                  "1,fault,0000,OFF,\n"
                  "2,spare,,,\n");
    }
}

TEST(ReadingsCsv, AnEmptyTableIsTheHeaderAlone) {
    ReadingsWorld w;
    EXPECT_EQ(w.csv(RegisterKind::Input), "address,name,raw_hex,value,unit\n");
}

TEST(ReadingsCsv, FileNameFromTheConnectionUnitAndLocalTime) {
    // Local midnight of 2024-01-01 as seconds counted as if local time were UTC.
    EXPECT_EQ(readings_export_path("/r", "plant A/boiler", 7, 1'704'067'200),
              std::filesystem::path("/r/plant-A-boiler-unit7-1704067200.csv"));
    // An empty connection name is replaced by "connection", so the file name does not begin with a
    // hyphen.
    EXPECT_EQ(readings_export_path("/r", "", 255, 0), std::filesystem::path("/r/connection-unit255-0.csv"));
}

std::int64_t rx_clock(std::int64_t x) {
    // An argument of 0 gives the last microsecond of second 1704067200. The expected file names
    // end in that second, so the fraction must be cut off and not rounded up.
    return 1'704'067'200'000'000LL + 999'999 - x;
}

// Exports without a desktop: the file goes to the recordings folder, never over another file.
class ReadingsExport : public ::testing::Test {
  protected:
    testing::NoDesktop desktop;
    // Bound to a member of the object above, so it has to be declared after it.
    const testing::TempDir& dir = desktop.dir;
    ReadingsWorld w;

    // The fixed clock makes the file name predictable and gives two exports in a row the same
    // name, which the clash test needs.
    ReadingsExportContext context() const { return {dir.path() / "recordings", {}, &rx_clock}; }
};

TEST_F(ReadingsExport, WrittenToTheRecordingsFolderAndAClashGetsANumber) {
    w.add(rx_reg(0, RegisterKind::Coil, DataType::of(DataTypeKind::Bool), "pump"), rx_slot({1}));
    const std::string csv = w.csv(RegisterKind::Coil);
    start_readings_export(w.state, *w.map, context());
    ASSERT_TRUE(w.state.pending_export);
    // One poll is enough: without a desktop there is no dialog to wait for, so the result is
    // already there.
    const auto first = poll_readings_export(w.state);
    ASSERT_TRUE(first);
    const auto path = dir.path() / "recordings" / "plant-A-boiler-unit7-1704067200.csv";
    EXPECT_EQ(first->title, "Exported 1 readings");
    EXPECT_EQ(first->body, path.string());
    EXPECT_EQ(first->icon, ui::Glyph::Download);
    EXPECT_EQ(testing::slurp(path), csv);
    // The slot is emptied once the export is done; while it is occupied, another start would be
    // ignored.
    EXPECT_EQ(w.state.pending_export, std::nullopt);

    start_readings_export(w.state, *w.map, context());
    const auto second = poll_readings_export(w.state);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->body, (dir.path() / "recordings" / "plant-A-boiler-unit7-1704067200-2.csv").string());
    EXPECT_EQ(testing::slurp(path), csv);
}

TEST_F(ReadingsExport, OneAtATimeWithTheContentOfItsStart) {
    w.add(rx_reg(0, RegisterKind::Holding, DataType::of(DataTypeKind::Uint16), "a"), rx_slot({1}));
    // Called for its side effect: it fills the row cache with one row that a second export could
    // pick up.
    w.csv(RegisterKind::Holding);
    auto [handle, sender] = make_dialog_channel();
    w.state.pending_export = PendingSave{std::move(handle), "first", dir.path() / "first.csv"};
    // The row count is stored apart from the bytes. Zero differs from the one row in the cache, so
    // the toast reveals whether the second start overwrote it.
    w.state.export_rows = 0;
    start_readings_export(w.state, *w.map, context());
    EXPECT_EQ(w.state.pending_export->bytes, "first");
    EXPECT_EQ(poll_readings_export(w.state), std::nullopt);  // the dialog is still open

    // The chosen path differs from the suggested first.csv, and the file must appear at the chosen
    // one.
    sender.send(DialogResult::chosen(dir.path() / "chosen.csv"));
    const auto toast = poll_readings_export(w.state);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->title, "Exported 0 readings");
    EXPECT_EQ(testing::slurp(dir.path() / "chosen.csv"), "first");
}

TEST_F(ReadingsExport, CancelIsSilentAndAFailedWriteIsNoSuccess) {
    w.state.pending_export = PendingSave{DialogHandle::ready(DialogResult::cancelled()), "x", dir.path() / "x.csv"};
    EXPECT_EQ(poll_readings_export(w.state), std::nullopt);
    EXPECT_EQ(w.state.pending_export, std::nullopt);

    // On Linux /dev/full can be opened but refuses data as if the disk were full, so the error
    // appears only while writing or flushing.
    w.state.pending_export =
        PendingSave{DialogHandle::ready(DialogResult::chosen("/dev/full")), "bytes", dir.path() / "x.csv"};
    const auto toast = poll_readings_export(w.state);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->title, "Export failed");
    EXPECT_TRUE(toast->body.starts_with("/dev/full: ")) << toast->body;
    EXPECT_EQ(toast->icon, ui::Glyph::CircleX);
    EXPECT_EQ(toast->kind, ToastKind::Failed);
    // A failure also frees the slot, so the user can start another export.
    EXPECT_EQ(w.state.pending_export, std::nullopt);
}

}  // namespace
}  // namespace korvel::app
