#pragma once
// Standard Base64 (RFC 4648 alphabet).
#include <string>
#include <string_view>

namespace korvel::core {

// With "=" padding.
std::string base64_encode(std::string_view bytes);
// The value of one symbol of the alphabet, -1 for any other character.
int base64_symbol_value(unsigned char c);

}  // namespace korvel::core
