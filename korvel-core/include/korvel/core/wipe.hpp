#pragma once
// Wiping memory that held a secret (a password, a pass phrase): the zeros are written even where the
// buffer is freed right after, which a plain store may be optimised away for.
#include <cstddef>
#include <string>

namespace korvel::core {

void wipe_bytes(void* data, std::size_t bytes);
// Zeros the string's whole buffer, the spare capacity beyond its size included, and empties it.
void wipe_string(std::string& s);

}  // namespace korvel::core
