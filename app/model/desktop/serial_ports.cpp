/*
 * Finds serial ports by walking the tty class folder in sysfs, sorting each entry into a kind by
 * the subsystem its device link leads to, and reading what a USB parent device says about itself.
 * Each tty found is then joined with its by-id link, its latency timer and an access check before
 * the list is sorted. File reading, text cleaning and permission rules are separate functions that
 * take their input as arguments. A worker thread runs one listing and hands its result over a
 * channel. Apart from that, a path given by name is judged by stat alone, without opening it.
 */
#include "model/desktop/serial_ports.hpp"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "korvel/core/text.hpp"
#include "model/desktop/logging.hpp"
#include "model/desktop/worker.hpp"

namespace korvel::app {
namespace fs = std::filesystem;

namespace {

// Sysfs attributes are a few bytes; a status file of /proc a few kilobytes even with many groups.
constexpr std::size_t kSysAttributeCap = 4096;
constexpr std::size_t kProcStatusCap = 64 * 1024;

// Sysfs ends an attribute with a newline, so without the trim "0\n" would not compare equal to "0"
// and "0403\n" would be too long for a USB id.
std::optional<std::string> read_sys_trimmed(const fs::path& path) {
    std::optional<std::string> text = read_sys_file(path, kSysAttributeCap);
    if (!text) return std::nullopt;
    return std::string(core::trim(*text));
}

std::optional<std::uint16_t> read_usb_id(const fs::path& path) {
    const std::optional<std::string> text = read_sys_trimmed(path);
    return text ? usb_id_text(*text) : std::nullopt;
}

// The whole field has to be one number: "1000" gives 1000, while "1000x", "-1" and a value beyond
// 32 bits give none.
std::optional<std::uint32_t> read_status_u32(std::string_view text) {
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

bool is_bidi_mark(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

enum class TtyKind : std::uint8_t { Usb, Pci, Uart, Bluetooth };

// The ids and the three strings are filled for a USB port only; for the other kinds the ids stay 0
// and mean nothing.
struct FoundTty {
    std::string name;  // the tty's kernel name
    TtyKind kind = TtyKind::Uart;
    std::uint16_t vendor = 0, product_id = 0;
    std::optional<std::string> product, manufacturer, serial_number;
};

// The folder a link resolves to, when it resolves.
std::optional<fs::path> resolved_link(const fs::path& link) {
    std::error_code ec;
    fs::path p = fs::canonical(link, ec);
    if (ec) return std::nullopt;
    return p;
}

// The kind of a tty and, for a USB port, what its USB device tells; none for a tty that is not listed.
std::optional<FoundTty> examine_tty(const fs::path& tty_dir, const std::string& name) {
    FoundTty port;
    port.name = name;
    // Decided by name before the device link is looked at, so such a tty is listed even when it
    // has no device folder.
    if (name.starts_with("rfcomm")) {
        port.kind = TtyKind::Bluetooth;
        return port;
    }
    std::error_code ec;
    const fs::path device_link = tty_dir / name / "device";
    // Virtual consoles and pseudo-terminals have no device behind them and drop out here.
    if (!fs::is_directory(device_link, ec)) return std::nullopt;
    // The link must be resolved before parent_path is used below: the parent of the unresolved
    // path is the tty's own class folder, not the device above it.
    const std::optional<fs::path> device = resolved_link(device_link);
    const std::optional<fs::path> subsystem = device ? resolved_link(*device / "subsystem") : std::nullopt;
    if (!subsystem) return std::nullopt;
    const std::string kind = subsystem->filename().string();
    fs::path usb_device;
    if (kind == "pci") {
        port.kind = TtyKind::Pci;
        return port;
    }
    if (kind == "pnp" || kind == "amba" || kind == "serial-base") {
        port.kind = TtyKind::Uart;
        return port;
    }
    // Here the device is the USB interface itself, such as ".../1-2/1-2:1.0", so one step up
    // reaches "1-2", which holds the id files. A usb-serial device is one level deeper,
    // ".../1-2/1-2:1.0/ttyUSB0", and needs two steps.
    if (kind == "usb") {
        usb_device = device->parent_path();
    } else if (kind == "usb-serial") {
        // The tty hangs off the interface, whose parent is the USB device.
        usb_device = device->parent_path().parent_path();
    } else {
        return std::nullopt;
    }
    const std::optional<std::uint16_t> vendor = read_usb_id(usb_device / "idVendor");
    const std::optional<std::uint16_t> product = read_usb_id(usb_device / "idProduct");
    // A USB tty lacking either id is left out of the list entirely; the three strings below are
    // optional.
    if (!vendor || !product) return std::nullopt;
    port.kind = TtyKind::Usb;
    port.vendor = *vendor;
    port.product_id = *product;
    const auto device_string = [&usb_device](const char* file) -> std::optional<std::string> {
        const std::optional<std::string> raw = read_sys_file(usb_device / file, kSysAttributeCap);
        return raw ? device_text(*raw) : std::nullopt;
    };
    port.serial_number = device_string("serial");
    port.manufacturer = device_string("manufacturer");
    port.product = device_string("product");
    return port;
}

std::string_view kind_description(TtyKind kind) {
    switch (kind) {
        case TtyKind::Usb:
            return "USB serial";
        case TtyKind::Pci:
            return "PCI serial port";
        case TtyKind::Bluetooth:
            return "Bluetooth";
        case TtyKind::Uart:
            break;
    }
    return "Built-in UART";
}

// (link, target) of every by-id link that resolves; none when the folder cannot be read.
std::vector<std::pair<std::string, std::string>> by_id_links(const fs::path& dev) {
    std::vector<std::pair<std::string, std::string>> links;
    const fs::path folder = dev / "serial" / "by-id";
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A missing folder sets the error at once and the loop never runs; a failure midway ends it
    // and keeps the links gathered so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path link = folder / it->path().filename();
        if (const std::optional<fs::path> target = resolved_link(link))
            links.emplace_back(link.string(), target->string());
    }
    return links;
}

// The shortest link to `device`, the first in byte order among links of one length.
std::optional<std::string> by_id_path(const std::vector<std::pair<std::string, std::string>>& links,
                                      const std::string& device) {
    const std::string* best = nullptr;
    for (const auto& [link, target] : links) {
        // Both sides are compared as text, and the target is a fully resolved path, so a link
        // matches only when the device is spelled in resolved form too.
        if (target != device) continue;
        if (best == nullptr || link.size() < best->size() || (link.size() == best->size() && link < *best))
            best = &link;
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

}  // namespace

std::optional<std::string> read_sys_file(const fs::path& path, std::size_t cap) {
    struct stat st {};
    // The type is checked before the open because opening a device node can itself act on the
    // hardware. The path may name something else by the time it is opened, so the flags keep that
    // open from blocking or taking a controlling terminal, and fstat checks the type again on the
    // descriptor.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // The size from stat is no guide here, as files in /proc report 0 and sysfs attributes a
        // whole page; the buffer starts at the cap and is cut to what arrived.
        text.resize(cap);
        std::size_t got = 0;
        while (got < cap) {
            const ssize_t n = ::read(fd, text.data() + got, cap - got);
            if (n < 0 && errno == EINTR) continue;
            // A read error ends the loop just as the end of the file does, so the caller gets the
            // bytes read until then, possibly none.
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
    } else {
        ::close(fd);
        return std::nullopt;
    }
    ::close(fd);
    return text;
}

std::optional<std::uint16_t> usb_id_text(std::string_view text) {
    // Four digits at most keep the value within 16 bits. "0403" runs through 0, 4, 64 and 1027,
    // which is 0x0403.
    if (text.empty() || text.size() > 4) return std::nullopt;
    std::uint16_t value = 0;
    for (char c : text) {
        const std::optional<std::uint8_t> digit = core::hex_digit_value(c);
        if (!digit) return std::nullopt;
        value = static_cast<std::uint16_t>(value * 16 + *digit);
    }
    return value;
}

bool is_kernel_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || core::is_ascii_digit(c) || c == '.' ||
               c == '_' || c == '-';
    });
}

std::optional<std::string> device_text(std::string_view raw) {
    std::string clean;
    for (std::size_t i = 0; i < raw.size();) {
        const char32_t c = core::next_code_point(raw, i);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || is_bidi_mark(c)) continue;
        core::append_utf8(clean, c);
    }
    // Trimming comes after the dropping, so that spaces which stood behind a removed control
    // character at either end go as well.
    const std::string_view trimmed = core::trim(clean);
    if (trimmed.empty()) return std::nullopt;
    if (core::code_point_count(trimmed) <= kDeviceTextLimit) return std::string(trimmed);
    std::string capped;
    std::size_t i = 0;
    // Copies 63 code points, one fewer than the limit, which leaves room for the ellipsis.
    // Counting code points rather than bytes never cuts a character in two.
    for (std::size_t n = 0; n + 1 < kDeviceTextLimit; ++n)
        core::append_utf8(capped, core::next_code_point(trimmed, i));
    return std::string(core::trim_end(capped)) + "\xE2\x80\xA6";
}

