/*
 * Drives the serial port listing against fake sysfs and /dev trees built in a temporary folder,
 * then the smaller steps behind it: kernel name checks, cleaning of device text, the node kind
 * check, identity parsing and the access decision. A tree is filled first and its roots go to the
 * listing, whose answer has three forms: no value when the tty class is missing, an error text, or
 * a vector of entries in display order. Most listing tests go through one helper that reduces this
 * to the vector. The pure functions are tested by tables, with errno values and mode bits given as
 * plain numbers. The last tests run the same listing on a worker and receive it through a channel.
 */
#include "model/desktop/serial_ports.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "other_user.hpp"
#include "support/temp_dir.hpp"
#include "support/tty_tree.hpp"

namespace korvel::app {
namespace {

using testing::TempDir;
using testing::TtyTree;

// Returns the entries, or records a test failure and returns an empty vector for both the missing
// listing and the error text. A caller that expects an empty list therefore still fails if the
// listing itself went wrong. Tests that expect no listing call list_serial_ports directly.
std::vector<SerialPortEntry> port_listing_of(const PortRoots& roots) {
    const std::optional<PortListing> listing = list_serial_ports(roots);
    if (!listing) {
        ADD_FAILURE() << "no listing";
        return {};
    }
    if (const auto* error = std::get_if<std::string>(&*listing)) {
        ADD_FAILURE() << "listing failed: " << *error;
        return {};
    }
    return std::get<std::vector<SerialPortEntry>>(*listing);
}

// Searches by device and not by path, because the path of a USB adapter may be its by-id link. The
// pointer refers into the caller's vector, so that vector must outlive it and stay unchanged. Null
// means the port was not listed, which callers rule out with ASSERT_NE before using it.
const SerialPortEntry* find_port_device(const std::vector<SerialPortEntry>& ports,
                                        const std::string& device) {
    for (const SerialPortEntry& p : ports)
        if (p.device == device) return &p;
    return nullptr;
}

// Keeps the order of the listing, so comparing the result checks the sorting as well as which
// ports were kept.
std::vector<std::string> port_paths(const std::vector<SerialPortEntry>& ports) {
    std::vector<std::string> out;
    for (const SerialPortEntry& p : ports) out.push_back(p.path);
    return out;
}

// Two USB adapters with by-id links, a CDC modem, the built-in and other ports of a desktop.
TEST(SerialPortListing, UsbAdaptersWithByIdLinksComeFirstWithWhatTheyReport) {
    TempDir tmp;
    TtyTree tree(tmp.path());
    // After the two ids come the product, manufacturer and serial texts, then the latency. The
    // trailing newlines are part of the fixture: the entry expected below has "FTDI" and 16
    // without them. The second adapter's "+2" must be read as 2.
    tree.usb_serial("ttyUSB0", "0403", "6001", {"FT232R USB UART\n", "FTDI\n", "A10K3XQ2\n"}, "16\n");
    tree.usb_serial("ttyUSB1", "1a86", "7523", {"USB Serial", std::nullopt, std::nullopt}, "+2");
    // The ids are padded with zeros to four digits and put in lower case, so "403" and "A" become
    // "0403:000a".
    tree.usb_acm("ttyACM0", "403", "A", {});  // ids short of four digits, no strings at all
    tree.on_bus("ttyS0", "pnp", "4");
    tree.on_bus("ttyS1", "serial-base", "0");  // a placeholder: no UART behind it
    tree.on_bus("ttyS2", "serial-base");       // no type file: kept
    tree.on_bus("ttyS4", "pci");
    tree.on_bus("ttyAMA0", "amba", "0");
    tree.on_bus("ttyX0", "platform");  // a subsystem the listing does not know
    tree.virtual_tty("tty1");          // a virtual console
    tree.virtual_tty("rfcomm0");
    // Two links to one adapter: the shorter wins; two of one length: the first in byte order.
    tree.by_id("usb-FTDI_FT232R_USB_UART_A10K3XQ2-if00-port0", "ttyUSB0");
    // This name has 17 characters against 44 for the link above, so it becomes the path although
    // the longer one sorts later and was made first.
    tree.by_id("usb-FTDI_A10K3XQ2", "ttyUSB0");
    tree.by_id("usb-1a86_USB_Serial-if00-portB", "ttyUSB1");
    tree.by_id("usb-1a86_USB_Serial-if00-portA", "ttyUSB1");
    tree.by_id("usb-gone", "ttyUSB9");  // resolves to nothing: left out

    const std::vector<SerialPortEntry> ports = port_listing_of(tree.roots());
    const std::string by_id = (tree.root() / "dev/serial/by-id/").string();
    // Three groups follow one another: USB ports with a link, USB ports without one, then the
    // rest, sorted within the group. ttyUSB1 precedes ttyUSB0 because the paths are compared:
    // "usb-1a86" sorts before "usb-FTDI". ttyACM0 precedes rfcomm0 although 'r' sorts before 't',
    // which shows that the group counts before the name. ttyS1 and ttyAMA0 are absent because of
    // their type 0.
    EXPECT_EQ(port_paths(ports), (std::vector<std::string>{
                                     by_id + "usb-1a86_USB_Serial-if00-portA",
                                     by_id + "usb-FTDI_A10K3XQ2",
                                     tree.device("ttyACM0"),
                                     tree.device("rfcomm0"),
                                     tree.device("ttyS0"),
                                     tree.device("ttyS2"),
                                     tree.device("ttyS4"),
                                 }));

    const SerialPortEntry* ftdi = find_port_device(ports, tree.device("ttyUSB0"));
    ASSERT_NE(ftdi, nullptr);
    EXPECT_EQ(*ftdi, (SerialPortEntry{by_id + "usb-FTDI_A10K3XQ2", tree.device("ttyUSB0"), "FT232R USB UART",
                                      "0403:6001", "FTDI", "A10K3XQ2", 16u, false}));
    const SerialPortEntry* ch340 = find_port_device(ports, tree.device("ttyUSB1"));
    ASSERT_NE(ch340, nullptr);
    EXPECT_EQ(ch340->usb_id, "1a86:7523");
    EXPECT_EQ(ch340->latency_ms, 2u);
    EXPECT_EQ(ch340->manufacturer, std::nullopt);
    EXPECT_EQ(ch340->serial_number, std::nullopt);

    const SerialPortEntry* acm = find_port_device(ports, tree.device("ttyACM0"));
    ASSERT_NE(acm, nullptr);
    // Without a link the path is the device itself, and without a product text the description
    // falls back to "USB serial". The absent texts and latency stay without a value instead of
    // becoming empty or zero.
    EXPECT_EQ(*acm, (SerialPortEntry{tree.device("ttyACM0"), tree.device("ttyACM0"), "USB serial",
                                     "0403:000a", std::nullopt, std::nullopt, std::nullopt, false}));

    // rfcomm0 is a virtual tty like tty1, yet it is listed, so its name must decide. The other
    // three are described by their bus: pnp and serial-base give the same text, pci another.
    const std::pair<const char*, const char*> kinds[] = {{"rfcomm0", "Bluetooth"},
                                                         {"ttyS0", "Built-in UART"},
                                                         {"ttyS2", "Built-in UART"},
                                                         {"ttyS4", "PCI serial port"}};
    for (const auto& [name, description] : kinds) {
        const SerialPortEntry* p = find_port_device(ports, tree.device(name));
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->description, description) << name;
        EXPECT_EQ(p->usb_id, std::nullopt) << name;
    }
}

// Type 0 removes a built-in port, as the test above shows, but must not remove a USB one. Ids that
// cannot be read do remove it: ttyUSB1 and ttyUSB2 are expected to be absent, while an unreadable
// latency costs a port just that one value.
TEST(SerialPortListing, AUsbPortIsNeverDroppedByItsTypeAndNeedsReadableIds) {
    TempDir tmp;
    TtyTree tree(tmp.path());
    tree.usb_serial("ttyUSB0", "0403", "6001", {});
    tree.usb_serial("ttyUSB1", "04g3", "6001", {});                // not hexadecimal
    tree.usb_serial("ttyUSB2", "0403", "60010", {});               // more than four digits
    // 4294967296 is 2^32, one more than an unsigned 32-bit number can hold. It must give no
    // latency rather than wrap round to 0.
    tree.usb_serial("ttyUSB3", "10c4", "ea60", {}, "4294967296");  // latency past 32 bits
    tree.usb_serial("ttyUSB4", "10c4", "ea60", {}, "fast");
    for (const char* name : {"ttyUSB0", "ttyUSB3", "ttyUSB4"})
        testing::spit(tree.root() / "sys/class/tty" / name / "type", "0");
    const std::vector<SerialPortEntry> ports = port_listing_of(tree.roots());
    EXPECT_EQ(port_paths(ports), (std::vector<std::string>{tree.device("ttyUSB0"), tree.device("ttyUSB3"),
                                                           tree.device("ttyUSB4")}));
    for (const SerialPortEntry& p : ports) EXPECT_EQ(p.latency_ms, std::nullopt) << p.device;
}

// The two cases differ for the caller: a class folder without ports is a real answer with an empty
// vector, while a missing class folder is no answer at all. The second one bypasses
// port_listing_of, which would count it as a failure.
TEST(SerialPortListing, AnEmptySystemListsNothingAndAMissingClassSendsNothing) {
    TempDir tmp;
    TtyTree tree(tmp.path());
    EXPECT_TRUE(port_listing_of(tree.roots()).empty());
    PortRoots roots = tree.roots();
    roots.sys = tree.root() / "no-sys";
    EXPECT_EQ(list_serial_ports(roots), std::nullopt);
}

TEST(SerialPortListing, WithoutByIdFolderEveryPathIsTheDevice) {
    TempDir tmp;
    TtyTree tree(tmp.path());
    tree.usb_serial("ttyUSB0", "0403", "6001", {});
    tree.by_id("usb-FTDI", "ttyUSB0");
    // Takes away the whole folder after a link was made in it. The listing has to treat the
    // missing folder as having no links, not as an error, and still return the adapter.
    std::filesystem::remove_all(tree.root() / "dev/serial");
    const std::vector<SerialPortEntry> ports = port_listing_of(tree.roots());
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].path, tree.device("ttyUSB0"));
}

