#pragma once
// Block writes: checks every block of holding-register words against the unit's map before an FC16
// request for it leaves the program.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "korvel/core/map.hpp"
#include "korvel/core/pdu.hpp"

namespace korvel::core {

// One block of a block write: the words of consecutive registers from `address`, for one unit.
struct BlockWriteItem {
    std::vector<std::uint16_t> words;
    std::uint16_t address = 0;
    std::uint8_t unit = 0;
    bool operator==(const BlockWriteItem&) const = default;
};

namespace write_error {
struct BroadcastUnit {
    bool operator==(const BroadcastUnit&) const = default;
};
struct UnitRange {
    std::uint8_t unit = 0;
    bool operator==(const UnitRange&) const = default;
};
struct NoValues {
    bool operator==(const NoValues&) const = default;
};
struct TooManyValues {
    std::uint64_t count = 0;
    bool operator==(const TooManyValues&) const = default;
};
struct BlockPastEnd {
    bool operator==(const BlockPastEnd&) const = default;
};
struct NotInMap {
    std::uint16_t address = 0;
    bool operator==(const NotInMap&) const = default;
};
struct NotWritable {
    std::string name;
    bool operator==(const NotWritable&) const = default;
};
struct PartlyInside {
    std::string name;
    bool operator==(const PartlyInside&) const = default;
};
// min and max are infinite where the register sets none.
struct OutOfLimits {
    double value = 0.0;
    double min = 0.0;
    double max = 0.0;
    std::string name;
    bool operator==(const OutOfLimits&) const = default;
};
// Never produced by the validation: a caller's own finding about a register.
struct OtherFinding {
    std::string subject;
    std::string message;
    bool operator==(const OtherFinding&) const = default;
};
struct GroupSplit {
    std::string group;
    bool operator==(const GroupSplit&) const = default;
};
}  // namespace write_error

// The variant index is the finding's tag (0..10).
using WriteError = std::variant<write_error::BroadcastUnit, write_error::UnitRange, write_error::NoValues,
                                write_error::TooManyValues, write_error::BlockPastEnd, write_error::NotInMap,
                                write_error::NotWritable, write_error::PartlyInside, write_error::OutOfLimits,
                                write_error::OtherFinding, write_error::GroupSplit>;

// The display text of a finding.
std::string to_string(const WriteError& e);
inline std::string fmt_write_error(const WriteError& e) {
    return to_string(e);
}

// The outcome for one block: its findings in the order found, and its FC16 request when there are none.
struct WriteBlockResult {
    std::vector<WriteError> findings;
    std::optional<Request> request;
    std::size_t index = 0;  // the block's position in the input
    bool operator==(const WriteBlockResult&) const = default;
};

// One result per block, in input order. Only holding registers of the map count; unit 0 passes only
// when broadcast is allowed.
std::vector<WriteBlockResult> validate_write_blocks(std::span<const BlockWriteItem> blocks,
                                                    std::span<const Register> registers,
                                                    bool allow_broadcast);

}  // namespace korvel::core
