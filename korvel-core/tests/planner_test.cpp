/*
 * Checks how a register map is turned into block reads. A table of hand-worked maps fixes the
 * rules for gaps, limits, widths and the end of the address space, and a second test covers
 * planning for one kind and the sorting helpers. Then random maps go through both the planner and
 * a slow reference planner written here, and the two plans must match. Each random plan is also
 * tested directly for legal block sizes and full coverage, so a mistake shared by both planners
 * can still be caught. Plans are compared as text, which makes order part of the result.
 */
#include "korvel/core/planner.hpp"

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace korvel::core;

namespace {

constexpr RegisterKind C = RegisterKind::Coil;
constexpr RegisterKind D = RegisterKind::Discrete;
constexpr RegisterKind H = RegisterKind::Holding;
constexpr RegisterKind I = RegisterKind::Input;

// The defaults give a one-word holding register, so a table row spells out only what matters to
// its case.
Register reg(std::uint16_t address, RegisterKind kind = H, DataType type = DataType::of(DataTypeKind::Uint16),
             std::string name = {}) {
    Register r;
    r.address = address;
    r.kind = kind;
    r.type = type;
    r.name = std::move(name);
    return r;
}

// The default limit of 64 is well above the short spans in most rows, so there the gap rule
// decides and not the limit.
Map map_of(std::vector<Register> regs, std::uint16_t max_per_read = 64) {
    Map m;
    m.max_per_read = max_per_read;
    m.registers = std::move(regs);
    return m;
}

// Renders a plan as one string, such as "h{0, 10}" for ten holding registers from 0, so that a
// failed comparison prints both plans whole. An empty plan gives an empty string.
std::string show(const std::vector<ReadBlock>& blocks) {
    std::string s;
    for (const auto& b : blocks) {
        s += fmt::format("{}{{{}, {}}}", fmt_register_kind(b.kind).substr(0, 1), b.start, b.count);
    }
    return s;
}

const DataType kU32 = DataType::of(DataTypeKind::Uint32);
const DataType kF32 = DataType::of(DataTypeKind::Float32);
const DataType kF64 = DataType::of(DataTypeKind::Float64);

}  // namespace

TEST(PlanReadBlocks, WorkedExamples) {
    struct Case {
        const char* what;
        Map map;
        std::vector<ReadBlock> want;
    };
    // A gap counts the unused addresses between the end of one span and the next register.
    // Registers 0 and 9 leave 1 to 8 unused, which is 8 and joins; 0 and 10 leave 9 and split. The
    // joined span must also fit the limit: a uint32 at 8 makes 0 to 9, ten words, too many for a
    // limit of 9, while at 7 it makes nine and fits.
    const Case cases[] = {
        {"empty map", map_of({}), {}},
        {"gap of 8 joins", map_of({reg(0), reg(9)}), {{0, 10, H}}},
        {"gap of 9 splits", map_of({reg(0), reg(10)}), {{0, 1, H}, {10, 1, H}}},
        {"limit 4", map_of({reg(0), reg(1), reg(2), reg(3), reg(4)}, 4), {{0, 4, H}, {4, 1, H}}},
        {"limit 0 behaves as 1", map_of({reg(0), reg(1)}, 0), {{0, 1, H}, {1, 1, H}}},
        {"limit 200 behaves as 125",
         map_of({reg(0, H, DataType::ascii(255))}, 200),
         {{0, 125, H}, {125, 3, H}}},
        {"register wider than the limit", map_of({reg(100, H, kF64)}, 3), {{100, 3, H}, {103, 1, H}}},
        {"wide register cut into reads",
         map_of({reg(0, H, DataType::ascii(20)), reg(12)}, 4),
         {{0, 4, H}, {4, 4, H}, {8, 2, H}, {12, 1, H}}},
        {"ascii:5 is 3 wide", map_of({reg(0, H, DataType::ascii(5))}), {{0, 3, H}}},
        {"ascii:1 is 1 wide", map_of({reg(0, H, DataType::ascii(1))}), {{0, 1, H}}},
        {"span clipped at 65536", map_of({reg(65535, I, kF32)}), {{65535, 1, I}}},
        {"float64 clipped at 65536", map_of({reg(65534, H, kF64)}), {{65534, 2, H}}},
        {"kinds in rank order",
         map_of({reg(5, I), reg(3, C), reg(7, H), reg(1, D)}),
         {{3, 1, C}, {1, 1, D}, {7, 1, H}, {5, 1, I}}},
        {"same address shares a read", map_of({reg(7), reg(7, H, kU32)}), {{7, 2, H}}},
        {"nested register", map_of({reg(10, H, kF64), reg(11), reg(15)}), {{10, 6, H}}},
        {"coil typed float32 is one coil", map_of({reg(0, C, kF32), reg(1, C, kF32)}), {{0, 2, C}}},
        {"map order does not matter", map_of({reg(16), reg(0), reg(8)}), {{0, 17, H}}},
        {"joining must fit the limit", map_of({reg(0), reg(8, H, kU32)}, 9), {{0, 1, H}, {8, 2, H}}},
        {"joining up to the limit", map_of({reg(0), reg(7, H, kU32)}, 9), {{0, 9, H}}},
        {"end of the address space", map_of({reg(65530), reg(65535)}), {{65530, 6, H}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(plan_read_blocks(c.map)), show(c.want)) << c.what;
    }
}

TEST(PlanReadBlocks, ForKindAndTheHelpers) {
    // The order is deliberately mixed. Coils 1 and 3 count one address each despite their 32-bit
    // types and join over address 2; the holding registers cover 0 to 1 and 2 to 3, with h2b lying
    // inside h2a.
    const Map m = map_of({reg(5, I), reg(3, C, kF32, "c3"), reg(2, H, kU32, "h2a"), reg(1, C, kU32, "c1"),
                          reg(2, H, DataType{}, "h2b"), reg(0, H, kF32, "h0")});
    EXPECT_EQ(show(plan_read_blocks_for_kind(m, C)), "c{1, 3}");
    EXPECT_EQ(show(plan_read_blocks_for_kind(m, D)), "");
    EXPECT_EQ(show(plan_read_blocks_for_kind(m, H)), "h{0, 4}");

    const auto kinds = kinds_in_map_ordered(m.registers);
    // Discrete is left out because the map has no such register; the rest come in rank order, not
    // map order.
    EXPECT_EQ(kinds, (std::vector<RegisterKind>{C, H, I}));
    EXPECT_TRUE(kinds_in_map_ordered({}).empty());

    const auto sorted = registers_of_kind_sorted(m.registers, H);
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0]->name, "h0");
    EXPECT_EQ(sorted[1]->name, "h2a");  // same address: map order kept
    EXPECT_EQ(sorted[2]->name, "h2b");
    EXPECT_EQ(sorted[1], &m.registers[2]);  // references into the map, not copies
}