// Kernel names go into system paths: a name that is no plain kernel name is not listed. Strings the
// device supplies are shown: they come out as valid UTF-8 without control characters, capped.
TEST(SerialPortListing, HostileKernelAndProductNames) {
    TempDir tmp;
    TtyTree tree(tmp.path());
    // Bus and type are those of a port that would be listed, so the name alone can be the reason
    // for leaving these out. The same holds for the rfcomm name below, whose prefix is a known
    // one. The single entry expected at the end is the USB adapter.
    for (const char* name : {"ttyS$(reboot)", "ttyS 7", "ttyS\n8", "ttyS;9", "tty\xC3\xA9"})
        tree.on_bus(name, "pnp", "4");
    tree.virtual_tty("rfcomm`id`");
    const std::string long_name(200, 'x');
    tree.usb_serial("ttyUSB0", "0403", "6001",
                    {"\x1B[31mEvil\xE2\x80\xAE\x07 adapter\xFF\n", "\x01\x02\x7F", long_name});
    const std::vector<SerialPortEntry> ports = port_listing_of(tree.roots());
    ASSERT_EQ(ports.size(), 1u);
    // The escape byte, the bell and the direction override U+202E vanish, while "[31m" stays
    // because it is printable text once the escape is gone. The stray byte FF becomes the
    // replacement character U+FFFD. A manufacturer made of control characters alone counts as not
    // given.
    EXPECT_EQ(ports[0].description, "[31mEvil adapter\xEF\xBF\xBD");
    EXPECT_EQ(ports[0].manufacturer, std::nullopt);
    EXPECT_EQ(ports[0].serial_number, std::string(kDeviceTextLimit - 1, 'x') + "\xE2\x80\xA6");
}

