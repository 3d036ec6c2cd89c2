// The simulated device without a runtime: construction from a map, presets, generators, the clock, and
// request serving with its faults.
#include <gtest/gtest.h>

#include <cmath>

#include "sim_fixture.hpp"

using namespace korvel;
using namespace korvel::sim;
using namespace korvel::sim::testing;
using core::DataType;
using core::DataTypeKind;
using core::Register;
using core::RegisterKind;

namespace {

// 2026-03-15 10:20:30 local.
CivilTime fixed_local() {
    // A fixed time makes every clock register predictable. The result can be dereferenced because
    // these parts form a real date.
    return *civil_from_parts(CivilParts{2026, 3, 15, 10, 20, 30});
}

// Everything not set here keeps its default: no limits, no scale, no sentinel, no group, and not
// writable.
Register holding(std::uint16_t address, std::string name, DataTypeKind k = DataTypeKind::Uint16) {
    Register r;
    r.address = address;
    r.name = std::move(name);
    r.kind = RegisterKind::Holding;
    r.type = DataType::of(k);
    return r;
}
// Takes the register by value and returns the changed copy, so it can wrap holding() inside an
// initializer.
Register writable(Register r) {
    r.writable = true;
    return r;
}

core::Map map_of(std::vector<Register> regs, std::string title = "Test") {
    core::Map m;
    m.title = std::move(title);
    m.registers = std::move(regs);
    return m;
}

// The fixed seed makes noise and faults repeat from run to run, and the fixed local time does the
// same for the clock registers.
SimDevice device_of(core::Map m, std::uint8_t unit = 1) {
    return build_sim_device(shared_map(std::move(m)), unit, seeds_from(12345), engine::time_base(),
                            fixed_local());
}

// Returns the first register of that name. A misspelt name fails the test and yields 0, so the
// caller carries on with an index instead of stopping in the middle of an expression.
std::size_t index_of(const SimDevice& d, std::string_view name) {
    for (std::size_t i = 0; i < d.map->registers.size(); ++i) {
        if (d.map->registers[i].name == name) return i;
    }
    ADD_FAILURE() << "no register " << name;
    return 0;
}

// Tables begin at their lowest register, not at 0, so the address is taken relative to the start.
// An address below it turns negative and then into a huge index, so at() throws on either side of
// the table.
std::uint16_t word_at(const SimDevice& d, RegisterKind k, std::uint16_t address) {
    const RegisterTable& t = d.table(k);
    return t.words.at(address - t.start);
}

// What one request led to: the outcome with its log record, and the bytes put on the line, which
// are empty when the device stays silent.
struct Served {
    ServeResult result;
    Bytes out;
};

// Sends one request through the serving code without a port or socket. The device gets both the
// whole frame and the bare PDU, as a receiver would hand them over; the transaction id shows only
// in TCP frames.
Served serve(SimShared& s, Transport tr, std::uint8_t unit, const Bytes& pdu, std::uint16_t tid = 7) {
    Served r;
    Bytes frame = tr == Transport::Rtu ? rtu(unit, pdu) : core::build_tcp_frame(tid, unit, pdu);
    Bytes reply_pdu;
    r.result = sim_serve_request(s, tr, tid, unit, frame, pdu, reply_pdu, r.out);
    return r;
}

// The reply PDU of an RTU reply frame.
Bytes rtu_pdu(const Bytes& frame) {
    // The shortest reply is unit, function and two CRC bytes. A silent device leaves an empty
    // frame, for which the iterators below would run outside the buffer.
    if (frame.size() < 4) return {};
    return Bytes(frame.begin() + 1, frame.end() - 2);
}

// A successful write of one register is answered with an echo of the request, so the tests use
// this for the expected reply as well.
Bytes fc06(std::uint16_t address, std::uint16_t value) {
    return core::encode_request_pdu(core::WriteSingleRegister{address, value});
}
Bytes fc16(std::uint16_t address, std::vector<std::uint16_t> values) {
    return core::encode_request_pdu(core::WriteMultipleRegisters{address, std::move(values)});
}

}  // namespace