std::optional<UserIdentity> read_identity(std::string_view status_text) {
    std::optional<std::uint32_t> uid;
    bool uid_seen = false;
    UserIdentity user;
    std::size_t start = 0;
    // With "<=" a last line without a newline is still handled; start then becomes size + 1 and
    // ends the loop.
    while (start <= status_text.size()) {
        std::size_t end = status_text.find('\n', start);
        if (end == std::string_view::npos) end = status_text.size();
        std::string_view line = status_text.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        start = end + 1;
        const auto fields = [&line](std::string_view key) -> std::optional<std::vector<std::string_view>> {
            if (!line.starts_with(key)) return std::nullopt;
            return core::split_whitespace(line.substr(key.size()));
        };
        // Only the first "Uid:" line counts, even when its number is unreadable: a later one
        // cannot supply the id.
        if (const auto f = fields("Uid:"); f && !uid_seen) {
            uid_seen = true;
            if (!f->empty()) uid = read_status_u32(f->front());
        } else if (const auto g = fields("Gid:")) {
            if (!g->empty())
                if (const std::optional<std::uint32_t> id = read_status_u32(g->front()))
                    user.groups.push_back(*id);
        } else if (const auto gs = fields("Groups:")) {
            for (std::string_view token : *gs)
                if (const std::optional<std::uint32_t> id = read_status_u32(token))
                    user.groups.push_back(*id);
        }
    }
    if (!uid) return std::nullopt;
    user.uid = *uid;
    return user;
}

