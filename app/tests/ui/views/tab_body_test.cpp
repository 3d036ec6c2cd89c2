// Tab bodies in frames: the connection steps of Bus, Traffic and Scan (no connection, the not-connected
// panel and its buttons), the stand-in of views that are not built, and the pane that finds a tab's
// state and collects its requests.
#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

#include "korvel/core/text.hpp"
#include "ui/chrome/pane_content.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/view_world.hpp"
#include "ui/views/connect_failure.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {
namespace {

using testing::joined_texts;
using testing::KitHarness;
using testing::Views;

engine::ConnStatus conn(std::string id, engine::LinkState link,
                        engine::TransportProfile transport = engine::TcpTransport{"10.0.0.5", 502,
                                                                                  std::nullopt}) {
    engine::ConnStatus s;
    s.profile.id = std::move(id);
    s.profile.transport = std::move(transport);
    s.link = std::move(link);
    return s;
}

// `at` is the moment of the failure in microseconds, on the same scale as the snapshot's
// `changed_at`; the panel's "ago" text is the distance between the two.
engine::link_state::Failed refused(std::uint64_t at) {
    return engine::link_state::Failed{"Connection refused (os error 111)", std::nullopt, at};
}

// What a pane hands a tab body, owned by the test.
std::size_t connects_for(const std::vector<engine::EngineCommand>& queue, const std::string& id) {
    // Adds the comparison result, so a Connect for `id` counts 1 and a Connect for another
    // connection counts 0. Commands of other kinds are skipped, so tests also check the queue's
    // size to rule those out.
    std::size_t n = 0;
    for (const auto& c : queue)
        if (const auto* connect = std::get_if<engine::cmd::Connect>(&c)) n += connect->conn == id;
    return n;
}

TEST(NotConnectedPanel, FailedTcpConnectionSaysWhatWhenAndWhy) {
    Views v;
    v.status.connections = {conn("plc", refused(10 * engine::micros_per_second))};
    // The snapshot stands at 135.9 s and the failure at 10 s, so the age is 125.9 s. The panel
    // must show it as "2 min", without the leftover seconds.
    v.status.changed_at =
        10 * engine::micros_per_second + 125 * engine::micros_per_second + 900'000;  // 2 min 5.9 s later
    app::TabViewState state = app::BusViewState{"plc"};
    KitHarness h;
    // The harness runs this callback for each frame, so the context is built anew each time while
    // `v` and `state` carry over. Both are captured by reference and must be declared before `h`,
    // so that they outlive it.
    h.scene([&](Ui& ui) {
        ViewContext ctx = v.context();
        show_tab_body(ui, ctx, state);
    });
    h.frame();
    // The title takes the error text without its "(os error 111)" part and adds the TCP endpoint;
    // the full error text appears in the detail below.
    EXPECT_EQ(h.texts("Connection refused 10.0.0.5:502").size(), 1u);
    // The detail is picked out by its muted colour and joined before comparing, so the check does
    // not depend on how the sentence is split into painted pieces. The advice after the error text
    // belongs to TCP connections; the serial case below ends without it.
    EXPECT_EQ(
        joined_texts(h, current_theme().text_muted),
        "The last connect failed 2 min ago: Connection refused (os error 111). Check that it is powered "
        "and that no other client holds its Modbus TCP slots.");
    EXPECT_EQ(h.texts(icon::unplug).size(), 1u);
    ASSERT_NE(h.item("Retry"), nullptr);
    ASSERT_NE(h.item("Edit connection"), nullptr);
    // The button row sits below the detail, the Retry button left of Edit connection.
    EXPECT_LT(h.require("Retry").rect.x, h.require("Edit connection").rect.x);
}

TEST(NotConnectedPanel, EachRetryClickQueuesOneConnect) {
    Views v;
    // "other" comes first and has failed too, so a Retry that took the first failed connection
    // instead of the tab's own would be caught by the count for "plc".
    v.status.connections = {conn("other", refused(0)), conn("plc", refused(0))};
    app::TabViewState state = app::TrafficViewState{"plc"};
    KitHarness h;
    h.scene([&](Ui& ui) {
        ViewContext ctx = v.context();
        show_tab_body(ui, ctx, state);
    });
    h.frame();
    // Drawing the panel must not connect by itself; without this check a command queued on the
    // first frame could be mistaken for the click's.
    EXPECT_TRUE(v.queue.empty());
    h.click("Retry");
    EXPECT_EQ(v.queue.size(), 1u);
    EXPECT_EQ(connects_for(v.queue, "plc"), 1u);
    // Nothing here carries out the command, so the link stays failed and the panel stays up. Three
    // idle frames must not repeat the click, and a second click must queue a second Connect.
    h.frames(3);
    EXPECT_EQ(v.queue.size(), 1u);
    h.click("Retry");
    EXPECT_EQ(v.queue.size(), 2u);
    EXPECT_EQ(connects_for(v.queue, "plc"), 2u);
    // Retry and Edit connection are separate paths: one queues an engine command, the other sets a
    // flag in the tab's state.
    EXPECT_FALSE(std::get<app::TrafficViewState>(state).edit_connection);
}

TEST(NotConnectedPanel, EditConnectionSetsTheTabsFlag) {
    Views v;
    v.status.connections = {conn("line", refused(0), engine::RtuTransport{"/dev/ttyUSB0", {}, false})};
    app::TabViewState state = app::ScanViewState{"line"};
    KitHarness h;
    h.scene([&](Ui& ui) {
        ViewContext ctx = v.context();
        show_tab_body(ui, ctx, state);
    });
    h.frame();
    // A serial line names no endpoint and its detail ends after the error text.
    EXPECT_EQ(h.texts("Connection refused").size(), 1u);
    // Neither the failure time nor the snapshot time is moved from zero here, so the age reads "0
    // s".
    EXPECT_EQ(joined_texts(h, current_theme().text_muted),
              "The last connect failed 0 s ago: Connection refused (os error 111).");
    EXPECT_FALSE(std::get<app::ScanViewState>(state).edit_connection);
    h.click("Edit connection");
    // The click leaves its mark in the tab's own state and queues no engine command. Turning the
    // flag into a request is the pane's work, tested further down.
    EXPECT_TRUE(std::get<app::ScanViewState>(state).edit_connection);
    EXPECT_TRUE(v.queue.empty());
}

TEST(TabBody, MissingConnectionShowsNoConnection) {
    Views v;  // no engine: the snapshot is empty
    // `state` is a copy because the elements of an initializer list are const, while show_tab_body
    // takes a state it may change.
    for (app::TabViewState state :
         {app::TabViewState{app::BusViewState{"gone"}}, app::TabViewState{app::TrafficViewState{"gone"}},
          app::TabViewState{app::ScanViewState{"gone"}}}) {
        KitHarness h;
        h.scene([&](Ui& ui) {
            ViewContext ctx = v.context();
            show_tab_body(ui, ctx, state);
        });
        h.frame();
        EXPECT_EQ(h.texts("No connection").size(), 1u) << state.index();
        EXPECT_EQ(h.texts("This tab's connection was removed.").size(), 1u);
        EXPECT_EQ(h.texts(icon::unplug).size(), 1u);
        // With no connection in the snapshot there is nothing to reconnect, so the panel offers no
        // Retry.
        EXPECT_EQ(h.item("Retry"), nullptr);
    }
}

TEST(TabBody, IdsSharingAPrefixAreToldApart) {
    Views v;
    // One id is the start of the next, and their links differ: only "plc-2" is connected. A lookup
    // by prefix would give "plc-2" the failed panel of "plc", or find a connection for "pl" and
    // "plc-", which match none exactly.
    v.status.connections = {conn("plc", refused(0)), conn("plc-2", engine::link_state::Connected{}),
                            conn("plc-20", refused(0))};
    struct Case {
        std::string id;
        const char* expect;
    };
    for (const Case& c :
         {Case{"plc-2", "Modbus TCP: no shared bus."}, Case{"plc", "Retry"}, Case{"plc-20", "Retry"},
          Case{"pl", "No connection"}, Case{"plc-", "No connection"}}) {
        app::TabViewState state = app::BusViewState{c.id};
        KitHarness h;
        h.scene([&](Ui& ui) {
            ViewContext ctx = v.context();
            show_tab_body(ui, ctx, state);
        });
        h.frame();
        // The expected string may be painted text, such as "No connection", or the label of a
        // control, such as "Retry", so either one counts as shown.
        const bool shown = !h.texts(c.expect).empty() || h.item(c.expect) != nullptr;
        EXPECT_TRUE(shown) << c.id << " should show " << c.expect;
    }
}

TEST(TabBody, LinksThatHaveNotFailedShowTheView) {
    // Of the link states tested in this file, only Failed replaces the view with the panel. A link
    // that is down but has not failed still shows the view, here the Bus view's note for a TCP
    // connection.
    for (engine::LinkState link : {engine::LinkState{engine::link_state::Disconnected{}},
                                   engine::LinkState{engine::link_state::Connecting{}},
                                   engine::LinkState{engine::link_state::Connected{}},
                                   engine::LinkState{engine::link_state::Serving{}}}) {
        Views v;
        v.status.connections = {conn("plc", link)};
        app::TabViewState state = app::BusViewState{"plc"};
        KitHarness h;
        h.scene([&](Ui& ui) {
            ViewContext ctx = v.context();
            show_tab_body(ui, ctx, state);
        });
        h.frame();
        EXPECT_EQ(h.texts("Modbus TCP: no shared bus.").size(), 1u) << link.index();
        EXPECT_EQ(h.item("Retry"), nullptr);
    }
}

TEST(TabBody, RecordingsTabDrawsTheRecordingsView) {
    Views v;
    // A folder that cannot be listed must read as an empty list, not as an error. `scanned` is
    // still set after the first frame, so the attempt counts as done even though it found nothing.
    v.store.folders.recordings = "/nonexistent/korvel-recordings";
    app::TabViewState state = app::RecordingsViewState{};
    KitHarness h;
    h.scene([&](Ui& ui) {
        ViewContext ctx = v.context();
        show_tab_body(ui, ctx, state);
    });
    h.frame();
    EXPECT_EQ(h.texts("No recordings yet").size(), 1u);
    EXPECT_TRUE(std::get<app::RecordingsViewState>(state).scanned);
}

TEST(TabBody, DecoderTabDrawsTheDecoder) {
    // The snapshot has no connections either: the decoder's state names none, so its body must
    // draw without the "No connection" step.
    Views v;  // an empty maps folder
    app::TabViewState state = app::DecoderViewState{};
    KitHarness h;
    h.scene([&](Ui& ui) {
        ViewContext ctx = v.context();
        show_tab_body(ui, ctx, state);
    });
    h.frame();
    EXPECT_EQ(h.texts("No map").size(), 1u);
    EXPECT_NE(h.item("RTU frame"), nullptr);
}

TEST(TabBody, TrafficTabDrawsTheTrafficView) {
    Views v;
    // The link is up and no frame has been recorded, so the tab gets past the connection steps and
    // shows the view's own empty text instead of the panel.
    v.status.connections = {conn("plc", engine::link_state::Connected{})};
    app::TabViewState state = app::TrafficViewState{"plc"};
    KitHarness h;
    h.scene([&](Ui& ui) {
        ViewContext ctx = v.context();
        show_tab_body(ui, ctx, state);
    });
    h.frame();
    EXPECT_EQ(h.texts("No frames yet").size(), 1u);
}

TEST(TabBody, ScanTabDrawsItsHeaderAndTheUnitScan) {
    Views v;
    v.status.connections = {conn("plc", engine::link_state::Connected{})};
    app::TabViewState state = app::ScanViewState{"plc"};
    KitHarness h;
    h.scene([&](Ui& ui) {
        ViewContext ctx = v.context();
        show_tab_body(ui, ctx, state);
    });
    h.frame();
    EXPECT_NE(h.item("Address ranges"), nullptr);
    EXPECT_EQ(h.texts("10.0.0.5:502").size(), 1u);
    EXPECT_EQ(h.texts("No scan yet").size(), 1u);
    EXPECT_NE(h.item("Start"), nullptr);
    // The other mode keeps the header above its own body.
    h.click("Address ranges");
    // Draws once more after the click, so the checks see a frame laid out wholly in the new mode.
    // "Start" belongs to the unit scan's body and must be gone, while "Unit IDs" belongs to the
    // header and must remain.
    h.frame();
    EXPECT_EQ(std::get<app::ScanViewState>(state).mode, app::ScanMode::AddressRanges);
    EXPECT_EQ(h.item("Start"), nullptr);
    EXPECT_NE(h.item("Unit IDs"), nullptr);
    EXPECT_EQ(h.texts("No devices").size(), 1u);  // the probe's body: this connection has none
}

TEST(TabBody, DeviceTabDrawsTheDeviceView) {
    Views v;
    v.status.connections = {conn("plc", engine::link_state::Connected{})};
    app::TabViewState state = app::DeviceViewState{};
    std::get<app::DeviceViewState>(state).connection = "plc";
    // The connection exists and is up but lists no units, so the message is about unit 4 and not
    // about the link.
    std::get<app::DeviceViewState>(state).unit = 4;
    KitHarness h;
    h.scene([&](Ui& ui) {
        ViewContext ctx = v.context();
        show_tab_body(ui, ctx, state);
    });
    h.frame();
    EXPECT_EQ(h.texts("This unit is not on the connection").size(), 1u);
}

// ---- The pane ----

struct Pane {
    Views v;
    std::vector<app::ConnRow> rows;
    // Stays empty until a click on the start page fills it.
    std::optional<app::WelcomeRequest> welcome;
    // Holds each tab's state under the tab itself and lives across frames, so what a user typed
    // survives a redraw.
    app::TabViews views;
    // The tests never empty this list, so its size is the total over all frames drawn so far; a
    // request raised twice would show up.
    std::vector<app::ViewRequest> requests;