TEST(SimDevice, TablesSpanTheRegistersOfEachKind) {
    Register f = holding(200, "f", DataTypeKind::Float32);
    // The float takes addresses 200 and 201, so the table runs from 100 to 201, which is 102
    // words.
    SimDevice d = device_of(map_of({holding(100, "a"), f}));
    const RegisterTable& t = d.table(RegisterKind::Holding);
    EXPECT_EQ(t.start, 100);
    EXPECT_EQ(t.words.size(), 102u);
    EXPECT_EQ(word_at(d, RegisterKind::Holding, 150), 0);
    // The gap between registers reads as 0 but belongs to no register, while both words of the
    // float, at offsets 100 and 101, lead to register 1.
    EXPECT_EQ(t.index[50], no_register);
    EXPECT_EQ(t.index[100], 1u);
    EXPECT_EQ(t.index[101], 1u);
    EXPECT_TRUE(d.table(RegisterKind::Coil).words.empty());
    EXPECT_EQ(d.table(RegisterKind::Coil).start, 0);

    // A 32-bit register at the last address would need 65536 as well; the table ends at 65535 with
    // a single word instead of wrapping to 0.
    SimDevice top = device_of(map_of({holding(65535, "u", DataTypeKind::Uint32)}));
    EXPECT_EQ(top.table(RegisterKind::Holding).start, 65535);
    EXPECT_EQ(top.table(RegisterKind::Holding).words.size(), 1u);
}

TEST(SimDevice, OverlappingRegistersLeaveSharedAddressesToTheLaterOne) {
    // The wide register covers 0 and 1 and the later one sits on 1, so address 1 goes to the later
    // one and address 0 stays with the first.
    SimDevice d = device_of(map_of({holding(0, "wide", DataTypeKind::Uint32), holding(1, "narrow")}));
    EXPECT_EQ(d.table(RegisterKind::Holding).index[0], 0u);
    EXPECT_EQ(d.table(RegisterKind::Holding).index[1], 1u);
}

TEST(SimDevice, InitialValuesComeFromTheLimits) {
    Register both = holding(0, "both", DataTypeKind::Int16);
    both.min = 10;
    both.max = 30;
    Register only_min = holding(1, "only_min", DataTypeKind::Int16);
    only_min.min = -5;
    Register only_max = holding(2, "only_max", DataTypeKind::Int16);
    only_max.max = -5;
    Register big = holding(3, "big");
    big.min = 70000;
    Register none = holding(4, "none");
    SimDevice d = device_of(map_of({both, only_min, only_max, big, none}));
    // With both limits the start is their middle, (10 + 30) / 2 = 20. Otherwise it is the allowed
    // value nearest 0: 0 lies above a minimum of -5, but a maximum of -5 pulls it down. A minimum
    // of 70000 does not fit 16 bits, so that register starts at 0.
    EXPECT_EQ(d.values, (std::vector<double>{20, 0, -5, 0, 0}));
    EXPECT_EQ(word_at(d, RegisterKind::Holding, 0), 20);
    // -5 as a 16-bit word is 65536 - 5 = 0xFFFB.
    EXPECT_EQ(word_at(d, RegisterKind::Holding, 2), 0xFFFB);
    EXPECT_EQ(word_at(d, RegisterKind::Holding, 3), 0);
    EXPECT_EQ(d.base_values, d.values);
}

TEST(SimDevice, SentinelStartsRawAndParked) {
    Register r = holding(0, "probe", DataTypeKind::Int16);
    // Of several sentinels the first is the one the register starts with. It is a raw word, so the
    // scale applies only to the value shown: 32767 * 0.1 = 3276.7.
    r.sentinel = {32767, -32768};
    r.scale = core::Scale{core::ScaleKind::Mul, 0.1};
    SimDevice d = device_of(map_of({r}));
    EXPECT_EQ(word_at(d, RegisterKind::Holding, 0), 32767);
    EXPECT_DOUBLE_EQ(d.values[0], 3276.7);
    EXPECT_TRUE(d.parked[0]);
}