// The first part feeds a call's result, errno and mode straight into node_kind_of, which covers
// block devices and refused access without having to create them. Then serial_path_refusal turns
// the kind into the text for the user. No text means that the path may be tried, as for a
// character device and for a node that could not be examined.
TEST(NodeKind, OnlyACharacterDeviceIsASerialPort) {
    const struct {
        int result, err;
        mode_t mode;
        NodeKind kind;
        std::optional<std::string> refusal;
    } cases[] = {
        {0, 0, S_IFCHR | 0620, NodeKind::CharDevice, std::nullopt},
        {0, 0, S_IFDIR | 0755, NodeKind::Folder, "/x is a folder, not a serial port"},
        {0, 0, S_IFREG | 0644, NodeKind::RegularFile, "/x is a regular file, not a serial port"},
        {0, 0, S_IFBLK | 0660, NodeKind::Other, "/x is not a character device, so not a serial port"},
        {0, 0, S_IFIFO | 0600, NodeKind::Other, "/x is not a character device, so not a serial port"},
        {-1, ENOENT, 0, NodeKind::Missing, "/x does not exist"},
        {-1, ENOTDIR, 0, NodeKind::Missing, "/x does not exist"},
        {-1, EACCES, 0, NodeKind::Unknown, std::nullopt},  // opening it tells
    };
    for (const auto& c : cases) {
        EXPECT_EQ(node_kind_of(c.result, c.err, c.mode), c.kind) << int(c.kind);
        EXPECT_EQ(serial_path_refusal("/x", c.kind), c.refusal) << int(c.kind);
    }

    // The system's answers, links followed.
    testing::TempDir dir;
    const auto file = dir / "notes.txt";
    testing::spit(file, "x");
    const auto link = dir / "ttyV0";
    std::filesystem::create_symlink("/dev/null", link);
    EXPECT_EQ(check_node("/dev/null"), (NodeCheck{NodeKind::CharDevice, "/dev/null"}));
    // The link's own name is replaced by the path it leads to, so two names for one device compare
    // equal. A missing node gives an empty path instead.
    EXPECT_EQ(check_node(link.string()), (NodeCheck{NodeKind::CharDevice, "/dev/null"}));
    EXPECT_EQ(check_node(file.string()).kind, NodeKind::RegularFile);
    EXPECT_EQ(check_node(dir.path().string()).kind, NodeKind::Folder);
    EXPECT_EQ(check_node((dir / "gone").string()), (NodeCheck{NodeKind::Missing, ""}));
    // A path below a regular file fails with ENOTDIR, which counts as missing, just like ENOENT in
    // the table.
    EXPECT_EQ(check_node((file / "below").string()).kind, NodeKind::Missing);
}

