/*
 * Pins down the built-in sample maps: their order, headers, selected registers and exact JSON
 * form. The first tests look at the maps in memory, by position in the list and by register name.
 * The last two compare them with stored golden files in both directions, once by writing JSON and
 * once by parsing it. Adding, reordering or editing a sample map therefore means updating the
 * expected tables here and the golden file together.
 */
#include "korvel/core/sample_maps.hpp"

#include <cstdio>
#include <set>

#include <gtest/gtest.h>

#include "korvel/core/map_json.hpp"

using namespace korvel::core;

namespace {

// Returns a pointer into m, or null when the name is absent. The map must outlive the pointer,
// which is why the tests keep each map in a local variable instead of passing a temporary.
const Register* find(const Map& m, std::string_view name) {
    for (const auto& r : m.registers)
        if (r.name == name) return &r;
    return nullptr;
}

}  // namespace

TEST(SampleMaps, SixInOrderWithHeaders) {
    struct Header {
        const char* file;
        const char* title;
        const char* category;
        std::uint8_t address_base;
        std::uint16_t max_per_read;
        std::size_t registers;
    };
    const Header want[] = {
        {"cold-room-controller.korvelmap.json", "Cold-room controller", "Cold-room temperature controller", 0,
         64, 18},
        {"three-phase-meter.korvelmap.json", "Three-phase energy meter", "Three-phase energy meter", 0, 64,
         13},
        {"phase-monitor.korvelmap.json", "Phase and voltage monitor", "Phase and voltage monitor", 0, 64, 6},
        {"eev-controller.korvelmap.json", "EEV controller", "Electronic expansion valve controller", 0, 64,
         5},
        {"irrigation-plc.korvelmap.json", "Irrigation PLC", "Irrigation and fertigation PLC", 1, 125, 15},
        {"valve-expansion.korvelmap.json", "Valve expansion module", "Valve expansion module", 1, 125, 12},
    };
    const auto maps = sample_maps();
    // Stops before the loop, which uses the same index for the fixed table of six headers.
    ASSERT_EQ(maps.size(), 6u);
    for (std::size_t i = 0; i < maps.size(); ++i) {
        const auto& [file, m] = maps[i];
        EXPECT_EQ(file, want[i].file);
        EXPECT_TRUE(file.ends_with(".korvelmap.json"));
        EXPECT_EQ(m.schema, 1u);
        EXPECT_EQ(m.title, want[i].title);
        EXPECT_EQ(m.category, want[i].category);
        EXPECT_EQ(m.address_base, want[i].address_base);
        EXPECT_EQ(m.max_per_read, want[i].max_per_read);
        EXPECT_EQ(m.registers.size(), want[i].registers) << file;
        // The meter map, at index 1, is the one sample with a note; its text is checked after the
        // loop.
        EXPECT_EQ(m.note.has_value(), i == 1) << file;
        std::set<std::string> names;
        for (const auto& r : m.registers) {
            EXPECT_EQ(r.offset, 0.0);
            // insert reports false in second for a name already seen. Names must be unique within
            // a map, since find returns the first match.
            EXPECT_TRUE(names.insert(r.name).second) << file << " repeats " << r.name;
        }
    }
    // The escapes are UTF-8 curly quotes. Low word first means that 0x11223344 arrives as 0x3344
    // and then 0x1122.
    EXPECT_EQ(
        maps[1].second.note,
        "Manual says \xE2\x80\x9CLittle Endian\xE2\x80\x9D; it means word order (low word first), so 32-bit "
        "values are CDAB.");
}

TEST(SampleMaps, NamedAccessorsMatchTheList) {
    const auto maps = sample_maps();
    EXPECT_EQ(sample_map_cold_room(), maps[0].second);
    EXPECT_EQ(sample_map_irrigation(), maps[4].second);
}

TEST(SampleMaps, ColdRoomDetails) {
    const Map m = sample_map_cold_room();
    // compressor_hours and energy_total span two words each, leaving 11 and 13 free.
    std::set<std::uint32_t> used;
    for (const auto& r : m.registers) {
        EXPECT_EQ(r.kind, RegisterKind::Holding);
        // Enters each word a register occupies, so two registers that overlap fail here even when
        // their start addresses differ.
        for (std::uint32_t w = 0; w < register_width(r); ++w) EXPECT_TRUE(used.insert(r.address + w).second);
    }
    // 11 and 13 are in the set as the second words of the registers at 10 and 12.
    EXPECT_EQ(used.count(11), 1u);
    EXPECT_EQ(used.count(13), 1u);
    EXPECT_EQ(find(m, "compressor_hours")->address, 10);
    EXPECT_EQ(find(m, "energy_total")->address, 12);

    const Register* room = find(m, "temp_room");
    // Both the register and its optional invalid_when are needed before the lines below can
    // dereference them.
    ASSERT_TRUE(room && room->invalid_when);
    const Register* status = find(m, "status");
    ASSERT_TRUE(status);
    // The room temperature is marked invalid by a bit in another register, so the link is
    // followed: its address must be that of status, and the bit it names must be the probe
    // failure.
    EXPECT_EQ(status->address, room->invalid_when->address);
    EXPECT_EQ(status->bits.at(room->invalid_when->bit), "probe1_fail");
    // The literal is split because C is a hex digit: written together, the escape would swallow it
    // and no longer mean the degree sign.
    EXPECT_EQ(room->unit,
              "\xC2\xB0"
              "C");
    EXPECT_EQ(room->scale, (Scale{ScaleKind::Mul, 0.1}));

    const Register* setpoint = find(m, "setpoint");
    EXPECT_TRUE(setpoint->writable);
    EXPECT_EQ(setpoint->min, -50.0);
    EXPECT_EQ(setpoint->max, 50.0);
    EXPECT_EQ(setpoint->step, 0.1);
    // The accepted range is narrower than min and max and lies inside them: -30 to 10 within -50
    // to 50.
    EXPECT_EQ(setpoint->accepts, (std::pair{-30.0, 10.0}));

    const Register* aux = find(m, "temp_aux");
    EXPECT_EQ(aux->sentinel, std::vector<std::int64_t>{32767});
    EXPECT_EQ(aux->note, "Probe not fitted; reads 32767");

    const Register* alarm = find(m, "alarm_code");
    EXPECT_EQ(alarm->enum_labels.size(), 5u);
    EXPECT_EQ(alarm->enum_labels.at(3), "door open too long");

    for (const char* name : {"clock_day", "clock_month", "clock_year", "clock_hour", "clock_minute"}) {
        const Register* r = find(m, name);
        ASSERT_TRUE(r) << name;
        EXPECT_EQ(r->group, "clock");
        EXPECT_TRUE(r->writable);
        EXPECT_FALSE(r->step.has_value());
    }
    EXPECT_EQ(find(m, "clock_year")->label, "Clock: year % 100");
    EXPECT_EQ(find(m, "time_of_day")->type, DataType::of(DataTypeKind::TimeOfDay));
}