TEST(SimDevice, SeedsFollowXorshiftStar) {
    // One step of seed 1: 1 ^ (1 << 25) ^ ((1 ^ 1 << 25) >> 27) = 0x2000001.
    const Seeds s = seeds_from(1);
    // The state is multiplied by the generator's constant modulo 2^64, and that first output is
    // the noise seed.
    EXPECT_EQ(s.noise, 0x2000001ull * 0x2545F4914F6CDD1Dull);
    // An xorshift state of 0 would stay 0 for good, so seed 0 is replaced by a fixed constant;
    // both seeds then match those of the constant itself.
    const Seeds z = seeds_from(0);
    const Seeds k = seeds_from(0x9E3779B97F4A7C15ull);
    EXPECT_EQ(z.noise, k.noise);
    EXPECT_EQ(z.fault, k.fault);
    XorShift x{1};
    EXPECT_EQ(x.next(), s.noise);
}

TEST(SimDevice, RampStopsWhereTheTypeEnds) {
    SimDevice d = device_of(map_of({holding(0, "r")}));
    // The number has to be set before the generator, because setting a number turns the generator
    // to Fixed.
    ASSERT_TRUE(sim_set_register_number(d, 0, 65500));
    // The amount is a change per 60 ticks, so 600 adds 10 at each tick.
    ASSERT_TRUE(sim_set_generator(d, 0, Generator{GeneratorKind::Ramp, 0, 600}));
    std::vector<double> seen;
    for (int i = 0; i < 5; ++i) {
        sim_tick(d, fixed_local());
        seen.push_back(d.values[0]);
    }
    // The step after 65530 would reach 65540, beyond a uint16. It is left out whole, so the ramp
    // rests at 65530 and is not pushed up to 65535.
    EXPECT_EQ(seen, (std::vector<double>{65510, 65520, 65530, 65530, 65530}));
    EXPECT_EQ(word_at(d, RegisterKind::Holding, 0), 65530);
}

TEST(SimDevice, StepAndSineFollowTheTickCounter) {
    SimDevice d = device_of(map_of({holding(0, "step"), holding(1, "never"), [] {
                                        Register r = holding(2, "wave", DataTypeKind::Float32);
                                        return r;
                                    }()}));
    sim_set_generator(d, 0, Generator{GeneratorKind::Step, 3600, 1});
    // A period of 0 means no step at all, and must not end in a division by zero.
    sim_set_generator(d, 1, Generator{GeneratorKind::Step, 0, 1});
    // This number becomes the middle of the sine, so it too has to come before the generator.
    sim_set_register_number(d, 2, 10);
    // Over a period of 600 ticks the quarter at 150 is the peak, 10 + 0.3, and the wave passes its
    // middle again at 300 and 600.
    sim_set_generator(d, 2, Generator{GeneratorKind::Sine, 600, 0.3});
    for (int t = 1; t <= 7200; ++t) {
        sim_tick(d, fixed_local());
        if (t == 150) {
            EXPECT_NEAR(d.values[2], 10.3, 1e-9);
        }
        if (t == 300 || t == 600) {
            EXPECT_NEAR(d.values[2], 10.0, 1e-9);
        }
        if (t == 3599) {
            EXPECT_EQ(d.values[0], 0);
        }
        if (t == 3600) {
            EXPECT_EQ(d.values[0], 1);
        }
    }
    // Steps happened at ticks 3600 and 7200.
    EXPECT_EQ(d.values[0], 2);
    EXPECT_EQ(d.values[1], 0);
}

