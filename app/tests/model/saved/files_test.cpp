/*
 * Checks how the program names, writes, reads, sets aside and lists its saved files, and where its
 * folders lie. A save goes to a temporary file beside the real target and is then renamed over it,
 * so the tests provoke a failure before and during the rename and look at what is left on disk.
 * Links are followed to their target and kept, and what is no regular file is refused by reading
 * and writing alike. Permission tests run in a child process with its own umask and, when root,
 * another user. Folder rules are tested with given inputs first and then once through the real
 * environment.
 */
#include "model/saved/files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "model/saved/folders.hpp"
#include "other_user.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using testing::slurp;
using testing::spit;
using testing::TempDir;

TEST(PlainName, AcceptsOnlyNamesWithoutFolderParts) {
    // A leading dot or three dots are ordinary names; just "." and ".." stand for folders.
    EXPECT_TRUE(is_plain_file_name("cold-room-controller.korvelmap.json"));
    EXPECT_TRUE(is_plain_file_name(".hidden"));
    EXPECT_TRUE(is_plain_file_name("..."));
    EXPECT_FALSE(is_plain_file_name(""));
    EXPECT_FALSE(is_plain_file_name("."));
    EXPECT_FALSE(is_plain_file_name(".."));
    EXPECT_FALSE(is_plain_file_name("../x.json"));
    // An absolute name must be refused before joining, because std::filesystem::path drops the
    // left side when the right side is absolute: "/maps" joined with "/etc/passwd" would be
    // "/etc/passwd".
    EXPECT_FALSE(is_plain_file_name("/etc/passwd"));
    EXPECT_FALSE(is_plain_file_name("a/b"));
    // Built with its length so that the NUL is part of the name. System calls end a path at the
    // NUL, so such a name would silently open "a".
    EXPECT_FALSE(is_plain_file_name(std::string_view("a\0b", 3)));

    auto ok = join_plain("/maps", "a.json");
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, std::filesystem::path("/maps/a.json"));
    auto bad = join_plain("/maps", "../a.json");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text, "not a plain file name");
}

// The last extension gives way to ".json.tmp", and a name without one gets it appended. A leading
// dot starts no extension, so ".profiles" stays whole, and "a.b.txt" loses just ".txt". The folder
// stays the same, which keeps the later rename within one file system.
TEST(TempPath, ExtensionReplacedByJsonTmp) {
    EXPECT_EQ(temp_path_for("/c/connections.json"), std::filesystem::path("/c/connections.json.tmp"));
    EXPECT_EQ(temp_path_for("/c/settings.json"), std::filesystem::path("/c/settings.json.tmp"));
    EXPECT_EQ(temp_path_for("/c/profiles"), std::filesystem::path("/c/profiles.json.tmp"));
    EXPECT_EQ(temp_path_for("/c/.profiles"), std::filesystem::path("/c/.profiles.json.tmp"));
    EXPECT_EQ(temp_path_for("/c/a.b.txt"), std::filesystem::path("/c/a.b.json.tmp"));
}

TEST(IoErrorText, DescriptionAndNumber) {
    EXPECT_EQ(io_error_from_errno(ENOENT).text, "No such file or directory (os error 2)");
    EXPECT_EQ(io_error_from_errno(ENOENT).code, ENOENT);
    // The portable error condition must give the same wording and number as the raw errno, so
    // messages do not depend on which kind of call failed.
    EXPECT_EQ(io_error_from(std::make_error_code(std::errc::permission_denied)).text,
              "Permission denied (os error 13)");
}

TEST(AtomicWrite, WritesThroughTheTemporaryFile) {
    TempDir dir;
    auto target = dir / "connections.json";
    ASSERT_TRUE(write_file_atomic(target, "[]", kPrivateFileMode));
    EXPECT_EQ(slurp(target), "[]");
    EXPECT_FALSE(std::filesystem::exists(dir / "connections.json.tmp"));
    // The second save meets an existing target and must replace its whole content, whereas the
    // first one created it.
    ASSERT_TRUE(write_file_atomic(target, "[1]", kPrivateFileMode));
    EXPECT_EQ(slurp(target), "[1]");

    ASSERT_TRUE(write_file_atomic(dir / "plain", "x", kPrivateFileMode));
    EXPECT_EQ(slurp(dir / "plain"), "x");
}