    // The views' bodies, as the application hands them to the panes.
    PaneContext context() {
        // The callback captures this Pane, so a context must not outlive it or be used after the
        // Pane has moved. Pane and body read the same status, so both see one snapshot.
        TabBody body = [this](Ui& ui, app::TabViewState& state) {
            ViewContext ctx = v.context();
            show_tab_body(ui, ctx, state);
        };
        return PaneContext{v.status, rows, welcome, v.store, views, requests, std::move(body)};
    }
};

app::ConnRow row(std::string id) {
    app::ConnRow r;
    r.id = std::move(id);
    r.name = "PLC";
    r.transport = app::row_transport::Tcp{"10.0.0.5", 502};
    return r;
}

TEST(PaneContent, WithoutATabShowsTheStartPage) {
    Pane p;
    KitHarness h;
    h.scene([&](Ui& ui) {
        PaneContext ctx = p.context();
        show_pane_content(ui, ctx, std::nullopt, "");
    });
    h.frame();
    EXPECT_EQ(h.texts("Korvel").size(), 1u);
    EXPECT_NE(h.item("Start the simulator"), nullptr);
    // The start page belongs to no tab, so drawing it must not create a state.
    EXPECT_TRUE(p.views.empty());
    // A click on the welcome page fills the frame's request slot.
    h.click("Start the simulator");
    ASSERT_TRUE(p.welcome.has_value());
    EXPECT_TRUE(std::holds_alternative<app::welcome::StartSimulator>(*p.welcome));

    // With a connection live, the key hints instead.
    p.v.status.connections = {conn("plc", engine::link_state::Connected{})};
    h.frame();
    EXPECT_EQ(h.item("Start the simulator"), nullptr);
    EXPECT_EQ(h.texts("Toggle the Explorer").size(), 1u);
}

TEST(PaneContent, StartPageByLinkStates) {
    using engine::LinkState;
    namespace ls = engine::link_state;
    struct Case {
        std::vector<LinkState> links;
        StartPage page;
    };
    // One Connected or Serving link is enough for the key hints, whatever the others are.
    // Disconnected, Connecting and Failed links do not count, and neither does an empty list.
    const std::vector<Case> cases = {
        {{}, StartPage::Welcome},
        {{ls::Disconnected{}, ls::Connecting{}, refused(0)}, StartPage::Welcome},
        {{ls::Disconnected{}, ls::Connected{}}, StartPage::KeyHints},
        {{ls::Serving{}}, StartPage::KeyHints},
    };
    for (const Case& c : cases) {
        std::vector<engine::ConnStatus> statuses;
        for (const LinkState& l : c.links) statuses.push_back(conn("x", l));
        // The four cases have 0, 3, 2 and 1 links, so the printed size tells which one failed.
        EXPECT_EQ(start_page_for(statuses), c.page) << c.links.size();
    }
}

TEST(PaneContent, MakesTheStateOnceAndKeepsIt) {
    Pane p;
    p.rows = {row("plc")};
    p.v.status.connections = {conn("plc", engine::link_state::Connected{})};
    const app::Tab scan{0, app::tab_kind::Scan{}};
    KitHarness h;
    h.scene([&](Ui& ui) {
        PaneContext ctx = p.context();
        show_pane_content(ui, ctx, scan, "plc");
    });
    h.frame();
    ASSERT_EQ(p.views.count(scan), 1u);
    auto& s = std::get<app::ScanViewState>(p.views.at(scan));
    // The new state gets its connection from the id passed to show_pane_content, while the tab
    // itself holds only an index.
    EXPECT_EQ(s.connection, "plc");
    EXPECT_EQ(s.to_text, "247");
    // Changes the stored state in place. If the pane made a new state on the next frame, the
    // default "247" would come back. The view's estimate shows that it reads the kept text: 32 ×
    // 50 ms = 1.6 s.
    s.to_text = "32";
    h.frame();
    EXPECT_EQ(std::get<app::ScanViewState>(p.views.at(scan)).to_text, "32");
    EXPECT_EQ(h.texts("32 \xC3\x97 50 ms \xE2\x89\x88 1.6 s").size(), 1u) << "the scan view reads the kept text";
    EXPECT_TRUE(p.requests.empty());
}

TEST(PaneContent, EditConnectionClickBecomesOneRequestWithTheTabsConnection) {
    Pane p;
    // "plc" is at index 1 here but at index 0 in the status list below. The request must carry 1,
    // the index among the rows that the tab uses.
    p.rows = {row("a"), row("plc")};
    p.v.status.connections = {conn("plc", refused(0))};
    const app::Tab bus{1, app::tab_kind::Bus{}};
    KitHarness h;
    h.scene([&](Ui& ui) {
        PaneContext ctx = p.context();
        show_pane_content(ui, ctx, bus, "plc");
    });
    h.frame();
    EXPECT_TRUE(p.requests.empty());
    h.click("Edit connection");
    ASSERT_EQ(p.requests.size(), 1u);
    const auto* edit = std::get_if<app::view_request::EditConnection>(&p.requests[0]);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->conn, 1u);
    // The pane clears the flag once it has made the request. A flag left set would add another
    // request on each of the two frames that follow.
    EXPECT_FALSE(std::get<app::BusViewState>(p.views.at(bus)).edit_connection);
    h.frames(2);
    EXPECT_EQ(p.requests.size(), 1u);
}