TEST(SimDevice, ColdRoomPresetAndClock) {
    SimDevice d = device_of(core::sample_map_cold_room());
    auto v = [&](std::string_view n) { return d.values[index_of(d, n)]; };
    EXPECT_DOUBLE_EQ(v("setpoint"), -18);
    EXPECT_DOUBLE_EQ(v("temp_room"), -18.4);
    EXPECT_DOUBLE_EQ(v("defrost_max_time"), 30);
    EXPECT_DOUBLE_EQ(v("compressor_hours"), 18342);
    // 10:20 minus 7 minutes.
    EXPECT_EQ(v("time_of_day"), 10 * 60 + 13);
    EXPECT_EQ(v("clock_day"), 15);
    EXPECT_EQ(v("clock_month"), 3);
    // The year register holds two digits, so 2026 reads as 26.
    EXPECT_EQ(v("clock_year"), 26);
    EXPECT_EQ(v("clock_hour"), 10);
    EXPECT_EQ(v("clock_minute"), 13);
    // The table word agrees with the value: 10 * 60 + 13 = 613 minutes since midnight.
    EXPECT_EQ(word_at(d, RegisterKind::Holding, 14), 613);
    // The probe that is not fitted starts at its sentinel and does not move.
    const std::size_t aux = index_of(d, "temp_aux");
    EXPECT_EQ(word_at(d, RegisterKind::Holding, 2), 32767);
    EXPECT_DOUBLE_EQ(d.values[aux], 3276.7);
    EXPECT_EQ(d.generators[index_of(d, "temp_room")], (Generator{GeneratorKind::Sine, 600, 0.3}));
    for (int i = 0; i < 3; ++i) sim_tick(d, fixed_local());
    EXPECT_DOUBLE_EQ(d.values[aux], 3276.7);
    // The holding registers 3..9 as a master reads them.
    std::vector<std::uint16_t> words;
    for (std::uint16_t a = 3; a <= 9; ++a) words.push_back(word_at(d, RegisterKind::Holding, a));
    // The setpoint of -18 at a scale of 0.1 goes out as -180, the word 0xFF4C that the read
    // replies further down carry.
    EXPECT_EQ(words, (std::vector<std::uint16_t>{static_cast<std::uint16_t>(-180), 20, 3, 0, 6, 80, 30}));
}

TEST(SimDevice, IrrigationPresetCoilsAndNextStart) {
    SimDevice d = device_of(core::sample_map_irrigation());
    const std::size_t ns = index_of(d, "next_start");
    // This register is not tied to the clock, so it keeps its preset value whatever local time the
    // device was given.
    EXPECT_FALSE(d.clock_fields[ns].has_value());
    EXPECT_EQ(d.values[ns], 1260);
    std::vector<std::uint16_t> coils(d.table(RegisterKind::Coil).words);
    EXPECT_EQ(coils, (std::vector<std::uint16_t>{0, 1, 1, 0, 0, 0, 1, 1}));
}

TEST(SimDevice, ClockRegistersByGroupAndName) {
    // Membership of the clock group and a known ending of the name are both needed: the same name
    // outside the group does not count, nor does an unknown ending inside it. A read-only time of
    // day counts without a group, a writable one does not, and a coil is refused even with a
    // fitting name.
    Register in_group = holding(0, "clock_day");
    in_group.group = "clock";
    Register outside = holding(1, "clock_day");
    Register no_suffix = holding(2, "clock_second");
    no_suffix.group = "clock";
    Register tod = holding(3, "tod", DataTypeKind::TimeOfDay);
    Register tod_w = writable(holding(4, "tod_w", DataTypeKind::TimeOfDay));
    Register coil;
    coil.kind = RegisterKind::Coil;
    coil.type = DataType::of(DataTypeKind::Bool);
    coil.group = "clock";
    coil.name = "day";
    EXPECT_EQ(clock_field_of(in_group), ClockField::Day);
    EXPECT_FALSE(clock_field_of(outside));
    EXPECT_FALSE(clock_field_of(no_suffix));
    EXPECT_EQ(clock_field_of(tod), ClockField::MinuteOfDay);
    EXPECT_FALSE(clock_field_of(tod_w));
    EXPECT_FALSE(clock_field_of(coil));
    // At the device level, the register tied to the clock shows day 15 and its namesake outside
    // the group starts at 0.
    SimDevice d = device_of(map_of({in_group, outside}));
    EXPECT_EQ(d.values[0], 15);
    EXPECT_EQ(d.values[1], 0);
}

