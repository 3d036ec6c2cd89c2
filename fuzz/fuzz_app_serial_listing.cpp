// The strings the serial listing reads from /sys and /proc, whatever they hold: a device's product,
// maker and serial number shown as clean, short UTF-8 text; USB ids, tty names, by-id link names, the
// latency timer and the user's ids in /proc/self/status read only when well formed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "korvel/core/text.hpp"
#include "model/desktop/port_description.hpp"
#include "model/desktop/serial_ports.hpp"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto shown = app::device_text(text)) {
        if (shown->empty() || !core::is_valid_utf8(*shown)) std::abort();
        if (core::code_point_count(*shown) > app::kDeviceTextLimit) std::abort();
        if (core::trim(*shown) != *shown) std::abort();
        for (std::size_t i = 0; i < shown->size();) {
            const char32_t c = core::next_code_point(*shown, i);
            if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
                std::abort();
        }
    }

    if (const auto id = app::usb_id_text(text)) {
        if (text.empty() || text.size() > 4) std::abort();
    }

    if (app::is_kernel_name(text)) {
        if (text.find('/') != std::string_view::npos || text == "." || text == "..") std::abort();
    }

    if (const auto label = app::port_adapter_label(text)) {
        if (label->empty()) std::abort();
    }

    if (const auto latency = app::read_latency_text(text)) (void)*latency;

    if (const auto user = app::read_identity(text)) {
        if (text.find("Uid:") == std::string_view::npos) std::abort();
        for (std::uint32_t g : user->groups) (void)g;
    }
    return 0;
}
