// Whole frames of the application object in fixture mode, on a headless GUI context.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "capturing_logger.hpp"
#include "model/chrome/side_lists.hpp"
#include "model/views/device/register_rows.hpp"
#include "support/fixture_status.hpp"
#include "support/temp_dir.hpp"
#include "ui/application/workbench_app.hpp"
#include "ui/chrome/status_bar.hpp"
#include "ui/kit/drawing.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/inspector.hpp"
#include "ui/kit/text_field.hpp"
#include "ui/support/gui_fixture.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

app::KeyPress press(app::Key k, bool ctrl, bool shift = false, bool alt = false) {
    app::KeyPress p;
    p.key = k;
    p.ctrl = ctrl;
    p.shift = shift;
    p.alt = alt;
    return p;
}

const app::KeyPress ctrl_n = press(app::Key::N, true);
const app::KeyPress ctrl_k = press(app::Key::K, true);
app::KeyPress ctrl_alt(app::Key digit) {
    return press(digit, true, false, true);
}

// The program's start-up in fixture mode, inside a folder of its own, and its frames.
class FrameTest : public ::testing::Test {
  protected:
    FrameTest() {
        for (const char* name :
             {"KORVEL_APP_TAB", "KORVEL_APP_READY_FILE", "KORVEL_APP_THEME", "KORVEL_APP_SMOKE_MODE"})
            ::unsetenv(name);
        ::setenv("KORVEL_APP_FIXTURE", "1", 1);
        ::setenv("TMPDIR", dir_.path().c_str(), 1);
        new_context();
        app_ = std::make_unique<WorkbenchApp>(shell_);
        testing::fill_font_atlas(*ImGui::GetIO().Fonts);
    }
    void new_context() {
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(1440, 900);
        io.ClipboardUserData = &clipboard_;
        io.SetClipboardTextFn = [](void* user, const char* text) { *static_cast<std::string*>(user) = text; };
        io.GetClipboardTextFn = [](void* user) { return static_cast<std::string*>(user)->c_str(); };
    }
    ~FrameTest() override {
        app_.reset();
        ImGui::DestroyContext(ctx_);
        core::testing::install_capturing_logger();  // the app's file logger leaves with its folder
        ::unsetenv("KORVEL_APP_FIXTURE");
        ::unsetenv("TMPDIR");
    }

    void frame(std::vector<app::KeyPress> keys = {}) {
        app_->prefilter(keys, false);
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        app_->update();
        ImGui::Render();
    }

    // The frames the window's loop runs with no input arriving: each one the last frame asked for at
    // once, at most `bound`. Returns how many ran.
    int run_asked_frames(testing::FrameDriver& drive, int bound) {
        int ran = 0;
        while (ran < bound && shell_.after == std::optional<double>(0.0)) {
            shell_.after.reset();
            drive.frame();
            ++ran;
        }
        return ran;
    }

    app::WorkbenchState& state() { return app_->state(); }
    void open_decoder() { app::open_tab(state(), app::Tab{std::nullopt, app::tab_kind::Decoder{}}); }
    engine::SharedState& fixed_status() { return std::get<app::EngineFixed>(state().engine).status; }

    app::testing::TempDir dir_;
    testing::FakeShell shell_;
    ImGuiContext* ctx_ = nullptr;
    std::string clipboard_;
    std::unique_ptr<WorkbenchApp> app_;
};

TEST_F(FrameTest, ModalOpenedAndClosedLeavesThePaneChordsWorking) {
    ImGuiIO& io = ImGui::GetIO();
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
    frame();
    open_decoder();  // a split needs an open tab
    frame({ctrl_n});
    ASSERT_TRUE(app_->modal_open());  // the new-connection window was asked for
    // A chord does nothing while the modal is open.
    frame({ctrl_alt(app::Key::Digit2)});
    EXPECT_EQ(state().editor.layout, app::PaneLayout::Single);
    ASSERT_TRUE(app_->modal_open());
    io.KeysDown[ImGuiKey_Escape] = true;
    frame();
    io.KeysDown[ImGuiKey_Escape] = false;
    EXPECT_FALSE(app_->modal_open());
    frame({ctrl_alt(app::Key::Digit3)});
    EXPECT_EQ(state().editor.layout, app::PaneLayout::Columns3);
    frame({ctrl_alt(app::Key::Digit1)});
    EXPECT_EQ(state().editor.layout, app::PaneLayout::Single);
}

// The import and export window opened by its gesture shows its title until its Close button or Escape
// closes it, and closing it changes nothing.
TEST_F(FrameTest, TheTransferWindowOpensByItsGestureAndClosesWithoutEffect) {
    ImGuiIO& io = ImGui::GetIO();
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
    testing::FrameDriver drive(app_->kit(), [&](bool) { app_->update(); });
    drive.frame();
    const struct {
        std::string gesture;
        std::string title;
    } windows[] = {
        {"Import / export connections", "Import and export connections"},
    };
    const std::vector<app::Tab> tabs = state().tabs;
    const std::size_t profiles = app_->store().profiles.size();
    for (const auto& w : windows) {
        for (const bool escape : {false, true}) {
            drive.click(w.gesture);
            drive.frames(2);
            ASSERT_TRUE(app_->modal_open()) << w.gesture;
            // The title in the dialog's face (the window may show the same words elsewhere).
            const std::vector<PaintOp> titles = drive.texts(w.title);
            EXPECT_EQ(
                std::count_if(titles.begin(), titles.end(),
                              [](const PaintOp& op) { return op.font == font(Family::InterSemibold, 15); }),
                1)
                << w.gesture;
            if (escape) {
                drive.key(ImGuiKey_Escape);
            } else {
                const ItemRecord* footer_close = nullptr;
                for (const ItemRecord& it : drive.items())
                    if (it.label == "Close") footer_close = &it;  // drawn after the header's
                ASSERT_NE(footer_close, nullptr);
                drive.move_to(testing::FrameDriver::centre(footer_close->rect));
                drive.press();
                drive.release();
            }
            drive.frame();
            EXPECT_FALSE(app_->modal_open()) << w.gesture << (escape ? " escape" : " close");
            EXPECT_EQ(state().tabs, tabs);
            EXPECT_EQ(app_->store().profiles.size(), profiles);
        }
    }
}

