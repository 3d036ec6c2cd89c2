/*
 * Builds a fixed set of example register maps in code and pairs each with a file name. Small
 * helpers start from a plain register and return changed copies, so they nest, as in
 * grouped(writable(reg(...))). A builder per device fills in a header and then its register list,
 * and sample_maps gathers the results. Nothing is cached: a call builds fresh maps that the caller
 * owns.
 */
#include "korvel/core/sample_maps.hpp"

#include <fmt/format.h>

namespace korvel::core {

namespace {

constexpr std::string_view kDegC = "\u00B0C";

// The raw number is multiplied by the factor for display: with 0.1, a raw 235 reads as 23.5.
Scale mul(double f) {
    return Scale{ScaleKind::Mul, f};
}
// The raw number is divided by the factor: with 100, a raw 5000 reads as 50.
Scale div(double f) {
    return Scale{ScaleKind::Div, f};
}

// A holding register with the fields every sample table gives; the rest keep their defaults.
Register reg(std::uint16_t address, std::string_view name, std::string_view label, DataType type,
             Scale scale = {}, std::string_view unit = {}) {
    Register r;
    r.address = address;
    r.name = name;
    r.label = label;
    r.type = type;
    r.scale = scale;
    r.unit = unit;
    return r;
}

DataType t(DataTypeKind k) {
    return DataType::of(k);
}

// Makes a register writable within min..max, with an optional step.
Register writable(Register r, double min, double max, std::optional<double> step = std::nullopt) {
    // The limits and the step are in the scaled unit, not in raw counts. A trip delay of 0.1 to 30
    // s with a 0.1 scale is raw 1 to 300, and its step of 0.1 is one count.
    r.writable = true;
    r.min = min;
    r.max = max;
    r.step = step;
    return r;
}

// Marks registers that belong together, such as the five clock fields of the cold room, by giving
// them the same group name.
Register grouped(Register r, std::string_view group) {
    r.group = std::string(group);
    return r;
}

Register noted(Register r, std::string_view note) {
    r.note = std::string(note);
    return r;
}

// Coils have their own address space in Modbus, so a coil at address 0 does not clash with a
// holding register at address 0. The kind is what tells them apart.
Register coil(std::uint16_t address, std::string name) {
    Register r;
    r.address = address;
    r.name = std::move(name);
    r.kind = RegisterKind::Coil;
    r.type = t(DataTypeKind::Bool);
    r.writable = true;
    return r;
}

// address_base is stored with the map but does not shift the tables: the maps with base 1 also
// list their registers from address 0.
Map header(std::string_view title, std::string_view category, std::uint8_t address_base,
           std::uint16_t max_per_read) {
    Map m;
    m.schema = 1;
    m.title = title;
    m.category = category;
    m.address_base = address_base;
    m.max_per_read = max_per_read;
    return m;
}

Map three_phase_meter() {
    Map m = header("Three-phase energy meter", "Three-phase energy meter", 0, 64);
    m.note =
        "Manual says \u201CLittle Endian\u201D; it means word order (low word first), so 32-bit values are "
        "CDAB.";
    // Sets low word first, for the two-word values. 230.5 V is raw 2305, or 0x00000901, and
    // arrives as 0x0901 followed by 0x0000. The one-word registers at 18 and 19 go without it,
    // since reversing a single word changes nothing.
    auto cdab = [](Register r) {
        r.order = WordOrder::CDAB;
        return r;
    };
    const DataType u32 = t(DataTypeKind::Uint32), i32 = t(DataTypeKind::Int32);
    // Addresses advance by the width of the type: two for the 32-bit values, one for power_factor
    // and frequency, which is why energy_import starts at 20.
    m.registers = {
        cdab(reg(0, "voltage_l1", "Voltage L1-N", u32, mul(0.1), "V")),
        cdab(reg(2, "voltage_l2", "Voltage L2-N", u32, mul(0.1), "V")),
        cdab(reg(4, "voltage_l3", "Voltage L3-N", u32, mul(0.1), "V")),
        cdab(reg(6, "current_l1", "Current L1", u32, mul(0.001), "A")),
        cdab(reg(8, "current_l2", "Current L2", u32, mul(0.001), "A")),
        cdab(reg(10, "current_l3", "Current L3", u32, mul(0.001), "A")),
        cdab(reg(12, "active_power", "Active power", i32, {}, "W")),
        cdab(reg(14, "reactive_power", "Reactive power", i32, {}, "VAr")),
        cdab(reg(16, "apparent_power", "Apparent power", u32, {}, "VA")),
        reg(18, "power_factor", "Power factor", t(DataTypeKind::Int16), mul(0.001)),
        reg(19, "frequency", "Frequency", t(DataTypeKind::Uint16), div(100), "Hz"),
        cdab(reg(20, "energy_import", "Energy imported", u32, mul(0.01), "kWh")),
        cdab(reg(22, "energy_export", "Energy exported", u32, mul(0.01), "kWh")),
    };
    return m;
}

Map phase_monitor() {
    Map m = header("Phase and voltage monitor", "Phase and voltage monitor", 0, 64);
    const DataType u16 = t(DataTypeKind::Uint16);
    // Bit names are listed from bit 0 upwards, so relay_on is bit 0 and asymmetry is bit 5. The
    // bit named asymmetry and the register of that name at address 4 are separate entries.
    m.registers = {
        reg(0, "v_l1", "Voltage L1", u16, mul(0.1), "V"),
        reg(1, "v_l2", "Voltage L2", u16, mul(0.1), "V"),
        reg(2, "v_l3", "Voltage L3", u16, mul(0.1), "V"),
        register_with_bits(
            reg(3, "status", "Status bits", t(DataTypeKind::Bits)),
            {"relay_on", "phase_loss", "sequence_error", "undervoltage", "overvoltage", "asymmetry"}),
        reg(4, "asymmetry", "Asymmetry", u16, mul(0.1), "%"),
        writable(reg(5, "trip_delay", "Trip delay", u16, mul(0.1), "s"), 0.1, 30, 0.1),
    };
    return m;
}

Map eev_controller() {
    Map m = header("EEV controller", "Electronic expansion valve controller", 0, 64);
    const DataType i16 = t(DataTypeKind::Int16);
    // The setpoint has limits but no step. Its 2 to 15 K correspond to raw 20 to 150 under the 0.1
    // scale.
    m.registers = {
        reg(0, "superheat", "Superheat", i16, mul(0.1), "K"),
        reg(1, "suction_pressure", "Suction pressure", i16, mul(0.01), "bar"),
        reg(2, "suction_temp", "Suction temperature", i16, mul(0.1), kDegC),
        reg(3, "valve_opening", "Valve opening", t(DataTypeKind::Uint16), mul(0.1), "%"),
        writable(reg(4, "sh_setpoint", "Superheat setpoint", i16, mul(0.1), "K"), 2, 15),
    };
    return m;
}

Map valve_expansion() {
    Map m = header("Valve expansion module", "Valve expansion module", 1, 125);
    // Addresses run from 0 to 11 while the names run from valve_7 to valve_18, carrying on after
    // valve_1 to valve_6 of the irrigation map.
    for (std::uint16_t n = 0; n < 12; ++n) m.registers.push_back(coil(n, fmt::format("valve_{}", n + 7)));
    return m;
}

}  // namespace

// Position decides the bit: names[n] labels bit n, so reordering the list relabels the bits. The
// names are copied into the register, so the views need not outlive the call.
Register register_with_bits(Register reg, const std::vector<std::string_view>& names) {
    reg.bits.assign(names.begin(), names.end());
    return reg;
}

Map sample_map_cold_room() {
    Map m = header("Cold-room controller", "Cold-room temperature controller", 0, 64);
    const DataType i16 = t(DataTypeKind::Int16), u16 = t(DataTypeKind::Uint16);

    Register temp_room = reg(0, "temp_room", "Room temperature", i16, mul(0.1), kDegC);
    // Points at register 5, bit 6, which is probe1_fail in the status list below. Moving the
    // status register or reordering its names means changing this pair as well.
    temp_room.invalid_when = BitRef{5, 6};
    Register temp_aux =
        noted(reg(2, "temp_aux", "Aux probe", i16, mul(0.1), kDegC), "Probe not fitted; reads 32767");
    // A sentinel is compared with the raw value before scaling, hence 32767 and not 3276.7.
    temp_aux.sentinel = {32767};
    Register setpoint = writable(reg(3, "setpoint", "Setpoint", i16, mul(0.1), kDegC), -50, 50, 0.1);
    // A second, narrower range kept beside min and max: -30 to 10 inside the -50 to 50 given
    // above.
    setpoint.accepts = std::pair{-30.0, 10.0};
    Register alarm = reg(6, "alarm_code", "Active alarm", t(DataTypeKind::Enum));
    // Keys are raw values. A code that is not in the table, say 7, is displayed as "unknown (7)".
    alarm.enum_labels = {{0, "none"},
                         {1, "high temperature"},
                         {2, "low temperature"},
                         {3, "door open too long"},
                         {4, "probe 1 failure"}};

    // The Uint32 at 10 and the Float32 at 12 take two words each, so the next entries start at 12
    // and 14. An entry inserted between them must leave that room.
    m.registers = {
        temp_room,
        reg(1, "temp_evaporator", "Evaporator temperature", i16, mul(0.1), kDegC),
        temp_aux,
        setpoint,
        writable(reg(4, "differential", "Differential", u16, mul(0.1), kDegC), 0.1, 20, 0.1),
        register_with_bits(reg(5, "status", "Status bits", t(DataTypeKind::Bits)),
                           {"compressor", "evaporator_fan", "defrost", "door_open", "alarm", "light",
                            "probe1_fail", "probe2_fail"}),
        alarm,
        writable(reg(7, "defrost_interval", "Defrost interval", u16, {}, "h"), 1, 24, 1),
        writable(reg(8, "defrost_end_temp", "Defrost end temperature", i16, mul(0.1), kDegC), -10, 30, 0.1),
        writable(reg(9, "defrost_max_time", "Defrost max time", u16, {}, "min"), 5, 90, 1),
        reg(10, "compressor_hours", "Compressor run hours", t(DataTypeKind::Uint32), {}, "h"),
        reg(12, "energy_total", "Energy (total)", t(DataTypeKind::Float32), {}, "kWh"),
        noted(reg(14, "time_of_day", "Controller time", t(DataTypeKind::TimeOfDay), {}, "min"),
              "Minutes since midnight, step of 10"),
        grouped(writable(reg(15, "clock_day", "Clock: day", u16), 1, 31), "clock"),
        grouped(writable(reg(16, "clock_month", "Clock: month", u16), 1, 12), "clock"),
        grouped(writable(reg(17, "clock_year", "Clock: year % 100", u16), 0, 99), "clock"),
        grouped(writable(reg(18, "clock_hour", "Clock: hour", u16), 0, 23), "clock"),
        grouped(writable(reg(19, "clock_minute", "Clock: minute", u16), 0, 59), "clock"),
    };
    return m;
}

Map sample_map_irrigation() {
    Map m = header("Irrigation PLC", "Irrigation and fertigation PLC", 1, 125);
    const DataType u16 = t(DataTypeKind::Uint16);
    // Holds a raw program number and no unit; the labels supply the words shown for 0 to 4.
    Register program = reg(0, "program", "Active program", t(DataTypeKind::Enum));
    program.enum_labels = {{0, "idle"}, {1, "sector A"}, {2, "sector B"}, {3, "fertigation"}, {4, "flush"}};
    m.registers = {
        program,
        reg(1, "flow", "Flow", u16, mul(0.1), "L/min"),
        reg(2, "ec", "Conductivity", u16, {}, "\u00B5S/cm"),
        reg(3, "ph", "pH", u16, div(100), "pH"),
        reg(4, "tank_level", "Tank level", u16, mul(0.1), "%"),
        reg(5, "line_pressure", "Line pressure", t(DataTypeKind::Int16), mul(0.01), "bar"),
        reg(6, "next_start", "Next start", t(DataTypeKind::TimeOfDay), {}, "min"),
    };
    const char* coils[] = {"valve_1", "valve_2", "valve_3",   "valve_4",
                           "valve_5", "valve_6", "pump_main", "doser_acid"};
    // The loop bound must equal the number of names in coils. These coils reuse addresses 0 to 7,
    // beside holding registers 0 to 6, and the two sets differ by kind.
    for (std::uint16_t n = 0; n < 8; ++n) m.registers.push_back(coil(n, coils[n]));
    return m;
}

// The first entry takes its name from the shared constant kColdRoomMapFile, so other code can
// refer to that map without repeating the text. The order here is the order callers see.
std::vector<std::pair<std::string, Map>> sample_maps() {
    std::vector<std::pair<std::string, Map>> maps;
    maps.emplace_back(std::string(kColdRoomMapFile), sample_map_cold_room());
    maps.emplace_back("three-phase-meter.korvelmap.json", three_phase_meter());
    maps.emplace_back("phase-monitor.korvelmap.json", phase_monitor());
    maps.emplace_back("eev-controller.korvelmap.json", eev_controller());
    maps.emplace_back("irrigation-plc.korvelmap.json", sample_map_irrigation());
    maps.emplace_back("valve-expansion.korvelmap.json", valve_expansion());
    return maps;
}

}  // namespace korvel::core