// A slash would lead into another folder, and "." and ".." name folders themselves, so these are
// refused, as is the empty name. Three dots are an ordinary name and pass. The accepted ones
// consist of ASCII letters, digits, dots, hyphens and underscores.
TEST(KernelName, OnlyPlainNames) {
    for (const char* good : {"ttyUSB0", "ttyS0", "rfcomm0", "ttyAMA0", "tty.usbserial-1410", "a_b", "..."})
        EXPECT_TRUE(is_kernel_name(good)) << good;
    for (const char* bad :
         {"", ".", "..", "tty/0", "tty 0", "tty\t0", "tty$(x)", "tty;x", "tty\xC3\xA9", "tty\n"})
        EXPECT_FALSE(is_kernel_name(bad)) << bad;
}

// Text of exactly kDeviceTextLimit characters stays whole. One more character and the text is cut
// to the limit less one, with the ellipsis U+2026 in the last place, so the shown text has the
// limit's length again. The string with a NUL inside is built with its length, since a plain
// literal would end at the NUL.
TEST(DeviceText, MadeFitToShow) {
    const struct {
        std::string raw;
        std::optional<std::string> shown;
    } cases[] = {
        {"  FT232R USB UART \n", "FT232R USB UART"},
        {"", std::nullopt},
        {"\t\r\n", std::nullopt},
        {std::string("a\0b", 3), "ab"},
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"bad\xC3", "bad\xEF\xBF\xBD"},
        {"\xC2\x85next\xC2\x9Fline", "nextline"},                      // C1 controls
        {"\xE2\x80\xAEgnp.exe\xE2\x81\xA6x\xE2\x81\xA9", "gnp.exex"},  // bidirectional controls
        {std::string(kDeviceTextLimit, 'y'), std::string(kDeviceTextLimit, 'y')},
        {std::string(kDeviceTextLimit + 1, 'y'), std::string(kDeviceTextLimit - 1, 'y') + "\xE2\x80\xA6"},
    };
    for (const auto& c : cases) EXPECT_EQ(device_text(c.raw), c.shown) << c.raw;
}