// Every gesture that asks for a new connection or an edit opens the connection window, whose Cancel and
// Escape close it without a change: Ctrl+N, the toolbar's and the explorer's buttons, the explorer's row
// menu and the device view's banner.
TEST_F(FrameTest, NewAndEditConnectionOpenTheConnectionWindow) {
    ImGuiIO& io = ImGui::GetIO();
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
    testing::FrameDriver drive(app_->kit(), [&](bool) { app_->update(); });
    drive.frame();
    const std::string bench = state().rows.at(0).name;
    const std::string bench_id = state().rows.at(0).id;
    const std::vector<app::Tab> tabs = state().tabs;
    const std::size_t profiles = app_->store().profiles.size();
    // The window's title in the dialog's face, and its navigation.
    auto window_shows = [&](const std::string& title) {
        const std::vector<PaintOp> titles = drive.texts(title);
        return std::count_if(titles.begin(), titles.end(),
                             [](const PaintOp& op) { return op.font == font(Family::InterSemibold, 15); }) ==
                   1 &&
               drive.item("General") != nullptr;
    };
    auto close = [&](bool escape) {
        if (escape)
            drive.key(ImGuiKey_Escape);
        else
            drive.click("Cancel");
        drive.frame();
        EXPECT_FALSE(app_->modal_open());
        EXPECT_EQ(app_->store().profiles.size(), profiles);
    };

    for (const bool escape : {false, true}) {
        // Ctrl+N, through the shell's shortcut filter.
        std::vector<app::KeyPress> keys{ctrl_n};
        app_->prefilter(keys, false);
        drive.frames(2);
        ASSERT_TRUE(app_->modal_open());
        EXPECT_TRUE(window_shows("New connection"));
        close(escape);

        // The toolbar's and the explorer's New connection, and the explorer's New site.
        std::vector<Rect> buttons;
        for (const ItemRecord& it : drive.items())
            if (it.label == "New connection (Ctrl N)" || it.label == "New site") buttons.push_back(it.rect);
        ASSERT_EQ(buttons.size(), 3u);
        for (const Rect& b : buttons) {
            drive.move_to(testing::FrameDriver::centre(b));
            drive.press();
            drive.release();
            drive.frames(2);
            ASSERT_TRUE(app_->modal_open()) << b.x << "," << b.y;
            EXPECT_TRUE(window_shows("New connection")) << b.x << "," << b.y;
            close(escape);
        }

        drive.click(bench + " menu");
        drive.frame();
        drive.click("Edit connection\u2026");
        drive.frames(2);
        ASSERT_TRUE(app_->modal_open());
        EXPECT_TRUE(window_shows("Edit " + bench));
        close(escape);
        EXPECT_EQ(state().tabs, tabs);
    }

    // The scan for serial ports opens a new connection on its serial port.
    drive.click("Scan for serial ports");
    drive.frames(2);
    ASSERT_TRUE(app_->modal_open());
    EXPECT_TRUE(window_shows("New connection"));
    EXPECT_NE(drive.item("Rescan"), nullptr);
    close(false);

    // The device view of a connection whose link failed: its banner's Edit connection.
    for (engine::ConnStatus& c : fixed_status().connections)
        if (c.profile.id == bench_id) c.link = engine::link_state::Failed{"Port not found", std::nullopt, 0};
    ++fixed_status().revision;
    const std::uint8_t unit = state().rows.at(0).units.at(0).unit;
    app::open_tab(state(), app::Tab{std::size_t(0), app::tab_kind::Device{unit}});
    drive.frames(3);
    drive.click("Edit connection");
    drive.frames(2);
    ASSERT_TRUE(app_->modal_open());
    EXPECT_TRUE(window_shows("Edit " + bench));
    close(false);
}

// A save runs after the frame that asked for it: the window closes, the connection is in the saved
// list and its file, and the explorer shows it.
TEST_F(FrameTest, SaveWritesTheConnectionAndTheExplorerShowsIt) {
    ImGuiIO& io = ImGui::GetIO();
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
    testing::FrameDriver drive(app_->kit(), [&](bool) { app_->update(); });
    drive.frame();
    std::vector<app::KeyPress> keys{ctrl_n};
    app_->prefilter(keys, false);
    drive.frames(2);
    ASSERT_TRUE(app_->modal_open());
    drive.type("Boiler gateway");
    drive.click("Modbus TCP");
    drive.frame();
    drive.click("Network");
    drive.frame();
    const std::vector<PaintOp> host = drive.texts("Host");
    ASSERT_FALSE(host.empty());
    drive.move_to(Point{host.front().rect.x + 110, host.front().rect.y + host.front().rect.height + 22});
    drive.press();
    drive.release();
    drive.type("10.0.0.7");
    drive.click("Save");
    drive.frames(2);
    EXPECT_FALSE(app_->modal_open());
    const std::vector<app::ConnectionProfile>& saved = app_->store().profiles;
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.back().name, "Boiler gateway");
    EXPECT_NE(app::testing::slurp(app_->store().connections_path()).find("Boiler gateway"), std::string::npos);
    EXPECT_FALSE(drive.texts("Boiler gateway").empty());
    EXPECT_FALSE(drive.texts("Connection saved").empty());
}

TEST_F(FrameTest, PollTotalRecountedOnlyWhenTheRevisionMoved) {
    frame();
    ASSERT_TRUE(app_->poll_total());
    const std::uint64_t demo = app::answered_polls_total(fixed_status().connections);  // the demo's units
    EXPECT_GT(demo, 0u);
    EXPECT_EQ(app_->poll_total()->total, demo);
    const std::uint64_t rev = fixed_status().revision;

    engine::ConnStatus c;
    c.units.resize(2);
    c.units[0].stats.ok = 5;
    c.units[1].stats.ok = 7;
    fixed_status().connections.push_back(c);
    frame();
    EXPECT_EQ(app_->poll_total(), (app::PollTotal{rev, demo}));  // same revision: not counted again

    fixed_status().revision = rev + 1;
    frame();
    EXPECT_EQ(app_->poll_total(), (app::PollTotal{rev + 1, demo + 12}));
}

