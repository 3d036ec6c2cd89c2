#pragma once
// The verdict of one exchange on a link, kept apart from the link itself so that code without Asio (the
// reply reader, fuzz targets) can give it.
#include <cstdint>
#include <optional>
#include <variant>

#include "korvel/core/pdu.hpp"
#include "korvel/engine/transport.hpp"

namespace korvel::engine {

// The verdict of one exchange, with the reply of an Ok or an exception.
namespace exchange_outcome {
struct Ok {
    std::optional<core::Reply> reply;  // none for a request sent without waiting for a reply
};
struct Exception {
    std::uint8_t code = 0;
    core::Reply reply;
};
using Timeout = frame_outcome::Timeout;
using CrcMismatch = frame_outcome::CrcMismatch;
using Malformed = frame_outcome::Malformed;
}  // namespace exchange_outcome
using ExchangeOutcome =
    std::variant<exchange_outcome::Ok, exchange_outcome::Exception, exchange_outcome::Timeout,
                 exchange_outcome::CrcMismatch, exchange_outcome::Malformed>;

FrameOutcome to_frame_outcome(const ExchangeOutcome& o);

}  // namespace korvel::engine
