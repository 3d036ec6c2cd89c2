// The Recordings tab drawn over a folder holding recordings that the engine's recorder wrote: the table
// and its inspector, a clicked row, the running recording's banner and Stop, Open in decoder leaving the
// reply for the decoder tab, the delete confirmation, and the empty state.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "model/actions/take_requests.hpp"
#include "model/views/recordings/recordings_view.hpp"
#include "support/recorded.hpp"
#include "support/temp_dir.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/table_layout.hpp"
#include "ui/support/view_world.hpp"
#include "ui/views/recordings/recordings_view.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

// Runs show_recordings frame by frame over real files in a temporary folder and checks the painted
// texts, the clickable items and the state left behind. A test prepares files and status first,
// installs draw as the harness's scene, then alternates clicks with frames, since a click's effect
// on the picture is read after a further frame. Commands for the engine land in views.queue and
// messages in views.toast, while the selection, the entries and a pending deletion live in state
// across frames. A file added after the first frame shows up through a rescan, not by itself.
struct RecordingsTabWorld {
    app::testing::TempDir dir;
    testing::Views views;
    app::RecordingsViewState state;
    // Composes the path without creating the directory, so a test that starts with no recording
    // has to call create_directories itself.
    std::filesystem::path folder() const { return dir.path() / "recordings"; }
    RecordingsTabWorld() {
        views.store.folders.recordings = folder();
        engine::ConnectionProfile p;
        // Recordings written under the id "bench" resolve to this profile's name; an id without a
        // profile, such as "gone", is painted as a dash.
        p.id = "bench";
        p.name = "Bench line";
        views.store.profiles.push_back(p);
    }
    void draw(Ui& ui) {
        ViewContext ctx = views.context();
        show_recordings(ui, ctx, state);
    }
};

// The last item of the frame with this label (a dialog's button is drawn after the view's).
const ItemRecord* rec_tab_last_item(const KitHarness& h, std::string_view label) {
    // The loop runs to the end instead of stopping at a match, so a later item with the same label
    // replaces an earlier one; null means that no item carries the label.
    const ItemRecord* found = nullptr;
    for (const ItemRecord& it : h.items())
        if (it.label == label) found = &it;
    return found;
}

void rec_tab_click_last(KitHarness& h, std::string_view label) {
    const ItemRecord* it = rec_tab_last_item(h, label);
    // A failed ASSERT leaves this helper alone: the calling test is marked as failed but carries
    // on with its next line.
    ASSERT_NE(it, nullptr) << label;
    h.move_to(KitHarness::centre(it->rect));
    h.press();
    h.release();
}

TEST(RecordingsTab, ListsTheFolderAndInspectsTheClickedRecording) {
    KitHarness h;
    RecordingsTabWorld w;
    // The last two arguments decide counts checked below: 3 exchanges give 6 frame lines, a
    // request and a reply each, and 7 is the number of readings.
    const auto newer = app::testing::write_recording(w.folder(), "bench", app::testing::recorded_wall_time(40), 3, 7);
    const auto older = app::testing::write_recording(w.folder(), "gone", app::testing::recorded_wall_time(10), 1, 0);
    // The older recording is written second, so its files would carry the later times. Moving both
    // of them an hour behind the newer one's makes the order independent of writing order and
    // clock resolution.
    const std::filesystem::file_time_type t = std::filesystem::last_write_time(newer.readings);
    std::filesystem::last_write_time(older.readings, t - std::chrono::hours(1));
    std::filesystem::last_write_time(older.frames, t - std::chrono::hours(1));
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    h.frame();  // the inspector's footer is measured in the first frame

    const auto word = h.texts(" recordings");
    // Stops the test here if the word is missing, because word[0] is read in the check that
    // follows.
    ASSERT_EQ(word.size(), 1u);
    const auto count = h.texts("2");
    // A "2" may be painted elsewhere too, so the count is recognised by its place: same height as
    // the word and to the left of it.
    EXPECT_TRUE(std::any_of(count.begin(), count.end(), [&](const PaintOp& op) {
        return op.a.y == word[0].a.y && op.a.x < word[0].a.x;
    })) << "the count before the word";
    EXPECT_EQ(h.texts(std::string(app::kRecordingsTagline)).size(), 1u);
    const auto first = h.texts(newer.name);
    const auto second = h.texts(older.name);
    ASSERT_GE(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u) << "in the table only: the inspector shows the newest";
    EXPECT_LT(first[0].a.y, second[0].a.y) << "newest first";
    EXPECT_FALSE(h.texts("Bench line").empty()) << "the saved connection's name";
    EXPECT_FALSE(h.texts("\xE2\x80\x94").empty()) << "no connection for an unknown id";
    // The two wall times differ but fall within the same minute, so both rows and the inspector
    // paint an identical text.
    EXPECT_EQ(h.texts("Mar 7, 09:05").size(), 3u) << "two rows and the inspector";
    EXPECT_FALSE(h.texts("7").empty()) << "readings below the header";
    EXPECT_FALSE(h.texts("6").empty()) << "a line per request and reply";
    EXPECT_EQ(h.texts("Recording").size(), 1u);
    EXPECT_EQ(h.texts(newer.readings.filename().string()).size(), 1u);
    EXPECT_EQ(h.texts(newer.frames.filename().string()).size(), 1u);
    EXPECT_FALSE(h.texts("file name").empty());
    ASSERT_NE(h.item("Open folder"), nullptr);
    ASSERT_NE(h.item("Open in decoder"), nullptr);

    // The older name was painted once, in its table row, so a point just inside that text hits the
    // row. The position comes from the last frame drawn, with no layout change in between.
    h.move_to(Point{second[0].a.x + 4, second[0].a.y + 4});
    h.press();
    h.release();
    h.frame();
    // Entries are sorted newest first, which puts the older recording at index 1.
    EXPECT_EQ(w.state.selected, 1u);
    EXPECT_EQ(h.texts(older.name).size(), 2u) << "its row and the inspector";
    EXPECT_EQ(h.texts(older.frames.filename().string()).size(), 1u);
}