TEST_F(FrameTest, PaletteRowsRebuiltExactlyWhenTheRowsWereStale) {
    frame();  // the start marks the rows stale; the closed palette builds nothing yet
    EXPECT_TRUE(app_->ui().palette.items.empty());
    app_->ui().palette.open = true;
    frame();
    ASSERT_FALSE(app_->ui().palette.items.empty());
    ASSERT_FALSE(state().rows_stale);

    app_->ui().palette.items.clear();
    app_->ui().palette.actions.clear();
    frame();
    EXPECT_TRUE(app_->ui().palette.items.empty());

    fixed_status().revision += 1;  // the connection rows follow the engine, the palette does not
    frame();
    EXPECT_TRUE(app_->ui().palette.items.empty());

    state().rows_stale = true;
    frame();
    EXPECT_FALSE(app_->ui().palette.items.empty());
    EXPECT_EQ(app_->ui().palette.items.size(), app_->ui().palette.actions.size());
    frame();
    EXPECT_FALSE(app_->ui().palette.items.empty());
}

TEST_F(FrameTest, OpenPaletteTakesItsKeysAndLeavesTheRest) {
    frame();
    open_decoder();
    frame({ctrl_k});
    ASSERT_TRUE(app_->ui().palette.open);

    // Its keys are taken from the input; a pane chord still works beside them.
    std::vector<app::KeyPress> keys{press(app::Key::ArrowDown, false), ctrl_alt(app::Key::Digit2),
                                    press(app::Key::ArrowLeft, false)};
    app_->prefilter(keys, false);
    EXPECT_TRUE(keys[0].consumed);
    EXPECT_TRUE(keys[1].consumed);
    EXPECT_FALSE(keys[2].consumed);  // the query field's
    ImGui::NewFrame();
    app_->update();
    ImGui::Render();
    EXPECT_EQ(app_->ui().palette.selected, 1u);
    EXPECT_EQ(state().editor.layout, app::PaneLayout::Columns2);
    EXPECT_TRUE(app_->ui().palette.open);

    frame({press(app::Key::Escape, false)});
    EXPECT_FALSE(app_->ui().palette.open);

    // Closed: Escape and the arrows are left to the widgets.
    std::vector<app::KeyPress> closed{press(app::Key::Escape, false), press(app::Key::ArrowDown, false)};
    app_->prefilter(closed, false);
    EXPECT_FALSE(closed[0].consumed);
    EXPECT_FALSE(closed[1].consumed);
}

TEST_F(FrameTest, ChordsTheShortcutsTookAreMaskedFromTextFieldsForOneFrame) {
    frame();
    // Ctrl+A selects a field's text: no shortcut takes it and no field loses it.
    std::vector<app::KeyPress> keys{ctrl_alt(app::Key::Digit2), press(app::Key::Other, true)};
    app_->prefilter(keys, false);
    EXPECT_TRUE(keys[0].consumed);
    EXPECT_FALSE(keys[1].consumed);
    EXPECT_TRUE(taken_keys_mask(app_->kit()).drop_text);
    EXPECT_TRUE(taken_keys_mask(app_->kit()).alt);
    ImGui::NewFrame();
    app_->update();
    ImGui::Render();
    EXPECT_EQ(taken_keys_mask(app_->kit()), FieldKeyMask{});
    frame({press(app::Key::Other, true)});
    EXPECT_EQ(taken_keys_mask(app_->kit()), FieldKeyMask{});
}

TEST_F(FrameTest, EnterActivatesTheSelectedPaletteRow) {
    frame();
    frame({ctrl_k});
    ASSERT_TRUE(app_->ui().palette.open);
    frame({press(app::Key::Enter, false)});  // the first row: "New connection…"
    EXPECT_FALSE(app_->ui().palette.open);
    EXPECT_TRUE(app_->modal_open());
}

TEST_F(FrameTest, CtrlKAndCtrlPToggleThePalette) {
    frame();
    frame({ctrl_k});
    EXPECT_TRUE(app_->ui().palette.open);
    frame({press(app::Key::P, true)});
    EXPECT_FALSE(app_->ui().palette.open);
}

TEST_F(FrameTest, MbpollCommandReachesTheClipboard) {
    engine::ConnectionProfile p;
    p.id = "plc";
    p.name = "PLC";
    engine::TcpTransport t;
    t.host = "10.0.0.5";
    t.port = 502;
    p.transport = t;
    engine::DeviceProfile d;
    d.unit = 5;
    d.name = "Five";
    d.map_file = "five.korvelmap.json";
    p.devices = {d};
    app_->store().profiles = {p};
    core::Map m;
    core::Register r;
    r.address = 100;
    r.name = "level";
    m.registers = {r};
    app_->store().map_files["five.korvelmap.json"] = std::make_shared<const core::Map>(std::move(m));
    state().rows_stale = true;
    frame();
    ASSERT_EQ(state().rows.size(), 1u);

    app_->ui().actions.push_back(app::action::CopyMbpollCommand{0, 5});
    frame();
    ASSERT_TRUE(state().toast);
    EXPECT_EQ(state().toast->title, "mbpoll command copied");
    EXPECT_EQ(clipboard_, state().toast->body);
    EXPECT_EQ(clipboard_.rfind("mbpoll ", 0), 0u) << clipboard_;
    EXPECT_FALSE(app_->ui().clipboard.has_value());

    clipboard_ = "kept";
    frame();  // nothing new to copy
    EXPECT_EQ(clipboard_, "kept");
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(FrameTest, InspectorWidthOfTheKitIsSavedOnceAtTheStartOfTheNextFrame) {
    const std::filesystem::path file = app_->store().folders.config / "settings.json";
    frame();
    EXPECT_EQ(inspector_width(app_->kit()), 380);
    set_inspector_width(app_->kit(), 455.4f);
    EXPECT_EQ(app_->store().settings.inspector_width, 380);  // not before the next frame
    frame();
    EXPECT_EQ(app_->store().settings.inspector_width, 455);
    EXPECT_NE(read_file(file).find("\"inspector_width\": 455"), std::string::npos) << read_file(file);
    // Unchanged: no second save.
    std::filesystem::remove(file);
    frame();
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(FrameTest, SavedInspectorWidthIsRestoredThroughTheWidthRule) {
    const struct {
        float saved;
        float kept;
    } cases[] = {{1000, 640}, {100, 280}, {300.5f, 301}, {450, 450}, {NAN, 380}, {INFINITY, 380}};
    const std::filesystem::path config = app_->store().folders.config;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        app_->store().settings.inspector_width = c.saved;
        app::save_settings(app_->store());
        app_.reset();
        app_ = std::make_unique<WorkbenchApp>(shell_);
        EXPECT_EQ(inspector_width(app_->kit()), c.kept);
        frame();
        // A saved width outside the rule is written back at the start of the first frame.
        EXPECT_EQ(app_->store().settings.inspector_width, c.kept);
    }
}

TEST_F(FrameTest, TheHarnessDrivesTheApplicationAndSeesWhatItDrew) {
    testing::FrameDriver drive(app_->kit(), [&](bool) { app_->update(); });
    drive.frame();
    // The status bar counts the demo's connections and sites.
    const std::vector<PaintOp> counts = drive.texts("5 connections \u00b7 3 sites");
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].color, current_theme().text_muted);
    // Nothing on screen moves: the kit asks the shell for no frame.
    const int asked = shell_.delayed;
    drive.frames(3);
    EXPECT_EQ(shell_.delayed, asked);
    EXPECT_EQ(drive.texts("5 connections \u00b7 3 sites").size(), 1u);
}

