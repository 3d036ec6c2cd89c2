#pragma once
// The simulator as the engine sees it: the values it publishes and the handle it drives.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvel/core/map.hpp"
#include "korvel/core/result.hpp"
#include "korvel/engine/model.hpp"

namespace korvel::engine {

enum class GeneratorKind : std::uint32_t { Fixed = 0, Ramp = 1, Noise = 2, Step = 3, Sine = 4 };

struct Generator {
    GeneratorKind kind = GeneratorKind::Fixed;
    std::uint32_t period = 0;  // in ticks of one second
    double amount = 0;
    bool operator==(const Generator&) const = default;
};

struct SimFaults {
    std::uint32_t delay_ms = 0;
    std::uint32_t silence_every = 0;
    std::uint8_t delay_percent = 0;
    std::uint8_t bad_crc_percent = 0;
    bool exception_on_out_of_range = false;
    bool delay_on = false;
    bool silence_on = false;
    bool bad_crc_on = false;
    bool operator==(const SimFaults&) const = default;
};

struct SimStatus {
    std::string connection_id;
    std::vector<double> values;
    std::vector<Generator> generators;
    // Per register, in map order: its value follows the simulated clock (and cannot be set).
    std::vector<bool> clock_driven;
    std::optional<std::string> serial_endpoint;
    std::optional<std::string> tcp_endpoint;
    SimFaults faults;
    std::shared_ptr<const core::Map> map;
    std::uint64_t requests = 0;
    bool running = false;
    std::uint8_t unit = 0;
};

struct SimNotice {
    std::string connection_id;
    std::string text;
};

// A running simulator as the engine drives it. The simulator subsystem implements it; the engine only
// holds it in the connection's entry.
class SimHandle {
  public:
    virtual ~SimHandle() = default;
    // A register's number or generator; false when refused.
    virtual bool set_register_number(std::uint64_t reg, double number) = 0;
    virtual bool set_generator(std::uint64_t reg, const Generator& g) = 0;
    // The new fault settings take effect with the next request.
    virtual void set_faults(const SimFaults& f) = 0;
    // Copies the published fields (and clears the device's changed flag).
    virtual SimStatus snapshot() = 0;
    // Signals the simulator and its tasks to stop; synchronous release of its endpoints.
    virtual void stop() = 0;
};

// What starting a simulator needs.
struct SimStartParams {
    std::string connection_id;
    std::shared_ptr<const core::Map> map;
    std::uint8_t unit = 1;
    std::string tcp_bind;
    bool rtu = true;
    LineSettings line;
};

}  // namespace korvel::engine
