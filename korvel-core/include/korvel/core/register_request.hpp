#pragma once
// The requests that read and write the registers of a map: the function code each kind is read with,
// the request that one register's write goes out as, and the read that checks a write. The engine
// sends these requests and the write review shows their bytes, so both take them from here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "korvel/core/map.hpp"
#include "korvel/core/pdu.hpp"
#include "korvel/core/result.hpp"

namespace korvel::core {

// FC01 for coils, FC02 discrete inputs, FC03 holding registers, FC04 input registers.
std::uint8_t read_function_code(RegisterKind kind);
// The read of `count` coils, inputs or registers of the kind from `address`.
Request read_request(RegisterKind kind, std::uint16_t address, std::uint16_t count);

// The function code of a write of `words` words to one register of the kind: FC05 for a coil, FC06
// for a holding register one word wide, FC16 for a wider one; 0 for the kinds that are never written.
std::uint8_t write_function_code(RegisterKind kind, std::size_t words);

namespace register_write_error {
// Not writable in the map, or not a coil or holding register.
struct NotWritable {
    std::string name;
    bool operator==(const NotWritable&) const = default;
};
// A holding register takes exactly as many words as its type is wide.
struct WordCount {
    std::string name;
    std::uint64_t width = 0;
    std::uint64_t got = 0;
    bool operator==(const WordCount&) const = default;
};
// The request itself cannot be built (more than 123 words, or past the last address).
struct BadRequest {
    PduError error;
    bool operator==(const BadRequest&) const = default;
};
}  // namespace register_write_error

using RegisterWriteError = std::variant<register_write_error::NotWritable, register_write_error::WordCount,
                                        register_write_error::BadRequest>;

// "{name} is not writable", "{name} takes {width} words, got {got}", or the request's own finding.
std::string to_string(const RegisterWriteError& e);

// The request that writes `words` to the register: FC05 for a coil (on when the first word is not 0),
// FC06 for a holding register one word wide, FC16 for a wider one.
Result<Request, RegisterWriteError> register_write_request(const Register& reg,
                                                           std::span<const std::uint16_t> words);

// The read that checks a write: the written coils (FC01) or holding registers (FC03) read back; none
// for a request that writes nothing.
std::optional<Request> read_back_request(const Request& written);

}  // namespace korvel::core