// A click on a site row of the explorer, with no pointer motion after it: the frames the application
// asks for show the site opened or closed, whether the press and the release reached the toolkit in
// frames of their own or in one batch of events (its frame sees the button down; the release is seen
// only by a frame after it). Then the window is at rest and asks for no frame.
TEST_F(FrameTest, AClickIsDrawnInTheFramesItAsksForWithNoMoreInput) {
    ImGuiIO& io = ImGui::GetIO();
    testing::FrameDriver drive(app_->kit(), [&](bool) { app_->update(); });
    drive.frame();
    // The point the end-to-end click script presses, and the rows below it that it watches.
    EXPECT_TRUE(contains(drive.require("Bench").rect, Point{120, 150}));
    EXPECT_TRUE(contains(drive.require("Bench RS-485").rect, Point{60, 162}));
    for (const bool one_batch : {false, true, false}) {
        SCOPED_TRACE(one_batch ? "press and release in one batch" : "press and release apart");
        const bool open_before = drive.item("Bench RS-485") != nullptr;
        drive.move_to("Bench");
        run_asked_frames(drive, 120);
        io.MouseDown[0] = true;
        shell_.after.reset();
        drive.frame();
        io.MouseDown[0] = false;
        if (!one_batch) {
            shell_.after.reset();
            drive.frame();
        }
        EXPECT_LE(run_asked_frames(drive, one_batch ? 2 : 1), 2);
        EXPECT_EQ(drive.item("Bench RS-485") != nullptr, !open_before);
        run_asked_frames(drive, 120);
        const int asked = shell_.delayed;
        drive.frames(3);
        EXPECT_EQ(shell_.delayed, asked);
    }
}

// The program reads the store on a worker thread while its window opens: the workbench made from it
// shows what one that read the store itself shows, the maps included.
TEST_F(FrameTest, AStoreReadOnAnotherThreadShowsWhatTheUsualStartShows) {
    auto look = [&] {
        state().side_panel = app::ExplorerPanel::RegisterMaps;
        open_decoder();
        testing::FrameDriver drive(app_->kit(), [&](bool) { app_->update(); });
        drive.frames(3);
        std::vector<std::string> texts;
        for (const PaintOp& op : drive.ops())
            if (op.kind == PaintKind::Text) texts.push_back(op.text);
        return texts;
    };
    const app::MapFiles usual_maps = app_->store().map_files;
    ASSERT_FALSE(usual_maps.empty());
    const std::vector<std::string> usual = look();
    ASSERT_FALSE(usual.empty());

    app_.reset();
    ImGui::DestroyContext(ctx_);
    new_context();
    std::optional<app::Store> store;
    std::thread([&] { store = load_startup_store(); }).join();
    ASSERT_TRUE(store.has_value());
    app_ = std::make_unique<WorkbenchApp>(shell_, std::move(*store));
    testing::fill_font_atlas(*ImGui::GetIO().Fonts);

    const app::MapFiles& maps = app_->store().map_files;
    ASSERT_EQ(maps.size(), usual_maps.size());
    for (const auto& [name, entry] : usual_maps) {
        ASSERT_TRUE(maps.contains(name)) << name;
        const auto* map = std::get_if<std::shared_ptr<const core::Map>>(&maps.at(name));
        const auto* usual_map = std::get_if<std::shared_ptr<const core::Map>>(&entry);
        ASSERT_EQ(map != nullptr, usual_map != nullptr) << name;
        if (map != nullptr) {
            EXPECT_EQ(**map, **usual_map) << name;
        }
    }
    EXPECT_NE(app_->store().secret_cell, nullptr);
    EXPECT_EQ(look(), usual);
}

