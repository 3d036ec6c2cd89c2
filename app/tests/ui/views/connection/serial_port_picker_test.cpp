/*
 * Runs the serial port picker through whole frames, with PortPickerWorld holding what the picker's
 * owner would: its state, the chosen path, the toast and the connection statuses. Its draw() takes
 * a finished listing, builds the view, draws it, then steps the picker and writes a chosen path
 * back. The path is written after the view is built, so a choice reaches `last` one drawing later,
 * and tests draw another frame before reading it there. Tests either put ports straight into the
 * state or replace `start`, with a real listing of a temporary tree or with a channel whose sender
 * they keep.
 */
#include "ui/views/connection/serial_port_picker.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/tty_tree.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

const std::string kPickerFtdiPath = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XQ2-if00-port0";
const std::string kPickerCh340Path = "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0";

// The first two entries have a by-id path that differs from their device, so tests can tell a
// match by path from a match by device. The third uses the same name for both, and its closing
// `true` gives it the "permission denied" chip.
std::vector<app::SerialPortEntry> picker_test_ports() {
    return {
        {kPickerFtdiPath, "/dev/ttyUSB0", "FT232R USB UART", "0403:6001", "FTDI", "A10K3XQ2", 16u, false},
        {kPickerCh340Path, "/dev/ttyUSB1", "USB Serial", "1a86:7523", std::nullopt, std::nullopt,
         std::nullopt, false},
        {"/dev/ttyS0", "/dev/ttyS0", "Built-in UART", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         true},
    };
}

// The picker as the connection window holds it: its state, the draft's path, the toast slot; each
// frame the listing's result, the view, the drawing and the picker's step.
struct PortPickerWorld {
    app::PortPickerState state;
    std::string path;
    std::vector<engine::ConnStatus> statuses;
    std::vector<std::string> notes;
    std::optional<app::PendingToast> toast;
    // The string alternative means that the listing could not start, so a test that does not
    // replace this starter runs no worker.
    app::PortScanStarter start = [] {
        return std::variant<app::PortScanReceiver, std::string>(std::string("no"));
    };
    // The view of the latest frame, built before that frame's step.
    app::PortPickerView last;

    void draw(Ui& ui) {
        // Polling comes before the view is built, so that the view already has the outcome of a
        // finished listing. A frame without a new toast leaves the earlier one in place.
        if (std::optional<app::PendingToast> t = app::poll_port_scan(state, path)) toast = std::move(t);
        // Cleared for each frame, so a count of notes is that of a single drawing.
        notes.clear();
        last = app::port_picker_view(state, path, statuses, std::nullopt);
        app::PortPickerInput in;
        show_serial_port_picker(ui, last, in,
                                [this](Ui&, std::string_view, std::string_view text) { notes.emplace_back(text); });
        // The step gets the very view that was drawn, together with the input the drawing filled
        // from it.
        const app::PortPickerOutcome out = app::port_picker_step(state, last, in, start);
        if (out.chosen_path) path = *out.chosen_path;
        // The result comes from outside the input events, so frames must be asked for until
        // polling has picked it up.
        if (app::port_scan_running(state)) ui.kit().request_frame();
    }
};

// The connection names its port by device, /dev/ttyUSB1, while the listed row goes by its by-id
// path. The "in use" chip therefore appears only if the two are matched through the device.
void add_picker_boiler_room(PortPickerWorld& w) {
    engine::ConnStatus boiler;
    boiler.profile.id = "boiler";
    boiler.profile.name = "Boiler room";
    boiler.profile.color = "#C9912C";
    boiler.profile.transport = engine::RtuTransport{"/dev/ttyUSB1", {}, false};
    w.statuses.push_back(boiler);
}