TEST(SimDevice, ValueAndGeneratorCommandsRefuseWhatTheRegisterCannotTake) {
    core::Map m = core::sample_map_irrigation();
    SimDevice d = device_of(m);
    SimDevice cold = device_of(core::sample_map_cold_room());
    // A clock register follows the device's clock, so a value command is refused, although a
    // master may still write it in a request.
    EXPECT_FALSE(sim_set_register_number(cold, index_of(cold, "clock_day"), 3));
    EXPECT_FALSE(sim_set_register_number(d, index_of(d, "ec"), 70000));  // uint16
    // An index beyond the map is refused and must not be used to reach into the vectors.
    EXPECT_FALSE(sim_set_register_number(d, 999, 1));
    const std::size_t valve = index_of(d, "valve_1");
    // A coil has nothing for a moving generator to work on; Fixed is accepted because it leaves
    // the value alone.
    EXPECT_FALSE(sim_set_generator(d, valve, Generator{GeneratorKind::Noise, 0, 1}));
    EXPECT_TRUE(sim_set_generator(d, valve, Generator{GeneratorKind::Fixed, 0, 0}));
    // Any number other than 0 switches a coil on and is stored as 1, not as 5.
    EXPECT_TRUE(sim_set_register_number(d, valve, 5));
    EXPECT_EQ(d.values[valve], 1);
    EXPECT_EQ(word_at(d, RegisterKind::Coil, 0), 1);
}

TEST(SimDevice, PresetRegisterWithSentinelMovesOnlyOnceUnparked) {
    core::Map m = core::sample_map_cold_room();
    for (auto& r : m.registers) {
        // The preset gives this register a noise generator, so with a sentinel added it is parked
        // while a generator is already assigned.
        if (r.name == "temp_evaporator") r.sentinel = {32767};
    }
    SimDevice d = device_of(m);
    const std::size_t i = index_of(d, "temp_evaporator");
    EXPECT_TRUE(d.parked[i]);
    EXPECT_EQ(d.generators[i].kind, GeneratorKind::Noise);
    // Being parked outranks the generator, so the tick must not move the value.
    sim_tick(d, fixed_local());
    EXPECT_DOUBLE_EQ(d.values[i], 3276.7);
    // Choosing a generator unparks the register, and the ramp then starts from the sentinel's
    // value: -60 per 60 ticks takes 3276.7 to 3275.7 in one tick.
    ASSERT_TRUE(sim_set_generator(d, i, Generator{GeneratorKind::Ramp, 0, -60}));
    EXPECT_FALSE(d.parked[i]);
    sim_tick(d, fixed_local());
    EXPECT_NEAR(d.values[i], 3275.7, 1e-9);
    // Setting a number pins the register by turning the generator to Fixed, while the other
    // generator settings, here the amount, are kept.
    ASSERT_TRUE(sim_set_register_number(d, i, -20));
    EXPECT_EQ(d.generators[i].kind, GeneratorKind::Fixed);
    EXPECT_EQ(d.generators[i].amount, -60);
}

TEST(SimDevice, LogKeepsTheNewest5000) {
    SimShared s("c", nullptr, device_of(map_of({holding(0, "a")})));
    // One record more than the log holds pushes out the oldest, number 0, so the front is number
    // 1.
    for (std::uint64_t i = 0; i < 5001; ++i) {
        FrameRecord r;
        r.seq = i;
        sim_note_exchange(s, r);
    }
    EXPECT_EQ(s.device.log.size(), 5000u);
    EXPECT_EQ(s.device.log.front().seq, 1u);
}

TEST(SimDevice, ChangeCallbackFiresOncePerBatch) {
    int calls = 0;
    SimShared s(
        "c", [&] { ++calls; }, device_of(map_of({holding(0, "a")})));
    sim_note_exchange(s, FrameRecord{});
    // The change flag is still up from the first record, so no second call is made until
    // take_changed lowers it.
    sim_note_exchange(s, FrameRecord{});
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(s.take_changed());
    // The one byte is taken as the unit; there is no second byte, so the function is logged as 0.
    // The frame counter rises here but not for the two records noted above, which is why it ends
    // at 1.
    sim_note_unserved_frame(s, Bytes{0x01}, engine::frame_outcome::Malformed{"x"});
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(s.device.log.back().unit, 1);
    EXPECT_EQ(s.device.log.back().function, 0);
    EXPECT_EQ(s.device.frames_received, 1u);
}

// ---------------------------------------------------------------------------------------------------------
// Request serving

