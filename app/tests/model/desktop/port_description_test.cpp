// A serial port's kernel name, adapter label and latency timer, from a device tree and a sysfs tree
// of the test's own.
#include "model/desktop/port_description.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct PortTree {
    TempDir dir;
    fs::path dev = dir / "dev";
    fs::path sys = dir / "sys";
    PortTree() {
        fs::create_directories(dev / "serial" / "by-id");
        fs::create_directories(sys);
    }
    fs::path device(const std::string& name) {
        testing::spit(dev / name, "");
        return dev / name;
    }
    fs::path link(const std::string& name, const fs::path& target) {
        const fs::path l = dev / "serial" / "by-id" / name;
        fs::create_symlink(target, l);
        return l;
    }
    void latency(const std::string& kernel, const std::string& text) {
        const fs::path d = sys / "bus" / "usb-serial" / "devices" / kernel;
        fs::create_directories(d);
        testing::spit(d / "latency_timer", text);
    }
};

TEST(PortDescription, AnFtdiLinkReadsItsDeviceAndTimer) {
    PortTree t;
    const fs::path link = t.link("usb-FTDI_FT232R_USB_UART_A10K2ABC-if00-port0", t.device("ttyUSB0"));
    t.latency("ttyUSB0", "16\n");
    const PortDescription d = describe_serial_port(link.string(), t.sys);
    EXPECT_EQ(d, (PortDescription{"ttyUSB0", "FTDI FT232R", true, 16, false}));
}

TEST(PortDescription, AnUnpluggedFtdiFallsBackAndAssumesItsDefault) {
    PortTree t;
    const std::string link =
        (t.dev / "serial" / "by-id" / "usb-FTDI_FT232R_USB_UART_A10K2ABC-if00-port0").string();
    EXPECT_EQ(describe_serial_port(link, t.sys), (PortDescription{"ttyUSB0", "FTDI FT232R", true, 16, true}));
    // The timer of ttyUSB0 decides when there is one.
    t.latency("ttyUSB0", "1");
    EXPECT_EQ(describe_serial_port(link, t.sys), (PortDescription{"ttyUSB0", "FTDI FT232R", true, 1, false}));
}

TEST(PortDescription, KernelNamesWithoutALabel) {
    PortTree t;
    EXPECT_EQ(describe_serial_port(t.device("ttyS0").string(), t.sys), (PortDescription{"ttyS0"}));
    // Not resolving, but named like a device.
    EXPECT_EQ(describe_serial_port("/nowhere/ttyACM3", t.sys).kernel_name, "ttyACM3");
    EXPECT_EQ(describe_serial_port("COM4", t.sys).kernel_name, "COM4");
    EXPECT_EQ(describe_serial_port("/nowhere/serial-thing", t.sys).kernel_name, "ttyUSB0");
}

TEST(PortDescription, APortWhoseDeviceNameIsANumberIsShownByItsWholePath) {
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"/dev/ttyUSB0", "ttyUSB0"},
        {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "usb-FTDI_FT232R-if00-port0"},
        {"/tmp/bridge/ttyV0", "ttyV0"},
        {"/dev/pts/3", "/dev/pts/3"},
        {"/dev/pts/12", "/dev/pts/12"},
        {"COM4", "COM4"},
        {"7", "7"},
    };
    for (const auto& c : cases) EXPECT_EQ(port_display_name(c.path), c.shown) << c.path;

    // A real pseudo-terminal: its kernel name is a bare number, so the views show its device path;
    // a gone one keeps its own path rather than the adapter default.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string pts = ::ptsname(master);
    const PortDescription d = describe_serial_port(pts);
    EXPECT_EQ(d.kernel_name, pts.substr(pts.rfind('/') + 1));
    EXPECT_EQ(port_shown_name(d), pts);
    ::close(master);
    EXPECT_EQ(port_shown_name(describe_serial_port("/dev/pts/999999")), "/dev/pts/999999");
    EXPECT_EQ(port_shown_name(describe_serial_port("/dev/ttyS0")), "ttyS0");
}

