// File dialogs without a desktop: no session bus (so no portal), a fake "zenity" on PATH or none,
// and the opener with a fake "xdg-open" that records its arguments.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <thread>

#include "capturing_logger.hpp"
#include "model/desktop/file_dialog.hpp"
#include "model/desktop/logging.hpp"
#include "model/desktop/opener.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using testing::slurp;
using testing::spit;
using testing::TempDir;
using namespace std::chrono_literals;

// Sets or clears environment variables for one test and puts them back afterwards.
class ScopedEnv {
  public:
    // Undoing in reverse matters when one name is set twice. With KORVEL_GIVEN unset, then
    // "given", then "changed", the saved values are nothing and "given"; going backwards restores
    // "given" first and unsets the variable last.
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    void set(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied before setenv runs, since that call may change the memory getenv
        // points to. A variable that was not set is kept as nullopt, so it is later unset and not
        // left empty.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

  private:
    // One entry for each call of set, in call order, also when a name comes again.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The tests cut PATH down to their own folder, so a body has to name outside programs by full
// path, as in /bin/ls; the shell itself is named that way too.
void write_script(const std::filesystem::path& p, const std::string& body) {
    spit(p, "#!/bin/sh\n" + body);
    ::chmod(p.c_str(), 0755);
}

// Polls a handle the way a view does, once per "frame", for at most ten seconds.
std::optional<DialogResult> wait_for(DialogHandle& h) {
    for (int i = 0; i < 1000; ++i) {
        if (auto r = poll_dialog(h)) return r;
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

// The save counterpart of the function above: Saved, Failed and Cancelled all end the wait and are
// handed back as they are.
SaveOutcome wait_for(PendingSave& p) {
    for (int i = 0; i < 1000; ++i) {
        auto o = poll_save_dialog(p);
        if (o.kind != SaveOutcome::Kind::Pending) return o;
        std::this_thread::sleep_for(10ms);
    }
    return SaveOutcome{};
}

// Waits for content and not just for the file, because a shell redirection creates the file empty
// before the command has written to it.
bool wait_for_file(const std::filesystem::path& p) {
    for (int i = 0; i < 1000; ++i) {
        if (std::filesystem::exists(p) && !slurp(p).empty()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Gives each test a home, a PATH folder and an environment inside its own temporary folder. As set
// up there is no display, no bus and no helper program; a test adds the one piece it is about.
class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        logger = core::testing::install_capturing_logger();
        // The remembered folder outlives a dialog, so one picked in an earlier test would
        // otherwise be the start folder here.
        reset_last_dialog_folder_for_test();
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(bin());
        // No desktop at all unless a test sets one: no bus, so neither the portal nor the user's
        // session is ever reached.
        env.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        // This folder is not created, so no bus socket can be found in it.
        env.set("XDG_RUNTIME_DIR", (dir.path() / "run").string());
        env.set("DISPLAY", std::nullopt);
        env.set("WAYLAND_DISPLAY", std::nullopt);
        env.set("HOME", home().string());
        env.set("XDG_CONFIG_HOME", std::nullopt);
        // With bin as the whole PATH, a zenity or xdg-open installed on the machine is out of
        // reach, and an empty bin stands for a missing program.
        env.set("PATH", bin().string());
    }
    // Clears the state that lives outside the fixture. The variables come back later, when env is
    // destroyed.
    void TearDown() override {
        reset_last_dialog_folder_for_test();
        forget_given_environment_for_test();
    }

    std::vector<core::testing::Captured> take_records() { return logger->take(); }
    std::filesystem::path home() const { return dir.path() / "home"; }
    std::filesystem::path bin() const { return dir.path() / "bin"; }
    std::filesystem::path args_file() const { return dir.path() / "args.txt"; }

    // A fake zenity that records its arguments (one per line) and answers as told.
    void fake_zenity(const std::string& answer, int status) {
        // The arguments are appended, so a test that looks at a second call removes the file in
        // between. The answer stands in single quotes in the script and must not contain one
        // itself.
        write_script(bin() / "zenity", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                                           args_file().string() + "'\nprintf '%s\\n' '" + answer +
                                           "'\nexit " + std::to_string(status) + "\n");
    }

    // Declared before env, so the variables that point into this folder are restored before the
    // folder goes.
    TempDir dir;
    ScopedEnv env;
    core::testing::CapturingLogger* logger = nullptr;
};

// An answer is handed out once. Nothing means that the worker may still send one, and a sender
// that is gone turns into a failure, even after an answer was taken; a view therefore stops
// polling at its first result.
TEST(DialogChannel, PollSemantics) {
    auto [handle, sender] = make_dialog_channel();
    EXPECT_EQ(poll_dialog(handle), std::nullopt);
    sender.send(DialogResult::chosen("/tmp/a.csv"));
    EXPECT_EQ(poll_dialog(handle), DialogResult::chosen("/tmp/a.csv"));
    EXPECT_EQ(poll_dialog(handle), std::nullopt);  // used up, worker still ending
    { DialogSender gone = std::move(sender); }
    EXPECT_EQ(poll_dialog(handle), DialogResult::failed("The file dialog failed"));

    // A worker that ends without an answer.
    auto pair = make_dialog_channel();
    { DialogSender gone = std::move(pair.second); }
    EXPECT_EQ(poll_dialog(pair.first), DialogResult::failed("The file dialog failed"));

    // A dropped handle: the answer goes nowhere.
    auto dropped = make_dialog_channel();
    { DialogHandle h = std::move(dropped.first); }
    // There is nothing to compare here: the test passes if sending without a receiver does no
    // harm.
    dropped.second.send(DialogResult::cancelled());
}

// One sign of a desktop is enough: either display variable, a bus address, or an entry named bus
// in the runtime folder. The message is expected when all of them are missing.
TEST_F(DialogTest, UnavailableReasonTable) {
    std::filesystem::create_directories(dir.path() / "withbus");
    // An empty plain file will do, since the check is about the entry being there and not about a
    // connection through it.
    spit(dir.path() / "withbus" / "bus", "");
    struct Case {
        std::optional<std::string> display, wayland, bus_address, runtime;
        bool unavailable;
    };
    const std::string with_bus = (dir.path() / "withbus").string();
    const std::string no_bus = (dir.path() / "run").string();
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
        {std::nullopt, std::nullopt, std::nullopt, no_bus, true},
        {std::string(":0"), std::nullopt, std::nullopt, std::nullopt, false},
        {std::string(""), std::nullopt, std::nullopt, std::nullopt, false},  // set, even empty
        {std::nullopt, std::string("wayland-0"), std::nullopt, std::nullopt, false},
        {std::nullopt, std::nullopt, std::string(""), std::nullopt, false},
        {std::nullopt, std::nullopt, std::nullopt, with_bus, false},
    };
    for (const auto& c : cases) {
        // A new scope for each row, with all four variables set, so that neither the fixture's
        // values nor the row before can influence the result.
        ScopedEnv e;
        e.set("DISPLAY", c.display);
        e.set("WAYLAND_DISPLAY", c.wayland);
        e.set("DBUS_SESSION_BUS_ADDRESS", c.bus_address);
        e.set("XDG_RUNTIME_DIR", c.runtime);
        auto reason = file_dialog_unavailable_reason();
        if (c.unavailable) {
            EXPECT_EQ(reason, std::optional<std::string>("No desktop portal (no D-Bus session bus)"));
        } else {
            EXPECT_EQ(reason, std::nullopt);
        }
    }
}

// documents_folder reports a missing file or a missing line as nothing, while dialog_start_folder
// falls back to the home folder in both cases.
TEST_F(DialogTest, DocumentsFolderFromUserDirs) {
    auto cfg = home() / ".config";
    std::filesystem::create_directories(cfg);
    EXPECT_EQ(documents_folder(home(), std::nullopt), std::nullopt);  // no file
    EXPECT_EQ(dialog_start_folder(), home());

    spit(cfg / "user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    EXPECT_EQ(documents_folder(home(), std::nullopt), std::nullopt);
    EXPECT_EQ(dialog_start_folder(), home());

    spit(cfg / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ(documents_folder(home(), std::nullopt), home() / "Papers");
    EXPECT_EQ(dialog_start_folder(), home() / "Papers");
    // A relative XDG_CONFIG_HOME does not count; an absolute one does.
    EXPECT_EQ(documents_folder(home(), std::string("rel")), home() / "Papers");
    auto other = dir.path() / "xdg";
    std::filesystem::create_directories(other);
    // The file under home still names Papers, so /srv/docs can only have come from this one.
    spit(other / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    EXPECT_EQ(documents_folder(home(), other.string()), std::filesystem::path("/srv/docs"));
}

// The file is read on the window's thread as a dialog starts: what is not a small regular file is passed
// over at once (a FIFO without a writer would otherwise hold the window, /dev/zero fill its memory).
TEST_F(DialogTest, UserDirsThatIsNoSmallFileIsPassedOver) {
    const auto cfg = home() / ".config";
    std::filesystem::create_directories(cfg);
    const auto file = cfg / "user-dirs.dirs";
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(documents_folder(home(), std::nullopt), std::nullopt);
    EXPECT_EQ(dialog_start_folder(), home());
    std::filesystem::remove(file);
    std::filesystem::create_symlink("/dev/zero", file);
    EXPECT_EQ(documents_folder(home(), std::nullopt), std::nullopt);
    // This removes the link itself and leaves /dev/zero alone.
    std::filesystem::remove(file);
    // The filler is one long comment line, one byte over the limit, with a valid entry behind it.
    // A reader that took in the whole file would return Papers.
    std::string big(kUserDirsLimit + 1, '#');
    big += "\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    spit(file, big);
    EXPECT_EQ(documents_folder(home(), std::nullopt), std::nullopt);
}

// The rules for one line: the value must be quoted and either absolute or start with $HOME, and a
// backslash escape is undone. When the entry comes twice the last one counts, so "/a" followed by
// "/b" gives "/b", and odd bytes on another line do not stop the search. The home path is only put
// into the result and need not exist.
TEST(UserDirsText, DocumentsLine) {
    const std::filesystem::path home = "/home/ana";
    struct Case {
        const char* text;
        std::optional<std::filesystem::path> found;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"", home / "Docs"},  // no final newline
        {"  XDG_DOCUMENTS_DIR=\"$HOME\"\r\n", home},
        {"XDG_DOCUMENTS_DIR=\"/srv/my\\ docs\"\n", std::filesystem::path("/srv/my docs")},
        {"XDG_DOCUMENTS_DIR=\"relative\"\n", std::nullopt},
        {"XDG_DOCUMENTS_DIR=$HOME/Docs\n", std::nullopt},  // unquoted
        {"XDG_DOCUMENTS_DIR=\"\"\n", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"/a\"\nXDG_DOCUMENTS_DIR=\"/b\"\n", std::filesystem::path("/b")},
        {"\x01\xff\nXDG_DOCUMENTS_DIR=\"/a\"", std::filesystem::path("/a")},
    };
    for (const Case& c : cases) EXPECT_EQ(documents_folder_in(c.text, home), c.found) << c.text;
}

TEST_F(DialogTest, BuildRequest) {
    auto r = build_file_dialog("Import CSV", "CSV", {"csv", "txt"});
    EXPECT_EQ(r.title, "Import CSV");
    EXPECT_EQ(r.filter, (FileFilter{"CSV", {"csv", "txt"}}));
    EXPECT_EQ(r.start_folder, std::optional<std::filesystem::path>(home()));
    EXPECT_EQ(r.file_name, std::nullopt);
    // Without extensions there is no filter at all, although a filter name was given.
    EXPECT_EQ(build_file_dialog("Any", "All", {}).filter, std::nullopt);
}

TEST_F(DialogTest, NoDisplayNoBusFailsAtOnce) {
    // Atomic because the redraw callback may run on a worker's thread.
    std::atomic<int> redraws{0};
    auto h = spawn_open_dialog([&] { ++redraws; }, "Open", "CSV", {"csv"});
    // The very first poll must already have the answer, so there is no waiting here as in the
    // other tests.
    EXPECT_EQ(poll_dialog(h), DialogResult::failed("No desktop portal (no D-Bus session bus)"));
    auto s = spawn_save_dialog([&] { ++redraws; }, "Save", "x.csv", "CSV", {"csv"});
    EXPECT_EQ(poll_dialog(s), DialogResult::failed("No desktop portal (no D-Bus session bus)"));
    EXPECT_EQ(redraws.load(), 0);  // no worker ran
}

TEST_F(DialogTest, DisplayWithoutBusOrZenityHasNoDialog) {
    // A display is enough to pass the check made up front. The worker therefore starts, and it is
    // the one to find neither a portal nor zenity.
    env.set("DISPLAY", ":99");
    std::atomic<int> redraws{0};
    auto h = spawn_open_dialog([&] { ++redraws; }, "Open", "CSV", {"csv"});
    EXPECT_EQ(wait_for(h), DialogResult::failed("No file dialog is available on this desktop"));
    EXPECT_EQ(redraws.load(), 1);
    auto records = take_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::Error);
    EXPECT_TRUE(records[0].target.starts_with(kFileDialogTargetPrefix));
    // The user's text stays general; the log record is where the missing program is named.
    EXPECT_NE(records[0].message.find("zenity"), std::string::npos);
    // Used up: afterwards the worker is gone.
    EXPECT_EQ(poll_dialog(h), DialogResult::failed("The file dialog failed"));
}

// Checks the exact command line for both kinds of dialog. The folder of the first choice must
// become the start folder of the second, and the picked file need not exist for that.
TEST_F(DialogTest, ZenityFallbackChoosesAndTheNextDialogOpensThere) {
    env.set("DISPLAY", ":99");
    auto chosen_dir = dir.path() / "picked";
    fake_zenity((chosen_dir / "map.csv").string(), 0);
    auto h = spawn_open_dialog({}, "Import CSV", "CSV files", {"csv", "txt"});
    EXPECT_EQ(wait_for(h), DialogResult::chosen(chosen_dir / "map.csv"));
    EXPECT_EQ(last_dialog_folder(), std::optional<std::filesystem::path>(chosen_dir));
    // The slash at the end of --filename marks a folder to open in, with no file proposed. The
    // extensions csv and txt become the patterns "*.csv *.txt".
    EXPECT_EQ(slurp(args_file()), "--file-selection\n--title=Import CSV\n--filename=" + home().string() +
                                      "/\n--file-filter=CSV files | *.csv *.txt\n");

    // The fake appends, so without this the first call's arguments would stand before the
    // second's.
    std::filesystem::remove(args_file());
    auto s = spawn_save_dialog({}, "Export", "out.csv", "CSV", {"csv"});
    // The fake still answers map.csv; what shows the remembered folder is the proposed out.csv in
    // the arguments below.
    EXPECT_EQ(wait_for(s), DialogResult::chosen(chosen_dir / "map.csv"));
    EXPECT_EQ(slurp(args_file()),
              "--file-selection\n--title=Export\n--save\n--confirm-overwrite\n--filename=" +
                  chosen_dir.string() + "/out.csv\n--file-filter=CSV | *.csv\n");
    EXPECT_TRUE(take_records().empty());
}

// Exit status 1 with no output is the user's own decision, so no folder is remembered and nothing
// is logged.
TEST_F(DialogTest, ZenityCancelIsCancelled) {
    env.set("WAYLAND_DISPLAY", "wayland-0");
    fake_zenity("", 1);
    auto h = spawn_open_dialog({}, "Open", "", {});
    EXPECT_EQ(wait_for(h), DialogResult::cancelled());
    EXPECT_EQ(last_dialog_folder(), std::nullopt);
    EXPECT_TRUE(take_records().empty());
}

// The rows with a NUL inside need the sv suffix: a plain literal would be measured up to the first
// NUL, and the row would test a shorter text. The portal answers with a URI, so %20 becomes a
// space, and %00 is refused because it decodes to a NUL.
TEST(DialogAnswers, OnlyAnAbsolutePathWithoutNulIsAFile) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view answer;
        std::optional<std::filesystem::path> want;
    };
    const Case zenity[] = {
        {"/home/u/log.csv\n", "/home/u/log.csv"},
        {"/home/u/a b.csv\r\n\n", "/home/u/a b.csv"},
        {"\n", std::nullopt},
        {"", std::nullopt},
        {"log.csv\n", std::nullopt},  // relative: it would land wherever the program runs
        {"/home/u/log.csv\0.evil\n"sv, std::nullopt},  // a NUL would cut the name short
    };
    for (const Case& c : zenity) EXPECT_EQ(zenity_answer(c.answer), c.want) << c.answer;
    const Case portal[] = {
        {"file:///home/u/My%20Maps/m.json", "/home/u/My Maps/m.json"},
        {"file:///tmp/a%00b", std::nullopt},
        {"file:///tmp/a\0b"sv, std::nullopt},
        {"https://example.com/x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : portal) EXPECT_EQ(portal_answer(c.answer), c.want) << c.answer;
}

// A path that ends in a slash or in ".." proposes nothing and does not fall back to "logs". The
// byte FF is not valid UTF-8 and is replaced by U+FFFD, which is EF BF BD in UTF-8.
TEST(ProposedFileName, LastOrdinaryComponent) {
    EXPECT_EQ(proposed_file_name("/data/logs/frames.csv"), "frames.csv");
    EXPECT_EQ(proposed_file_name("/data/logs/.."), "");
    EXPECT_EQ(proposed_file_name("/data/logs/"), "");
    EXPECT_EQ(proposed_file_name("/"), "");
    EXPECT_EQ(proposed_file_name("/x/a\xFF.csv"), "a\xEF\xBF\xBD.csv");
}

TEST_F(DialogTest, SaveFlowWithoutDialogWritesTheFixedPath) {
    // Neither data nor exports exists yet; the save has to create both.
    auto fixed = dir.path() / "data" / "exports" / "readings.csv";
    auto p = start_save_dialog({}, "Export readings", fixed, "CSV", {"csv"}, "a,b\n1,2\n");
    auto o = wait_for(p);
    EXPECT_EQ(o, (SaveOutcome{SaveOutcome::Kind::Saved, fixed, {}}));
    EXPECT_EQ(slurp(fixed), "a,b\n1,2\n");
    auto records = take_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::Warn);
    EXPECT_EQ(records[0].target, "files");
    EXPECT_EQ(records[0].message,
              "no file dialog, saving to the fixed folder: No desktop portal (no D-Bus session bus)");
}

TEST_F(DialogTest, SaveFlowWithoutDialogNeverReplacesAFile) {
    auto fixed = dir.path() / "out" / "traffic-plc.csv";
    std::filesystem::create_directories(fixed.parent_path());
    spit(fixed, "kept");
    // With the plain name and -2 both taken, the next free number is 3. It goes before the
    // extension.
    spit(dir.path() / "out" / "traffic-plc-2.csv", "kept too");
    auto p = start_save_dialog({}, "Export", fixed, "CSV", {"csv"}, "new");
    auto third = dir.path() / "out" / "traffic-plc-3.csv";
    EXPECT_EQ(wait_for(p), (SaveOutcome{SaveOutcome::Kind::Saved, third, {}}));
    EXPECT_EQ(slurp(third), "new");
    EXPECT_EQ(slurp(fixed), "kept");
    EXPECT_EQ(slurp(dir.path() / "out" / "traffic-plc-2.csv"), "kept too");
}

TEST_F(DialogTest, SaveFlowReportsAFailedWrite) {
    env.set("DISPLAY", ":99");
    fake_zenity("/dev/full", 0);  // opens, then every write fails with ENOSPC
    auto p = start_save_dialog({}, "Export", dir.path() / "fixed.csv", "CSV", {"csv"}, "bytes");
    auto o = wait_for(p);
    EXPECT_EQ(o.kind, SaveOutcome::Kind::Failed);
    EXPECT_TRUE(o.text.starts_with("/dev/full: ")) << o.text;
    // The user chose a place, so a failed write there is reported and does not move on to the
    // fixed path.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "fixed.csv"));
}

TEST_F(DialogTest, SaveFlowWritesWhereChosenAndNothingWhenCancelled) {
    env.set("DISPLAY", ":99");
    // The folders new and folder do not exist, so a chosen path also gets its parents created.
    auto chosen = dir.path() / "new" / "folder" / "picked.csv";
    fake_zenity(chosen.string(), 0);
    auto p = start_save_dialog({}, "Export", dir.path() / "fixed.csv", "CSV", {"csv"}, "bytes");
    EXPECT_EQ(wait_for(p), (SaveOutcome{SaveOutcome::Kind::Saved, chosen, {}}));
    EXPECT_EQ(slurp(chosen), "bytes");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "fixed.csv"));

    // Replaces the script, so the next dialog is cancelled. Cancelling is not the same as having
    // no dialog: the fixed path must stay unwritten.
    fake_zenity("", 1);
    auto c = start_save_dialog({}, "Export", dir.path() / "fixed.csv", "CSV", {"csv"}, "bytes");
    EXPECT_EQ(wait_for(c).kind, SaveOutcome::Kind::Cancelled);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "fixed.csv"));
    EXPECT_TRUE(take_records().empty());
}