class SimServe : public ::testing::Test {
  protected:
    SimServe() : s("c", nullptr, device_of(core::sample_map_cold_room(), 1)) {}
    // The PDU of the device's answer, empty when it does not reply.
    Bytes rtu_reply(const Bytes& pdu, std::uint8_t unit = 1) {
        return rtu_pdu(serve(s, Transport::Rtu, unit, pdu).out);
    }
    double value(std::string_view n) { return s.device.values[index_of(s.device, n)]; }
    SimShared s;
};

TEST_F(SimServe, ExceptionsForBadRequests) {
    struct Case {
        const char* what;
        Bytes pdu;
        Bytes reply;
    };
    // An exception reply is the function with its top bit set, then the code: 01 for an unknown
    // function, 02 for an address that cannot be used that way, 03 for a bad value or count. The
    // quantity is checked too, so 126 registers give 03. A float cannot be written by halves, and
    // day and month sent together are judged as one date.
    const Case cases[] = {
        {"function 07", {0x07}, {0x87, 0x01}},
        {"function 2B", {0x2B, 0x0E, 0x01, 0x00}, {0xAB, 0x01}},
        {"quantity 126", fc03(0, 126), {0x83, 0x03}},
        {"past the end", fc03(65535, 2), {0x83, 0x02}},
        {"outside the table", fc03(20, 1), {0x83, 0x02}},
        {"short PDU", {0x03, 0x00}, {0x83, 0x03}},
        {"coils of a map without coils", core::encode_request_pdu(core::ReadCoils{0, 1}), {0x81, 0x02}},
        {"second word of a float32", fc06(13, 1), {0x86, 0x02}},
        {"first word only of a float32", fc16(12, {1}), {0x90, 0x02}},
        {"read-only register", fc06(0, 1), {0x86, 0x02}},
        {"read-only time of day", fc06(14, 600), {0x86, 0x02}},
        {"day 30 in February", fc16(15, {30, 2}), {0x90, 0x03}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rtu_reply(c.pdu), c.reply) << c.what;
    }
    // The refused February write left both clock fields as they were.
    EXPECT_DOUBLE_EQ(value("clock_day"), 15);
    EXPECT_DOUBLE_EQ(value("clock_month"), 3);
}

TEST_F(SimServe, ReadsServeTheTables) {
    // Seven registers make 14 data bytes, each word high byte first.
    EXPECT_EQ(rtu_reply(fc03(3, 7)), (Bytes{0x03, 14, 0xFF, 0x4C, 0, 20, 0, 3, 0, 0, 0, 6, 0, 80, 0, 30}));
    EXPECT_EQ(rtu_reply(core::encode_request_pdu(core::ReadInputRegisters{0, 1})), (Bytes{0x84, 0x02}));
}

TEST_F(SimServe, WritesOutsideTheLimitsClampOrRaise) {
    // setpoint: min -50, max 50, accepts -30..10, scale 0.1.
    EXPECT_EQ(rtu_reply(fc06(3, 150)), fc06(3, 150));
    // The request asks for 150 * 0.1 = 15 and the value stops at 10. The reply still echoes 150
    // while the table holds 100, so a master learns of the limit only by reading back.
    EXPECT_DOUBLE_EQ(value("setpoint"), 10);
    EXPECT_EQ(s.device.table(RegisterKind::Holding).words[3], 100);
    s.device.faults.exception_on_out_of_range = true;
    // -400 means -40, below the accepted -30. With this fault on, the write gets exception 03 and
    // the value stays at 10.
    EXPECT_EQ(rtu_reply(fc06(3, static_cast<std::uint16_t>(-400))), (Bytes{0x86, 0x03}));
    EXPECT_DOUBLE_EQ(value("setpoint"), 10);
    // clock_hour 25 where the map allows 0..23.
    EXPECT_EQ(rtu_reply(fc06(18, 25)), (Bytes{0x86, 0x03}));
    s.device.faults.exception_on_out_of_range = false;
    EXPECT_EQ(rtu_reply(fc06(18, 25)), fc06(18, 25));
    EXPECT_DOUBLE_EQ(value("clock_hour"), 23);
}

