/*
 * Checks blocks of register values against a register map before they go out, and builds the FC16
 * request for each block that passes. The public entry point filters the map down to holding
 * registers once, then checks the blocks one by one in input order. Findings are collected rather
 * than stopping at the first, so a caller sees several problems of a block together. A result
 * carries a request only if its list of findings is empty, and a refused block does not affect the
 * others. Findings stay structured until to_string turns one into a sentence.
 */
#include "korvel/core/write.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "korvel/core/text.hpp"
#include "korvel/core/value.hpp"

namespace korvel::core {

namespace {

constexpr std::size_t kMaxWords = 123;  // one FC16 request
constexpr std::uint64_t kAddressEnd = 65536;
constexpr std::uint8_t kMaxUnit = 247;

// A width of 0 counts as one word, so a register always occupies at least its own address. The
// 64-bit result keeps address plus width from wrapping: 65535 + 1 gives 65536, not 0.
std::uint64_t width_of(const Register& r) {
    return std::max<std::uint64_t>(register_width(r), 1);
}

// The number a limit applies to; a text has none.
std::optional<double> limit_number(const DisplayValue& v) {
    if (const auto* b = std::get_if<display_value::Bool>(&v)) return b->value ? 1.0 : 0.0;
    if (const auto* i = std::get_if<display_value::Int>(&v)) return static_cast<double>(i->value);
    if (const auto* e = std::get_if<display_value::Enum>(&v)) return static_cast<double>(e->key);
    if (const auto* f = std::get_if<display_value::Float>(&v)) return f->value;
    if (const auto* b = std::get_if<display_value::Bits>(&v)) return b->value;
    if (const auto* t = std::get_if<display_value::TimeOfDay>(&v)) return t->minutes;
    return std::nullopt;
}

bool outside_limits(double value, double min, double max) {
    // Both comparisons below are false for NaN, so without this line it would pass any limits.
    if (std::isnan(value)) return true;
    // The tolerance scales with the value; an infinite value would make it infinite and let
    // anything through, so infinities are compared with the limits as they are.
    const double eps = std::isfinite(value) ? (std::fabs(value) + 1.0) * 1e-9 : 0.0;
    // With max 100, a value just above it gets a tolerance of about 101 * 1e-9, so 100.00000005
    // passes and 100.001 does not. The added 1.0 keeps a tolerance of 1e-9 at zero.
    return value < min - eps || value > max + eps;
}

// Expects holding to contain holding registers only, because any entry counts as coverage for its
// addresses.
WriteBlockResult validate_block(const BlockWriteItem& block, std::size_t index,
                                const std::vector<const Register*>& holding, bool allow_broadcast) {
    WriteBlockResult res;
    res.index = index;
    auto& findings = res.findings;

    if (block.unit == 0 && !allow_broadcast) findings.emplace_back(write_error::BroadcastUnit{});
    if (block.unit > kMaxUnit) findings.emplace_back(write_error::UnitRange{block.unit});

    const std::uint64_t a0 = block.address;
    const std::uint64_t count = block.words.size();
    const std::uint64_t end = a0 + count;
    // Stop here, or the overlap test below would misfire on the empty range: at address 11, a
    // two-word register at 10 would be reported as partly inside.
    if (count == 0) {
        findings.emplace_back(write_error::NoValues{});
        return res;
    }
    if (count > kMaxWords) findings.emplace_back(write_error::TooManyValues{count});
    if (end > kAddressEnd) findings.emplace_back(write_error::BlockPastEnd{});

    // Addresses of the block that no holding register covers.
    const std::uint64_t clipped_end = std::min(end, kAddressEnd);
    // Indexed by offset from the block's start. For a block of 10 to 13, a four-word register at
    // 12 gives from 12 and to 14 and marks offsets 2 and 3. A register outside the block gives
    // from >= to and marks nothing.
    std::vector<bool> covered(clipped_end - a0, false);
    for (const Register* r : holding) {
        const std::uint64_t from = std::max<std::uint64_t>(r->address, a0);
        const std::uint64_t to = std::min(r->address + width_of(*r), clipped_end);
        for (std::uint64_t x = from; x < to; ++x) covered[x - a0] = true;
    }
    for (std::uint64_t x = a0; x < clipped_end; ++x) {
        // The clipped end keeps x below 65536, so the cast loses nothing.
        if (!covered[x - a0]) findings.emplace_back(write_error::NotInMap{static_cast<std::uint16_t>(x)});
    }
    if (holding.empty()) return res;

    std::vector<std::string> groups;
    for (const Register* r : holding) {
        const std::uint64_t ra = r->address;
        const std::uint64_t rb = ra + width_of(*r);
        // Both ranges are half-open, so touching is not overlapping: for a block of 10 to 13, a
        // register at 14 or a two-word one at 8 is skipped.
        if (ra >= end || rb <= a0) continue;
        if (!r->writable) {
            findings.emplace_back(write_error::NotWritable{r->name});
        } else if (ra < a0 || rb > end) {
            findings.emplace_back(write_error::PartlyInside{r->name});
        } else {
            // Each group name is kept once, so a split group is reported once however many of its
            // registers are in the block.
            if (r->group && std::find(groups.begin(), groups.end(), *r->group) == groups.end()) {
                groups.push_back(*r->group);
            }
            // The branches above leave only registers wholly inside the block, which keeps this
            // subspan in range.
            const auto words = std::span<const std::uint16_t>(block.words).subspan(ra - a0, rb - ra);
            const auto decoded = decode_register_number(*r, words);
            const auto value = decoded ? limit_number(*decoded) : std::nullopt;
            if (!value) continue;
            const double inf = std::numeric_limits<double>::infinity();
            // A missing limit becomes an infinity, so that side accepts every number.
            const double min = r->min.value_or(-inf);
            const double max = r->max.value_or(inf);
            if (outside_limits(*value, min, max)) {
                findings.emplace_back(write_error::OutOfLimits{*value, min, max, r->name});
            }
        }
    }

    for (const std::string& g : groups) {
        for (const Register* r : holding) {
            // An ungrouped register has an empty optional, which differs from any name, so it is
            // skipped here.
            if (r->group != g) continue;
            // This looks at the whole map, not just the block: with members at 10 and 20, a block
            // of 10 to 13 splits the group.
            if (r->address < a0 || r->address + width_of(*r) > end) {
                findings.emplace_back(write_error::GroupSplit{g});
                break;
            }
        }
    }

    if (findings.empty()) {
        auto req = make_write_registers_request(block.address, block.words);
        if (req.ok()) {
            res.request = std::move(req).value();
        } else {
            // Not reached after the checks above; a block without findings must still never go out
            // without its request, nor a request without checks.
            findings.emplace_back(write_error::OtherFinding{"FC16", to_string(req.error())});
        }
    }
    return res;
}

}  // namespace

std::string to_string(const WriteError& e) {
    using namespace write_error;
    // There is no catch-all overload, so a new kind of finding does not compile until it has a
    // text here.
    struct Visitor {
        std::string operator()(const BroadcastUnit&) const {
            return "unit 0 is broadcast: every device on the line would apply it, and none answers";
        }
        std::string operator()(const UnitRange& x) const {
            return fmt::format("unit {} is outside 1 to 247", x.unit);
        }
        std::string operator()(const NoValues&) const { return "no values"; }
        std::string operator()(const TooManyValues& x) const {
            return fmt::format("{} values: one FC16 carries at most 123", x.count);
        }
        std::string operator()(const BlockPastEnd&) const { return "block runs past address 65535"; }
        std::string operator()(const NotInMap& x) const {
            return fmt::format("address {} is not in the map", x.address);
        }
        std::string operator()(const NotWritable& x) const {
            return fmt::format("{} is not writable", x.name);
        }
        std::string operator()(const PartlyInside& x) const {
            return fmt::format("{} is only partly inside the block", x.name);
        }
        std::string operator()(const OutOfLimits& x) const {
            return fmt::format("{}: {} is outside {} to {}", x.name, fmt_f64(x.value), fmt_f64(x.min),
                               fmt_f64(x.max));
        }
        std::string operator()(const OtherFinding& x) const {
            return fmt::format("{}: {}", x.subject, x.message);
        }
        std::string operator()(const GroupSplit& x) const {
            return fmt::format("group \"{}\" must be written together; the block covers only part of it",
                               x.group);
        }
    };
    return std::visit(Visitor{}, e);
}

std::vector<WriteBlockResult> validate_write_blocks(std::span<const BlockWriteItem> blocks,
                                                    std::span<const Register> registers,
                                                    bool allow_broadcast) {
    std::vector<const Register*> holding;
    for (const Register& r : registers) {
        // Other kinds have their own address tables; a coil at address 5 must not make holding
        // address 5 count as mapped.
        if (r.kind == RegisterKind::Holding) holding.push_back(&r);
    }
    std::vector<WriteBlockResult> out;
    out.reserve(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i)
        out.push_back(validate_block(blocks[i], i, holding, allow_broadcast));
    return out;
}

}  // namespace korvel::core
