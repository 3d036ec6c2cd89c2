#pragma once
// A system tree of serial ports for the port listing: a sysfs with its tty class, buses and devices
// linked as the kernel links them, a /dev with device nodes (plain files: the listing never opens
// them) and by-id links, and a /proc/self/status. Built in a folder of the test's own.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "model/desktop/serial_ports.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app::testing {

// What a USB device says about itself: each file is written only when given.
struct UsbStrings {
    std::optional<std::string> product;
    std::optional<std::string> manufacturer;
    std::optional<std::string> serial;
};

class TtyTree {
  public:
    // The tree in `folder`, made canonical so that by-id links resolve to the device paths listed.
    explicit TtyTree(const std::filesystem::path& folder) : root_(make_root(folder)) {
        for (const char* d : {"sys/class/tty", "sys/devices/virtual/tty", "dev/serial/by-id", "proc/self"})
            std::filesystem::create_directories(root_ / d);
        for (const char* bus : {"usb", "usb-serial", "pci", "pnp", "amba", "serial-base", "platform"})
            std::filesystem::create_directories(root_ / "sys/bus" / bus / "devices");
        spit(root_ / "proc/self/status", "Name:\tkorvel\nUid:\t0\t0\t0\t0\nGid:\t0\t0\t0\t0\nGroups:\t\n");
    }

    PortRoots roots() const { return PortRoots{root_ / "sys", root_ / "dev", root_ / "proc"}; }
    const std::filesystem::path& root() const { return root_; }
    std::string device(const std::string& name) const { return (root_ / "dev" / name).string(); }

    // An adapter behind the usb-serial driver (FTDI and alike): the tty hangs off the driver's device,
    // which hangs off the USB interface. `latency` is its latency_timer file's content.
    void usb_serial(const std::string& name, const std::string& vendor, const std::string& product_id,
                    const UsbStrings& strings, const std::optional<std::string>& latency = {}) {
        const std::filesystem::path usb = usb_device(vendor, product_id, strings);
        const std::filesystem::path driver = usb / (usb.filename().string() + ":1.0") / name;
        std::filesystem::create_directories(driver);
        link(driver / "subsystem", root_ / "sys/bus/usb-serial");
        link(root_ / "sys/bus/usb-serial/devices" / name, driver);
        if (latency) spit(driver / "latency_timer", *latency);
        tty(name, driver);
    }
    // A CDC-ACM adapter: the tty hangs off the USB interface.
    void usb_acm(const std::string& name, const std::string& vendor, const std::string& product_id,
                 const UsbStrings& strings) {
        const std::filesystem::path usb = usb_device(vendor, product_id, strings);
        const std::filesystem::path interface = usb / (usb.filename().string() + ":1.0");
        std::filesystem::create_directories(interface);
        link(interface / "subsystem", root_ / "sys/bus/usb");
        tty(name, interface);
    }
    // A port on another bus ("pci", "pnp", "serial-base", "platform" …), with its type file's content.
    void on_bus(const std::string& name, const std::string& bus,
                const std::optional<std::string>& type = {}) {
        const std::filesystem::path parent = root_ / "sys/devices" / (bus + "-" + name);
        std::filesystem::create_directories(parent);
        link(parent / "subsystem", root_ / "sys/bus" / bus);
        const std::filesystem::path t = tty(name, parent);
        if (type) spit(t / "type", *type);
    }
    // A tty without a device folder: a virtual console, or an RFCOMM port.
    void virtual_tty(const std::string& name) {
        const std::filesystem::path t = root_ / "sys/devices/virtual/tty" / name;
        std::filesystem::create_directories(t);
        link(root_ / "sys/class/tty" / name, t);
        node(name);
    }
    void by_id(const std::string& link_name, const std::string& name) {
        link(root_ / "dev/serial/by-id" / link_name, root_ / "dev" / name);
    }
    // The device node, as a plain file with these mode bits (every tty above gets one, 0660).
    std::filesystem::path node(const std::string& name, mode_t mode = 0660) {
        const std::filesystem::path p = root_ / "dev" / name;
        spit(p, "");
        ::chmod(p.c_str(), mode);
        return p;
    }
    // Lets every user walk the tree (test folders are made for their owner alone).
    void open_to_all() const {
        ::chmod(root_.c_str(), 0755);
        for (const auto& e : std::filesystem::recursive_directory_iterator(root_))
            if (e.is_directory() && !e.is_symlink()) ::chmod(e.path().c_str(), 0755);
    }

  private:
    static std::filesystem::path make_root(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        return std::filesystem::canonical(folder);
    }
    static void link(const std::filesystem::path& at, const std::filesystem::path& target) {
        std::filesystem::create_directories(at.parent_path());
        std::filesystem::create_symlink(std::filesystem::relative(target, at.parent_path()), at);
    }
    std::filesystem::path usb_device(const std::string& vendor, const std::string& product_id,
                                     const UsbStrings& strings) {
        const std::filesystem::path usb = root_ / "sys/devices/usb1" / ("1-" + std::to_string(++usb_count_));
        std::filesystem::create_directories(usb);
        link(usb / "subsystem", root_ / "sys/bus/usb");
        spit(usb / "idVendor", vendor + "\n");
        spit(usb / "idProduct", product_id + "\n");
        if (strings.product) spit(usb / "product", *strings.product);
        if (strings.manufacturer) spit(usb / "manufacturer", *strings.manufacturer);
        if (strings.serial) spit(usb / "serial", *strings.serial);
        return usb;
    }
    // The tty's folder under its device, with its "device" link, and its entry in the tty class.
    std::filesystem::path tty(const std::string& name, const std::filesystem::path& device) {
        const std::filesystem::path t = device / "tty" / name;
        std::filesystem::create_directories(t);
        link(t / "device", device);
        link(root_ / "sys/class/tty" / name, t);
        node(name);
        return t;
    }

    std::filesystem::path root_;
    int usb_count_ = 0;
};

}  // namespace korvel::app::testing