// The maps folder read on another thread: the first frame, the explorer and the start page, is the
// usual start's first frame without waiting for it; a view that reads the maps waits for them and shows
// them at once, never the empty folder; maps read by the time a frame runs join the store by themselves.
TEST_F(FrameTest, MapsReadAfterTheFirstFrameShowNothingWrongBeforeThey) {
    const auto texts_of = [](const testing::FrameDriver& drive) {
        std::vector<std::string> texts;
        for (const PaintOp& op : drive.ops())
            if (op.kind == PaintKind::Text) texts.push_back(op.text);
        return texts;
    };
    const auto one_frame = [&] {
        // The pointer is over the window from its first frame on: it only highlights.
        ImGui::GetIO().MousePos = ImVec2(1000, 600);
        testing::FrameDriver drive(app_->kit(), [&](bool) { app_->update(); });
        drive.frame();
        return texts_of(drive);
    };
    // Frames of the maps list beside the decoder; each frame's texts.
    const auto maps_frames = [&] {
        state().side_panel = app::ExplorerPanel::RegisterMaps;
        open_decoder();
        testing::FrameDriver drive(app_->kit(), [&](bool) { app_->update(); });
        std::vector<std::vector<std::string>> frames;
        for (int i = 0; i < 3; ++i) {
            drive.frame();
            frames.push_back(texts_of(drive));
        }
        return frames;
    };
    const app::MapFiles usual_maps = app_->store().map_files;
    ASSERT_FALSE(usual_maps.empty());
    const std::vector<std::string> usual_first = one_frame();
    const std::vector<std::string> usual_second = one_frame();
    const std::vector<std::vector<std::string>> usual_maps_frames = maps_frames();
    const std::string no_maps = "No map files yet. Import a CSV or create a new map.";
    auto restart = [&](app::MapFolderFuture maps) {
        app_.reset();
        ImGui::DestroyContext(ctx_);
        new_context();
        std::optional<app::Store> store;
        std::thread([&] { store = load_startup_store_without_maps(); }).join();
        ASSERT_TRUE(store.has_value());
        EXPECT_TRUE(store->map_files.empty());
        app_ = std::make_unique<WorkbenchApp>(shell_, std::move(*store), std::move(maps));
        testing::fill_font_atlas(*ImGui::GetIO().Fonts);
    };
    auto expect_usual_maps = [&] {
        const app::MapFiles& maps = app_->store().map_files;
        ASSERT_EQ(maps.size(), usual_maps.size());
        for (const auto& [name, entry] : usual_maps) {
            ASSERT_TRUE(maps.contains(name)) << name;
            EXPECT_EQ(maps.at(name).index(), entry.index()) << name;
        }
    };

    // Read only when a frame asks for them (a deferred read runs in the frame that waits for it).
    bool read_in_a_frame = false;
    restart(std::async(std::launch::deferred, [&] {
                read_in_a_frame = true;
                return std::make_shared<const app::MapFolderRead>(
                    app::read_map_folder(app_->store().folders.maps));
            }).share());
    EXPECT_TRUE(app_->maps_pending());
    EXPECT_EQ(one_frame(), usual_first);
    EXPECT_EQ(one_frame(), usual_second);
    EXPECT_FALSE(read_in_a_frame);
    EXPECT_TRUE(app_->maps_pending());
    const std::vector<std::vector<std::string>> frames = maps_frames();
    EXPECT_TRUE(read_in_a_frame);
    EXPECT_FALSE(app_->maps_pending());
    EXPECT_EQ(frames, usual_maps_frames);
    for (const auto& texts : frames) EXPECT_EQ(std::count(texts.begin(), texts.end(), no_maps), 0);
    expect_usual_maps();

    // Read on another thread while the first frame is drawn: the next frame takes them in, input or not.
    std::promise<std::shared_ptr<const app::MapFolderRead>> arriving;
    restart(arriving.get_future().share());
    EXPECT_EQ(one_frame(), usual_first);
    EXPECT_TRUE(app_->maps_pending());
    std::thread([&] {
        arriving.set_value(
            std::make_shared<const app::MapFolderRead>(app::read_map_folder(app_->store().folders.maps)));
    }).join();
    EXPECT_EQ(one_frame(), usual_second);
    EXPECT_FALSE(app_->maps_pending());
    expect_usual_maps();
    EXPECT_EQ(maps_frames(), usual_maps_frames);

    // A read that failed there is made by the window itself.
    restart(std::async(std::launch::deferred, [] {
                return std::shared_ptr<const app::MapFolderRead>();
            }).share());
    EXPECT_EQ(one_frame(), usual_first);
    EXPECT_EQ(one_frame(), usual_second);
    EXPECT_EQ(maps_frames(), usual_maps_frames);
    expect_usual_maps();
}

TEST_F(FrameTest, DeviceTabOfTheDemoWorldDrawsTheDeviceView) {
    testing::FrameDriver drive(app_->kit(), [&](bool) { app_->update(); });
    app::open_tab(state(), app::Tab{0, app::tab_kind::Device{41}});
    drive.frame();
    // The header and the banner of the bench's silent unit.
    EXPECT_NE(drive.item("Edit map"), nullptr);
    EXPECT_NE(drive.item("More"), nullptr);
    EXPECT_EQ(drive.texts("Unit 41 is not answering.").size(), 1u);

    // Its Bus button asks the workbench for the connection's Bus tab, opened after the frame.
    const Rect try_now = drive.require("Try now").rect;
    const ItemRecord* bus = nullptr;
    for (const ItemRecord& item : drive.items())
        if (item.label == "Bus" && std::abs(item.rect.y - try_now.y) < 1) bus = &item;
    ASSERT_NE(bus, nullptr);
    drive.move_to(testing::FrameDriver::centre(bus->rect));
    drive.press();
    drive.release();
    drive.frame();
    EXPECT_NE(std::find(state().tabs.begin(), state().tabs.end(), app::Tab{0, app::tab_kind::Bus{}}),
              state().tabs.end());
}

// The table's header text `title` (the one on the header row of "addr").
std::optional<PaintOp> header_text(const testing::FrameDriver& drive, std::string_view title) {
    const std::vector<PaintOp> addr = drive.texts("addr");
    if (addr.empty()) return std::nullopt;
    for (const PaintOp& op : drive.texts(title))
        if (op.rect.y == addr.front().rect.y) return op;
    return std::nullopt;
}

bool inside_clip(const PaintOp& op) {
    return op.rect.x >= op.clip.x && op.rect.x + op.rect.width <= op.clip.x + op.clip.width;
}

void expect_value_beside_addresses(const testing::FrameDriver& drive, const char* where) {
    SCOPED_TRACE(where);
    const auto addr = header_text(drive, "addr");
    const auto value = header_text(drive, "value");
    const auto unit = header_text(drive, "unit");
    ASSERT_TRUE(addr && value && unit);
    EXPECT_TRUE(inside_clip(*addr));
    EXPECT_TRUE(inside_clip(*value)) << value->rect.x << " in " << value->clip.x << " + "
                                     << value->clip.width;
    EXPECT_TRUE(inside_clip(*unit)) << unit->rect.x << " in " << unit->clip.x << " + " << unit->clip.width;
    // The inspector sits under the table, not beside it.
    const std::vector<PaintOp> title = drive.texts("Register");
    ASSERT_FALSE(title.empty());
    EXPECT_GT(title.front().rect.y, addr->rect.y + 100);
}

// The device tab at the size a window opens at without saved settings, with the explorer docked, then
// split in two: the registers table shows its value column beside the addresses and the inspector goes
// under the table.
TEST_F(FrameTest, TheValueColumnIsInSightAtTheDefaultSizeAndInATwoColumnSplit) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 800);
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
    testing::FrameDriver drive(app_->kit(), [&](bool) { app_->update(); });
    app::open_tab(state(), app::Tab{0, app::tab_kind::Device{10}});
    drive.frames(3);
    expect_value_beside_addresses(drive, "one pane");

    std::vector<app::KeyPress> split{
        app::KeyPress{.key = app::Key::Digit2, .physical = app::Key::Digit2, .ctrl = true, .alt = true}};
    app_->prefilter(split, false);
    drive.frames(3);
    ASSERT_EQ(state().editor.layout, app::PaneLayout::Columns2);
    expect_value_beside_addresses(drive, "two columns");
}

