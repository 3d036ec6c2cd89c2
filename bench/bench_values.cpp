// Cost of the per-register work of a poll (decoding), of a write (encoding, block validation) and of
// planning the reads of a large map.
#include <benchmark/benchmark.h>

#include <vector>

#include <fmt/format.h>

#include "korvel/core/planner.hpp"
#include "korvel/core/value.hpp"
#include "korvel/core/write.hpp"

using namespace korvel::core;

namespace {

Register make_register(DataType t, Scale s = {}, double offset = 0.0, WordOrder o = WordOrder::ABCD) {
    Register r;
    r.type = t;
    r.scale = s;
    r.offset = offset;
    r.order = o;
    return r;
}

// One register per decoding path: plain and scaled integers, floats, bits with names, enum, text.
std::vector<Register> sample_registers() {
    std::vector<Register> regs = {
        make_register(DataType::of(DataTypeKind::Int16)),
        make_register(DataType::of(DataTypeKind::Int16), Scale{ScaleKind::Div, 10}),
        make_register(DataType::of(DataTypeKind::Uint32), Scale{ScaleKind::Mul, 0.01}, 2.0, WordOrder::CDAB),
        make_register(DataType::of(DataTypeKind::Float32)),
        make_register(DataType::of(DataTypeKind::Float32), Scale{ScaleKind::Mul, 0.1}, 0.0, WordOrder::DCBA),
        make_register(DataType::of(DataTypeKind::Float64)),
        make_register(DataType::of(DataTypeKind::Uint64)),
        make_register(DataType::of(DataTypeKind::Bits)),
        make_register(DataType::of(DataTypeKind::Enum)),
        make_register(DataType::of(DataTypeKind::TimeOfDay)),
        make_register(DataType::of(DataTypeKind::Bcd16)),
        make_register(DataType::ascii(16)),
    };
    regs[7].bits = {"Run", "Fault", "Alarm", "Remote"};
    regs[8].enum_labels = {{0, "Off"}, {1, "Heating"}, {2, "Cooling"}};
    return regs;
}

const std::vector<std::uint16_t> kWords = {0x4048, 0xF5C3, 0x4142, 0x4344, 0x4546, 0x4748, 0x494A, 0x4B4C};

void BM_DecodeRegisterValue(benchmark::State& state) {
    const auto regs = sample_registers();
    const Register& r = regs[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(fmt::format("{}{}", fmt_data_type(r.type), r.scale == Scale{} ? "" : " scaled"));
    for (auto _ : state) benchmark::DoNotOptimize(decode_register_value(r, kWords));
}
BENCHMARK(BM_DecodeRegisterValue)->DenseRange(0, 11);

// The same registers decoded to their value alone, as a chart point or a served write needs it.
void BM_DecodeRegisterNumber(benchmark::State& state) {
    const auto regs = sample_registers();
    const Register& r = regs[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(fmt::format("{}{}", fmt_data_type(r.type), r.scale == Scale{} ? "" : " scaled"));
    for (auto _ : state) benchmark::DoNotOptimize(decode_register_number(r, kWords));
}
BENCHMARK(BM_DecodeRegisterNumber)->DenseRange(0, 11);

void BM_EncodeRegisterValue(benchmark::State& state) {
    const auto regs = sample_registers();
    const Register& r = regs[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(fmt::format("{}{}", fmt_data_type(r.type), r.scale == Scale{} ? "" : " scaled"));
    double v = 21.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(encode_register_value(r, v));
        v = v < 1000 ? v + 0.75 : 21.5;
    }
}
// ascii:16 (index 11) only fails, and is left out.
BENCHMARK(BM_EncodeRegisterValue)->DenseRange(0, 10);

void BM_FormatFixedDecimals(benchmark::State& state) {
    double v = -1234.5678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_fixed_decimals(v, 2));
        v += 0.001;
    }
}
BENCHMARK(BM_FormatFixedDecimals);

// A generated map of n registers of every kind and width, with gaps, as a large device has.
Map generated_map(std::size_t n) {
    Map m;
    m.max_per_read = 125;
    const DataType types[] = {DataType::of(DataTypeKind::Uint16), DataType::of(DataTypeKind::Float32),
                              DataType::of(DataTypeKind::Int64), DataType::ascii(10),
                              DataType::of(DataTypeKind::Bits)};
    const RegisterKind kinds[] = {RegisterKind::Holding, RegisterKind::Input, RegisterKind::Coil,
                                  RegisterKind::Discrete};
    std::uint32_t address[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        Register r;
        const std::size_t k = (i * 7) % 4;
        r.kind = kinds[k];
        r.type = types[(i * 3) % 5];
        r.address = static_cast<std::uint16_t>(address[k] % 65536);
        r.name = fmt::format("r{}", i);
        // Mostly packed, now and then a gap that splits the reads.
        address[k] += register_width(r) + ((i % 17 == 0) ? 12 : (i % 5 == 0 ? 3 : 0));
        m.registers.push_back(std::move(r));
    }
    // Map order is not address order in real documents.
    for (std::size_t i = 0; i + 3 < m.registers.size(); i += 7) std::swap(m.registers[i], m.registers[i + 3]);
    return m;
}

void BM_PlanReadBlocks(benchmark::State& state) {
    const Map m = generated_map(static_cast<std::size_t>(state.range(0)));
    std::size_t blocks = 0;
    for (auto _ : state) {
        auto plan = plan_read_blocks(m);
        blocks = plan.size();
        benchmark::DoNotOptimize(plan);
    }
    state.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK(BM_PlanReadBlocks)->Arg(5000)->Arg(10000);

// One full FC16 block against a 5,000-register map: every register overlapping it is decoded and checked.
void BM_ValidateWriteBlock(benchmark::State& state) {
    Map m = generated_map(5000);
    for (auto& r : m.registers) {
        r.writable = true;
        r.max = 1e12;
    }
    const std::vector<BlockWriteItem> blocks = {{std::vector<std::uint16_t>(123, 1), 1000, 1}};
    for (auto _ : state) benchmark::DoNotOptimize(validate_write_blocks(blocks, m.registers, false));
}
BENCHMARK(BM_ValidateWriteBlock);

}  // namespace