TEST(RecordingsTab, TheBannerStopsTheRecordingAndTheStoppedRecordingShowsUp) {
    KitHarness h;
    RecordingsTabWorld w;
    std::filesystem::create_directories(w.folder());
    w.views.status.recording = engine::RecordingInfo{"bench", w.folder().string(), 1'000'000, 1234, 56};
    // The elapsed time is changed_at minus the recording's start: 3,723,000,000 µs are 3723 s,
    // that is 1 h, 2 min and 3 s, painted as 01:02:03.
    w.views.status.changed_at = 1'000'000 + 3'723'000'000ull;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    EXPECT_EQ(h.texts("Recording").size(), 1u);
    EXPECT_EQ(h.texts("Bench line \xC2\xB7 1,234 readings \xC2\xB7 56 frames \xC2\xB7 01:02:03").size(), 1u);
    EXPECT_EQ(h.texts("No recordings yet").size(), 1u);
    h.click("Stop");
    // Must hold before back() is called, which is undefined on an empty queue.
    ASSERT_FALSE(w.views.queue.empty());
    EXPECT_TRUE(std::holds_alternative<engine::cmd::StopRecording>(w.views.queue.back()));

    // The engine stops the recorder and publishes it: the next frame reads the folder again.
    const auto rec = app::testing::write_recording(w.folder(), "bench", app::testing::recorded_wall_time(), 1, 1);
    h.frame();
    EXPECT_EQ(h.texts(rec.name).size(), 0u) << "still recording: no rescan";
    // Clearing the running recording is what makes the view read the folder again; the file
    // already on disk was ignored while it was set.
    w.views.status.recording.reset();
    h.frame();
    h.frame();
    EXPECT_TRUE(h.texts("Stop").empty());
    EXPECT_FALSE(h.texts(rec.name).empty());
    // One entry takes the singular word; the tests with two and with no entries expect the plural.
    EXPECT_EQ(h.texts(" recording").size(), 1u);
}

TEST(RecordingsTab, OpenInDecoderLeavesTheRepliesHexForTheDecoderTab) {
    KitHarness h;
    RecordingsTabWorld w;
    app::testing::write_recording(w.folder(), "bench", app::testing::recorded_wall_time(), 2, 1);
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frames(3);  // the folder is read in the first frame; the inspector's footer measured in the next
    h.click("Open in decoder");
    EXPECT_FALSE(w.views.toast);
    // take_view_requests works on a TabViewState, so the view's state is moved into one. No frame
    // may be drawn after this, as the scene would use the moved-from state.
    app::TabViewState tab = std::move(w.state);
    const std::vector<app::ViewRequest> requests = app::take_view_requests(tab, std::nullopt);
    ASSERT_EQ(requests.size(), 1u);
    const auto* open = std::get_if<app::view_request::OpenInDecoder>(&requests[0]);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text, app::testing::recorded_reply_hex());
    EXPECT_TRUE(app::take_view_requests(tab, std::nullopt).empty()) << "taken once";
}