bool mode_denies_access(const UserIdentity& user, uid_t owner, gid_t group, mode_t mode) {
    if (user.uid == 0) return false;
    // Exactly one set of bits decides, with no fallback to a wider one: an owner shut out by mode
    // 0066 is denied although others may read and write. With 0660, a member of the node's group
    // gets 6 and passes, while a stranger gets 0 and is denied.
    mode_t bits = mode & 07;
    if (owner == user.uid)
        bits = (mode >> 6) & 07;
    else if (std::find(user.groups.begin(), user.groups.end(), group) != user.groups.end())
        bits = (mode >> 3) & 07;
    return (bits & 06) != 06;
}

bool port_denied(int faccess_result, int faccess_errno, const std::optional<NodeStatus>& node,
                 const std::optional<UserIdentity>& user) {
    if (faccess_result == 0) return false;
    if (faccess_errno == EACCES || faccess_errno == EPERM) return true;
    // Without both facts the port counts as not denied, so a failed check alone never marks it.
    if (!node || !user) return false;
    return mode_denies_access(*user, node->owner, node->group, node->mode);
}

void sort_ports(std::vector<SerialPortEntry>& ports) {
    std::stable_sort(ports.begin(), ports.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
        const bool a_usb = a.usb_id.has_value(), b_usb = b.usb_id.has_value();
        if (a_usb != b_usb) return a_usb;
        // Byte order puts "/dev/ttyS10" before "/dev/ttyS2".
        return a.path < b.path;
    });
}

