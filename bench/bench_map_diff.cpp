// Comparison of two generated 5,000-register maps: once identical, once with 1 % of the
// registers changed, renamed or replaced.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "korvel/core/map.hpp"
#include "korvel/core/map_diff.hpp"

using namespace korvel::core;

namespace {

// Builds both maps before timing starts, so the loops measure diff_maps alone, and changed_copy
// decides where the two sides differ. The content depends only on n, which makes runs comparable.
// Addresses step by two, room for a Float32 without overlap, and reach 9998 for 5,000 registers,
// well within 16 bits.
Map generated_map(std::size_t n) {
    Map m;
    m.title = "Generated";
    m.category = "Benchmark";
    for (std::size_t i = 0; i < n; ++i) {
        Register r;
        r.address = static_cast<std::uint16_t>(i * 2);
        r.name = fmt::format("register_{:05}", i);
        r.label = fmt::format("Register number {}", i);
        r.type = DataType::of(i % 3 == 0 ? DataTypeKind::Float32 : DataTypeKind::Int16);
        r.scale = Scale{ScaleKind::Mul, 0.1};
        r.unit = "\u00B0C";
        if (i % 5 == 0) {
            r.writable = true;
            r.min = -50.0;
            r.max = 150.0;
        }
        if (i % 7 == 0) r.enum_labels = {{0, "off"}, {1, "on"}, {2, "fault"}};
        m.registers.push_back(std::move(r));
    }
    return m;
}

// One register in a hundred changed: a third moved, a third renamed, a third with a new scale and limit.
Map changed_copy(const Map& m) {
    Map out = m;
    for (std::size_t i = 0; i < out.registers.size(); i += 100) {
        Register& r = out.registers[i];
        // For 5,000 registers i / 100 runs from 0 to 49: 17 moves, 17 renames, 16 new scales.
        // Register 300 gives 3 % 3 = 0 and moves from address 600 to 601; that odd address can't
        // equal an untouched one, as those are all even.
        switch ((i / 100) % 3) {
            case 0:
                r.address = static_cast<std::uint16_t>(r.address + 1);
                break;
            case 1:
                r.name += "_renamed";
                break;
            default:
                r.scale = Scale{ScaleKind::Div, 10};
                // Every i here is a multiple of 5, so this replaces an existing maximum of 150.
                r.max = 1e16;
                break;
        }
    }
    return out;
}

void BM_DiffMapsIdentical(benchmark::State& state) {
    const Map a = generated_map(5000), b = a;
    for (auto _ : state) benchmark::DoNotOptimize(diff_maps(a, b));
}
BENCHMARK(BM_DiffMapsIdentical)->Unit(benchmark::kMillisecond);

void BM_DiffMapsOnePercentChanged(benchmark::State& state) {
    const Map a = generated_map(5000), b = changed_copy(a);
    std::size_t changes = 0;
    for (auto _ : state) {
        auto d = diff_maps(a, b);
        // Overwritten on each pass, so the counter shows one diff's size, not a sum.
        changes = d.size();
        benchmark::DoNotOptimize(d);
    }
    state.counters["changes"] = static_cast<double>(changes);
}
BENCHMARK(BM_DiffMapsOnePercentChanged)->Unit(benchmark::kMillisecond);

}  // namespace