TEST(AtomicWrite, FailedWriteKeepsThePreviousFile) {
    TempDir dir;
    auto target = dir / "connections.json";
    spit(target, "previous\n");
    // Opening a folder for writing fails with EISDIR. That happens before the target is touched,
    // so the old text must still be there.
    std::filesystem::create_directory(dir / "connections.json.tmp");  // the temporary file cannot be made
    auto r = write_file_atomic(target, "new", kPrivateFileMode);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Is a directory (os error 21)");
    EXPECT_EQ(slurp(target), "previous\n");
}

// Here the temporary file is written in full and the rename is what fails. The new text stays in
// it, so what the user saved is not lost although the call reports an error.
TEST(AtomicWrite, FailedRenameLeavesTheCompleteTemporaryFile) {
    TempDir dir;
    auto target = dir / "connections.json";
    std::filesystem::create_directories(target / "inside");  // a non-empty folder cannot be replaced
    auto r = write_file_atomic(target, "complete text", kPrivateFileMode);
    ASSERT_FALSE(r);
    EXPECT_EQ(slurp(dir / "connections.json.tmp"), "complete text");
    EXPECT_TRUE(std::filesystem::is_directory(target));
}

TEST(AtomicWrite, SavesThroughALinkAndKeepsIt) {
    TempDir dir;
    std::filesystem::create_directories(dir / "dotfiles");
    spit(dir / "dotfiles" / "korvel.json", "old");
    auto link = dir / "connections.json";
    // The link is relative, so it has to be resolved from the folder it lies in, not from the
    // working folder. A rename onto the link itself would put a regular file in its place and
    // leave the old text in dotfiles; the checks below rule out both.
    std::filesystem::create_symlink("dotfiles/korvel.json", link);
    ASSERT_TRUE(write_file_atomic(link, "new", kPrivateFileMode));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), "dotfiles/korvel.json");
    EXPECT_EQ(slurp(dir / "dotfiles" / "korvel.json"), "new");
    EXPECT_FALSE(std::filesystem::exists(dir / "dotfiles" / "korvel.json.tmp"));
    EXPECT_FALSE(std::filesystem::exists(dir / "connections.json.tmp"));

    // A link whose target is not there yet: the target is created, the link stays.
    std::filesystem::create_symlink("dotfiles/settings.json", dir / "settings.json");
    ASSERT_TRUE(write_file_atomic(dir / "settings.json", "{}", kPrivateFileMode));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "settings.json"));
    EXPECT_EQ(slurp(dir / "dotfiles" / "settings.json"), "{}");
}

// Renaming over a FIFO or through a link to a device would replace it with a regular file, so the
// kind is checked first. The link named loop.json points to itself and fails while being resolved,
// with ELOOP, before there is a kind to check.
TEST(AtomicWrite, RefusesToReplaceWhatIsNoRegularFile) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/null", dir / "null.json");
    std::filesystem::create_symlink("loop.json", dir / "loop.json");
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"fifo.json", "not a regular file"},
        {"null.json", "not a regular file"},
        {"loop.json", "Too many levels of symbolic links (os error 40)"},
    };
    for (const Case& c : cases) {
        auto r = write_file_atomic(dir / c.name, "x", kPrivateFileMode);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().text, c.text) << c.name;
    }
    EXPECT_FALSE(std::filesystem::is_regular_file(dir / "fifo.json"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "null.json"));
}

TEST(PrivateFolder, CreatedForTheOwnerOnly) {
    TempDir dir;
    auto folder = dir / "parent" / "korvel-app";
    ASSERT_TRUE(create_private_folder(folder));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask 07777 takes in the set-id and sticky bits too, so the folder must have exactly 0700
    // and none of those. Its missing parent is created along the way.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_TRUE(create_private_folder(folder)) << "an existing folder is fine";
    spit(dir / "file", "x");
    // A regular file under that name is an error, unlike an existing folder.
    EXPECT_FALSE(create_private_folder(dir / "file"));
}