TEST(SerialPortPicker, ShowsTheListedPortsWithTheirChipsAndNotes) {
    testing::KitHarness h(Size{600, 700});
    PortPickerWorld w;
    w.state.ports = picker_test_ports();
    w.state.scan_started = true;
    w.path = kPickerCh340Path;
    add_picker_boiler_room(w);
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();

    for (const std::string& p : {kPickerFtdiPath, kPickerCh340Path, std::string("/dev/ttyS0")})
        EXPECT_EQ(h.texts(p).size(), 1u) << p;
    EXPECT_EQ(h.texts("\u2192 ttyS0 \u00b7 Built-in UART").size(), 1u);
    ASSERT_EQ(h.texts("in use by Boiler room").size(), 1u);
    const std::vector<PaintOp> denied = h.texts("permission denied");
    ASSERT_EQ(denied.size(), 1u);
    EXPECT_EQ(denied[0].color, current_theme().danger);
    // The chosen row is filled with the list's selection colour.
    const Rect chosen = h.require(kPickerCh340Path).rect;
    bool filled = false;
    // Rectangle and colour must match in the same operation: a highlight on another row, or
    // another fill of this row, does not count.
    for (const PaintOp& op : h.ops_of(PaintKind::Fill))
        filled = filled || (op.rect == chosen && op.color == current_theme().fill_highlight);
    EXPECT_TRUE(filled);
    ASSERT_EQ(w.notes.size(), 4u);
    EXPECT_EQ(w.notes[3],
              "Already open by **Boiler room**. This profile shares its bus scheduler, so requests from both "
              "never collide on the line.");
    ASSERT_TRUE(w.last.matched.has_value());
    EXPECT_EQ(w.last.matched->device, "/dev/ttyUSB1");
    EXPECT_TRUE(h.require("Rescan").enabled);
}

TEST(SerialPortPicker, ChoosingAPortFillsThePathWithItsStableName) {
    testing::KitHarness h(Size{600, 700});
    PortPickerWorld w;
    w.state.ports = picker_test_ports();
    w.path = "/dev/ttyUSB0";  // the device, not its by-id link: the row is still chosen
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    EXPECT_EQ(w.last.matched->path, kPickerFtdiPath);

    h.click(kPickerCh340Path);
    EXPECT_EQ(w.path, kPickerCh340Path);
    h.click(kPickerCh340Path);  // the chosen row again: nothing changes
    EXPECT_EQ(w.path, kPickerCh340Path);
    h.click("/dev/ttyS0");
    EXPECT_EQ(w.path, "/dev/ttyS0");
    // The click's path was written after `last` had been built; this frame builds the view from
    // the new path.
    h.frame();
    EXPECT_EQ(w.last.matched->description, "Built-in UART");
}

// Both halves have an empty list. Without a path the picker shows its hint; with a path that is
// not listed it still draws a row for it, marked as not connected, while `matched` stays empty.
TEST(SerialPortPicker, NoPortsAndASavedPortThatIsAway) {
    testing::KitHarness h(Size{600, 500});
    PortPickerWorld w;
    w.state.scan_started = true;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    EXPECT_EQ(h.texts("No serial ports found. Plug in the adapter and press Rescan.").size(), 1u);
    EXPECT_EQ(w.notes.size(), 2u);

    w.path = "/dev/ttyUSB3";
    h.frame();
    EXPECT_EQ(h.texts("/dev/ttyUSB3").size(), 1u);
    EXPECT_EQ(h.texts("\u2192 ttyUSB3 \u00b7 not connected now").size(), 1u);
    EXPECT_EQ(w.last.matched, std::nullopt);
}