TEST_F(DialogTest, SaveFlowReportsAnUnwritableTarget) {
    spit(dir.path() / "file", "x");
    // Such a path fails for every user, whereas permission bits would not stop a test run as root.
    auto fixed = dir.path() / "file" / "sub" / "out.csv";  // a parent that is a file
    auto p = start_save_dialog({}, "Export", fixed, "CSV", {"csv"}, "bytes");
    auto o = wait_for(p);
    EXPECT_EQ(o.kind, SaveOutcome::Kind::Failed);
    EXPECT_TRUE(o.text.starts_with(fixed.string() + ": ")) << o.text;
    EXPECT_NE(o.text.find("(os error "), std::string::npos) << o.text;
}

TEST_F(DialogTest, OpenerStartsXdgOpenWithOnePathArgument) {
    auto marker = dir.path() / "opened.txt";
    auto fds = dir.path() / "fds.txt";
    // The script notes its argument count and first argument, then becomes ls, so /proc/self/fd
    // lists the descriptors that the opener was started with.
    write_script(bin() / "xdg-open", "printf '%s|%s\\n' \"$#\" \"$1\" > '" + marker.string() +
                                         "'\nexec /bin/ls /proc/self/fd > '" + fds.string() + "'\n");
    // A descriptor this process leaves inheritable must not reach the opener.
    int null_fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(null_fd, 0);
    // F_DUPFD returns the lowest free descriptor from 60 up, without the close-on-exec flag. The
    // high number keeps it apart from those that ls opens for itself.
    int leak = ::fcntl(null_fd, F_DUPFD, 60);
    ::close(null_fd);
    ASSERT_GE(leak, 60);

    auto folder = dir.path() / "with space";
    ASSERT_TRUE(open_with_xdg_open(folder).ok());
    // The opener is not waited for, so a successful start does not mean that the script has
    // written anything yet.
    ASSERT_TRUE(wait_for_file(marker));
    EXPECT_EQ(slurp(marker), "1|" + folder.string() + "\n");
    ASSERT_TRUE(wait_for_file(fds));
    // The newline in front lets the first entry match as a whole line too. Searching for "\n60\n"
    // does not hit 160 or 600.
    std::string listed = "\n" + slurp(fds);
    EXPECT_EQ(listed.find("\n" + std::to_string(leak) + "\n"), std::string::npos) << listed;
    ::close(leak);

    // A relative path that looks like an option goes as an absolute path.
    std::filesystem::remove(marker);
    ASSERT_TRUE(open_with_xdg_open("-rf").ok());
    // The old marker was removed above, or this would return at once with the first call's
    // content.
    ASSERT_TRUE(wait_for_file(marker));
    EXPECT_EQ(slurp(marker), "1|" + std::filesystem::absolute("-rf").string() + "\n");
}

