/*
 * Checks how registers become Modbus requests: the read for each kind, the write for a register
 * and its words, and the read that confirms a write afterwards. Tables pair each input with the
 * exact request or the exact error text expected. Writes follow the register's kind and width, and
 * the function code of the request built is compared with the one predicted separately, so the two
 * cannot drift apart.
 */
#include "korvel/core/register_request.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace korvel::core;

namespace {

using Words = std::vector<std::uint16_t>;

// The name reaches the expected error texts, which all begin with "setpoint" when the register
// itself is at fault. Address 7 and writable are the defaults, so a row states only what it
// departs from.
Register reg(RegisterKind kind, DataType type, std::uint16_t address = 7, bool writable = true) {
    Register r;
    r.name = "setpoint";
    r.kind = kind;
    r.type = type;
    r.address = address;
    r.writable = writable;
    return r;
}

TEST(RegisterRequest, EachKindIsReadWithItsOwnFunction) {
    const struct {
        RegisterKind kind;
        std::uint8_t code;
        Request request;
    } cases[] = {
        {RegisterKind::Coil, 1, ReadCoils{10, 8}},
        {RegisterKind::Discrete, 2, ReadDiscreteInputs{10, 8}},
        {RegisterKind::Holding, 3, ReadHoldingRegisters{10, 8}},
        {RegisterKind::Input, 4, ReadInputRegisters{10, 8}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_function_code(c.kind), c.code);
        EXPECT_EQ(read_request(c.kind, 10, 8), c.request);
        // The code is checked twice, once as predicted from the kind and once as read from the
        // request built, to keep both routes in step.
        EXPECT_EQ(function_code(read_request(c.kind, 10, 8)), c.code);
    }
}

TEST(RegisterRequest, WriteFunctionCodeByKindAndWidth) {
    EXPECT_EQ(write_function_code(RegisterKind::Coil, 1), 5);
    EXPECT_EQ(write_function_code(RegisterKind::Holding, 1), 6);
    EXPECT_EQ(write_function_code(RegisterKind::Holding, 2), 16);
    EXPECT_EQ(write_function_code(RegisterKind::Holding, 4), 16);
    // Input registers and discrete inputs are read-only in Modbus, so 0 stands for "no write
    // function".
    EXPECT_EQ(write_function_code(RegisterKind::Input, 1), 0);
    EXPECT_EQ(write_function_code(RegisterKind::Discrete, 1), 0);
}

TEST(RegisterRequest, TheWriteOfEachRegisterWidth) {
    // Words are expected in the request in the order given, with no swapping: {0x4049, 0x0FDB}
    // goes out as it is. A coil takes one word and is on for any value but 0, hence the 0x8000
    // row. The int32 at 65534 fills 65534 and 65535 and is the last two-word write that fits.
    const struct {
        const char* name;
        Register r;
        Words words;
        Request request;
    } cases[] = {
        {"coil on", reg(RegisterKind::Coil, DataType::of(DataTypeKind::Bool)), {1}, WriteSingleCoil{7, true}},
        {"coil off",
         reg(RegisterKind::Coil, DataType::of(DataTypeKind::Bool)),
         {0},
         WriteSingleCoil{7, false}},
        {"coil, any word not 0",
         reg(RegisterKind::Coil, DataType::of(DataTypeKind::Bool)),
         {0x8000},
         WriteSingleCoil{7, true}},
        {"uint16",
         reg(RegisterKind::Holding, DataType::of(DataTypeKind::Uint16)),
         {0x1234},
         WriteSingleRegister{7, 0x1234}},
        {"ascii:2 in one word",
         reg(RegisterKind::Holding, DataType::ascii(2)),
         {0x4142},
         WriteSingleRegister{7, 0x4142}},
        {"float32",
         reg(RegisterKind::Holding, DataType::of(DataTypeKind::Float32)),
         {0x4049, 0x0FDB},
         WriteMultipleRegisters{7, {0x4049, 0x0FDB}}},
        {"int64",
         reg(RegisterKind::Holding, DataType::of(DataTypeKind::Int64)),
         {1, 2, 3, 4},
         WriteMultipleRegisters{7, {1, 2, 3, 4}}},
        {"int32 ending on the last address",
         reg(RegisterKind::Holding, DataType::of(DataTypeKind::Int32), 65534),
         {1, 2},
         WriteMultipleRegisters{65534, {1, 2}}},
    };
    for (const auto& c : cases) {
        const auto r = register_write_request(c.r, c.words);
        // Must stop here on failure, because value() is read next.
        ASSERT_TRUE(r.ok()) << c.name << ": " << to_string(r.error());
        EXPECT_EQ(r.value(), c.request) << c.name;
        // The width decides the function: float32 is two words and must give 16, while ascii:2
        // fits one word and gives 6.
        EXPECT_EQ(function_code(r.value()), write_function_code(c.r.kind, register_width(c.r))) << c.name;
    }
}

TEST(RegisterRequest, WritesThatCannotGoOut) {
    // The input and discrete rows keep writable set, so they show that the kind alone is enough to
    // refuse a write. The last two rows have the right number of words and fail on the request
    // itself: 65535 + 2 runs off the end, and 250 characters make 125 words, above the 123 that
    // one write can carry.
    const struct {
        const char* name;
        Register r;
        Words words;
        std::string text;
    } cases[] = {
        {"not writable",
         reg(RegisterKind::Holding, DataType::of(DataTypeKind::Uint16), 7, false),
         {1},
         "setpoint is not writable"},
        {"input register",
         reg(RegisterKind::Input, DataType::of(DataTypeKind::Uint16)),
         {1},
         "setpoint is not writable"},
        {"discrete input",
         reg(RegisterKind::Discrete, DataType::of(DataTypeKind::Bool)),
         {1},
         "setpoint is not writable"},
        {"too few words",
         reg(RegisterKind::Holding, DataType::of(DataTypeKind::Float32)),
         {1},
         "setpoint takes 2 words, got 1"},
        {"too many words",
         reg(RegisterKind::Holding, DataType::of(DataTypeKind::Uint16)),
         {1, 2},
         "setpoint takes 1 words, got 2"},
        {"no words",
         reg(RegisterKind::Holding, DataType::of(DataTypeKind::Uint16)),
         {},
         "setpoint takes 1 words, got 0"},
        {"past the last address",
         reg(RegisterKind::Holding, DataType::of(DataTypeKind::Int32), 65535),
         {1, 2},
         "address 65535 + quantity 2 runs past 65535"},
        {"more than one FC16 carries", reg(RegisterKind::Holding, DataType::ascii(250)), Words(125, 0x2020),
         "quantity 125 outside 1 to 123"},
    };
    for (const auto& c : cases) {
        const auto r = register_write_request(c.r, c.words);
        ASSERT_FALSE(r.ok()) << c.name;
        // The whole text is compared, so rewording a message means changing this table too.
        EXPECT_EQ(to_string(r.error()), c.text) << c.name;
    }
}

TEST(RegisterRequest, AWriteIsCheckedByReadingTheSameRegistersBack) {
    EXPECT_EQ(read_back_request(WriteSingleCoil{5, true}), Request(ReadCoils{5, 1}));
    // The quantity comes from the number of values written: three coils from 5 are read back as
    // ReadCoils{5, 3}.
    EXPECT_EQ(read_back_request(WriteMultipleCoils{5, {true, false, true}}), Request(ReadCoils{5, 3}));
    EXPECT_EQ(read_back_request(WriteSingleRegister{9, 1}), Request(ReadHoldingRegisters{9, 1}));
    EXPECT_EQ(read_back_request(WriteMultipleRegisters{9, {1, 2, 3, 4}}),
              Request(ReadHoldingRegisters{9, 4}));
    // A read changes nothing, so there is nothing to confirm and the result is empty.
    EXPECT_EQ(read_back_request(ReadHoldingRegisters{9, 4}), std::nullopt);
    EXPECT_EQ(read_back_request(ReadCoils{9, 4}), std::nullopt);
}

}  // namespace
