#pragma once
// The serial ports of this computer, as the connection window offers them: each tty with a kind, its
// stable by-id link, what the adapter says about itself and whether this user may open it. The listing
// reads small system files only: it never opens a device node. Its roots are parameters, so that tests
// list a tree of their own.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/desktop/report_channel.hpp"

namespace korvel::app {

struct SerialPortEntry {
    // The path a connection stores: the shortest /dev/serial/by-id link to the device when there is
    // one, otherwise the device node.
    std::string path;
    std::string device;  // the device node: the /dev folder joined with the tty name
    // The USB product name, "USB serial" for a USB port without one, "PCI serial port", "Bluetooth" or
    // "Built-in UART".
    std::string description;
    std::optional<std::string> usb_id;  // "0403:6001": vendor and product, lower-case hex; USB ports only
    std::optional<std::string> manufacturer;
    std::optional<std::string> serial_number;
    std::optional<std::uint32_t> latency_ms;  // the USB-serial driver's latency timer
    bool no_access = false;                   // this user may not both read and write the node
    bool operator==(const SerialPortEntry&) const = default;
};

// Where a listing reads: "/sys", "/dev" and "/proc" on a running system.
struct PortRoots {
    std::filesystem::path sys = "/sys";
    std::filesystem::path dev = "/dev";
    std::filesystem::path proc = "/proc";
};

// One listing's result: the sorted ports (possibly none), or the text of a tty entry that could not
// be read.
using PortListing = std::variant<std::vector<SerialPortEntry>, std::string>;

// Lists the ports under `roots`. None when the tty class folder cannot be read at all.
std::optional<PortListing> list_serial_ports(const PortRoots& roots);

// ---- Parts of the listing, pure ----

// A USB id file's text, trimmed: one to four hexadecimal digits; none otherwise.
std::optional<std::uint16_t> usb_id_text(std::string_view text);

// A kernel name fit to be joined to a system path or put into a command: letters, digits, ".", "_"
// and "-" only, and neither "." nor "..".
bool is_kernel_name(std::string_view name);

// The text of a regular file, at most `cap` bytes of it; none for anything else (a device node, a
// FIFO, a folder) or when it cannot be read. Nothing but a regular file is ever opened.
std::optional<std::string> read_sys_file(const std::filesystem::path& path, std::size_t cap);

// Longest text a device-supplied string keeps, in characters; a longer one ends with "…".
inline constexpr std::size_t kDeviceTextLimit = 64;
// A string the device supplied (product, manufacturer, serial number) made fit to show: invalid UTF-8
// replaced by U+FFFD, control characters (bidirectional ones included) dropped, trimmed, capped at
// `kDeviceTextLimit` characters. None when nothing is left.
std::optional<std::string> device_text(std::string_view raw);

// The user as the kernel checks file access: user id, primary and supplementary groups.
struct UserIdentity {
    std::uint32_t uid = 0;
    std::vector<std::uint32_t> groups;  // the "Gid:" id and every "Groups:" id
    bool operator==(const UserIdentity&) const = default;
};
// The identity in a /proc/<pid>/status text; none without a "Uid:" line whose first field is a number.
std::optional<UserIdentity> read_identity(std::string_view status_text);

// Whether a node with these owner, group and mode bits denies this user reading or writing: root never
// is denied; otherwise the owner's, the group's or the others' bits decide, as the kernel picks them.
bool mode_denies_access(const UserIdentity& user, uid_t owner, gid_t group, mode_t mode);

// What the access check of the node found: the answer of faccessat(R_OK|W_OK, AT_EACCESS), which sees
// ACLs too, is taken when it succeeds or refuses (EACCES, EPERM); only when it fails otherwise do the
// mode bits decide, and only when the node's status and the user's identity are known.
struct NodeStatus {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
};
bool port_denied(int faccess_result, int faccess_errno, const std::optional<NodeStatus>& node,
                 const std::optional<UserIdentity>& user);

// Orders ports as the list shows them: USB ports first, then by path in byte order; stable.
void sort_ports(std::vector<SerialPortEntry>& ports);

// ---- A path the listing does not show ----

// What a path names, following its links: a pseudo-terminal or a serial bridge's device is a character
// device the listing does not know; anything else cannot be opened as a serial port.
enum class NodeKind : std::uint8_t { CharDevice, Missing, Folder, RegularFile, Other, Unknown };
// The kind from a stat(2) answer: its result, its errno and the mode it filled. A status that could
// not be read for another reason than a missing path is Unknown.
NodeKind node_kind_of(int stat_result, int stat_errno, mode_t mode);

struct NodeCheck {
    NodeKind kind = NodeKind::Unknown;
    std::string device;  // the path with every link resolved, when it resolves
    bool operator==(const NodeCheck&) const = default;
};
// stat(2) and realpath(3) of `path`.
NodeCheck check_node(const std::string& path);
using NodeChecker = std::function<NodeCheck(const std::string&)>;

// Why `path` cannot be a serial port, in a sentence that names it; none for a character device and for
// a status that could not be read (opening the port then tells).
std::optional<std::string> serial_path_refusal(std::string_view path, NodeKind kind);

// ---- The listing worker ----

// Starts a listing on the detached thread "korvel-port-scan"; the listing's one result comes through
// the receiver (none when the tty class folder could not be read: the channel closes). `done` runs on
// the worker after the send, when given (a redraw request). The system's error text when the thread
// could not be started.
using PortScanReceiver = ReportReceiver<PortListing>;
std::variant<PortScanReceiver, std::string> start_port_scan(PortRoots roots, std::function<void()> done = {});

// The worker's body: lists, sends the result when there is one, and ends.
void run_port_scan(const PortRoots& roots, ReportSender<PortListing> sender);

}  // namespace korvel::app