TEST_F(FrameTest, TabsAreDraggedToTheSideFocusedByPressAndClosedByMiddleClick) {
    testing::FrameDriver drive(app_->kit(), [&](bool) { app_->update(); });
    app::open_tab(state(), app::Tab{0, app::tab_kind::Device{10}});
    app::open_tab(state(), app::Tab{0, app::tab_kind::Bus{}});
    open_decoder();
    drive.frame();
    ASSERT_EQ(state().tabs.size(), 3u);
    EXPECT_EQ(state().active_tab, 2u);

    // The Bus tab dragged onto the right half of the single pane opens beside it.
    drive.move_to("Bus");
    drive.press();
    drive.move_to(Point{1300, 500});
    drive.move_to(Point{1310, 500});
    EXPECT_FALSE(drive.texts("Drop to open side by side").empty());
    drive.release();
    drive.frame();
    EXPECT_EQ(state().editor.layout, app::PaneLayout::Columns2);
    ASSERT_EQ(state().editor.panes.size(), 2u);
    EXPECT_EQ(state().editor.panes[1], (app::Tab{0, app::tab_kind::Bus{}}));
    EXPECT_EQ(state().editor.focused_pane, 1u);

    // A press in the other pane focuses it and makes its tab the active one.
    drive.move_to(Point{400, 500});
    drive.press();
    drive.release();
    EXPECT_EQ(state().editor.focused_pane, 0u);
    ASSERT_TRUE(state().editor.panes[0].has_value());
    EXPECT_EQ(state().tabs[state().active_tab], *state().editor.panes[0]);

    // A middle click closes a tab (its button in the tab row, not the explorer's Decoder node).
    const auto tab_button = std::find_if(
        drive.items().begin(), drive.items().end(),
        [](const ItemRecord& it) { return it.label == "Decoder" && it.rect.y < app::toolbar_height + 36; });
    ASSERT_NE(tab_button, drive.items().end());
    drive.move_to(testing::KitHarness::centre(tab_button->rect));
    drive.press(2);
    drive.release(2);
    drive.frame();
    EXPECT_EQ(state().tabs.size(), 2u);
    EXPECT_EQ(std::count(state().tabs.begin(), state().tabs.end(),
                         app::Tab{std::nullopt, app::tab_kind::Decoder{}}),
              0);

    // Ctrl Alt 1 goes back to one pane.
    frame({ctrl_alt(app::Key::Digit1)});
    EXPECT_EQ(state().editor.layout, app::PaneLayout::Single);
}

// The palette through whole frames: what the key presses of the window system also hold down in the
// toolkit, so that anything under the palette that reads them directly would see them.
class PaletteFrameTest : public FrameTest {
  protected:
    PaletteFrameTest() {
        ImGuiIO& io = ImGui::GetIO();
        for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
        app_->kit().record(&ops_, &items_);
    }
    ~PaletteFrameTest() override { app_->kit().record(nullptr, nullptr); }

    void step(std::vector<app::KeyPress> keys = {}) {
        ops_.clear();
        items_.clear();
        frame(std::move(keys));
    }
    void key(app::Key k, ImGuiKey toolkit_key, bool ctrl = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[toolkit_key] = true;
        io.KeyCtrl = ctrl;
        step({press(k, ctrl)});
        io.KeysDown[toolkit_key] = false;
        io.KeyCtrl = false;
        step();
    }
    void type(const char* utf8) {
        ImGui::GetIO().AddInputCharactersUTF8(utf8);
        step();
        step();  // the rows follow the query in the next frame
    }
    const ItemRecord* item(std::string_view label) const {
        for (const ItemRecord& it : items_)
            if (it.label == label) return &it;
        return nullptr;
    }
    bool drew_text(std::string_view text) const {
        return std::any_of(ops_.begin(), ops_.end(),
                           [&](const PaintOp& op) { return op.kind == PaintKind::Text && op.text == text; });
    }
    std::string selected_title() {
        const app::PaletteState& p = app_->ui().palette;
        return p.selected < p.matches.size() ? p.items[p.matches[p.selected].item].title : "";
    }
    void open_palette() {
        step({ctrl_k});
        step();
        step();
        step();  // the field has taken the focus
        ASSERT_TRUE(app_->ui().palette.open);
    }

    std::vector<PaintOp> ops_;
    std::vector<ItemRecord> items_;
};

TEST_F(PaletteFrameTest, OpensWithItsShortcutAndDrawsTheWindowOverTheEditor) {
    step();
    EXPECT_EQ(item("Devices, registers, maps, actions"), nullptr);
    open_palette();
    const ItemRecord* field = item("Devices, registers, maps, actions");
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(app_->ui().palette.focus);  // the query field has taken the focus
    // 1440 wide: the window is 640 wide at x 400, 72 px down; the list starts below the 46 px bar.
    EXPECT_FLOAT_EQ(field->rect.x, 400 + 1 + 14 + 16 + 10);
    EXPECT_FLOAT_EQ(field->rect.y, 73);
    EXPECT_FLOAT_EQ(field->rect.height, 46);
    const ItemRecord* first = item("New connection\u2026");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->rect, (Rect{407, 73 + 46 + 6 + 4 + 27.95f, 626, 32}));
    EXPECT_TRUE(drew_text("Esc"));
    EXPECT_TRUE(drew_text("Actions"));  // the connections lie below, in the scrolled-off part
    EXPECT_TRUE(drew_text("Ctrl N"));
    // The demo's devices are listed only once something is typed.
    EXPECT_FALSE(drew_text("Devices"));

    key(app::Key::Escape, ImGuiKey_Escape);
    EXPECT_FALSE(app_->ui().palette.open);
    EXPECT_EQ(item("New connection\u2026"), nullptr);
}

// The items, one per register of every map among them, are built when the palette opens, not while
// it is closed.
TEST_F(PaletteFrameTest, ItemsAreBuiltWhenItOpens) {
    step();
    step();
    EXPECT_TRUE(app_->ui().palette.items.empty());
    open_palette();
    EXPECT_FALSE(app_->ui().palette.items.empty());
    type("temp_room");
    EXPECT_FALSE(app_->ui().palette.matches.empty());
    EXPECT_EQ(selected_title(), "temp_room");
}