TEST_F(SimServe, AClockWriteMovesTheClock) {
    // 29 February exists in 2028 but not in 2026, so the three fields have to be applied together
    // before the date is checked. The reply to a multiple write gives just the start address and
    // the count.
    EXPECT_EQ(rtu_reply(fc16(15, {29, 2, 28})), (Bytes{0x10, 0, 15, 0, 3}));
    EXPECT_DOUBLE_EQ(value("clock_day"), 29);
    EXPECT_DOUBLE_EQ(value("clock_month"), 2);
    EXPECT_DOUBLE_EQ(value("clock_year"), 28);
    // The write moves the date only, and the clock stays seven minutes behind local time.
    EXPECT_DOUBLE_EQ(value("clock_minute"), 13);
    // The new offset carries on with the next tick.
    sim_tick(s.device, fixed_local());
    EXPECT_DOUBLE_EQ(value("clock_year"), 28);
}

TEST_F(SimServe, AWriteTheTypeCannotHoldIsRefusedWhole) {
    // A limit beyond the type: clamping would give a number a uint16 cannot carry.
    Register r = writable(holding(0, "odd"));
    r.min = 70000;
    SimShared odd("c", nullptr, device_of(map_of({r, writable(holding(1, "b"))})));
    Served got = serve(odd, Transport::Rtu, 1, fc16(0, {5, 9}));
    // The value 5 would be raised to the minimum of 70000, which the word cannot hold, so the
    // request gets exception 03.
    EXPECT_EQ(rtu_pdu(got.out), (Bytes{0x90, 0x03}));
    EXPECT_EQ(odd.device.table(RegisterKind::Holding).words, (std::vector<std::uint16_t>{0, 0}));
    // The second value was valid by itself, but a refused request must store none of its
    // registers.
    EXPECT_EQ(odd.device.values[1], 0);
}

TEST_F(SimServe, CoilWritesNeedWritableCoils) {
    SimShared irr("c", nullptr, device_of(core::sample_map_irrigation()));
    Served got = serve(irr, Transport::Rtu, 1,
                       core::encode_request_pdu(core::WriteMultipleCoils{0, {true, false, true}}));
    EXPECT_EQ(rtu_pdu(got.out), (Bytes{0x0F, 0, 0, 0, 3}));
    EXPECT_EQ(irr.device.table(RegisterKind::Coil).words[0], 1);
    EXPECT_EQ(irr.device.table(RegisterKind::Coil).words[1], 0);
    got = serve(irr, Transport::Rtu, 1, core::encode_request_pdu(core::ReadCoils{0, 8}));
    // Coils are packed lowest address first into the lowest bit: 0 and 2 were just switched on,
    // and 6 and 7 are on from the preset.
    EXPECT_EQ(rtu_pdu(got.out), (Bytes{0x01, 1, 0b11000101}));
    got = serve(irr, Transport::Rtu, 1, core::encode_request_pdu(core::WriteSingleCoil{7, false}));
    EXPECT_EQ(rtu_pdu(got.out), core::encode_request_pdu(core::WriteSingleCoil{7, false}));
    // The table ends at coil 7, so this address is refused with 02.
    got = serve(irr, Transport::Rtu, 1, core::encode_request_pdu(core::WriteSingleCoil{8, true}));
    EXPECT_EQ(rtu_pdu(got.out), (Bytes{0x85, 0x02}));
}

TEST_F(SimServe, UnitFilter) {
    SimShared ten("c", nullptr, device_of(core::sample_map_cold_room(), 10));
    // Over TCP a device with unit 10 also takes unit 255, and answers with the 255 and the
    // transaction id it was sent. The length of 5 counts unit, function, byte count and two data
    // bytes.
    Served tcp = serve(ten, Transport::Tcp, 255, fc03(3, 1), 0x1234);
    EXPECT_EQ(tcp.out, (Bytes{0x12, 0x34, 0, 0, 0, 5, 255, 0x03, 2, 0xFF, 0x4C}));
    Served on_rtu = serve(ten, Transport::Rtu, 255, fc03(3, 1));
    EXPECT_FALSE(on_rtu.result.replied);
    EXPECT_TRUE(std::holds_alternative<engine::frame_outcome::Timeout>(on_rtu.result.record.outcome));
    Served other = serve(ten, Transport::Tcp, 11, fc03(3, 1));
    EXPECT_FALSE(other.result.replied);
    EXPECT_TRUE(other.out.empty());
    // A broadcast write is applied and not answered.
    Served bc = serve(ten, Transport::Rtu, 0, fc06(7, 12));
    EXPECT_FALSE(bc.result.replied);
    EXPECT_TRUE(std::holds_alternative<engine::frame_outcome::Ok>(bc.result.record.outcome));
    EXPECT_FALSE(bc.result.record.reply.has_value());
    EXPECT_EQ(ten.device.table(RegisterKind::Holding).words[7], 12);
    // Requests the device does not answer are counted as well. Records are numbered from 0, so the
    // fourth has number 3.
    EXPECT_EQ(ten.device.frames_received, 4u);
    EXPECT_EQ(bc.result.record.seq, 3u);
}