// A configuration folder that others may enter is closed to them, once, with a text for the log.
TEST(PrivateFolder, AnExistingOpenFolderIsMadePrivate) {
    TempDir dir;
    auto folder = dir / "korvel-app";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The mode given to mkdir is reduced by the umask, while chmod sets it exactly. The expected
    // text names 0755, so the mode must not depend on the umask of whoever runs the tests.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    std::optional<std::string> tightened;
    ASSERT_TRUE(create_private_folder(folder, &tightened));
    EXPECT_EQ(korvel::testing::mode_of(folder), 0700);
    EXPECT_EQ(tightened, folder.string() + " was open to other users (mode 0755); its mode is now 0700");
    // Cleared so that the check after the second call shows whether that call wrote a text.
    tightened.reset();
    ASSERT_TRUE(create_private_folder(folder, &tightened));
    EXPECT_EQ(tightened, std::nullopt) << "a private folder is left alone";
}

// Under umask 0 and 022, as this user and (when root) as another: the configuration is created 0600 and
// a map less the umask; a replaced file keeps its mode, also when it is a dotfile behind a link.
TEST(AtomicWrite, NewFilesArePrivateAndReplacedFilesKeepTheirMode) {
    // The value -1 keeps the current user. The other user is added just for root, since changing
    // to another user needs that right.
    std::vector<int> users = {-1};
    if (::geteuid() == 0) users.push_back(static_cast<int>(korvel::testing::kNobodyUid));
    for (int user : users) {
        for (mode_t umask_bits : {mode_t(0), mode_t(022)}) {
            TempDir dir;
            std::filesystem::create_directories(dir / "dotfiles");
            spit(dir / "dotfiles" / ".korvel-settings", "{}");
            ::chmod((dir / "dotfiles" / ".korvel-settings").c_str(), 0600);
            std::filesystem::create_symlink("dotfiles/.korvel-settings", dir / "settings.json");
            spit(dir / "shared.korvelmap.json", "{}");
            ::chmod((dir / "shared.korvelmap.json").c_str(), 0664);
            // Comes after the files are made, so that they belong to the other user as well and
            // the child can replace them and create temporary files beside them.
            if (user >= 0)
                korvel::testing::give_to(dir.path(), korvel::testing::kNobodyUid,
                                         korvel::testing::kNobodyGid);
            const std::string failed = korvel::testing::in_child(
                umask_bits,
                [&]() -> std::string {
                    struct Case {
                        const char* name;
                        unsigned new_mode;
                        int want;
                    };
                    // Gives 0666 under umask 0 and 0644 under umask 022.
                    const int map_mode = 0666 & ~static_cast<int>(umask_bits);
                    // The first two files are new and take the mode passed in, less the umask. The
                    // other two exist already. The shared map shows the difference: made anew
                    // under umask 022 it would have 0644, but it must keep its 0664.
                    const Case cases[] = {
                        {"connections.json", kPrivateFileMode, 0600},
                        {"new.korvelmap.json", kDocumentFileMode, map_mode},
                        {"settings.json", kPrivateFileMode, 0600},
                        {"shared.korvelmap.json", kDocumentFileMode, 0664},
                    };
                    // Collects every deviation instead of stopping at the first, and hands the
                    // text to the parent, which expects it to be empty.
                    std::string out;
                    for (const Case& c : cases) {
                        if (!write_file_atomic(dir / c.name, "{}", c.new_mode)) {
                            out += fmt::format("{}: not saved; ", c.name);
                            continue;
                        }
                        const int got = korvel::testing::mode_of(dir / c.name);
                        if (got != c.want) out += fmt::format("{}: {:04o}; ", c.name, got);
                    }
                    if (!std::filesystem::is_symlink(dir / "settings.json")) out += "the link went; ";
                    return out;
                },
                user, user);
            EXPECT_EQ(failed, "") << "user " << user << ", umask " << std::oct << umask_bits;
        }
    }
}

