/*
 * Each request is a plain struct, and EngineCommand gathers them into the one type that the Sender
 * in EngineHandle carries to the engine thread. Strings and word lists are held by value, so a
 * queued command does not depend on the sender's buffers. A command's position in the variant is
 * its tag, so inserting or reordering alternatives renumbers those after it.
 */
#pragma once
// The commands the interface sends to the engine. The variant index is the command's tag (0..23).
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "korvel/engine/model.hpp"
#include "korvel/engine/scan.hpp"
#include "korvel/engine/sim.hpp"

namespace korvel::engine {

// One block of a multi-block write.
struct BlockWriteItem {
    std::vector<std::uint16_t> words;
    std::uint16_t address = 0;
    // Kept per block, so one WriteBlocks can reach several units; the command itself names none.
    std::uint8_t unit = 0;
    bool operator==(const BlockWriteItem&) const = default;
};

namespace cmd {
struct OpenConnection {
    ConnectionProfile profile;
};
// Same payload as OpenConnection; only the alternative held tells the two apart.
struct OpenConnectionNoPoll {
    ConnectionProfile profile;
};
struct CloseConnection {
    std::string conn;
};
struct Connect {
    std::string conn;
};
struct Disconnect {
    std::string conn;
};
// Names no connection. The first one also ends the use of maps the window parsed in advance.
struct SetPolling {
    bool on = true;
};
struct SetUnitEnabled {
    std::string conn;
    std::uint8_t unit = 0;
    bool enabled = true;
};
struct SetUnitInterval {
    std::string conn;
    std::uint8_t unit = 0;
    std::uint32_t interval_ms = 0;
};
struct ReadUnitNow {
    std::string conn;
    std::uint8_t unit = 0;
};
struct RetryUnitNow {
    std::string conn;
    std::uint8_t unit = 0;
};
struct WriteRegister {
    std::string conn;
    std::uint8_t unit = 0;
    std::uint64_t reg = 0;  // index into the unit's map registers
    std::uint64_t request_id = 0;
    std::vector<std::uint16_t> words;
};
struct WriteBlocks {
    std::string conn;
    std::uint64_t request_id = 0;
    std::vector<BlockWriteItem> blocks;
};
// Later loads of this name read the folder, even if a parsed copy was supplied at start.
struct ReloadMap {
    std::string map_file;
};
struct StartScan {
    std::string conn;
    ScanParams params;
};
struct CancelScan {};
struct StartSimulator {
    std::string conn;
};
struct StopSimulator {
    std::string conn;
};
struct SimSetNumber {
    std::string conn;
    std::uint64_t reg = 0;
    double number = 0;
};
struct SimSetGenerator {
    std::string conn;
    std::uint64_t reg = 0;
    Generator generator;
};
struct SimSetFaults {
    std::string conn;
    SimFaults faults;
};
struct StartRecording {
    std::string conn;
    std::filesystem::path folder;
};
// Needs no connection, since at most one recording exists.
struct StopRecording {};
struct ClearFrames {
    std::string conn;
};
struct Shutdown {};
}  // namespace cmd

using EngineCommand =
    std::variant<cmd::OpenConnection, cmd::OpenConnectionNoPoll, cmd::CloseConnection, cmd::Connect,
                 cmd::Disconnect, cmd::SetPolling, cmd::SetUnitEnabled, cmd::SetUnitInterval,
                 cmd::ReadUnitNow, cmd::RetryUnitNow, cmd::WriteRegister, cmd::WriteBlocks, cmd::ReloadMap,
                 cmd::StartScan, cmd::CancelScan, cmd::StartSimulator, cmd::StopSimulator, cmd::SimSetNumber,
                 cmd::SimSetGenerator, cmd::SimSetFaults, cmd::StartRecording, cmd::StopRecording,
                 cmd::ClearFrames, cmd::Shutdown>;

// Catches a changed count, not a changed order: swapping Connect (3) and Disconnect (4) still
// gives 24.
static_assert(std::variant_size_v<EngineCommand> == 24);

}  // namespace korvel::engine
