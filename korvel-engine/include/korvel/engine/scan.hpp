#pragma once
// Bus scans: what is asked for and what is published.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korvel/core/map.hpp"

namespace korvel::engine {

namespace scan_params {
struct UnitIds {
    std::uint8_t first_unit = 1;
    std::uint8_t last_unit = 247;
    bool exception_counts = true;
    std::uint32_t timeout_ms = 100;
    // The table whose first item each unit is asked for; only a holding register's reply gives holding0.
    core::RegisterKind probe = core::RegisterKind::Holding;
    bool operator==(const UnitIds&) const = default;
};
struct AddressRanges {
    std::uint8_t unit = 1;
    std::uint16_t count = 0;
    std::uint16_t block = 8;
    bool operator==(const AddressRanges&) const = default;
};
}  // namespace scan_params
using ScanParams = std::variant<scan_params::UnitIds, scan_params::AddressRanges>;

struct ScanAnswered {
    std::optional<std::uint16_t> holding0;
    bool operator==(const ScanAnswered&) const = default;
};
struct ScanException {
    std::uint8_t exception_code = 0;
    bool operator==(const ScanException&) const = default;
};

struct UnitScanRow {
    std::uint8_t unit = 0;
    std::variant<ScanAnswered, ScanException> answer;
    std::uint32_t latency_us = 0;
};

struct RangeAnswered {
    bool operator==(const RangeAnswered&) const = default;
};
struct RangeProbeRow {
    core::RegisterKind kind = core::RegisterKind::Holding;
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    std::variant<RangeAnswered, ScanException> result;
};

struct ScanState {
    std::string connection_id;
    std::vector<UnitScanRow> unit_rows;
    std::vector<RangeProbeRow> range_rows;
    ScanParams params;
    std::uint64_t started_us = 0;
    // When the scan stopped running, finished or cancelled; 0 while it runs.
    std::uint64_t finished_us = 0;
    std::uint32_t done = 0;
    std::uint32_t total = 0;
    bool running = false;
    // Units of a unit-ID scan for which a gateway answered that no device is there (exception 0A or 0B).
    std::uint32_t gateway_no_device = 0;
};

}  // namespace korvel::engine