// Setting aside copies a file within the limit a buffer at a time and leaves it in place; a file over
// the limit (a sparse one here) is renamed aside at once, beside the file a link leads to, and never
// read. A name already taken is never replaced.
TEST(SetAside, CopiesWithinTheLimitAndRenamesAFileOverIt) {
    TempDir dir;
    spit(dir / "connections.json", "[broken");
    // The text has 7 bytes, well within the limit of 64, so it is copied: the original remains and
    // the copy is 0600.
    auto kept = set_aside(dir / "connections.json", "connections.json.broken-1", 64);
    ASSERT_TRUE(kept) << kept.error().text;
    EXPECT_EQ(*kept, dir / "connections.json.broken-1");
    EXPECT_EQ(slurp(*kept), "[broken");
    EXPECT_EQ(slurp(dir / "connections.json"), "[broken");
    EXPECT_EQ(korvel::testing::mode_of(*kept), 0600);
    // The same name a second time must fail with EEXIST, so an earlier kept file is not lost.
    auto again = set_aside(dir / "connections.json", "connections.json.broken-1", 64);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, EEXIST);

    std::filesystem::create_directories(dir / "dotfiles");
    {
        // The inner scope closes the stream, which puts the byte on disk before the file is
        // resized.
        std::ofstream f(dir / "dotfiles" / "settings", std::ios::binary);
        f << "{";
    }
    // Extends the file to 3 GiB without writing the data, so it takes hardly any disk space. The
    // cast comes before the shift because 3 << 30 does not fit into a 32-bit int.
    std::filesystem::resize_file(dir / "dotfiles" / "settings", std::uintmax_t(3) << 30);
    std::filesystem::create_symlink("dotfiles/settings", dir / "settings.json");
    kept = set_aside(dir / "settings.json", "settings.json.broken-2", kSettingsFileLimit);
    ASSERT_TRUE(kept) << kept.error().text;
    // The result lies in dotfiles and not beside the link, because the file the link leads to is
    // what gets renamed. After that the link remains but leads to nothing, and the next save
    // through it can create the target again, as the dangling link test above shows.
    EXPECT_EQ(*kept, dir / "dotfiles" / "settings.json.broken-2");
    EXPECT_EQ(std::filesystem::file_size(*kept), std::uintmax_t(3) << 30);
    EXPECT_FALSE(std::filesystem::exists(dir / "dotfiles" / "settings"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "settings.json"));

    EXPECT_EQ(set_aside(dir / "missing.json", "missing.json.broken-3", 64).error().code, ENOENT);
}

TEST(ReadFile, Utf8OrTheErrorText) {
    TempDir dir;
    spit(dir / "good.json", "[\"\xc3\xa9\"]");
    // The byte FF occurs nowhere in valid UTF-8, so one of them makes the whole file unreadable as
    // text.
    spit(dir / "bad.json", "[\"\xff\"]");
    EXPECT_EQ(*read_utf8_file(dir / "good.json", kSettingsFileLimit), "[\"\xc3\xa9\"]");
    EXPECT_EQ(read_utf8_file(dir / "bad.json", kSettingsFileLimit).error().text,
              "stream did not contain valid UTF-8");
    EXPECT_EQ(read_utf8_file(dir / "missing.json", kSettingsFileLimit).error().text,
              "No such file or directory (os error 2)");
    EXPECT_EQ(read_utf8_file(dir.path(), kSettingsFileLimit).error().text, "Is a directory (os error 21)");
}

// Neither a FIFO without a writer nor an endless device may hold up the read, nor an oversized file
// fill the memory: each is a plain failure.
TEST(ReadFile, RefusesWhatIsNoRegularFileAndWhatIsTooLarge) {
    TempDir dir;
    // Opening a FIFO for reading normally waits until someone opens it for writing, so a plain
    // open would hang the test here.
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    // A device reports no useful size, so the size limit alone would not stop the read. The kind
    // that counts is the link target's, not the link's.
    std::filesystem::create_symlink("/dev/zero", dir / "zero.json");
    spit(dir / "big.json", std::string(101, ' '));
    EXPECT_EQ(read_utf8_file(dir / "fifo.json", 100).error().text, "not a regular file");
    EXPECT_EQ(read_utf8_file(dir / "zero.json", 100).error().text, "not a regular file");
    EXPECT_EQ(read_utf8_file(dir / "big.json", 100).error().text, "File too large (os error 27)");
    // The limit is inclusive: 101 bytes fail against 100 and pass against 101.
    EXPECT_TRUE(read_utf8_file(dir / "big.json", 101));
}