// The Uid line is required and must start with a plain number: "+5" is refused here, although the
// latency accepts a plus sign. The expected groups begin with the one from the Gid line, followed
// by those from Groups. Words that are no 32-bit number are skipped one by one: of "dialout 20 x7
// 4294967295 4294967296" just 20 and 4294967295 remain. Carriage returns and a missing final
// newline do no harm.
TEST(UserIdentityText, ReadFromTheStatusFile) {
    const struct {
        std::string text;
        std::optional<UserIdentity> identity;
    } cases[] = {
        {"Name:\tx\nUid:\t1000\t1000\t1000\t1000\nGid:\t1000\t1000\t1000\t1000\nGroups:\t4 20 24 1000 \n",
         UserIdentity{1000, {1000, 4, 20, 24, 1000}}},
        {"Uid:\t0\t0\t0\t0\r\nGid:\t5\r\nGroups:\tdialout 20 x7 4294967295 4294967296\r\n",
         UserIdentity{0, {5, 20, 4294967295u}}},
        {"Uid:\t+5\nGid:\t1\n", std::nullopt},
        {"Uid:\n", std::nullopt},
        {"Gid:\t20\nGroups:\t20\n", std::nullopt},
        {"", std::nullopt},
        {"Uid:\t7", UserIdentity{7, {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(read_identity(c.text), c.identity) << c.text;
}

// Success means allowed, and EACCES or EPERM means denied, whatever the bits say. Another error,
// EROFS here, leaves the decision to owner, group and mode. If the node's status or the user's
// identity is unknown as well, the port is not reported as denied, so a doubt raises no warning.
TEST(PortAccess, FaccessatDecidesAndTheModeBitsOnlyWhenItCannot) {
    const UserIdentity user{1000, {1000, 24}};
    // The three values are the owner, the group and the mode. The user above is neither root nor
    // in group 20, so the last digit, 0, applies and denies. A serial port needs reading and
    // writing: membership in group 20 gives r-- here and is still a denial.
    const NodeStatus dialout{0, 20, 0640};  // rw-r----- root:dialout
    // Just one class of bits counts, the first that fits. With mode 0460 the owner is denied by
    // his 4, although he is also in the group that has 6.
    const struct {
        int result, err;
        std::optional<NodeStatus> node;
        std::optional<UserIdentity> user;
        bool denied;
        const char* what;
    } cases[] = {
        {0, 0, dialout, user, false, "faccessat allows (an ACL may grant what the bits do not)"},
        {-1, EACCES, NodeStatus{1000, 1000, 0666}, user, true, "faccessat refuses"},
        {-1, EPERM, std::nullopt, std::nullopt, true, "refused without anything known"},
        {-1, EROFS, dialout, user, true, "the mode bits: outside the group"},
        {-1, EROFS, dialout, UserIdentity{1000, {20}}, true, "in the group through Groups, r-- only"},
        {-1, EROFS, NodeStatus{0, 20, 0660}, UserIdentity{1000, {1000, 20}}, false, "in the group, rw-"},
        {-1, EROFS, NodeStatus{1000, 20, 0460}, UserIdentity{1000, {20}}, true, "the owner's bits decide"},
        {-1, EROFS, NodeStatus{1000, 20, 0600}, user, false, "owner rw-"},
        {-1, EROFS, NodeStatus{0, 0, 0606}, user, false, "others rw-"},
        {-1, EROFS, NodeStatus{0, 0, 0600}, UserIdentity{0, {}}, false, "root"},
        {-1, EROFS, std::nullopt, user, false, "no status of the node"},
        {-1, EROFS, dialout, std::nullopt, false, "no identity"},
    };
    for (const auto& c : cases) EXPECT_EQ(port_denied(c.result, c.err, c.node, c.user), c.denied) << c.what;
}

// A POSIX ACL on a file (the kernel's xattr form): the owner's, one named user's, the group's and the
// mask's and others' permissions.
bool set_port_acl(const std::filesystem::path& p, unsigned owner, unsigned named_uid, unsigned named,
                  unsigned group, unsigned other) {
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    const std::uint32_t none = 0xFFFFFFFFu;
    // The entries must stay in this order, since the kernel rejects an ACL whose tags are out of
    // sequence. Entries that name no user carry the all-ones id. The mask of 6 caps the named user
    // and the group at rw-, so the permissions passed in for them take full effect up to that.
    const Entry entries[] = {{0x01, std::uint16_t(owner), none},
                             {0x02, std::uint16_t(named), named_uid},
                             {0x04, std::uint16_t(group), none},
                             {0x10, 6, none},
                             {0x20, std::uint16_t(other), none}};
    std::string blob(4, '\0');
    const std::uint32_t version = 2;
    std::memcpy(blob.data(), &version, 4);
    for (const Entry& e : entries) {
        char b[8];
        std::memcpy(b, &e.tag, 2);
        std::memcpy(b + 2, &e.perm, 2);
        std::memcpy(b + 4, &e.id, 4);
        blob.append(b, 8);
    }
    return ::setxattr(p.c_str(), "system.posix_acl_access", blob.data(), blob.size(), 0) == 0;
}

// As a user outside the nodes' groups: the nodes' modes and ACLs decide; an ACL that grants or refuses
// beyond the mode bits is heeded.
TEST(SerialPortListing, APortWithoutAccessAsAnotherUser) {
    TempDir tmp;
    TtyTree tree(tmp.path());
    for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyS3", "ttyS4"}) tree.on_bus(name, "pnp", "4");
    tree.node("ttyS0", 0660);  // root:root, like root:dialout for this user
    tree.node("ttyS1", 0666);
    const std::filesystem::path acl_grant = tree.node("ttyS2", 0600);
    // The mode 0600 alone would shut the other user out; the entry for that user grants rw-. ttyS3
    // below is the reverse: everyone has rw- by its mode, but the named entry with 0 comes before
    // the permissions of others.
    ASSERT_TRUE(set_port_acl(acl_grant, 6, korvel::testing::kNobodyUid, 6, 0, 0));
    const std::filesystem::path acl_refuse = tree.node("ttyS3", 0666);
    ASSERT_TRUE(set_port_acl(acl_refuse, 6, korvel::testing::kNobodyUid, 0, 6, 6));
    // ttyS4 has no node: nothing to tell, so no warning.
    std::filesystem::remove(tree.root() / "dev/ttyS4");
    tree.open_to_all();

    const PortRoots roots = tree.roots();
    // The lambda runs as the other user and reports through the text it returns. Empty means
    // success; otherwise the text lists what was found for each port, and the comparison below
    // prints it.
    const std::string failure = korvel::testing::in_child(
        022,
        [&]() -> std::string {
            const std::optional<PortListing> listing = list_serial_ports(roots);
            if (!listing || !std::holds_alternative<std::vector<SerialPortEntry>>(*listing)) return "no list";
            // The last five characters are the bare name, which works because the names used here,
            // ttyS0 to ttyS4, have that length.
            std::string out;
            for (const SerialPortEntry& p : std::get<std::vector<SerialPortEntry>>(*listing))
                out += p.device.substr(p.device.size() - 5) + (p.no_access ? "=denied " : "=ok ");
            return out == "ttyS0=denied ttyS1=ok ttyS2=ok ttyS3=denied ttyS4=ok " ? "" : out;
        },
        int(korvel::testing::kNobodyUid), int(korvel::testing::kNobodyGid));
    EXPECT_EQ(failure, "");

    // Root may open them all.
    for (const SerialPortEntry& p : port_listing_of(roots)) EXPECT_FALSE(p.no_access) << p.device;
}

TEST(PortScanWorker, SendsTheListingOnceAndClosesWithoutOne) {
    TempDir tmp;
    TtyTree tree(tmp.path());
    tree.usb_serial("ttyUSB0", "0403", "6001", {"FT232R USB UART"});
    // Atomic because the callback may run on the worker's thread while the test reads the count.
    std::atomic<int> done{0};
    auto started = start_port_scan(tree.roots(), [&done] { ++done; });
    ASSERT_TRUE(std::holds_alternative<PortScanReceiver>(started));
    std::optional<PortListing> result;
    EXPECT_EQ(std::get<PortScanReceiver>(started).wait(result), PortScanReceiver::Poll::Ready);
    ASSERT_TRUE(result.has_value());
    const auto* ports = std::get_if<std::vector<SerialPortEntry>>(&*result);
    ASSERT_NE(ports, nullptr);
    ASSERT_EQ(ports->size(), 1u);
    EXPECT_EQ((*ports)[0].description, "FT232R USB UART");

    PortRoots missing = tree.roots();
    missing.sys = tree.root() / "no-sys";
    auto closed = start_port_scan(missing);
    ASSERT_TRUE(std::holds_alternative<PortScanReceiver>(closed));
    // Emptied so that a value left from the first scan cannot be taken for one from the second.
    result.reset();
    // The missing class folder gives no listing, so the worker sends nothing and the receiver
    // learns of the end by the channel closing. Without this, a waiting window could not tell an
    // absent answer from a late one.
    EXPECT_EQ(std::get<PortScanReceiver>(closed).wait(result), PortScanReceiver::Poll::Closed);
    EXPECT_FALSE(result.has_value());
    // The listing can arrive before the callback has run, so the count is polled for up to 1000
    // times 5 ms, about 5 seconds. The callback holds a reference to the local counter, which is
    // another reason to wait for it before the test returns. The second scan got no callback, so
    // the count stays at 1.
    for (int i = 0; i < 1000 && done.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(done.load(), 1);
}

TEST(PortScanWorker, AResultNobodyWaitsForIsDropped) {
    auto [sender, receiver] = make_report_channel<PortListing>();
    { auto gone = std::move(receiver); }
    // The receiver was moved into an inner scope and is gone by now. Sending must then return
    // false instead of blocking or throwing, so that a worker can finish after its reader has
    // left.
    EXPECT_FALSE(sender.send(PortListing(std::vector<SerialPortEntry>{})));
}

}  // namespace
}  // namespace korvel::app
