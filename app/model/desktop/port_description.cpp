/*
 * Turns a serial port path into a name to show, an adapter label and a latency value. The label
 * comes from the text of the path alone, while the kernel name comes from resolving the links,
 * with a guess from the text when that fails. The kernel name then selects the sysfs file to read,
 * and the label decides whether a default may stand in for a missing reading. The helpers
 * returning string views point into their argument, which must outlive the result.
 */
#include "model/desktop/port_description.hpp"

#include <algorithm>
#include <limits>
#include <system_error>

#include "korvel/core/text.hpp"
#include "model/desktop/serial_ports.hpp"

namespace korvel::app {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kPortFtdiDefaultLatencyMs = 16;
constexpr std::size_t kPortLatencyFileCap = 64;  // a sysfs attribute is a few bytes; more is not one

std::string_view port_last_component(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool port_looks_like_device(std::string_view name) {
    return name.size() >= 3 &&
           (name.starts_with("tty") || name.starts_with("COM") || name.starts_with("cu."));
}

std::optional<std::string> port_read_small_file(const fs::path& path) {
    // One byte past the cap tells a longer file, whose first bytes could still read as a number.
    std::optional<std::string> text = read_sys_file(path, kPortLatencyFileCap + 1);
    if (!text || text->size() > kPortLatencyFileCap) return std::nullopt;
    return text;
}

}  // namespace

// Works on the text only, so it also labels a link whose device is unplugged.
// "usb-FTDI_FT232R_USB_UART" gives "FTDI FT232R", "usb-Acme_USB_Serial" gives "Acme", and "usb-"
// gives nothing.
std::optional<std::string> port_adapter_label(std::string_view path) {
    const std::string_view name = port_last_component(path);
    if (name.size() < 4 || !name.starts_with("usb-")) return std::nullopt;
    const std::string_view rest = name.substr(4);
    const std::size_t cut = rest.find('_');
    const std::string_view vendor = rest.substr(0, cut);
    if (vendor.empty()) return std::nullopt;
    if (cut == std::string_view::npos) return std::string(vendor);
    std::string_view model = rest.substr(cut + 1);
    model = model.substr(0, model.find('_'));
    if (model.empty() || model == "USB") return std::string(vendor);
    return std::string(vendor) + " " + std::string(model);
}

// The parser is given the 32-bit maximum as its limit, so the cast loses nothing.
std::optional<std::uint32_t> read_latency_text(std::string_view text) {
    const auto value = core::parse_plus_decimal(core::trim(text), std::numeric_limits<std::uint32_t>::max());
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// An empty last part, as in "/dev/", does not count as a number and is returned empty.
std::string_view port_display_name(std::string_view path) {
    const std::string_view name = port_last_component(path);
    const bool bare_number =
        !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    return bare_number ? path : name;
}

std::string_view port_shown_name(const PortDescription& port) {
    return port.shown.empty() ? std::string_view(port.kernel_name) : std::string_view(port.shown);
}

PortDescription describe_serial_port(std::string_view path, const std::filesystem::path& sys) {
    PortDescription d;
    d.label = port_adapter_label(path);

    std::error_code ec;
    // The canonical form needs an existing target, so an unplugged device takes the other branch.
    // The error code form keeps a failed lookup from throwing.
    const fs::path resolved = path.empty() ? fs::path() : fs::canonical(fs::path(path), ec);
    if (!path.empty() && !ec && resolved.has_filename()) {
        d.kernel_name = resolved.filename().string();
        const std::string whole = resolved.string();
        // The two differ just for a bare number: "/dev/pts/3" is shown whole because its kernel
        // name is "3", while "/dev/ttyUSB0" leaves the shown name empty.
        if (port_display_name(whole) != d.kernel_name) d.shown = whole;
    } else {
        const std::string_view name = port_last_component(path);
        // A link name such as "usb-Acme_X1" does not look like a device, so the fallback name is
        // used.
        d.kernel_name = port_looks_like_device(name) ? std::string(name) : std::string("ttyUSB0");
        // A pseudo-terminal that is gone is no USB adapter: it keeps its own path.
        if (port_display_name(path) != name) d.shown = std::string(path);
    }

    // The name joins a system path and a shell command: any other name leaves the latency unknown.
    if (!is_kernel_name(d.kernel_name)) return d;
    if (const auto text =
            port_read_small_file(sys / "bus" / "usb-serial" / "devices" / d.kernel_name / "latency_timer"))
        if (const auto ms = read_latency_text(*text)) {
            d.latency_known = true;
            d.latency_ms = *ms;
        }
    // A value read from sysfs wins. The default applies to labels beginning with "FTDI" and is
    // marked as assumed, so callers can tell it from a reading.
    if (!d.latency_known && d.label && d.label->starts_with("FTDI")) {
        d.latency_known = true;
        d.latency_ms = kPortFtdiDefaultLatencyMs;
        d.latency_assumed = true;
    }
    return d;
}

}  // namespace korvel::app