TEST_F(PaletteFrameTest, FiltersAsTypedMovesWithTheKeysAndActivatesWithEnter) {
    step();
    open_decoder();  // a split needs an open tab
    open_palette();
    type("split");
    ASSERT_EQ(app_->ui().palette.query, "split");
    ASSERT_EQ(app_->ui().palette.matches.size(), 3u);
    EXPECT_NE(item("Split the editor: 3 columns"), nullptr);
    EXPECT_EQ(item("New connection\u2026"), nullptr);
    EXPECT_EQ(selected_title(), "Split the editor: 2 columns");

    key(app::Key::ArrowDown, ImGuiKey_DownArrow);
    EXPECT_EQ(selected_title(), "Split the editor: 3 columns");
    key(app::Key::End, ImGuiKey_End);
    EXPECT_EQ(selected_title(), "Split the editor: Grid 2 \u00d7 2");
    key(app::Key::ArrowDown, ImGuiKey_DownArrow);  // round to the first
    EXPECT_EQ(selected_title(), "Split the editor: 2 columns");
    key(app::Key::ArrowUp, ImGuiKey_UpArrow);
    EXPECT_EQ(selected_title(), "Split the editor: Grid 2 \u00d7 2");
    key(app::Key::Home, ImGuiKey_Home);
    EXPECT_EQ(selected_title(), "Split the editor: 2 columns");
    key(app::Key::ArrowDown, ImGuiKey_DownArrow);
    // Home, End and the arrows moved the selection, not the query field's cursor or text.
    EXPECT_EQ(app_->ui().palette.query, "split");

    key(app::Key::Enter, ImGuiKey_Enter);
    EXPECT_FALSE(app_->ui().palette.open);
    EXPECT_EQ(state().editor.layout, app::PaneLayout::Columns3);
}

TEST_F(PaletteFrameTest, NothingMatchesShowsTheQueryAndEnterChoosesNothing) {
    step();
    open_palette();
    type("zzqx");
    EXPECT_TRUE(app_->ui().palette.matches.empty());
    EXPECT_TRUE(drew_text("Nothing matches \u201czzqx\u201d on any connection."));
    key(app::Key::Enter, ImGuiKey_Enter);
    EXPECT_TRUE(app_->ui().palette.open);
    EXPECT_FALSE(app_->modal_open());
}

TEST_F(PaletteFrameTest, ClickingARowActivatesItAndClickingBesideCloses) {
    step();
    open_decoder();
    open_palette();
    type("single");
    const ItemRecord* row = item("Editor: single pane");
    ASSERT_NE(row, nullptr);
    state().editor.layout = app::PaneLayout::Columns2;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(row->rect.x + 20, row->rect.y + 10);
    step();
    io.MouseDown[0] = true;
    step();
    io.MouseDown[0] = false;
    step();
    EXPECT_FALSE(app_->ui().palette.open);
    EXPECT_EQ(state().editor.layout, app::PaneLayout::Single);

    open_palette();
    io.MousePos = ImVec2(100, 600);  // beside the window, over the editor
    step();
    io.MouseDown[0] = true;
    step();
    io.MouseDown[0] = false;
    step();
    EXPECT_FALSE(app_->ui().palette.open);
    EXPECT_EQ(state().editor.layout, app::PaneLayout::Single);
}

TEST_F(PaletteFrameTest, TheFocusedItemUnderThePaletteGetsNoKeysAndHasTheFocusBackAfterwards) {
    step();
    open_decoder();
    step();
    const ItemRecord* close = item("tab-x 0");
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->focusable);
    const WidgetId close_id = close->id;
    app_->kit().focus().set_focus(close_id);
    step();

    step({ctrl_k});
    step();
    // Whether or not the query field edits yet, Space, Enter and the arrows are not the tab's.
    for (int i = 0; i < 3; ++i) {
        key(app::Key::Other, ImGuiKey_Space);
        key(app::Key::ArrowDown, ImGuiKey_DownArrow);
    }
    EXPECT_EQ(state().tabs.size(), 1u);
    EXPECT_TRUE(app_->ui().palette.open);

    key(app::Key::Escape, ImGuiKey_Escape);
    ASSERT_FALSE(app_->ui().palette.open);
    EXPECT_EQ(app_->kit().focus().focused(), close_id);
    key(app::Key::Other, ImGuiKey_Space);  // the tab's close button has its key again
    EXPECT_TRUE(state().tabs.empty());
}

// The query field edits from the frame the palette opens in: what is typed in the very next frames is
// the whole query.
TEST_F(PaletteFrameTest, KeysTypedRightAfterCtrlKAreAllInTheQuery) {
    step();
    step({ctrl_k});
    ASSERT_TRUE(app_->ui().palette.open);
    for (const char* c : {"t", "e", "m", "p"}) {
        ImGui::GetIO().AddInputCharactersUTF8(c);
        step();
    }
    EXPECT_EQ(app_->ui().palette.query, "temp");
}

TEST_F(PaletteFrameTest, EveryRowGlyphIsInTheIconFace) {
    open_palette();
    ASSERT_FALSE(app_->ui().palette.items.empty());
    const ImFont* icons = font(Family::Icons, 16);
    std::vector<std::string> glyphs{"\xee\x85\x91"};  // the query bar's search glyph
    for (const app::PaletteItem& it : app_->ui().palette.items) glyphs.emplace_back(glyph_text(it.icon));
    for (const std::string& g : glyphs) {
        unsigned int cp = 0;
        ASSERT_GT(ImTextCharFromUtf8(&cp, g.c_str(), nullptr), 0);
        EXPECT_NE(icons->FindGlyphNoFallback(ImWchar(cp)), nullptr) << std::hex << cp;
    }
}

// A connection's link going down in the demo world: the last values stay but nothing looks live, and each
// status fact reads the same in the explorer, the status bar, the Problems panel and the device view.
class StaleFrameTest : public FrameTest {
  protected:
    StaleFrameTest() : drive_(app_->kit(), [this](bool) { app_->update(); }) {}

    engine::SharedState& status() { return fixed_status(); }
    // The engine published a change.
    void published() {
        status().revision += 1;
        drive_.frame();
    }
    // Opens the tab with its connection open in the explorer.
    void open(app::Tab tab) {
        drive_.frame();
        const std::size_t conn = *tab.connection;
        app::open_tab(state(), tab);
        state().expanded.insert(app::TreeNode{app::TreeNodeKind::Site, 0, state().rows.at(conn).site});
        state().expanded.insert(app::TreeNode{app::TreeNodeKind::Connection, 0, conn});
        drive_.frame();
    }
    const app::DeviceViewState& device(const app::Tab& tab) {
        return std::get<app::DeviceViewState>(state().tab_views.at(tab));
    }
    bool drawn(std::string_view text) const { return !drive_.texts(text).empty(); }

