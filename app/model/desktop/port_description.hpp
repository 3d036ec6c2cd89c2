#pragma once
// What a serial port path says about the port: the kernel's short device name, the adapter's vendor
// and model when the path is a by-id link, and the USB adapter's latency timer, which holds every short
// reply that long before the host sees it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::app {

struct PortDescription {
    std::string kernel_name;           // "ttyUSB0"
    std::optional<std::string> label;  // "FTDI FT232R"
    bool latency_known = false;
    std::uint32_t latency_ms = 0;  // meaningful when known
    bool latency_assumed = false;  // not read: an FTDI adapter's default
    // The name the views show when the kernel name is a bare number: the whole device path
    // ("/dev/pts/3"); empty: the kernel name.
    std::string shown;
    bool operator==(const PortDescription&) const = default;
};

// The name a port's views show for it: the path's last part ("ttyUSB0"), or the whole path when that
// part is a bare number, which names no port by itself ("/dev/pts/3", not "3").
std::string_view port_display_name(std::string_view path);
// The description's shown name, the kernel name when it has none.
std::string_view port_shown_name(const PortDescription& port);

// "usb-{vendor}_{model}_…" as "{vendor} {model}", or the vendor alone when the model is missing or
// just "USB"; none for any other last path component.
std::optional<std::string> port_adapter_label(std::string_view path);

// An unsigned 32-bit decimal with one optional leading "+", white space trimmed; none otherwise.
std::optional<std::uint32_t> read_latency_text(std::string_view text);

// Reads the file system: resolves the path through its links and reads the latency timer under
// `sys` ("/sys" on a real system). Never fails; what it cannot find is left out.
PortDescription describe_serial_port(std::string_view path, const std::filesystem::path& sys = "/sys");

}  // namespace korvel::app
