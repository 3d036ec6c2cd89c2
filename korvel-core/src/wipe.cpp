#include "korvel/core/wipe.hpp"

#include <string.h>

namespace korvel::core {

void wipe_bytes(void* data, std::size_t bytes) {
    if (data == nullptr || bytes == 0) return;
    ::explicit_bzero(data, bytes);
}

void wipe_string(std::string& s) {
    // The capacity may hold an earlier, longer text's tail.
    s.resize(s.capacity());
    wipe_bytes(s.data(), s.size());
    s.clear();
}

}  // namespace korvel::core
