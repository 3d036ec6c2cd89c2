// The Recordings tab's steps without a frame: its texts, the frame it hands to the decoder, and what
// Open folder and Delete do to the folder, as root and as another user.
#include "model/views/recordings/recordings_view.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "other_user.hpp"
#include "support/recorded.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing::spit;
using testing::TempDir;

TEST(RecordingsView, CountsAndTexts) {
    RecordingEntry e;
    e.name = "pump-20250307-090530";
    // Path, file time, size in bytes and number of lines. There is no readings file yet, so the
    // readings are 0 and the text speaks of one file.
    e.frames = RecordingFile{"/r/pump-frames.txt", std::nullopt, 700, 12};
    EXPECT_EQ(recording_readings(e), 0u);
    EXPECT_EQ(recording_frames(e), 12u);
    EXPECT_EQ(recording_delete_text(e),
              "pump-20250307-090530 \xC2\xB7 1 file (700 B) are removed from disk. This cannot be undone.");
    e.csv = RecordingFile{"/r/pump-readings.csv", std::nullopt, 800, 1};
    EXPECT_EQ(recording_readings(e), 0u) << "only the header";
    e.csv->lines = 1235;
    // The header line is not a reading, so 1235 lines are 1234 readings. With one line or no file
    // the result stays 0 and does not wrap below it.
    EXPECT_EQ(recording_readings(e), 1234u);
    // 700 and 800 bytes make 1500, shown in whole kilobytes as 2 KB.
    EXPECT_EQ(recording_delete_text(e),
              "pump-20250307-090530 \xC2\xB7 2 files (2 KB) are removed from disk. This cannot be undone.");
    // The folder comes from the entry's own files, which may lie in a subfolder. The second
    // argument serves an entry that has no file.
    EXPECT_EQ(recording_folder_of(e, "/home/r"), std::filesystem::path("/r"));
    EXPECT_EQ(recording_folder_of(RecordingEntry{}, "/home/r"), std::filesystem::path("/home/r"));

    EXPECT_EQ(recordings_count_word(0), "recordings");
    EXPECT_EQ(recordings_count_word(1), "recording");
    EXPECT_EQ(recordings_empty_body(std::nullopt, "/d/rec"),
              "Press Record in the toolbar to save a CSV of readings and a frame log per session. They land in "
              "/d/rec.");
    EXPECT_EQ(recordings_empty_body("denied", "/d/rec"), "The recordings folder could not be read: denied");

    // Now comes first and the start second, both in microseconds. The difference is 3723 seconds:
    // one hour, two minutes and three seconds.
    EXPECT_EQ(recording_elapsed_text(3'723'000'000ull + 5, 5), "01:02:03");
    // Hours go on past 24 and past two digits instead of turning into days.
    EXPECT_EQ(recording_elapsed_text(360'000'000'000ull, 0), "100:00:00");
    // A start later than now gives zero. The unsigned difference would otherwise wrap to a huge
    // time.
    EXPECT_EQ(recording_elapsed_text(1, 5), "00:00:00");
}

TEST(RecordingsView, ConnectionNameFromTheEngineThenTheSavedListThenTheId) {
    engine::SharedState status;
    Store store;
    // Neither the engine nor the saved list knows the id, so it stands for itself.
    EXPECT_EQ(recording_connection_name("pump", status, store), "pump");
    engine::ConnectionProfile p;
    p.id = "pump";
    p.name = "Pump house";
    store.profiles.push_back(p);
    EXPECT_EQ(recording_connection_name("pump", status, store), "Pump house");
    engine::ConnStatus c;
    c.profile.id = "pump";
    c.profile.name = "Pump (live)";
    // From here both places know the id under different names, and the engine's name wins over the
    // saved one.
    status.connections.push_back(c);
    EXPECT_EQ(recording_connection_name("pump", status, store), "Pump (live)");

    engine::RecordingInfo r{"pump", "/rec", 1'000'000, 1234, 56};
    // The elapsed time is measured up to the status's own time stamp and not the clock, so the
    // text is fixed: 62,000,000 microseconds are 00:01:02.
    status.changed_at = 1'000'000 + 62'000'000;
    EXPECT_EQ(recording_banner_text(r, status, store),
              "Pump (live) \xC2\xB7 1,234 readings \xC2\xB7 56 frames \xC2\xB7 00:01:02");
}

TEST(RecordingsView, FrameForTheDecoder) {
    // The reply comes from the shared test support, so the log lines here hold the same bytes as
    // the recordings it writes.
    const std::string reply = testing::recorded_reply_hex();
    struct Case {
        const char* what;
        std::string log;
        std::optional<std::string> want;
    };
    // A reply is the second line of an exchange that ends in ok, whichever direction it went.
    // Where there is none, the first frame is taken. A line with "<" goes before the others, and
    // only what follows the sign counts, even when a longer run stands before it. Bytes are
    // two-digit tokens split by blanks or commas; the longest run wins, the first among equals,
    // and it needs at least four bytes. Digits keep their case, while commas become blanks.
    const Case cases[] = {
        {"the recorder's reply, not its request",
         "2025-03-07T08:05:30.000Z TX unit=1 fc=03 01 03 00 00 00 02 C4 0B\n"
         "2025-03-07T08:05:30.020Z RX unit=1 fc=03 " + reply + " ok\n",
         reply},
        {"a simulator's reply goes out",
         "2025-03-07T08:05:30.000Z RX unit=1 fc=03 01 03 00 00 00 02 C4 0B\n"
         "2025-03-07T08:05:30.020Z TX unit=1 fc=03 " + reply + " ok\n",
         reply},
        {"no ok reply: the first frame",
         "t TX unit=1 fc=03 01 03 00 00 00 02 C4 0B\nt RX unit=1 fc=03 - timeout\n",
         "01 03 00 00 00 02 C4 0B"},
        {"a line with < wins", "t TX 01 03 00 00 00 02 C4 0B\nx < 11 22 33 44 55\n", "11 22 33 44 55"},
        {"after the first <", "aa bb cc dd ee < 01 02 03 04\n", "01 02 03 04"},
        {"commas separate", "01 03 02,00 2A\n", "01 03 02 00 2A"},
        {"a four-digit token is no byte", "0103 02 00 2A 38\n", "02 00 2A 38"},
        {"letters as they were", "\r\n0a 0B 0c 0D\r\n", "0a 0B 0c 0D"},
        {"the longest run, the first of equal ones", "01 02 03 04 x 05 06 07 08 09 y 0A 0B 0C 0D 0E\n",
         "05 06 07 08 09"},
        {"too short", "01 02 03\nzz 01 02 03\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"invalid bytes split nothing", "01 02 \xFF 03 04 05 06\n", "03 04 05 06"},
    };
    for (const Case& c : cases) EXPECT_EQ(pick_decoder_frame(c.log), c.want) << c.what;
}

TEST(RecordingsView, TheLoggedFrameKeepsItsUnitAndTheRequestBeforeIt) {
    const std::string reply = testing::recorded_reply_hex();
    // The same bytes that the request lines below spell out in hex, here as the numbers the
    // decoder is handed.
    const Bytes request = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
    struct Case {
        const char* what;
        std::string log;
        std::optional<std::uint8_t> unit;
        Bytes request;
    };
    // The request is taken from the line directly before the reply, and only when unit and
    // function agree in both lines; a request to unit 2 does not belong to a reply from unit 1.
    // Unit 256 does not fit a byte and is left out, yet the two lines still agree with each other,
    // so the request is kept.
    const Case cases[] = {
        {"the recorder's exchange",
         "2025-03-07T08:05:30.000Z TX unit=1 fc=03 01 03 00 00 00 02 C4 0B\n"
         "2025-03-07T08:05:30.020Z RX unit=1 fc=03 " + reply + " ok\n",
         1, request},
        {"a simulator's exchange",
         "t RX unit=1 fc=03 01 03 00 00 00 02 C4 0B\nt TX unit=1 fc=03 " + reply + " ok\n", 1, request},
        {"the line before is another unit's", "t TX unit=2 fc=03 01 03 00 00 00 02 C4 0B\nt RX unit=1 fc=03 " +
         reply + " ok\n", 1, {}},
        {"the line before is another function's", "t TX unit=1 fc=04 01 04 00 00 00 02 71 CB\nt RX unit=1 fc=03 " +
         reply + " ok\n", 1, {}},
        {"the first line has none before it", "t RX unit=1 fc=03 " + reply + " ok\n", 1, {}},
        {"a unit beyond a byte", "t TX unit=256 fc=03 01 03 00 00 00 02 C4 0B\nt RX unit=256 fc=03 " + reply +
         " ok\n", std::nullopt, request},
        {"not the recorder's", "x < 11 22 33 44 55\n", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto logged = pick_logged_decoder_frame(c.log);
        ASSERT_TRUE(logged.has_value()) << c.what;
        // Both functions have to choose the same frame, so a change to the choice in one of them
        // shows up here.
        EXPECT_EQ(logged->frame, pick_decoder_frame(c.log)) << c.what;
        EXPECT_EQ(logged->unit, c.unit) << c.what;
        EXPECT_EQ(logged->request, c.request) << c.what;
    }
}

// A folder with recordings the engine wrote, a world around it, and a view scanned over it.
struct RecordingsViewWorld {
    TempDir dir;
    engine::SharedState status;
    Store store;
    RecordingsViewState state;
    std::vector<std::filesystem::path> opened;
    // Just sets the path and creates nothing. Tests that do not start by writing a recording
    // create the folder themselves.
    RecordingsViewWorld() { store.folders.recordings = dir.path() / "rec"; }
    // The opener captures this object by pointer, so a world must not be used after the struct is
    // gone.
    RecordingsWorld world() {
        return RecordingsWorld{status, store, [this](const std::filesystem::path& p) -> IoResult {
                                   opened.push_back(p);
                                   // A folder with this name fails on purpose, which lets a test
                                   // reach the error toast without touching the desktop.
                                   if (p.filename() == "broken") return core::err(IoError{2, "no opener"});
                                   return io_ok();
                               }};
    }
    // Reads the folder directly, without going through a frame and its decision whether a scan is
    // due.
    void scan() { scan_recordings_folder(status, store, state); }
    // Returns the number of entries when the name is missing, so a caller has to compare the
    // result with size() before using it as an index.
    std::size_t index_of(std::string_view name) const {
        for (std::size_t i = 0; i < state.entries.size(); ++i)
            if (state.entries[i].name == name) return i;
        return state.entries.size();
    }
};

TEST(RecordingsView, OpenInDecoderLeavesTheReplyForTheDecoderTab) {
    RecordingsViewWorld w;
    // Two exchanges and one reading, so the log holds more than one reply to choose from.
    const auto rec = testing::write_recording(w.store.folders.recordings, "bench", testing::recorded_wall_time(), 2, 1);
    w.scan();
    ASSERT_EQ(w.state.entries.size(), 1u);
    ViewOutcome out = apply_recordings(w.state, RecordingsInput{.open_in_decoder = true}, w.world());
    EXPECT_FALSE(out.toast);
    EXPECT_TRUE(out.actions.empty()) << "the decoder opens through the tab's request";
    ASSERT_TRUE(w.state.pending_decoder);
    EXPECT_EQ(w.state.pending_decoder->text, testing::recorded_reply_hex());

    // A frame log with nothing to decode, and one that went away.
    spit(rec.frames, "t RX unit=1 fc=03 - timeout\n");
    // Emptied so that the check below shows that the failed attempt left no frame behind.
    w.state.pending_decoder.reset();
    // There was no new scan after the log was rewritten, so its text is read when the button is
    // pressed and not taken from the list.
    out = apply_recordings(w.state, RecordingsInput{.open_in_decoder = true}, w.world());
    ASSERT_TRUE(out.toast);
    EXPECT_EQ(out.toast->title, "No frame to decode");
    EXPECT_EQ(out.toast->body, "The frame log has no hex frame yet");
    EXPECT_FALSE(w.state.pending_decoder);
    // A FIFO takes the place of the log under the same path. Just opening it to read would block
    // the tab, so the kind of file has to be checked first.
    std::filesystem::remove(rec.frames);
    ::mkfifo(rec.frames.c_str(), 0600);
    out = apply_recordings(w.state, RecordingsInput{.open_in_decoder = true}, w.world());
    ASSERT_TRUE(out.toast);
    EXPECT_EQ(out.toast->title, "Could not read the frame log");
    EXPECT_EQ(out.toast->body, "not a regular file");
}

TEST(RecordingsView, OpenFolderStopAndSelection) {
    RecordingsViewWorld w;
    // Lies in the recordings folder itself, while the other recording sits in a subfolder. The two
    // rows therefore open different folders.
    testing::write_recording(w.store.folders.recordings, "a", testing::recorded_wall_time(1), 1, 1);
    std::filesystem::create_directories(w.store.folders.recordings / "broken");
    spit(w.store.folders.recordings / "broken" / "b-frames.txt", "x\n");
    w.scan();
    ASSERT_EQ(w.state.entries.size(), 2u);
    // Looked up by name, since the order of the two rows depends on their file times.
    const std::size_t broken = w.index_of("b");
    // Three things arrive in one input. The click has to take effect before the folder is opened,
    // or the folder of the previously selected row would open.
    ViewOutcome out = apply_recordings(w.state, RecordingsInput{.stop = true, .clicked_row = broken, .open_folder = true},
                                       w.world());
    ASSERT_EQ(out.commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<engine::cmd::StopRecording>(out.commands[0]));
    EXPECT_EQ(w.state.selected, broken);
    ASSERT_EQ(w.opened.size(), 1u);
    // The folder of the selected recording's files is opened, not the recordings folder above it.
    // The path is noted even though the opener then fails.
    EXPECT_EQ(w.opened[0], w.store.folders.recordings / "broken");
    ASSERT_TRUE(out.toast);
    EXPECT_EQ(out.toast->title, "Could not open the folder");
    EXPECT_EQ(out.toast->body, "no opener");
    // With two rows, 1 - broken is the other one.
    out = apply_recordings(w.state, RecordingsInput{.clicked_row = 1 - broken, .open_folder = true}, w.world());
    EXPECT_FALSE(out.toast);
    EXPECT_EQ(w.opened.back(), w.store.folders.recordings);
}

TEST(RecordingsView, DeleteRemovesTheChosenRecordingsFilesAndNothingElse) {
    RecordingsViewWorld w;
    const auto keep = testing::write_recording(w.store.folders.recordings, "pump", testing::recorded_wall_time(), 1, 1);
    // Same connection and same second, so the two names differ just by the counter at the end of
    // this one.
    const auto gone = testing::write_recording(w.store.folders.recordings, "pump", testing::recorded_wall_time(), 1, 1);
    spit(w.store.folders.recordings / "notes.txt", "x");
    w.scan();
    ASSERT_EQ(w.state.entries.size(), 2u);
    ViewOutcome out =
        apply_recordings(w.state, RecordingsInput{.clicked_row = w.index_of(gone.name), .ask_delete = true}, w.world());
    EXPECT_FALSE(out.toast);
    // Asking only remembers which recording is meant. Its files stay until the confirmation below.
    ASSERT_EQ(pending_delete_entry(w.state), w.index_of(gone.name));

    // No row comes with the confirmation: it applies to the remembered recording.
    out = apply_recordings(w.state, RecordingsInput{.confirm_delete = true}, w.world());
    ASSERT_TRUE(out.toast);
    EXPECT_EQ(out.toast->title, "Recording deleted");
    EXPECT_EQ(out.toast->body, gone.name);
    EXPECT_FALSE(w.state.pending_delete);
    EXPECT_FALSE(std::filesystem::exists(gone.readings));
    EXPECT_FALSE(std::filesystem::exists(gone.frames));
    EXPECT_TRUE(std::filesystem::exists(keep.readings));
    EXPECT_TRUE(std::filesystem::exists(keep.frames));
    // A file that is no recording stays, although it lies in the same folder.
    EXPECT_TRUE(std::filesystem::exists(w.store.folders.recordings / "notes.txt"));
    ASSERT_EQ(w.state.entries.size(), 1u) << "scanned again at once";
    EXPECT_EQ(w.state.entries[0].name, keep.name);
    EXPECT_EQ(out.actions, (std::vector<AppAction>{action::RecordingsChanged{}})) << "the side panel follows";

    // Cancel closes without a word.
    apply_recordings(w.state, RecordingsInput{.ask_delete = true}, w.world());
    ASSERT_TRUE(w.state.pending_delete);
    out = apply_recordings(w.state, RecordingsInput{.cancel_delete = true}, w.world());
    EXPECT_FALSE(w.state.pending_delete);
    EXPECT_FALSE(out.toast);
    EXPECT_TRUE(std::filesystem::exists(keep.readings));
}

TEST(RecordingsView, ARecordingThatARescanMadeDisappearIsNotDeleted) {
    RecordingsViewWorld w;
    const auto rec = testing::write_recording(w.store.folders.recordings, "pump", testing::recorded_wall_time(), 1, 1);
    w.scan();
    // Remembers the recording with its files at their old place, before they are moved.
    apply_recordings(w.state, RecordingsInput{.ask_delete = true}, w.world());
    ASSERT_TRUE(w.state.pending_delete);
    // Its files moved into a subfolder and the list was read again: the same name, other files.
    std::filesystem::create_directories(w.store.folders.recordings / "moved");
    std::filesystem::rename(rec.readings, w.store.folders.recordings / "moved" / rec.readings.filename());
    std::filesystem::rename(rec.frames, w.store.folders.recordings / "moved" / rec.frames.filename());
    w.scan();
    ASSERT_EQ(w.state.entries.size(), 1u);
    // The entry has the same name as before, but its paths differ, so it does not count as the
    // recording that was asked about. The request itself is still stored at this point.
    EXPECT_EQ(pending_delete_entry(w.state), std::nullopt);
    EXPECT_EQ(recordings_frame(w.state, w.status, w.store).pending_delete, std::nullopt) << "no confirmation shown";
    // A confirmation that arrives anyway, as from a click made before the dialog vanished, must
    // delete nothing and clear the request.
    const ViewOutcome out = apply_recordings(w.state, RecordingsInput{.confirm_delete = true}, w.world());
    EXPECT_FALSE(out.toast);
    EXPECT_FALSE(w.state.pending_delete) << "the confirmation closed";
    EXPECT_TRUE(std::filesystem::exists(w.store.folders.recordings / "moved" / rec.readings.filename()));
    EXPECT_TRUE(std::filesystem::exists(w.store.folders.recordings / "moved" / rec.frames.filename()));
}

TEST(RecordingsView, DeleteRemovesOnlyFilesOfTheRecordingsFolder) {
    RecordingsViewWorld w;
    std::filesystem::create_directories(w.store.folders.recordings);
    // A sibling of the recordings folder inside the same temporary folder, with names that would
    // pass for recordings.
    std::filesystem::create_directories(w.dir / "elsewhere");
    spit(w.dir / "elsewhere" / "x-frames.txt", "x\n");
    spit(w.dir / "elsewhere" / "x-readings.csv", "x\n");
    // A listed entry whose paths lead out of the folder (as a changed folder setting could leave it).
    RecordingEntry outside;
    outside.name = "x";
    // This path is plainly elsewhere. The readings path below begins with the recordings folder
    // and leaves it through "..", so comparing the beginnings of the texts would let it pass.
    outside.frames = RecordingFile{(w.dir / "elsewhere" / "x-frames.txt").string(), std::nullopt, 2, 1};
    outside.csv = RecordingFile{(w.store.folders.recordings / ".." / "elsewhere" / "x-readings.csv").string(),
                                std::nullopt, 2, 1};
    // Put into the list by hand, since a scan of the folder would not yield these paths.
    w.state.entries = {outside};
    w.state.scanned = true;
    apply_recordings(w.state, RecordingsInput{.ask_delete = true}, w.world());
    const ViewOutcome out = apply_recordings(w.state, RecordingsInput{.confirm_delete = true}, w.world());
    ASSERT_TRUE(out.toast);
    EXPECT_EQ(out.toast->title, "Could not delete every file");
    EXPECT_TRUE(std::filesystem::exists(w.dir / "elsewhere" / "x-frames.txt"));
    EXPECT_TRUE(std::filesystem::exists(w.dir / "elsewhere" / "x-readings.csv"));

    // A subfolder that is a link to another folder is not entered.
    std::filesystem::create_directory_symlink(w.dir / "elsewhere", w.store.folders.recordings / "via");
    RecordingEntry via;
    via.name = "x";
    via.frames = RecordingFile{(w.store.folders.recordings / "via" / "x-frames.txt").string(), std::nullopt, 2, 1};
    // Set anew because the attempt before may have changed the list.
    w.state.entries = {via};
    apply_recordings(w.state, RecordingsInput{.ask_delete = true}, w.world());
    apply_recordings(w.state, RecordingsInput{.confirm_delete = true}, w.world());
    // The file's survival is what counts in this case, so the toast is not looked at.
    EXPECT_TRUE(std::filesystem::exists(w.dir / "elsewhere" / "x-frames.txt"));
}

// Permissions as a user sees them: root passes every check, so these run as "nobody" too.
TEST(RecordingsView, AsAnotherUserAFailedDeleteKeepsTheFileListedAndUnreadableFilesCountNoLines) {
    // -1 means staying the user who runs the test. Root adds a second pass as another user, since
    // permission bits do not stop root.
    std::vector<int> users = {-1};
    if (::geteuid() == 0) users.push_back(static_cast<int>(korvel::testing::kNobodyUid));
    for (int user : users) {
        // A new world for each pass, because the pass before deleted its recordings and changed
        // owners and modes.
        RecordingsViewWorld w;
        // Two exchanges give four frame lines, and three readings with the header give four lines
        // in the table.
        const auto rec = testing::write_recording(w.store.folders.recordings, "pump", testing::recorded_wall_time(), 2, 3);
        std::filesystem::create_directories(w.store.folders.recordings / "locked");
        spit(w.store.folders.recordings / "locked" / "old-frames.txt", "a\nb\n");
        // Done before the modes are changed below, so that the other user owns the files and the
        // folders and the owner's permission bits apply to it.
        if (user >= 0)
            korvel::testing::give_to(w.dir.path(), korvel::testing::kNobodyUid, korvel::testing::kNobodyGid);
        ::chmod(rec.readings.c_str(), 0);  // unreadable to its owner
        ::chmod((w.store.folders.recordings / "locked").c_str(), 0555);  // nothing can be removed from it
        // The callback answers with the text of what failed, and an empty text means that
        // everything held.
        const std::string failed = korvel::testing::in_child(
            022,
            [&]() -> std::string {
                std::string out;
                const auto expect = [&](bool ok, const std::string& what) {
                    if (!ok) out += what + "; ";
                };
                // Asked inside the callback, where the user may be another one than outside.
                const bool root = ::geteuid() == 0;
                w.scan();
                expect(w.state.entries.size() == 2, "two recordings listed");
                const std::size_t pump = w.index_of(rec.name);
                const std::size_t old = w.index_of("old");
                // index_of returns the size for a missing name, and using that as an index would
                // read past the list.
                if (pump >= w.state.entries.size() || old >= w.state.entries.size()) return out + "names";
                // A table that cannot be read stays in the list with 0 lines instead of vanishing;
                // root reads all four.
                expect(w.state.entries[pump].csv->lines == (root ? 4u : 0u), "unreadable readings count 0 lines");
                expect(w.state.entries[pump].frames->lines == 4u, "frames counted");
                apply_recordings(w.state, RecordingsInput{.clicked_row = old, .ask_delete = true}, w.world());
                const ViewOutcome del = apply_recordings(w.state, RecordingsInput{.confirm_delete = true}, w.world());
                // Leaves early because the checks below look into the toast.
                if (!del.toast) return out + "no toast";
                if (root) {
                    expect(del.toast->title == "Recording deleted", "root removes it");
                } else {
                    // Removing a file needs write permission on its folder, not on the file. The
                    // locked folder has mode 0555, so the removal fails for anyone but root.
                    expect(del.toast->title == "Could not delete every file", "title: " + del.toast->title);
                    expect(del.toast->body.find("Permission denied") != std::string::npos, "body: " + del.toast->body);
                    // The list is read again after a failed delete as well, so a file that is
                    // still there does not drop out of view.
                    expect(w.index_of("old") < w.state.entries.size(), "listed again after the failure");
                    expect(std::filesystem::exists(w.store.folders.recordings / "locked" / "old-frames.txt"), "kept");
                }
                // The unreadable readings table is removed like any other file: a folder's owner may.
                apply_recordings(w.state, RecordingsInput{.clicked_row = w.index_of(rec.name), .ask_delete = true},
                                 w.world());
                // The readings have mode 0, but their folder is writable and that is enough. The
                // row was looked up again for this step because the delete before it read the list
                // anew.
                const ViewOutcome mine = apply_recordings(w.state, RecordingsInput{.confirm_delete = true}, w.world());
                expect(mine.toast && mine.toast->title == "Recording deleted", "own recording deleted");
                expect(!std::filesystem::exists(rec.readings) && !std::filesystem::exists(rec.frames), "both gone");
                return out;
            },
            user, user >= 0 ? static_cast<int>(korvel::testing::kNobodyGid) : -1);
        ::chmod((w.store.folders.recordings / "locked").c_str(), 0755);
        // The locked folder got its write permission back just above; without it, an owner other
        // than root could not empty the folder again.
        EXPECT_EQ(failed, "") << (user >= 0 ? "as nobody" : "as this user");
    }
}

// One frame of the tab: what it shows, then its step with `input`.
RecordingsStep rec_frame(RecordingsViewWorld& w, const RecordingsInput& input = {}) {
    // The frame is taken before the step, so it shows the state as it was and the step acts on
    // what was shown.
    const RecordingsFrame f = recordings_frame(w.state, w.status, w.store);
    return recordings_step(w.state, f, input, w.world());
}

TEST(RecordingsStep, TheFolderIsReadOnTheFirstFrameAfterARecordingStoppedAndOnRescan) {
    RecordingsViewWorld w;
    std::filesystem::create_directories(w.store.folders.recordings);
    // Start, readings and frames are arbitrary here; it matters only that a recording is present
    // in the status.
    const engine::RecordingInfo running{"bench", w.store.folders.recordings.string(), 1'000'000, 10, 2};
    struct Case {
        const char* what;
        bool recording;
        bool write_one;  // a recording lands in the folder before the frame
        bool rescan;
        std::size_t listed;  // after the frame's step
        bool redraw;
    };
    // The rows build on each other and share one state, so their order matters. Two recordings
    // land unread in the second and third rows, one of them while a recording runs. The fourth row
    // finds both, since the recording has just stopped. The recording written in the fifth row
    // stays unseen until Rescan raises the count to 3.
    const Case cases[] = {
        {"the first frame reads the folder", false, false, false, 0, true},
        {"a file that lands later is not read", false, true, false, 0, false},
        {"nor while a recording runs", true, true, false, 0, false},
        {"the recording stopped: read again", false, false, false, 2, true},
        {"then not again", false, true, false, 2, false},
        {"Rescan", false, false, true, 3, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The counter gives each recording its own time, and so its own name without a "-2".
        if (c.write_one) testing::write_recording(w.store.folders.recordings, "bench", testing::recorded_wall_time(++n), 1, 1);
        // The step from a set value to none, from one frame to the next, is what makes a new scan
        // due.
        w.status.recording = c.recording ? std::optional<engine::RecordingInfo>(running) : std::nullopt;
        const RecordingsFrame f = recordings_frame(w.state, w.status, w.store);
        EXPECT_EQ(f.banner.has_value(), c.recording) << c.what;
        const RecordingsStep step = recordings_step(w.state, f, RecordingsInput{.rescan = c.rescan}, w.world());
        EXPECT_EQ(w.state.entries.size(), c.listed) << c.what;
        // The frame was put together before the folder was read, so a scan calls for another one
        // to show the new list.
        EXPECT_EQ(step.redraw, c.redraw) << c.what;
    }
}

TEST(RecordingsStep, WhatTheFrameShows) {
    RecordingsViewWorld w;
    std::filesystem::create_directories(w.store.folders.recordings);
    // Nothing was scanned yet, so the frame reports that a scan is due but leaves the reading to
    // the step.
    RecordingsFrame f = recordings_frame(w.state, w.status, w.store);
    EXPECT_TRUE(f.rescan_due);
    EXPECT_FALSE(w.state.scanned) << "reading the frame reads no folder";
    EXPECT_EQ(f.shown, std::nullopt);
    EXPECT_EQ(f.count_word, "recordings");
    EXPECT_NE(f.empty_body.find(w.store.folders.recordings.string()), std::string::npos);

    // Written before the first step, so that the first scan already finds it.
    const auto rec = testing::write_recording(w.store.folders.recordings, "bench", testing::recorded_wall_time(), 1, 1);
    rec_frame(w);
    // A frame is a snapshot and does not follow the state, so it has to be taken again after each
    // step.
    f = recordings_frame(w.state, w.status, w.store);
    EXPECT_FALSE(f.rescan_due);
    EXPECT_EQ(f.count, 1u);
    EXPECT_EQ(f.count_word, "recording");
    // The only entry is shown without a click, because the selection starts at row 0.
    EXPECT_EQ(f.shown, 0u);
    EXPECT_TRUE(f.offers_decoder);
    EXPECT_EQ(f.pending_delete, std::nullopt);
    rec_frame(w, RecordingsInput{.ask_delete = true});
    f = recordings_frame(w.state, w.status, w.store);
    EXPECT_EQ(f.pending_delete, 0u);
    // The question in the dialog is built from the entry that would be deleted, so name, number of
    // files and size belong to it.
    EXPECT_EQ(f.delete_text, recording_delete_text(w.state.entries[0]));
    // Neither the status nor the store has a connection in this test, so the name "bench…" matches
    // no id and the column stays empty.
    const RecordingRowTexts texts = recording_row_texts(w.state.entries[0], w.status, w.store);
    EXPECT_EQ(texts.connection, "") << "a name that begins with no known connection id";
    EXPECT_EQ(texts.reads, "1");
}

}  // namespace
}  // namespace korvel::app
