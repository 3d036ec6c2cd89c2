// The names found in the logs folder decide which files rotation deletes: whatever a name holds, the
// live log is never taken for a rotated copy, a name taken is valid UTF-8 with the copies' prefix and
// suffix, and every name rotation itself gives is taken.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "korvel/core/text.hpp"
#include "model/desktop/logging.hpp"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    if (app::is_rotated_log_name(name)) {
        if (!core::is_valid_utf8(name) || !name.starts_with("korvel-app-") || !name.ends_with(".log") ||
            name == "korvel-app.log")
            std::abort();
    }
    if (app::is_rotated_log_name("korvel-app.log")) std::abort();
    std::uint64_t secs = 0;
    std::memcpy(&secs, data, size < sizeof secs ? size : sizeof secs);
    if (!app::is_rotated_log_name(fmt::format("korvel-app-{}.log", secs))) std::abort();
    return 0;
}