std::optional<PortListing> list_serial_ports(const PortRoots& roots) {
    const fs::path tty_dir = roots.sys / "class" / "tty";
    std::vector<FoundTty> found;
    std::error_code ec;
    fs::directory_iterator it(tty_dir, ec);
    // Failing to open the folder gives none, while a failure further on gives the error text and
    // discards the ports found by then.
    if (ec) return std::nullopt;
    while (it != fs::directory_iterator()) {
        const std::string name = it->path().filename().string();
        // A name that could step out of the folder, or carry anything else into a path, is no tty.
        if (is_kernel_name(name))
            if (std::optional<FoundTty> port = examine_tty(tty_dir, name)) found.push_back(std::move(*port));
        it.increment(ec);
        if (ec) return PortListing(core::errno_text(ec.value()));
    }

    const std::vector<std::pair<std::string, std::string>> links = by_id_links(roots.dev);
    // The outer optional tells whether the read was tried, the inner one whether it worked, so a
    // failed read is not repeated for each port.
    std::optional<std::optional<UserIdentity>> identity;  // read when first needed

    std::vector<SerialPortEntry> ports;
    for (FoundTty& port : found) {
        SerialPortEntry e;
        e.device = (roots.dev / port.name).string();
        e.path = by_id_path(links, e.device).value_or(e.device);
        e.description = std::string(kind_description(port.kind));
        if (port.kind == TtyKind::Usb) {
            if (port.product) e.description = std::move(*port.product);
            e.usb_id = fmt::format("{:04x}:{:04x}", port.vendor, port.product_id);
            e.manufacturer = std::move(port.manufacturer);
            e.serial_number = std::move(port.serial_number);
        } else if (std::optional<std::string> type = read_sys_trimmed(tty_dir / port.name / "type");
                   type && *type == "0") {
            continue;  // a UART placeholder with no hardware behind it
        }
        // Asked for every port: one that the usb-serial bus does not know has no such file, and
        // its latency stays unset.
        if (std::optional<std::string> timer =
                read_sys_trimmed(roots.sys / "bus" / "usb-serial" / "devices" / port.name / "latency_timer"))
            if (const std::optional<std::uint64_t> ms =
                    core::parse_plus_decimal(*timer, std::numeric_limits<std::uint32_t>::max()))
                e.latency_ms = static_cast<std::uint32_t>(*ms);

        errno = 0;
        const int result = ::faccessat(AT_FDCWD, e.device.c_str(), R_OK | W_OK, AT_EACCESS);
        // Taken right after the check, before another call can overwrite errno.
        const int err = errno;
        std::optional<NodeStatus> node;
        std::optional<UserIdentity> user;
        if (result != 0 && err != EACCES && err != EPERM) {
            struct stat st {};
            if (::stat(e.device.c_str(), &st) == 0) node = NodeStatus{st.st_uid, st.st_gid, st.st_mode};
            if (!identity) {
                const std::optional<std::string> status =
                    read_sys_file(roots.proc / "self" / "status", kProcStatusCap);
                identity = status ? read_identity(*status) : std::nullopt;
            }
            user = *identity;
        }
        e.no_access = port_denied(result, err, node, user);
        ports.push_back(std::move(e));
    }
    sort_ports(ports);
    return PortListing(std::move(ports));
}

void run_port_scan(const PortRoots& roots, ReportSender<PortListing> sender) {
    // With no listing, the sender is destroyed unused, which closes the channel for the receiver.
    if (std::optional<PortListing> listing = list_serial_ports(roots)) sender.send(std::move(*listing));
}

std::variant<PortScanReceiver, std::string> start_port_scan(PortRoots roots, std::function<void()> done) {
    auto [sender, receiver] = make_report_channel<PortListing>();
    // The closure owns the roots, the sender and the callback, since the detached thread may
    // outlive the caller. The sender is moved on into the scan, so it is gone by the time `done`
    // runs, and whoever `done` wakes finds either a result or a closed channel.
    auto failed = start_worker(
        "korvel-port-scan", [roots = std::move(roots), sender = std::move(sender), done = std::move(done)]() mutable {
            run_port_scan(roots, std::move(sender));
            if (done) done();
        });
    if (failed) return std::move(*failed);
    return std::move(receiver);
}

NodeKind node_kind_of(int stat_result, int stat_errno, mode_t mode) {
    // ENOTDIR means that a file stands where the path needs a folder, so nothing can exist there.
    // The mode is not looked at after a failed stat.
    if (stat_result != 0)
        return stat_errno == ENOENT || stat_errno == ENOTDIR ? NodeKind::Missing : NodeKind::Unknown;
    if (S_ISCHR(mode)) return NodeKind::CharDevice;
    if (S_ISDIR(mode)) return NodeKind::Folder;
    if (S_ISREG(mode)) return NodeKind::RegularFile;
    return NodeKind::Other;
}

NodeCheck check_node(const std::string& path) {
    NodeCheck out;
    struct stat st {};
    const int r = ::stat(path.c_str(), &st);
    // errno is read only after a failure, as a successful stat leaves an older value in it, and
    // before realpath can change it.
    out.kind = node_kind_of(r, r == 0 ? 0 : errno, st.st_mode);
    char resolved[PATH_MAX];
    if (out.kind != NodeKind::Missing && ::realpath(path.c_str(), resolved) != nullptr) out.device = resolved;
    return out;
}

std::optional<std::string> serial_path_refusal(std::string_view path, NodeKind kind) {
    switch (kind) {
        case NodeKind::CharDevice:
        case NodeKind::Unknown:
            return std::nullopt;
        case NodeKind::Missing:
            return fmt::format("{} does not exist", path);
        case NodeKind::Folder:
            return fmt::format("{} is a folder, not a serial port", path);
        case NodeKind::RegularFile:
            return fmt::format("{} is a regular file, not a serial port", path);
        case NodeKind::Other:
            break;
    }
    return fmt::format("{} is not a character device, so not a serial port", path);
}

}  // namespace korvel::app