    testing::FrameDriver drive_;
};

// The bench's cold room answers in 27 ms; after a Disconnect its rows are stale with their values kept,
// no place shows its latency, and the device view says the connection is closed and offers Connect.
TEST_F(StaleFrameTest, DisconnectedLinkLeavesNothingLookingLive) {
    const app::Tab tab{0, app::tab_kind::Device{10}};
    open(tab);
    ASSERT_EQ(state().rows[0].id, "bench");
    ASSERT_FALSE(device(tab).row_cache.rows.empty());
    EXPECT_TRUE(
        std::none_of(device(tab).row_cache.rows.begin(), device(tab).row_cache.rows.end(), app::row_stale));
    EXPECT_GE(drive_.texts("27 ms").size(), 2u);  // the explorer's row, the status bar, the strip
    EXPECT_FALSE(drawn("The connection is closed."));

    for (const engine::LinkState& link : {engine::LinkState{engine::link_state::Disconnected{}},
                                          engine::LinkState{engine::link_state::Connecting{}}}) {
        app::testing::fixture_conn(status(), "bench").link = link;
        published();
        const auto& rows = device(tab).row_cache.rows;
        ASSERT_FALSE(rows.empty());
        EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), app::row_stale)) << link.index();
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const app::RegisterRow& r) {
            return !r.value_text.empty();
        })) << "the last values stay in sight";
        EXPECT_TRUE(drive_.texts("27 ms").empty()) << link.index();
        EXPECT_FALSE(drawn("no reply")) << link.index();
        EXPECT_TRUE(drawn("offline")) << link.index();
    }
    app::testing::fixture_conn(status(), "bench").link = engine::link_state::Disconnected{};
    published();
    EXPECT_TRUE(drawn("The connection is closed."));
    drive_.click("Connect");
    drive_.frame();
    // The fixture has no engine to take the command; the click reached the frame's queue.
    EXPECT_TRUE(drawn("The connection is closed."));
}

// A link refused before its unit was ever polled: no green-checked values, no "0 ms".
TEST_F(StaleFrameTest, RefusedUnitNeverPolledShowsNoLiveValues) {
    const app::Tab tab{4, app::tab_kind::Device{1}};
    open(tab);
    ASSERT_EQ(state().rows[4].id, "pump");
    const auto& rows = device(tab).row_cache.rows;
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), app::row_stale));
    EXPECT_TRUE(drive_.texts("0 ms").empty());
    for (const PaintOp& op : drive_.ops_of(PaintKind::Text))
        EXPECT_FALSE(op.text.ends_with(" 0 ms")) << op.text;
}

// The simulator's own unit answers in process with no timing: "< 1 ms", never "no reply".
TEST_F(StaleFrameTest, SimulatorUnitAnsweringInProcessIsNotSilent) {
    app::testing::fixture_unit(status(), "sim", 10).stats = engine::PollStats{};
    status().revision += 1;
    open(app::Tab{1, app::tab_kind::Device{10}});
    EXPECT_FALSE(drawn("no reply"));
    EXPECT_GE(drive_.texts("< 1 ms").size(), 1u);
}

// The status bar's count of problems is the Problems panel's; its polling interval is the unit's; its
// register count is the status strip's.
TEST_F(StaleFrameTest, StatusBarAgreesWithThePanelAndTheStrip) {
    const app::Tab tab{2, app::tab_kind::Device{3}};
    open(tab);
    ASSERT_EQ(state().rows[2].id, "linea");
    const std::size_t listed = app::collect_problems(status()).size();
    EXPECT_TRUE(drawn(problems_text(listed))) << listed;
    EXPECT_TRUE(drawn("Polling \u00B7 2s"));  // the line's units poll every 2 s
    const app::DeviceViewState& view = device(tab);
    ASSERT_TRUE(view.kind.has_value());
    EXPECT_TRUE(drawn(app::register_count_text(*view.kind, view.row_cache.rows.size())));
    // The strip says the same number with the same word.
    EXPECT_TRUE(drawn(app::register_count_word(*view.kind, view.row_cache.rows.size())));
}

// Below 960 px the side panel floats over the editor: it does not open by itself at start-up (it would
// cover the start of the welcome page), and where it lies over the editor a press beside it closes it.
TEST_F(FrameTest, SidePanelOpensAtStartUpOnlyWhereItDocks) {
    const struct {
        float width;
        bool open;
    } cases[] = {{900, false}, {959, false}, {960, true}, {1440, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        app_.reset();
        ImGui::GetIO().DisplaySize = ImVec2(c.width, 600);
        app_ = std::make_unique<WorkbenchApp>(shell_);
        frame();
        EXPECT_EQ(state().side_panel_open, c.open);
        frame();
        EXPECT_EQ(state().side_panel_open, c.open);
    }
}

TEST_F(FrameTest, FloatingSidePanelClosesOnAPressBesideIt) {
    ImGui::GetIO().DisplaySize = ImVec2(900, 600);
    testing::FrameDriver drive(app_->kit(), [&](bool) { app_->update(); });
    drive.frame();
    ASSERT_FALSE(state().side_panel_open);
    const auto press_at = [&](Point p) {
        drive.move_to(p);
        drive.press();
        drive.release();
    };
    drive.click("Explorer");
    ASSERT_TRUE(state().side_panel_open);
    press_at(Point{880, 560});  // the editor, beside the panel
    EXPECT_FALSE(state().side_panel_open);

    drive.click("Explorer");
    ASSERT_TRUE(state().side_panel_open);
    press_at(Point{200, 560});  // the panel itself
    EXPECT_TRUE(state().side_panel_open);
    // The activity bar still toggles it, and switches it to another list without closing it.
    drive.click("Explorer");
    EXPECT_FALSE(state().side_panel_open);
    drive.click("Recordings");
    EXPECT_TRUE(state().side_panel_open);
    drive.click("Problems");
    EXPECT_TRUE(state().side_panel_open);
    EXPECT_EQ(state().side_panel, app::ExplorerPanel::Problems);

    // Docked beside the editor, it stays.
    ImGui::GetIO().DisplaySize = ImVec2(1440, 900);
    drive.frame();
    press_at(Point{1300, 800});
    EXPECT_TRUE(state().side_panel_open);
}

}  // namespace
}  // namespace korvel::ui