TEST(RecordingsTab, DeleteAsksFirstAndRemovesOnlyThatRecording) {
    KitHarness h;
    RecordingsTabWorld w;
    const auto keep = app::testing::write_recording(w.folder(), "bench", app::testing::recorded_wall_time(1), 1, 1);
    const auto gone = app::testing::write_recording(w.folder(), "bench", app::testing::recorded_wall_time(2), 1, 1);
    // Puts "keep" an hour behind, so that "gone" is the first entry and the one selected at the
    // start, which is what Delete acts on.
    std::filesystem::last_write_time(keep.readings, std::filesystem::last_write_time(gone.readings) - std::chrono::hours(1));
    std::filesystem::last_write_time(keep.frames, std::filesystem::last_write_time(gone.frames) - std::chrono::hours(1));
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frames(3);  // the folder is read in the first frame; the inspector's footer measured in the next
    ASSERT_EQ(w.state.entries.size(), 2u);
    ASSERT_EQ(w.state.entries[0].name, gone.name);

    h.click("Delete");
    h.frame();
    h.frame();  // the dialog's body is measured in its first frame
    EXPECT_EQ(h.texts("Delete recording?").size(), 1u);
    EXPECT_TRUE(w.state.pending_delete);
    rec_tab_click_last(h, "Cancel");
    h.frame();
    EXPECT_FALSE(w.state.pending_delete);
    EXPECT_TRUE(h.texts("Delete recording?").empty());
    // Cancel has to leave the disk untouched, not just close the dialog.
    EXPECT_TRUE(std::filesystem::exists(gone.readings));

    h.click("Delete");
    h.frame();
    h.frame();
    // With the dialog open two items are labelled "Delete"; the last one drawn is the dialog's,
    // which confirms.
    rec_tab_click_last(h, "Delete");
    h.frame();
    EXPECT_FALSE(w.state.pending_delete);
    ASSERT_TRUE(w.views.toast);
    EXPECT_EQ(w.views.toast->title, "Recording deleted");
    EXPECT_EQ(w.views.toast->body, gone.name);
    EXPECT_FALSE(std::filesystem::exists(gone.readings));
    EXPECT_FALSE(std::filesystem::exists(gone.frames));
    EXPECT_TRUE(std::filesystem::exists(keep.readings));
    EXPECT_TRUE(std::filesystem::exists(keep.frames));
    // The entries are already refreshed in the frame after the confirmation, with no click on the
    // rescan button.
    ASSERT_EQ(w.state.entries.size(), 1u);
    EXPECT_EQ(h.texts(gone.name).size(), 0u);
}

TEST(RecordingsTab, EmptyFolderAndUnreadableFolder) {
    KitHarness h;
    RecordingsTabWorld w;
    std::filesystem::create_directories(w.folder());
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    EXPECT_EQ(h.texts("0").size(), 1u);
    EXPECT_EQ(h.texts(" recordings").size(), 1u);
    EXPECT_EQ(h.texts("No recordings yet").size(), 1u);
    // The path is part of a longer hint, so it is searched for in the joined muted texts rather
    // than as a text of its own.
    EXPECT_NE(testing::joined_texts(h, current_theme().text_muted).find(w.folder().string()), std::string::npos);

    // Works because nothing was written here: std::filesystem::remove throws on a directory that
    // still has contents.
    std::filesystem::remove(w.folder());
    h.click("Rescan the folder");
    h.frame();
    EXPECT_TRUE(w.state.scan_error) << "rescanned";
    EXPECT_NE(testing::joined_texts(h, current_theme().text_muted).find("The recordings folder could not be read: "),
              std::string::npos);
}

// What the list is opened for (each recording's name and size) lies in view without scrolling sideways
// at the usual window sizes and in a pane of a split; the other columns give way.
TEST(RecordingsTab, TheAnswerColumnsStayInViewInNarrowAreas) {
    for (const testing::TabArea& area : testing::tab_areas()) {
        // A new world for each area gives it a folder and view state of its own, so nothing
        // carries over from the area before.
        RecordingsTabWorld w;
        app::testing::write_recording(w.folder(), "bench", app::testing::recorded_wall_time(40), 3, 7);
        testing::expect_headers_in_area(area, {"name", "size"}, [&](Ui& ui) { w.draw(ui); });
    }
}

}  // namespace
}  // namespace korvel::ui
