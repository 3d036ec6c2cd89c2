// The known-hosts file of SSH bastions, whatever bytes it holds: no crash, and what was read is written
// in the file's layout and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "known_hosts.hpp"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto hosts = engine::parse_known_hosts(text);
    if (!hosts) return 0;
    auto again = engine::parse_known_hosts(engine::known_hosts_text(*hosts));
    if (!again || *again != *hosts) std::abort();
    return 0;
}