// The suffix is compared by case, so "x.JSON" is left out, and it must come last, which keeps
// leftover temporary files out. A name that is not valid UTF-8 is skipped without failing the
// list. The kind of entry is not looked at: "folder.json" is a folder and is listed, so a caller
// may meet an error when reading it.
TEST(ListJson, ExactSuffixAndValidNames) {
    TempDir dir;
    for (const char* n : {"b.json", "A.json", "notes.txt", "x.JSON", ".json", "m.korvelmap.json.tmp"})
        spit(dir / n, "");
    spit(dir / "\xff.json", "");
    std::filesystem::create_directory(dir / "folder.json");
    auto names = list_json_files(dir.path());
    ASSERT_TRUE(names);
    // Folders are read in no particular order, so the names are sorted before comparing. By bytes,
    // '.' comes before capitals and these before small letters.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{".json", "A.json", "b.json", "folder.json"}));
    // A missing folder is an error and not an empty list.
    EXPECT_FALSE(list_json_files(dir / "missing"));
}

TEST(Folders, HomeAndXdgRules) {
    FolderInputs in;
    // An empty HOME counts as not set, so the home folder from the user database is used.
    in.home = "";
    in.user_db_home = "/home/h";
    Folders f = resolve_folders(in);
    EXPECT_EQ(f.config, std::filesystem::path("/home/h/.config/korvel-app"));
    EXPECT_EQ(f.maps, std::filesystem::path("/home/h/.local/share/korvel-app/maps"));
    EXPECT_EQ(f.recordings, std::filesystem::path("/home/h/.local/share/korvel-app/recordings"));
    EXPECT_EQ(f.logs, std::filesystem::path("/home/h/.local/share/korvel-app/logs"));

    in.home = "/home/e";
    // An XDG folder counts just when it is an absolute path. The relative one and the empty one
    // are both passed over for the defaults below the home folder, which now comes from HOME
    // instead of the user database.
    in.xdg_config_home = "relative/config";
    in.xdg_data_home = "";
    f = resolve_folders(in);
    EXPECT_EQ(f.config, std::filesystem::path("/home/e/.config/korvel-app"));
    EXPECT_EQ(f.maps, std::filesystem::path("/home/e/.local/share/korvel-app/maps"));

    // The two settings act separately: the first moves the configuration, the second the maps,
    // recordings and logs.
    in.xdg_config_home = "/cfg";
    in.xdg_data_home = "/data";
    f = resolve_folders(in);
    EXPECT_EQ(f.config, std::filesystem::path("/cfg/korvel-app"));
    EXPECT_EQ(f.maps, std::filesystem::path("/data/korvel-app/maps"));
    EXPECT_EQ(f.logs, std::filesystem::path("/data/korvel-app/logs"));
}

TEST(Folders, WithoutAnyHome) {
    FolderInputs in;
    in.xdg_config_home = "/cfg";  // ignored without a home
    in.cwd = "/work/here";
    Folders f = resolve_folders(in);
    // Without a home everything goes into one folder below the working folder, the configuration
    // directly and the others in subfolders.
    EXPECT_EQ(f.config, std::filesystem::path("/work/here/korvel-app-data"));
    EXPECT_EQ(f.maps, std::filesystem::path("/work/here/korvel-app-data/maps"));
    EXPECT_EQ(f.recordings, std::filesystem::path("/work/here/korvel-app-data/recordings"));
    EXPECT_EQ(f.logs, std::filesystem::path("/work/here/korvel-app-data/logs"));
    // With no working folder known either, the paths stay relative.
    in.cwd.reset();
    EXPECT_EQ(resolve_folders(in).maps, std::filesystem::path("korvel-app-data/maps"));
}

TEST(Folders, FromTheEnvironment) {
    const char* home = std::getenv("HOME");
    // Copied at once, because the setenv calls that follow may invalidate the text getenv points
    // to. Later the pointer is just compared with null, to tell a HOME that was empty from one
    // that was not set.
    std::string saved = home ? home : "";
    ::setenv("HOME", "/tmp/korvel-env-home", 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("XDG_DATA_HOME", "/tmp/korvel-env-data", 1);
    Folders f = resolve_folders();
    EXPECT_EQ(f.config, std::filesystem::path("/tmp/korvel-env-home/.config/korvel-app"));
    EXPECT_EQ(f.maps, std::filesystem::path("/tmp/korvel-env-data/korvel-app/maps"));
    ::unsetenv("XDG_DATA_HOME");
    // The environment belongs to the whole process, so HOME is put back for the tests that run
    // after this one.
    if (home)
        ::setenv("HOME", saved.c_str(), 1);
    else
        ::unsetenv("HOME");
}

}  // namespace
}  // namespace korvel::app