TEST_F(DialogTest, ChildrenGetTheEnvironmentTheProgramWasGiven) {
    auto seen = dir.path() / "env.txt";
    // The listing is written under another name and then moved into place, so the waiting test
    // cannot see half of it.
    write_script(bin() / "xdg-open", "/usr/bin/env > '" + seen.string() + ".part' && /bin/mv '" + seen.string() +
                                         ".part' '" + seen.string() + "'\n");
    env.set("KORVEL_GIVEN", "given");
    // From here on children get the variables as they are now, with KORVEL_GIVEN as "given"; the
    // two changes below must not reach them.
    keep_given_environment();
    // What the program sets for its own libraries after the start stays with it.
    env.set("KORVEL_OWN", "own");
    env.set("KORVEL_GIVEN", "changed");
    ASSERT_TRUE(open_with_xdg_open(dir.path()).ok());
    ASSERT_TRUE(wait_for_file(seen));
    const std::string listed = "\n" + slurp(seen);
    EXPECT_NE(listed.find("\nKORVEL_GIVEN=given\n"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("KORVEL_OWN="), std::string::npos) << listed;
    // The fixture set HOME before the environment was kept, so it belongs to what children see.
    EXPECT_NE(listed.find("\nHOME=" + home().string() + "\n"), std::string::npos) << listed;

    // Until the program keeps one, children get the present environment.
    forget_given_environment_for_test();
    std::filesystem::remove(seen);
    ASSERT_TRUE(open_with_xdg_open(dir.path()).ok());
    ASSERT_TRUE(wait_for_file(seen));
    EXPECT_NE(slurp(seen).find("KORVEL_OWN=own\n"), std::string::npos);
}

// Success means that the program was started. Its exit status 4 is not reported, and neither is
// the folder that does not exist.
TEST_F(DialogTest, OpenerSucceedsEvenWhenTheOpenerFailsLater) {
    auto marker = dir.path() / "ran.txt";
    write_script(bin() / "xdg-open", "echo ran > '" + marker.string() + "'\nexit 4\n");
    EXPECT_TRUE(open_with_xdg_open("/nonexistent/folder").ok());
    EXPECT_TRUE(wait_for_file(marker));
}

// The fixture's bin is empty, so the start itself fails and the caller learns of it at once.
// ENOENT is 2 on Linux, hence the number in the text.
TEST_F(DialogTest, MissingOpenerIsTheStartFailure) {
    auto r = open_with_xdg_open(dir.path());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, ENOENT);
    EXPECT_NE(r.error().text.find("(os error 2)"), std::string::npos) << r.error().text;
}

}  // namespace
}  // namespace korvel::app
