/*
 * Builds Modbus requests from register descriptions: reads by register kind, writes for a
 * described register and its words, and the read that fetches back what a write touched. The
 * function code numbers follow the same choices, and register_write_request asks
 * write_function_code whether the single or the multiple form applies. A refused write comes back
 * as a RegisterWriteError, which to_string turns into a sentence. Nothing is sent from here.
 */
#include "korvel/core/register_request.hpp"

#include <vector>

#include <fmt/format.h>

#include "korvel/core/overloaded.hpp"

namespace korvel::core {

// Builds a throwaway request for one item at address 0 and asks it for its code, so the mapping
// from kind to read request stays in read_request alone.
std::uint8_t read_function_code(RegisterKind kind) {
    return function_code(read_request(kind, 0, 1));
}

Request read_request(RegisterKind kind, std::uint16_t address, std::uint16_t count) {
    switch (kind) {
        case RegisterKind::Coil:
            return ReadCoils{address, count};
        case RegisterKind::Discrete:
            return ReadDiscreteInputs{address, count};
        case RegisterKind::Holding:
            return ReadHoldingRegisters{address, count};
        case RegisterKind::Input:
            // Input shares the return after the switch, so the function still returns a request if
            // kind holds none of the listed values.
            break;
    }
    return ReadInputRegisters{address, count};
}

// The word count matters for holding registers alone: 1 word gives code 6, 2 words give 16. A
// result of 0 means the kind has no write function.
std::uint8_t write_function_code(RegisterKind kind, std::size_t words) {
    switch (kind) {
        case RegisterKind::Coil:
            return 5;
        case RegisterKind::Holding:
            return words == 1 ? 6 : 16;
        default:
            return 0;
    }
}

std::string to_string(const RegisterWriteError& e) {
    return std::visit(Overloaded{
                          [](const register_write_error::NotWritable& x) {
                              return fmt::format("{} is not writable", x.name);
                          },
                          [](const register_write_error::WordCount& x) {
                              return fmt::format("{} takes {} words, got {}", x.name, x.width, x.got);
                          },
                          [](const register_write_error::BadRequest& x) { return to_string(x.error); },
                      },
                      e);
}

Result<Request, RegisterWriteError> register_write_request(const Register& reg,
                                                           std::span<const std::uint16_t> words) {
    const bool written_kind = reg.kind == RegisterKind::Coil || reg.kind == RegisterKind::Holding;
    // The writable flag is not enough: a discrete or input register marked writable is still
    // refused, because Modbus has no function to write one.
    if (!reg.writable || !written_kind) return err(register_write_error::NotWritable{reg.name});
    // Coils are settled before the width check. A non-zero first word means on, and an empty span
    // means off.
    if (reg.kind == RegisterKind::Coil)
        return Request{WriteSingleCoil{reg.address, !words.empty() && words[0] != 0}};
    const std::uint32_t width = register_width(reg);
    if (words.size() != width) return err(register_write_error::WordCount{reg.name, width, words.size()});
    // Code 6 comes back for exactly one word, so words[0] exists in this branch.
    if (write_function_code(reg.kind, words.size()) == 6)
        return Request{WriteSingleRegister{reg.address, words[0]}};
    auto request =
        make_write_registers_request(reg.address, std::vector<std::uint16_t>(words.begin(), words.end()));
    // The limits on a multiple write are checked by the maker of the request; its error is wrapped
    // so callers handle a single error type.
    if (!request.ok()) return err(register_write_error::BadRequest{request.error()});
    return std::move(request).value();
}

// Reads the address and item count of the write, from the same table. The generic lambda catches
// requests that are not writes and gives nullopt, so a new write type needs its own lambda here.
std::optional<Request> read_back_request(const Request& written) {
    return std::visit(Overloaded{
                          [](const WriteSingleCoil& w) -> std::optional<Request> {
                              return read_request(RegisterKind::Coil, w.address, 1);
                          },
                          [](const WriteMultipleCoils& w) -> std::optional<Request> {
                              return read_request(RegisterKind::Coil, w.address,
                                                  static_cast<std::uint16_t>(w.values.size()));
                          },
                          [](const WriteSingleRegister& w) -> std::optional<Request> {
                              return read_request(RegisterKind::Holding, w.address, 1);
                          },
                          [](const WriteMultipleRegisters& w) -> std::optional<Request> {
                              return read_request(RegisterKind::Holding, w.address,
                                                  static_cast<std::uint16_t>(w.values.size()));
                          },
                          [](const auto&) -> std::optional<Request> { return std::nullopt; },
                      },
                      written);
}

}  // namespace korvel::core
