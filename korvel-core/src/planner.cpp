/*
 * Groups the registers of a map into as few block reads as its simple rules allow, one register
 * kind at a time. For each kind the registers are sorted by address, and one pass grows an open
 * block until the next register is too far away or would exceed the read limit. Finished blocks go
 * through emit, which splits oversized ones.
 */
#include "korvel/core/planner.hpp"

#include <algorithm>

namespace korvel::core {

namespace {

// Up to this many unused addresses are read along to save a separate request.
constexpr std::uint32_t kMaxGap = 8;
constexpr std::uint32_t kAddressEnd = 65536;

int kind_rank(RegisterKind k) {
    switch (k) {
        case RegisterKind::Coil:
            return 1;
        case RegisterKind::Discrete:
            return 2;
        case RegisterKind::Holding:
            return 3;
        case RegisterKind::Input:
            return 4;
    }
    return 5;
}

// The range is half-open. Merging never exceeds the limit, so only a register wider than the limit
// gets split: 10 to 14 with limit 2 gives reads at 10 and 12.
void emit(std::vector<ReadBlock>& out, std::uint32_t s, std::uint32_t e, std::uint32_t limit,
          RegisterKind kind) {
    while (s < e) {
        const std::uint32_t count = std::min(limit, e - s);
        out.push_back(ReadBlock{static_cast<std::uint16_t>(s), static_cast<std::uint16_t>(count), kind});
        s += count;
    }
}

}  // namespace

std::vector<ReadBlock> plan_read_blocks(const Map& map) {
    std::vector<ReadBlock> out;
    for (const RegisterKind k : kinds_in_map_ordered(map.registers)) {
        const auto blocks = plan_read_blocks_for_kind(map, k);
        out.insert(out.end(), blocks.begin(), blocks.end());
    }
    return out;
}

std::vector<ReadBlock> plan_read_blocks_for_kind(const Map& map, RegisterKind kind) {
    // The lower bound matters: with a limit of 0 the loop in emit would never advance.
    const std::uint32_t limit = std::clamp<std::uint32_t>(map.max_per_read, 1, 125);
    std::vector<ReadBlock> out;
    bool open = false;
    std::uint32_t s = 0;
    std::uint32_t e = 0;
    for (const Register* r : registers_of_kind_sorted(map.registers, kind)) {
        const std::uint32_t a = r->address;
        // A register always occupies at least its own address.
        const std::uint32_t b = std::min(a + std::max<std::uint32_t>(register_width(*r), 1), kAddressEnd);
        if (!open) {
            s = a, e = b, open = true;
            continue;
        }
        // Overlapping or repeated addresses count as no gap, since the unsigned subtraction would
        // wrap.
        const std::uint32_t gap = a >= e ? a - e : 0;
        // If the block ends before address 10, a register at 18 has gap 8 and may join; one at 19
        // starts a new block.
        if (gap <= kMaxGap && std::max(e, b) - s <= limit) {
            e = std::max(e, b);
        } else {
            emit(out, s, e, limit, kind);
            s = a, e = b;
        }
    }
    if (open) emit(out, s, e, limit, kind);
    return out;
}

std::vector<RegisterKind> kinds_in_map_ordered(std::span<const Register> registers) {
    std::vector<RegisterKind> kinds;
    for (const Register& r : registers) {
        if (std::find(kinds.begin(), kinds.end(), r.kind) == kinds.end()) kinds.push_back(r.kind);
    }
    std::sort(kinds.begin(), kinds.end(),
              [](RegisterKind x, RegisterKind y) { return kind_rank(x) < kind_rank(y); });
    return kinds;
}

std::vector<const Register*> registers_of_kind_sorted(std::span<const Register> registers,
                                                      RegisterKind kind) {
    std::vector<const Register*> out;
    for (const Register& r : registers) {
        if (r.kind == kind) out.push_back(&r);
    }
    // Registers at the same address keep their map order. The pointers refer to the caller's
    // registers, which must outlive the result.
    std::stable_sort(out.begin(), out.end(),
                     [](const Register* x, const Register* y) { return x->address < y->address; });
    return out;
}

}  // namespace korvel::core
