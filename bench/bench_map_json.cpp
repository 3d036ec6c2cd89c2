// Reading and writing a generated 5,000-register map document.
#include <benchmark/benchmark.h>

#include <string>

#include "korvel/core/map_json.hpp"

using namespace korvel::core;

namespace {

// Feeds both directions: one benchmark serialises this map on every pass, the other serialises it
// once before timing and then only parses the text. Optional fields follow different moduli of the
// index, so registers carry many different combinations of them, yet the document is the same on
// every run.
Map generated_map(std::size_t registers) {
    Map m;
    m.title = "Generated plant";
    m.category = "bench";
    m.max_per_read = 100;
    m.registers.reserve(registers);
    for (std::size_t i = 0; i < registers; ++i) {
        Register r;
        r.address = static_cast<std::uint16_t>(i * 2);
        r.name = "reg_" + std::to_string(i);
        r.label = "Register " + std::to_string(i);
        r.kind = i % 7 == 0 ? RegisterKind::Input : RegisterKind::Holding;
        switch (i % 5) {
            case 0:
                r.type = DataType::of(DataTypeKind::Float32);
                break;
            case 1:
                r.type = DataType::of(DataTypeKind::Int16);
                r.scale = Scale{ScaleKind::Div, 10.0};
                break;
            case 2:
                r.type = DataType::of(DataTypeKind::Enum);
                r.enum_labels = {{0, "Off"}, {1, "On"}, {2, "Fault"}};
                break;
            case 3:
                r.type = DataType::of(DataTypeKind::Bits);
                r.bits = {"run", "alarm", "remote"};
                break;
            default:
                r.type = DataType::of(DataTypeKind::Uint32);
                r.order = WordOrder::CDAB;
                break;
        }
        r.offset = i % 3 == 0 ? -273.15 : 0.0;
        // The literal is split because a hex escape takes in every hex digit after it: joined, the
        // C would become part of \xB0.
        r.unit = i % 2 ? "\xC2\xB0"
                         "C"
                       : "kPa";
        r.writable = i % 4 == 0;
        if (r.writable) {
            r.min = -100.0;
            r.max = 1000.5;
            r.accepts = std::pair{-50.0, 950.0};
        }
        if (i % 11 == 0) r.sentinel = {32767, -32768};
        // The remainder keeps the second value within 0 to 15: register 26 gets 10.
        if (i % 13 == 0) r.invalid_when = BitRef{9, static_cast<std::uint8_t>(i % 16)};
        // The embedded quotes make the writer escape and the reader unescape.
        if (i % 17 == 0) r.note = "checked \"weekly\"";
        m.registers.push_back(std::move(r));
    }
    return m;
}

void BM_MapToJson(benchmark::State& state) {
    const Map m = generated_map(5000);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string doc = map_to_json(m);
        // Summed over all passes, since SetBytesProcessed expects the total for the run and not
        // the size of one document.
        bytes += doc.size();
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_MapToJson)->Unit(benchmark::kMillisecond);

void BM_MapFromJson(benchmark::State& state) {
    const std::string doc = map_to_json(generated_map(5000));
    for (auto _ : state) {
        auto r = map_from_json(doc);
        // Without this check, a document rejected early would be reported as a very fast read.
        if (!r.ok()) state.SkipWithError("generated map did not read back");
        benchmark::DoNotOptimize(r);
    }
    // The text never changes, so its size times the iteration count gives the total.
    state.SetBytesProcessed(static_cast<std::int64_t>(doc.size() * state.iterations()));
}
BENCHMARK(BM_MapFromJson)->Unit(benchmark::kMillisecond);

}  // namespace