TEST(PortDescription, AdapterLabels) {
    const struct {
        const char* path;
        std::optional<std::string> label;
    } cases[] = {
        {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K2ABC-if00-port0", "FTDI FT232R"},
        {"/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0", "1a86"},
        {"usb-Prolific", "Prolific"},
        {"/dev/ttyUSB0", std::nullopt},
        {"usb", std::nullopt},
        // No vendor is no label, and a missing model no trailing blank.
        {"usb-", std::nullopt},
        {"/dev/serial/by-id/usb-_FT232R_A10-if00", std::nullopt},
        {"usb-FTDI__A10K2ABC-if00", "FTDI"},
    };
    for (const auto& c : cases) EXPECT_EQ(port_adapter_label(c.path), c.label) << c.path;
}

TEST(PortDescription, LatencyTexts) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {"16\n", 16},
        {" +2 ", 2},
        {"4294967295", 4294967295u},
        {"-1", std::nullopt},
        {"4294967296", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"1 6", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(read_latency_text(c.text), c.value) << c.text;
    PortTree t;
    t.latency("ttyUSB1", "-1");
    EXPECT_FALSE(describe_serial_port(t.device("ttyUSB1").string(), t.sys).latency_known);
}

TEST(PortDescription, LatencyTimerValues) {
    const struct {
        const char* text;
        bool known;
        std::uint32_t ms;
    } cases[] = {
        {"1\n", true, 1},
        {"16\n", true, 16},
        {"  +2\t\n", true, 2},
        {"0", true, 0},
        {"", false, 0},
        {"16 ms", false, 0},
        {"-1", false, 0},
        {"4294967296", false, 0},
        // Longer than a sysfs attribute: not read, even though it starts with a number.
        {"16\n                                                                    ", false, 0},
    };
    for (const auto& c : cases) {
        PortTree t;
        t.latency("ttyUSB2", c.text);
        const PortDescription d = describe_serial_port(t.device("ttyUSB2").string(), t.sys);
        EXPECT_EQ(d.latency_known, c.known) << c.text;
        EXPECT_EQ(d.latency_ms, c.ms) << c.text;
        EXPECT_FALSE(d.latency_assumed) << c.text;
    }
}

TEST(PortDescription, ExactlySixtyFourBytesAreStillRead) {
    PortTree t;
    std::string text = "3";
    text.resize(64, ' ');
    t.latency("ttyUSB4", text);
    EXPECT_EQ(describe_serial_port(t.device("ttyUSB4").string(), t.sys).latency_ms, 3u);
}

// A device name that is not a plain kernel name is never joined to the sysfs path, and no FTDI timer is
// assumed for it either: the panel would put the name into a shell command.
TEST(PortDescription, UnsafeKernelNamesLeaveTheLatencyUnknown) {
    const char* names[] = {"tty$(reboot)", "tty USB0", "tty;ls", "ttyé"};
    for (const char* name : names) {
        PortTree t;
        t.latency(name, "1");
        const fs::path link = t.link("usb-FTDI_FT232R_USB_UART_A10K2ABC-if00-port0", t.device(name));
        const PortDescription d = describe_serial_port(link.string(), t.sys);
        EXPECT_EQ(d.kernel_name, name);
        EXPECT_EQ(d.label, "FTDI FT232R");
        EXPECT_FALSE(d.latency_known) << name;
        EXPECT_FALSE(d.latency_assumed) << name;
    }
    // Nor when the name comes from a path that does not resolve.
    PortTree t;
    t.latency("ttyUSB0\n", "1");
    const PortDescription d = describe_serial_port("/nowhere/ttyUSB0\n", t.sys);
    EXPECT_EQ(d.kernel_name, "ttyUSB0\n");
    EXPECT_FALSE(d.latency_known);
}

}  // namespace
}  // namespace korvel::app