TEST(SampleMaps, CoilsKeepTheirTabledAddresses) {
    const Map irrigation = sample_map_irrigation();
    const Register* valve1 = find(irrigation, "valve_1");
    ASSERT_TRUE(valve1);
    // This map has an address base of 1, yet the first valve is stored as 0; the base must not
    // shift the stored addresses.
    EXPECT_EQ(valve1->address, 0);
    EXPECT_EQ(valve1->kind, RegisterKind::Coil);
    EXPECT_EQ(find(irrigation, "doser_acid")->address, 7);
    EXPECT_EQ(find(irrigation, "ec")->unit, "\xC2\xB5S/cm");
    EXPECT_EQ(find(irrigation, "ph")->scale, (Scale{ScaleKind::Div, 100}));
    // The first seven registers are measurements and settings of other kinds; from index 7 to the
    // end, eight entries, the map holds coils only, so their order in the map matters here.
    for (std::size_t i = 7; i < irrigation.registers.size(); ++i) {
        const auto& r = irrigation.registers[i];
        EXPECT_EQ(r.kind, RegisterKind::Coil);
        EXPECT_EQ(r.type, DataType::of(DataTypeKind::Bool));
        EXPECT_TRUE(r.writable);
        EXPECT_TRUE(r.label.empty());
    }

    // Copies the map out, because the list returned by sample_maps() is gone at the end of this
    // statement.
    const Map valves = sample_maps()[5].second;
    for (std::size_t n = 0; n < valves.registers.size(); ++n) {
        const auto& r = valves.registers[n];
        EXPECT_EQ(r.address, n);
        // Numbering carries on from 7, so address 0 is valve_7 and address 11 is valve_18.
        EXPECT_EQ(r.name, "valve_" + std::to_string(n + 7));
        EXPECT_EQ(r.kind, RegisterKind::Coil);
        EXPECT_TRUE(r.writable);
        EXPECT_TRUE(r.label.empty());
    }
}

TEST(RegisterWithBits, ReplacesTheNames) {
    Register r;
    r.bits = {"old"};
    // The new names replace the old ones and are not appended, so an empty list clears them.
    const Register out = register_with_bits(r, {"a", "b"});
    EXPECT_EQ(out.bits, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(register_with_bits(r, {}).bits.size(), 0u);
}

namespace {

// Opened in binary mode so that line endings arrive unchanged for the byte comparison. A file that
// can't be opened gives an empty string, which the callers must check for.
std::string read_file(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        // Appends just the n bytes read, so a short last chunk adds nothing stale from the buffer;
        // a count of 0 ends the loop.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

}  // namespace

// The golden files were written once by map_to_json and checked by hand against the device
// tables; a change of a sample map or of the writer shows here.
TEST(SampleMaps, WrittenByteForByteAsTheGoldenFiles) {
    for (const auto& [file, m] : sample_maps()) {
        const std::string golden = read_file(std::string(KORVEL_TEST_DATA) + "/sample_maps/" + file);
        // Tells a missing or empty golden file apart from a real difference in the text.
        ASSERT_FALSE(golden.empty()) << file;
        EXPECT_EQ(map_to_json(m), golden) << file;
    }
}

TEST(SampleMaps, GoldenFilesReadBackEqual) {
    // The opposite direction to the test above. Because reader and writer are each held to the
    // stored file, matching mistakes in the two can't cancel out as they could in a plain round
    // trip.
    for (const auto& [file, m] : sample_maps()) {
        const std::string golden = read_file(std::string(KORVEL_TEST_DATA) + "/sample_maps/" + file);
        auto back = map_from_json(golden);
        // Stops with the loader's own message before value() is used.
        ASSERT_TRUE(back.ok()) << file << ": " << fmt_map_load_error(back.error());
        EXPECT_EQ(back.value(), m) << file;
    }
}