TEST(PaneContent, DrainsTheSlotsInOrderAfterTheBody) {
    Pane p;
    p.rows = {row("plc")};
    const app::Tab device{0, app::tab_kind::Device{3}};
    app::DeviceViewState d;
    d.connection = "plc";
    d.edit_connection = true;
    d.open_traffic = true;
    d.open_map = "cold.korvelmap.json";
    // Stored before the first frame, so the pane must use this state, with its slots already set,
    // instead of making a fresh one.
    p.views.emplace(device, d);
    KitHarness h;
    h.scene([&](Ui& ui) {
        PaneContext ctx = p.context();
        show_pane_content(ui, ctx, device, "plc");
    });
    h.frame();
    // The slots were filled as edit, traffic, map, yet the requests come out as map, traffic,
    // edit: the order is the pane's own. The map tab has no connection, while the traffic tab
    // takes over the device tab's index 0.
    ASSERT_EQ(p.requests.size(), 3u);
    EXPECT_EQ(std::get<app::view_request::OpenTab>(p.requests[0]).tab,
              (app::Tab{std::nullopt, app::tab_kind::Map{"cold.korvelmap.json"}}));
    EXPECT_EQ(std::get<app::view_request::OpenTab>(p.requests[1]).tab,
              (app::Tab{0, app::tab_kind::Traffic{}}));
    EXPECT_EQ(std::get<app::view_request::EditConnection>(p.requests[2]).conn, 0u);
    // A second frame adds nothing, which shows that all three slots were emptied when they were
    // read.
    h.frame();
    EXPECT_EQ(p.requests.size(), 3u);
}

}  // namespace
}  // namespace korvel::ui
