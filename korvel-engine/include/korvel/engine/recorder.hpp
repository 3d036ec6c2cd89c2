#pragma once
// The recording of one connection's exchanges and readings into two files.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "korvel/core/result.hpp"

namespace korvel::engine {

class EngineShared;

// The open recording; at most one exists, in the recorder slot of EngineShared.
struct Recorder {
    std::string connection_id;
    std::string folder_text;  // the folder as displayed
    std::uint64_t start_us = 0;
    std::uint64_t readings_written = 0;
    std::uint64_t exchanges_written = 0;
    // The first write error; once set, nothing more is written.
    std::optional<std::string> error;
    virtual ~Recorder() = default;
    // Flushes and closes both files; the flush error text when a flush failed.
    virtual std::optional<std::string> finish() { return std::nullopt; }
};

// Creates the folder when missing and opens the two files. The error is the I/O error text.
core::Result<std::unique_ptr<Recorder>, std::string> start_recording(const std::string& connection_id,
                                                                       const std::filesystem::path& folder,
                                                                       std::uint64_t start_us);

// Ends the recording if there is one and publishes the outcome.
void stop_recording(EngineShared& shared);

}  // namespace korvel::engine