TEST_F(SimServe, SilenceDropsEveryNthRequestAndItsWrite) {
    s.device.faults.silence_on = true;
    s.device.faults.silence_every = 3;
    std::vector<bool> answered;
    for (std::uint16_t i = 1; i <= 9; ++i) {
        Served r = serve(s, Transport::Tcp, 1, fc06(7, i));
        answered.push_back(r.result.replied);
        // The third request is dropped before it is carried out, so the register still holds the 2
        // written by the second.
        if (i == 3) {
            EXPECT_EQ(s.device.table(RegisterKind::Holding).words[7], 2);
        }
    }
    EXPECT_EQ(answered, (std::vector<bool>{true, true, false, true, true, false, true, true, false}));
}

TEST_F(SimServe, BadCrcFlipsOneBitOnRtuOnly) {
    s.device.faults.bad_crc_on = true;
    s.device.faults.bad_crc_percent = 100;
    for (int i = 0; i < 20; ++i) {
        Served r = serve(s, Transport::Rtu, 1, fc03(3, 2));
        const Bytes& f = r.out;
        // The CRC covers everything before its own two bytes. Working it out again from the reply
        // shows that the fault left the data alone and changed one bit of the CRC.
        const std::uint16_t good = core::crc16(core::ByteView(f.data(), f.size() - 2));
        // RTU sends the low byte of the CRC first.
        const auto got = static_cast<std::uint16_t>(f[f.size() - 2] | f[f.size() - 1] << 8);
        EXPECT_EQ(__builtin_popcount(good ^ got), 1);
        const auto* o = std::get_if<engine::frame_outcome::CrcMismatch>(&r.result.record.outcome);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->computed, good);
        EXPECT_EQ(o->received, got);
        // The log keeps the damaged frame as sent, not the good one it was made from.
        EXPECT_EQ(*r.result.record.reply, f);
    }
    // A TCP frame has no CRC, so the same fault at 100 percent leaves this reply intact.
    Served t = serve(s, Transport::Tcp, 1, fc03(3, 1), 1);
    EXPECT_EQ(t.out, (Bytes{0, 1, 0, 0, 0, 5, 1, 0x03, 2, 0xFF, 0x4C}));
}

TEST_F(SimServe, DelayHitsOnlyWithAShare) {
    s.device.faults.delay_on = true;
    s.device.faults.delay_ms = 250;
    s.device.faults.delay_percent = 0;
    // The delay is handed back in the result and not waited for here, so the test does not slow
    // down. At 0 percent it stays 0 although the fault is switched on.
    EXPECT_EQ(serve(s, Transport::Tcp, 1, fc03(3, 1)).result.delay.count(), 0);
    s.device.faults.delay_percent = 100;
    EXPECT_EQ(serve(s, Transport::Tcp, 1, fc03(3, 1)).result.delay.count(), 250);
    s.device.faults.delay_percent = 50;
    int hits = 0;
    // About 100 hits in 200 are expected at 50 percent. The bounds of 40 and 160 are wide enough
    // for any reasonable seed, yet rule out a share that is ignored or taken as all.
    for (int i = 0; i < 200; ++i) hits += serve(s, Transport::Tcp, 1, fc03(3, 1)).result.delay.count() != 0;
    EXPECT_GT(hits, 40);
    EXPECT_LT(hits, 160);
}
