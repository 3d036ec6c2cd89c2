/*
 * Tests the serial port picker with listings and file lookups supplied by the tests. A
 * PortPickerState and the path in the draft go into port_picker_view, which gives rows, notes and
 * texts; port_picker_step then takes that view and a user action and gives a chosen path, a
 * refusal or a new scan. The scans come from a starter that hands the picker a receiver while the
 * test keeps the sender, so a test decides when a listing arrives and what it holds. What was sent
 * reaches the state only at the next poll_port_scan, so the order is spawn, send, poll, then look
 * at the state.
 */
#include "model/views/connection/serial_port_picker.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace korvel::app {
namespace {

// The fully described adapter: its stable by-id path differs from its device name, so a test can
// tell which of the two was matched or chosen.
SerialPortEntry picker_ftdi() {
    return SerialPortEntry{"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XQ2-if00-port0",
                           "/dev/ttyUSB0",
                           "FT232R USB UART",
                           "0403:6001",
                           "FTDI",
                           "A10K3XQ2",
                           16u,
                           false};
}
// An adapter with a USB id but neither manufacturer nor serial number. The missing serial number
// is what brings up the by-id warning when this port is the matched one.
SerialPortEntry picker_ch340() {
    return SerialPortEntry{"/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0",
                           "/dev/ttyUSB1",
                           "USB Serial",
                           "1a86:7523",
                           std::nullopt,
                           std::nullopt,
                           std::nullopt,
                           false};
}
// A port whose path and device are the same and which has no USB id. The final true comes out as
// no_access on its row.
SerialPortEntry picker_uart() {
    return SerialPortEntry{"/dev/ttyS0", "/dev/ttyS0", "Built-in UART", std::nullopt,
                           std::nullopt, std::nullopt, std::nullopt,    true};
}

// Four strings in a row are easy to swap: the order is id, name, path, colour. The colour stays
// raw text here, so a test can pass one that does not parse.
engine::ConnStatus picker_serial_conn(std::string id, std::string name, std::string path, std::string color) {
    engine::ConnStatus c;
    c.profile.id = std::move(id);
    c.profile.name = std::move(name);
    c.profile.color = std::move(color);
    c.profile.transport = engine::RtuTransport{std::move(path), {}, false};
    return c;
}

// A starter whose listings the test answers through the kept senders.
struct PortPickerScans {
    // One sender for each scan that got going, in start order, so senders[1] answers the second
    // scan. Keeping a sender here also keeps its scan running; destroying it ends the scan without
    // a result.
    std::vector<ReportSender<PortListing>> senders;
    std::optional<std::string> refuse;  // the thread could not be started
    // Counts every call of a starter, refused ones included.
    int started = 0;
    // The returned starter holds a pointer to this object, so the object must outlive it. All
    // starters taken from one object share its senders and count.
    PortScanStarter starter() {
        return [this]() -> std::variant<PortScanReceiver, std::string> {
            ++started;
            // Refusing comes before the channel is made, so a refused start leaves no sender
            // behind and the indexes still match the scans that run.
            if (refuse) return *refuse;
            auto [sender, receiver] = make_report_channel<PortListing>();
            senders.push_back(std::move(sender));
            // The move has to be spelled out: a name from a structured binding is not moved
            // implicitly on return.
            return std::move(receiver);
        };
    }
};

std::vector<std::string> picker_row_paths(const PortPickerView& v) {
    std::vector<std::string> out;
    for (const PortRow& r : v.rows) out.push_back(r.path);
    return out;
}

TEST(PortPickerView, RowsTellWhatIsKnownOfEachAdapter) {
    PortPickerState state;
    state.ports = {picker_ftdi(), picker_ch340(), picker_uart()};
    const PortPickerView v = port_picker_view(state, "", {}, std::nullopt);
    ASSERT_EQ(v.rows.size(), 3u);
    // The order is device, description, USB id, manufacturer, serial number. The device loses its
    // "/dev/" prefix, and the stable path is left to the row's path field.
    EXPECT_EQ(v.rows[0].detail,
              "\u2192 ttyUSB0 \u00b7 FT232R USB UART \u00b7 0403:6001 \u00b7 FTDI \u00b7 SN A10K3XQ2");
    // A missing manufacturer is simply left out, while a missing serial number is said in words.
    // The built-in port below, which has no USB id either, gets no such words.
    EXPECT_EQ(v.rows[1].detail, "\u2192 ttyUSB1 \u00b7 USB Serial \u00b7 1a86:7523 \u00b7 no serial number");
    EXPECT_EQ(v.rows[2].detail, "\u2192 ttyS0 \u00b7 Built-in UART");
    EXPECT_TRUE(v.rows[2].no_access);
    // An empty draft path selects nothing.
    for (const PortRow& r : v.rows) EXPECT_FALSE(r.selected) << r.path;
    EXPECT_EQ(v.empty_text, std::nullopt);
    EXPECT_EQ(v.matched, std::nullopt);
    // These two general notes are there with no port matched. Notes about a matched port come
    // after them, from index 2 on.
    ASSERT_EQ(v.notes.size(), 2u);
    EXPECT_EQ(v.notes[0].glyph, ui::Glyph::Info);
    EXPECT_EQ(
        v.notes[1].text,
        "On macOS only `/dev/cu.*` is listed (never tty.*, which waits for carrier). On Windows, COM10 and "
        "above are opened as `\\\\.\\COM10` for you.");
}

TEST(PortPickerView, SelectionByPathOrDeviceAndTheMatchedPortsNotes) {
    PortPickerState state;
    state.ports = {picker_ftdi(), picker_ch340()};
    state.scan_started = true;
    // All three name the same device, so the order decides: the first is skipped as the edited
    // one, and "boiler" then wins over "pumps".
    const std::vector<engine::ConnStatus> statuses = {
        picker_serial_conn("tcp", "Other", "/dev/ttyUSB1", "#3574F0"),
        picker_serial_conn("boiler", "Boiler room", "/dev/ttyUSB1", "#c9912c"),
        picker_serial_conn("pumps", "Pump house", "/dev/ttyUSB1", "red"),
    };
    // The edited connection ("tcp" here) never counts as another user of its port.
    const PortPickerView v = port_picker_view(state, "/dev/ttyUSB1", statuses, std::string_view("tcp"));
    // The draft's path is in the listing under its device name, so no extra row is put in front
    // and the listing's order stays.
    EXPECT_EQ(picker_row_paths(v), (std::vector<std::string>{picker_ftdi().path, picker_ch340().path}));
    EXPECT_FALSE(v.rows[0].selected);
    // The draft holds "/dev/ttyUSB1" while the row's path is the by-id name: a match on either one
    // selects the row.
    EXPECT_TRUE(v.rows[1].selected);
    // The colour text "#c9912c" is read as hex pairs, lower case allowed: C9, 91, 2C.
    EXPECT_EQ(v.rows[1].in_use, (PortInUse{"Boiler room", ui::Color32::rgb(0xC9, 0x91, 0x2C)}));
    EXPECT_EQ(v.rows[0].in_use, std::nullopt);
    EXPECT_EQ(v.matched, picker_ch340());
    // Two general notes, then one for the missing serial number and one for the connection that
    // has the port open.
    ASSERT_EQ(v.notes.size(), 4u);
    EXPECT_EQ(v.notes[2],
              (PortNote{ui::Glyph::TriangleAlert,
                        "This adapter has no serial number: a second USB Serial would get the same "
                        "by-id name. Use `/dev/serial/by-path/\u2026` if you plug in two."}));
    EXPECT_EQ(v.notes[3],
              (PortNote{ui::Glyph::Plug,
                        "Already open by **Boiler room**. This profile shares its bus scheduler, so "
                        "requests from both never collide on the line."}));

    // A colour that is no "#RRGGBB" gives the neutral grey; a connection of another transport is skipped.
    std::vector<engine::ConnStatus> others = {
        picker_serial_conn("pumps", "Pump house", picker_ftdi().path, "red")};
    engine::ConnStatus tcp = picker_serial_conn("t", "TCP", picker_ftdi().device, "#000000");
    // Built as a serial connection on the same device first, then given another transport and put
    // in front. A lookup that went by position alone would return this one, in black.
    tcp.profile.transport = engine::TcpTransport{};
    others.insert(others.begin(), tcp);
    // With no edited connection nothing is left out by id. "pumps" is found through the by-id
    // path, whereas the connections above were found through the device name.
    EXPECT_EQ(find_open_connection_on_port(others, std::nullopt, picker_ftdi()),
              (PortInUse{"Pump house", ui::Color32::rgb(0x6E, 0x73, 0x80)}));
    // Leaving out "pumps" leaves just the TCP connection, which uses no serial port, so the port
    // counts as free.
    EXPECT_EQ(find_open_connection_on_port(others, std::string_view("pumps"), picker_ftdi()), std::nullopt);
}

TEST(PortPickerView, ASavedPortNotListedStaysFirstAndSelected) {
    PortPickerState state;
    state.ports = {picker_ftdi()};
    // What the row may claim depends on the scan. Before a first scan, or while one runs, it is
    // unknown whether the port is there, so the text is "saved"; after a scan has ended without
    // listing it, the text is "not connected now".
    const struct {
        bool started, running;
        const char* description;
    } cases[] = {{false, false, "saved"}, {true, true, "saved"}, {true, false, "not connected now"}};
    PortPickerScans scans;
    for (const auto& c : cases) {
        state.scan_started = c.started;
        // The sender of the running case is kept in scans, so that scan would still be pending in
        // the third case if its receiver were not dropped here.
        state.port_scan.reset();
        if (c.running) spawn_port_scan(state, scans.starter());
        const std::vector<engine::ConnStatus> statuses = {
            picker_serial_conn("b", "Bench", "/dev/ttyUSB7", "#3574F0")};
        const PortPickerView v = port_picker_view(state, "/dev/ttyUSB7", statuses, std::nullopt);
        ASSERT_EQ(v.rows.size(), 2u);
        // The row is built from the path alone: "Bench" has this very path open, yet in_use stays
        // empty for a port that is not in the listing.
        EXPECT_EQ(v.rows[0], (PortRow{"/dev/ttyUSB7", std::string("\u2192 ttyUSB7 \u00b7 ") + c.description,
                                      true, std::nullopt, false}));
        EXPECT_EQ(v.rescan_enabled, !c.running);
        // Never the matched port: no notes about it.
        EXPECT_EQ(v.matched, std::nullopt);
        // Just the two general notes, even though a connection uses the path.
        EXPECT_EQ(v.notes.size(), 2u);
    }
}

TEST(PortPickerView, AnUnlistedPathThatExistsIsShownPresentWithItsWholeDevice) {
    // The node's second field is the device the path leads to. For a character device that whole
    // path is shown, so a link asked for as /dev/pts/3 can read "/dev/pts/7"; the other kinds show
    // the draft's own path without "/dev/".
    const struct {
        const char* what;
        NodeCheck node;
        const char* detail;
    } cases[] = {
        {"a pseudo-terminal", {NodeKind::CharDevice, "/dev/pts/3"}, "\u2192 /dev/pts/3 \u00b7 present"},
        {"a bridge's link", {NodeKind::CharDevice, "/dev/pts/7"}, "\u2192 /dev/pts/7 \u00b7 present"},
        {"a folder", {NodeKind::Folder, "/dev/pts"}, "\u2192 pts/3 \u00b7 not a serial port"},
        {"gone", {NodeKind::Missing, ""}, "\u2192 pts/3 \u00b7 not connected now"},
        {"unreadable", {NodeKind::Unknown, ""}, "\u2192 pts/3 \u00b7 not connected now"},
    };
    for (const auto& c : cases) {
        PortPickerState state;
        state.ports = {picker_ftdi()};
        state.scan_started = true;
        int looked = 0;
        // Counts the lookups and checks that the draft's path is passed on unchanged.
        const NodeChecker check = [&](const std::string& path) {
            ++looked;
            EXPECT_EQ(path, "/dev/pts/3");
            return c.node;
        };
        // True means a lookup was made and its answer stored in the state, where port_picker_view
        // reads it; the view itself is given no checker.
        EXPECT_TRUE(check_unlisted_path(state, "/dev/pts/3", check)) << c.what;
        EXPECT_FALSE(check_unlisted_path(state, "/dev/pts/3", check)) << c.what;  // once per path
        EXPECT_EQ(looked, 1) << c.what;
        const PortPickerView v = port_picker_view(state, "/dev/pts/3", {}, std::nullopt);
        // The looked-up path gets its own row in front of the one listed port, whatever the lookup
        // found.
        ASSERT_EQ(v.rows.size(), 2u) << c.what;
        EXPECT_EQ(v.rows[0].path, "/dev/pts/3") << c.what;
        EXPECT_EQ(v.rows[0].detail, c.detail) << c.what;
        EXPECT_TRUE(v.rows[0].selected) << c.what;
        EXPECT_EQ(v.matched, std::nullopt) << c.what;
    }
    // A listed path is never looked up; a new listing looks again.
    PortPickerState state;
    state.ports = {picker_ftdi()};
    int looked = 0;
    const NodeChecker check = [&](const std::string&) {
        ++looked;
        return NodeCheck{NodeKind::CharDevice, "/dev/pts/3"};
    };
    // The entry's path is the by-id name, so being listed under the device name is enough to skip
    // the lookup. The empty path on the next line is skipped too.
    EXPECT_FALSE(check_unlisted_path(state, "/dev/ttyUSB0", check));
    EXPECT_FALSE(check_unlisted_path(state, "", check));
    EXPECT_TRUE(check_unlisted_path(state, "/dev/pts/3", check));
    PortPickerScans scans;
    spawn_port_scan(state, scans.starter());
    // The new listing still lacks /dev/pts/3, so the path stays unlisted and needs a fresh lookup.
    scans.senders.back().send(PortListing(std::vector<SerialPortEntry>{picker_ftdi()}));
    std::string path = "/dev/pts/3";
    // Taking in the listing drops the stored lookup. The path goes in by reference because the
    // poll may fill an empty one; this one is set and stays.
    poll_port_scan(state, path);
    EXPECT_TRUE(check_unlisted_path(state, "/dev/pts/3", check));
    // One lookup before the new listing and one after it; the listed and the empty path added
    // none.
    EXPECT_EQ(looked, 2);
}

TEST(PortPickerStep, ATypedPathIsTakenOnlyWhenItNamesACharacterDevice) {
    const std::map<std::string, NodeKind> nodes = {{"/dev/pts/3", NodeKind::CharDevice},
                                                   {"/tmp/bridge", NodeKind::CharDevice},
                                                   {"/dev/pts", NodeKind::Folder},
                                                   {"/home/op/notes.txt", NodeKind::RegularFile},
                                                   {"/run/fifo", NodeKind::Other}};
    // A path that is not in the table counts as missing, which gives the "/dev/ttyUSB9 does not
    // exist" case.
    const NodeChecker check = [&](const std::string& path) {
        const auto it = nodes.find(path);
        return NodeCheck{it == nodes.end() ? NodeKind::Missing : it->second, path};
    };
    // A typed path is either chosen or refused with a reason, and blank input does neither. Spaces
    // and tabs around it are cut before the lookup: "  /tmp/bridge\t" is found as "/tmp/bridge".
    const struct {
        const char* typed;
        std::optional<std::string> chosen;
        std::optional<std::string> refused;
    } cases[] = {
        {"/dev/pts/3", "/dev/pts/3", std::nullopt},
        {"  /tmp/bridge\t", "/tmp/bridge", std::nullopt},
        {"/dev/pts", std::nullopt, "/dev/pts is a folder, not a serial port"},
        {"/home/op/notes.txt", std::nullopt, "/home/op/notes.txt is a regular file, not a serial port"},
        {"/run/fifo", std::nullopt, "/run/fifo is not a character device, so not a serial port"},
        {"/dev/ttyUSB9", std::nullopt, "/dev/ttyUSB9 does not exist"},
        {"   ", std::nullopt, std::nullopt},
    };
    PortPickerScans scans;
    for (const auto& c : cases) {
        PortPickerState state;
        state.typed = c.typed;
        const PortPickerView v = port_picker_view(state, "", {}, std::nullopt);
        // The outcome carries the chosen path, but the reason for a refusal goes into the state,
        // where it stays until the next edit.
        const PortPickerOutcome out = port_picker_step(state, v, {.use_typed = true}, scans.starter(), check);
        EXPECT_EQ(out.chosen_path, c.chosen) << c.typed;
        EXPECT_EQ(state.typed_error, c.refused) << c.typed;
        EXPECT_EQ(state.typed, c.typed) << c.typed;  // the field keeps what was typed, to fix or to see
        // Typing again clears the reason.
        port_picker_step(state, v, {.typed_edited = true}, scans.starter(), check);
        EXPECT_EQ(state.typed_error, std::nullopt) << c.typed;
    }
}

TEST(PortPickerView, TheEmptyListSaysWhy) {
    PortPickerScans scans;
    PortPickerState running;
    // The sender stays in scans, which keeps this state's scan running through the whole test.
    spawn_port_scan(running, scans.starter());
    PortPickerState failed;
    // The flags of a scan that has ended are set by hand: started, nothing running, and here an
    // error. The next state has the same flags without the error, so its list is plainly empty.
    failed.scan_started = true;
    failed.port_error = "Permission denied";
    PortPickerState none;
    none.scan_started = true;
    const struct {
        // Pointers, so that the state with the pending scan is used in place and not copied.
        const PortPickerState* state;
        const char* text;
    } cases[] = {
        {&running, "Scanning serial ports\u2026"},
        {&failed, "Could not list serial ports: Permission denied"},
        {&none, "No serial ports found. Plug in the adapter and press Rescan."},
    };
    for (const auto& c : cases) {
        const PortPickerView v = port_picker_view(*c.state, "", {}, std::nullopt);
        EXPECT_TRUE(v.rows.empty());
        EXPECT_EQ(v.empty_text, c.text);
    }
    // With a saved path its row stands in for the failure.
    const PortPickerView saved = port_picker_view(failed, "/dev/ttyUSB0", {}, std::nullopt);
    // The failure text is for a list with no rows; one row for the saved path is enough to
    // suppress it.
    EXPECT_EQ(saved.rows.size(), 1u);
    EXPECT_EQ(saved.empty_text, std::nullopt);
}

TEST(PortPickerStep, AClickChoosesAnotherRowsPathAndRescanAnnounces) {
    PortPickerState state;
    state.ports = {picker_ftdi(), picker_ch340()};
    PortPickerScans scans;
    // The draft names the first port by its device; a click on the second takes its stable path.
    PortPickerView v = port_picker_view(state, "/dev/ttyUSB0", {}, std::nullopt);
    // Row 1 gives the by-id path and not "/dev/ttyUSB1", so the choice does not depend on the
    // order in which adapters were plugged in.
    EXPECT_EQ(port_picker_step(state, v, {.row_clicked = 1}, scans.starter()).chosen_path,
              picker_ch340().path);
    // Row 0 is already selected through its device name, so clicking it chooses nothing and the
    // draft is not rewritten to the by-id path.
    EXPECT_EQ(port_picker_step(state, v, {.row_clicked = 0}, scans.starter()).chosen_path, std::nullopt);
    // The view has two rows, so index 5 is out of range and is ignored.
    EXPECT_EQ(port_picker_step(state, v, {.row_clicked = 5}, scans.starter()).chosen_path, std::nullopt);
    EXPECT_EQ(scans.started, 0);

    port_picker_step(state, v, {.rescan = true}, scans.starter());
    EXPECT_EQ(scans.started, 1);
    // The announce flag marks the scan as asked for by the user; poll_port_scan later turns it
    // into a toast.
    EXPECT_TRUE(state.announce_scan && state.scan_started && port_scan_running(state));
    // While it runs, Rescan starts nothing more.
    port_picker_step(state, v, {.rescan = true}, scans.starter());
    // The view was built before the scan and still has rescan_enabled set, so it is the state that
    // must stop the second start.
    EXPECT_EQ(scans.started, 1);
}

TEST(PortScanPoll, AListReplacesThePortsAndFillsAnEmptyPath) {
    PortPickerState state;
    state.port_error = "earlier";
    PortPickerScans scans;
    // With false as its second argument the call starts nothing, and it does not use up the first
    // scan: the next call still starts one.
    start_first_port_scan(state, false, scans.starter());
    EXPECT_EQ(scans.started, 0);
    start_first_port_scan(state, true, scans.starter());
    start_first_port_scan(state, true, scans.starter());
    // The second call with true finds a scan already started and leaves it alone.
    EXPECT_EQ(scans.started, 1);

    std::string path;
    // A poll does not wait: with nothing sent it returns at once and the scan stays pending.
    EXPECT_EQ(poll_port_scan(state, path), std::nullopt);
    EXPECT_TRUE(port_scan_running(state));
    scans.senders[0].send(PortListing(std::vector<SerialPortEntry>{picker_ch340(), picker_uart()}));
    EXPECT_EQ(poll_port_scan(state, path), std::nullopt);  // not asked for: no toast
    EXPECT_FALSE(port_scan_running(state));
    EXPECT_EQ(state.ports, (std::vector<SerialPortEntry>{picker_ch340(), picker_uart()}));
    // The error set at the top of the test is gone once a listing has come in.
    EXPECT_EQ(state.port_error, std::nullopt);
    // The empty path takes the first entry's stable path.
    EXPECT_EQ(path, picker_ch340().path);

    // A rescan the user asked for is toasted; a path already there stays.
    path = "/dev/ttyS0";
    // Going through the step, and not through spawn_port_scan, is what sets the announce flag.
    port_picker_step(state, port_picker_view(state, path, {}, std::nullopt), {.rescan = true},
                     scans.starter());
    scans.senders[1].send(PortListing(std::vector<SerialPortEntry>{picker_ftdi()}));
    const std::optional<PendingToast> toast = poll_port_scan(state, path);
    ASSERT_TRUE(toast.has_value());
    EXPECT_EQ(toast->title, "Serial ports rescanned");
    EXPECT_EQ(toast->body, "1 port found");
    EXPECT_EQ(toast->icon, ui::Glyph::Usb);
    // The flag is used up by one result, so a later scan that nobody asked for stays quiet.
    EXPECT_FALSE(state.announce_scan);
    EXPECT_EQ(path, "/dev/ttyS0");

    // Spawning directly leaves the announce flag as it is, so the test sets it by hand.
    spawn_port_scan(state, scans.starter());
    state.announce_scan = true;
    scans.senders[2].send(PortListing(std::vector<SerialPortEntry>{}));
    EXPECT_EQ(poll_port_scan(state, path)->body, "0 ports found");
    // An empty listing is a success with no ports: it replaces the old ones instead of keeping
    // them.
    EXPECT_TRUE(state.ports.empty());
}

TEST(PortScanPoll, FailuresAndAnOlderListingThatIsNoLongerHeard) {
    PortPickerState state;
    PortPickerScans scans;
    std::string path;
    spawn_port_scan(state, scans.starter());
    // Storing the new receiver drops the old one, which is why the first sender's send returns
    // false below. A late listing therefore cannot overwrite a newer one.
    spawn_port_scan(state, scans.starter());  // the first one's result is no longer wanted
    EXPECT_FALSE(scans.senders[0].send(PortListing(std::vector<SerialPortEntry>{picker_ftdi()})));
    // A PortListing holds either the entries or an error text; the text ends up in port_error as
    // it is.
    scans.senders[1].send(PortListing(std::string("Input/output error")));
    EXPECT_EQ(poll_port_scan(state, path), std::nullopt);
    EXPECT_EQ(state.port_error, "Input/output error");
    EXPECT_TRUE(state.ports.empty());

    // A listing that ends without a result, asked for by the user: the failure is the list's text, with
    // no toast besides it.
    state.announce_scan = true;
    spawn_port_scan(state, scans.starter());
    { auto gone = std::move(scans.senders[2]); }
    // The sender was destroyed without sending, so the poll finds a closed channel and ends the
    // scan with a general error text.
    EXPECT_EQ(poll_port_scan(state, path), std::nullopt);
    EXPECT_EQ(state.port_error, "Could not list serial ports");
    // The flag is cleared on failure too; otherwise the next scan would be toasted without anyone
    // having asked.
    EXPECT_FALSE(state.announce_scan);

    // The thread could not be started: its error is the failure and nothing is awaited.
    scans.refuse = "Resource temporarily unavailable";
    PortPickerState refused;
    spawn_port_scan(refused, scans.starter());
    // A refused start still counts as started, so the picker shows the error and not the state
    // before a first scan.
    EXPECT_TRUE(refused.scan_started);
    EXPECT_FALSE(port_scan_running(refused));
    EXPECT_EQ(refused.port_error, "Resource temporarily unavailable");
}

}  // namespace
}  // namespace korvel::app
