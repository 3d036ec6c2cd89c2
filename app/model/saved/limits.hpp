#pragma once
// The longest texts a saved connection and its secrets may hold. Far above any real value, they keep a
// save from writing a file the program then refuses to read (connections.json and the secrets file are
// read only up to a few MiB): what is longer is refused where it comes in, with a text saying which.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "korvel/engine/model.hpp"

namespace korvel::app {

inline constexpr std::size_t kMaxNameChars = 200;    // connection, site and device names
inline constexpr std::size_t kMaxHostChars = 253;    // the longest host name DNS allows
inline constexpr std::size_t kMaxUserChars = 256;    // an SSH user name
inline constexpr std::size_t kMaxPathBytes = 4096;   // a serial port or a key file, as Linux takes paths
inline constexpr std::size_t kMaxFileNameBytes = 255;  // a map file name
inline constexpr std::size_t kMaxSecretBytes = 4096;   // an SSH password or key pass phrase

// The first text of the profile that is too long, as "the host is longer than 253 characters"; none when
// every text fits.
std::optional<std::string> profile_length_problem(const engine::ConnectionProfile& profile);

// The same for one SSH secret of the kind.
std::optional<std::string> secret_length_problem(engine::SecretKind kind, std::string_view secret);

// A name as a message may quote it: at most `chars` characters, cut with "…".
std::string quoted_name(std::string_view name, std::size_t chars = 60);

}  // namespace korvel::app