namespace {

// The plan worked out the slow way: registers taken address by address (map order at one address), then
// walked one register at a time, blocks emitted one address at a time.
std::vector<ReadBlock> reference_plan_kind(const Map& map, RegisterKind kind) {
    // Limits outside 1 to 125 are pulled to the nearer end; 125 is the most registers one Modbus
    // read may ask for.
    const std::uint32_t limit = map.max_per_read == 0 ? 1 : (map.max_per_read > 125 ? 125 : map.max_per_read);
    // The set sorts the addresses and drops repeats, so registers that share an address are
    // reached by the inner loop once, not once per duplicate.
    std::set<std::uint32_t> addresses;
    for (const Register& r : map.registers) {
        if (r.kind == kind) addresses.insert(r.address);
    }
    std::vector<ReadBlock> out;
    // Cuts the half-open span from s to e into blocks. With a limit of 4, the span 0 to 10 gives
    // {0, 4}, {4, 4} and {8, 2}.
    auto emit = [&](std::uint32_t s, std::uint32_t e) {
        std::uint32_t start = s;
        std::uint32_t n = 0;
        for (std::uint32_t a = s; a < e; ++a) {
            ++n;
            // A block closes when it is full or when this is the last address; without the second
            // test the short tail would be lost.
            if (n == limit || a + 1 == e) {
                out.push_back({static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(n), kind});
                start = a + 1;
                n = 0;
            }
        }
    };
    bool have = false;
    std::uint32_t s = 0;
    std::uint32_t e = 0;
    for (const std::uint32_t a : addresses) {
        for (const Register& reg_at : map.registers) {
            if (reg_at.kind != kind || reg_at.address != a) continue;
            const Register* r = &reg_at;
            std::uint32_t w = 1;
            // Coils and discrete inputs take one address whatever their data type says, so width
            // is looked up for word registers only.
            if (kind == RegisterKind::Input || kind == RegisterKind::Holding) {
                switch (r->type.kind) {
                    case DataTypeKind::Int32:
                    case DataTypeKind::Uint32:
                    case DataTypeKind::Float32:
                        w = 2;
                        break;
                    case DataTypeKind::Int64:
                    case DataTypeKind::Uint64:
                    case DataTypeKind::Float64:
                        w = 4;
                        break;
                    case DataTypeKind::Ascii:
                        // Two characters fit in a word and an odd one takes a word of its own: 5
                        // characters need 3 words, 255 need 128.
                        w = (r->type.ascii_chars + 1u) / 2u;
                        break;
                    default:
                        w = 1;
                }
            }
            // The sum is 32 bits wide, so a float32 at 65535 reaches 65537 and is clipped to 65536
            // rather than wrapping to a low address.
            const std::uint32_t b = std::min<std::uint32_t>(a + w, 65536);
            // The overlap test has to come first: a - e is unsigned and would wrap to a huge gap
            // when a lies inside the span. The limit is tested on the merged span, and max(e, b)
            // keeps a nested register from shortening it.
            if (have && (a < e || a - e <= 8) && std::max(e, b) - s <= limit) {
                e = std::max(e, b);
                continue;
            }
            if (have) emit(s, e);
            s = a, e = b, have = true;
        }
    }
    // The loop emits a span only when a later register starts a new one, so the last is still open
    // here; with no registers of this kind there is none.
    if (have) emit(s, e);
    return out;
}

std::vector<ReadBlock> reference_plan(const Map& map) {
    std::vector<ReadBlock> out;
    for (RegisterKind k : {C, D, H, I}) {
        auto part = reference_plan_kind(map, k);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Map random_map(std::mt19937_64& rng) {
    static const std::array<DataType, 8> types = {DataType{},
                                                  DataType::of(DataTypeKind::Int32),
                                                  DataType::of(DataTypeKind::Float64),
                                                  DataType::of(DataTypeKind::Bool),
                                                  DataType::ascii(1),
                                                  DataType::ascii(7),
                                                  DataType::ascii(255),
                                                  DataType::of(DataTypeKind::Bits)};
    Map m;
    // 0, 200 and 65535 exercise the clamping, and the small limits force wide registers to be cut
    // up.
    const std::uint16_t limits[] = {0, 1, 2, 3, 4, 8, 10, 64, 125, 200, 65535};
    m.max_per_read = limits[rng() % std::size(limits)];
    // From 0 to 59 registers, so empty maps occur too.
    const std::size_t n = rng() % 60;
    // Addresses crowd a few areas (so gaps, overlaps and the end of the address space all occur).
    const std::uint32_t bases[] = {0, 100, 1000, 65500};
    for (std::size_t i = 0; i < n; ++i) {
        Register r;
        r.kind = static_cast<RegisterKind>(rng() % 4);
        r.type = types[rng() % types.size()];
        // 65500 + 39 would be 65539, so addresses are held at 65535 before the narrowing cast.
        r.address = static_cast<std::uint16_t>(std::min<std::uint32_t>(bases[rng() % 4] + rng() % 40, 65535));
        r.name = fmt::format("r{}", i);
        m.registers.push_back(r);
    }
    return m;
}

// Uses the library's own width, not the reference planner's, and counts at least one address so
// that the coverage loop below has something to check.
std::uint32_t width_of(const Register& r) {
    return std::max<std::uint32_t>(register_width(r), 1);
}

}  // namespace

TEST(PlanReadBlocks, AgreesWithReferenceOnRandomMaps) {
    // The fixed seed draws the same maps on each run, so the round number in a failure message is
    // enough to find the map again.
    std::mt19937_64 rng(20261214);
    for (int round = 0; round < 1000; ++round) {
        const Map m = random_map(rng);
        const auto plan = plan_read_blocks(m);
        ASSERT_EQ(show(plan), show(reference_plan(m))) << "round " << round;

        // Whatever the algorithm: reads are within the limit and every register's span is read,
        // in one read unless the register alone is wider than the limit.
        const std::uint32_t limit = std::clamp<std::uint32_t>(m.max_per_read, 1, 125);
        for (const auto& b : plan) {
            ASSERT_GE(b.count, 1u);
            ASSERT_LE(b.count, limit);
            // This end is exclusive, so 65536 is allowed: {65530, 6} reads up to 65535.
            ASSERT_LE(std::uint32_t{b.start} + b.count, 65536u);
        }
        for (const Register& r : m.registers) {
            const std::uint32_t a = r.address;
            const std::uint32_t e = std::min<std::uint32_t>(a + width_of(r), 65536);
            const bool one_read = std::any_of(plan.begin(), plan.end(), [&](const ReadBlock& b) {
                return b.kind == r.kind && b.start <= a && std::uint32_t{b.start} + b.count >= e;
            });
            // A register wider than the limit can't fit in one read. With a limit of 3 a four-word
            // value has to be split, so it is excused here and checked address by address below.
            if (e - a <= limit) {
                ASSERT_TRUE(one_read) << r.name << " round " << round;
            }
            for (std::uint32_t x = a; x < e; ++x) {
                ASSERT_TRUE(std::any_of(plan.begin(), plan.end(),
                                        [&](const ReadBlock& b) {
                                            return b.kind == r.kind && b.start <= x &&
                                                   x < std::uint32_t{b.start} + b.count;
                                        }))
                    << r.name << " address " << x << " round " << round;
            }
        }
    }
}