// Rescan runs a real listing of a port tree on the worker: the button waits while it runs, the list and
// a toast come with its result, and an empty path takes the first port.
TEST(SerialPortPicker, RescanListsThePortsOnAWorker) {
    app::testing::TempDir tmp;
    app::testing::TtyTree tree(tmp.path());
    tree.usb_serial("ttyUSB0", "0403", "6001", {"FT232R USB UART", "FTDI", std::nullopt});
    tree.on_bus("ttyS0", "pnp", "4");
    // The link points at ttyUSB0, so that port is expected under the link's path below, while
    // ttyS0 has no link and keeps its device name.
    tree.by_id("usb-FTDI_FT232R_USB_UART-if00-port0", "ttyUSB0");

    testing::KitHarness h(Size{600, 700});
    PortPickerWorld w;
    std::promise<void> finished;
    std::future<void> listed = finished.get_future();
    // The callback signals the end of the listing, and the single frame after the wait must then
    // find the result. A promise can be set only once, so this starter serves one listing.
    w.start = [&] { return app::start_port_scan(tree.roots(), [&finished] { finished.set_value(); }); };
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    EXPECT_EQ(h.texts("No serial ports found. Plug in the adapter and press Rescan.").size(), 1u);

    h.move_to("Rescan");
    h.press();
    h.release();
    // The time limit turns a listing that never ends into a failure instead of a hang.
    ASSERT_EQ(listed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    h.frame();
    EXPECT_FALSE(app::port_scan_running(w.state));
    ASSERT_TRUE(w.toast.has_value());
    EXPECT_EQ(w.toast->title, "Serial ports rescanned");
    // Two ports, ttyUSB0 and ttyS0: the by-id link is another name for the first and is not
    // counted as a third.
    EXPECT_EQ(w.toast->body, "2 ports found");
    const std::string by_id = (tree.root() / "dev/serial/by-id/usb-FTDI_FT232R_USB_UART-if00-port0").string();
    EXPECT_EQ(w.path, by_id);
    h.frame();
    EXPECT_EQ(h.texts(by_id).size(), 1u);
    EXPECT_EQ(h.texts("\u2192 " + tree.device("ttyS0") + " \u00b7 Built-in UART").size(), 1u);
    EXPECT_TRUE(h.require("Rescan").enabled);
}

TEST(SerialPortPicker, WhileAListingRunsRescanWaitsAndFramesAreAskedFor) {
    testing::KitHarness h(Size{600, 500});
    PortPickerWorld w;
    // Keeping the sender here holds the listing open until the test sends a result; the vector's
    // size also counts how often a listing was started.
    std::vector<app::ReportSender<app::PortListing>> senders;
    w.start = [&]() -> std::variant<app::PortScanReceiver, std::string> {
        auto [sender, receiver] = app::make_report_channel<app::PortListing>();
        senders.push_back(std::move(sender));
        // The receiver is a structured binding, which a return does not move implicitly, so the
        // move into the variant is spelled out.
        return std::move(receiver);
    };
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    h.click("Rescan");
    // Clears the delay asked for by earlier frames, so that the value checked below comes from the
    // next frame alone.
    h.shell().after.reset();
    h.frame();
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_FALSE(h.require("Rescan").enabled);
    EXPECT_EQ(h.texts("Scanning serial ports\u2026").size(), 1u);
    EXPECT_EQ(h.shell().after, 0.0);  // the next frame at once, to hear the result
    // The button is disabled, so this click must not start a second listing.
    h.click("Rescan");
    EXPECT_EQ(senders.size(), 1u);

    // A listing that fails arrives through the same channel as a string in place of the ports, and
    // it too must end the wait and enable Rescan again.
    senders[0].send(app::PortListing(std::string("Input/output error")));
    h.frame();
    EXPECT_FALSE(w.toast.has_value());  // the list's own text says it
    h.frame();
    EXPECT_EQ(h.texts("Could not list serial ports: Input/output error").size(), 1u);
    EXPECT_TRUE(h.require("Rescan").enabled);
}

// A row takes the keyboard focus like any control, and Enter chooses it.
TEST(SerialPortPicker, TheKeyboardChoosesARow) {
    testing::KitHarness h(Size{600, 700});
    PortPickerWorld w;
    w.state.ports = picker_test_ports();
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    // Tab is pressed until the row has the focus, eight times at most, so a row that cannot be
    // reached fails the assertion below instead of looping forever.
    for (int i = 0; i < 8 && !h.require("/dev/ttyS0").focused; ++i) h.key(ImGuiKey_Tab);
    ASSERT_TRUE(h.require("/dev/ttyS0").focused);
    h.key(ImGuiKey_Enter);
    EXPECT_EQ(w.path, "/dev/ttyS0");
}

}  // namespace
}  // namespace korvel::ui
