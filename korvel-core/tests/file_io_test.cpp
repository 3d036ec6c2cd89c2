/*
 * Checks file replacing, copying, bounded reading and save-path resolution against real files, and
 * the base64 helpers against fixed values. The file tests build their inputs in a private
 * temporary directory, call one library function, then read the disk back, because a returned
 * success alone does not show what was left behind. Failures are compared as plain ints: errno
 * values, or kNotRegularFile for things such as FIFOs and devices. Cases that depend on umask,
 * user or ownership run their save through in_child, which hands a failure text back to the test.
 */
#include "korvel/core/file_io.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "korvel/core/base64.hpp"
#include "other_user.hpp"

namespace fs = std::filesystem;
using namespace korvel::core;

namespace {

// Owns one directory per instance, so tests and table rows never see each other's files. Declare
// it before anything that uses its path, since destruction deletes the whole tree.
struct Dir {
    fs::path path;
    Dir() {
        std::string t = (fs::temp_directory_path() / "korvel-file-io-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, which is why t is a mutable string and
        // not a const one.
        path = ::mkdtemp(t.data());
    }
    ~Dir() {
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// alike here. Tests that care about the difference ask fs::exists.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes it, so the
// text is on file before the next call looks. An existing file is truncated first.
void put(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

TEST(ReplaceFile, ReplacesThroughAFreshTemporaryFile) {
    Dir d;
    const fs::path file = d.path / "a.json", tmp = d.path / "a.json.tmp";
    put(file, "old");
    put(tmp, "left by a crash");
    ASSERT_TRUE(replace_file(file, tmp, "new", 0666));
    EXPECT_EQ(slurp(file), "new");
    EXPECT_FALSE(fs::exists(tmp));

    // A link where the temporary file goes is removed, never written through.
    const fs::path elsewhere = d.path / "elsewhere";
    put(elsewhere, "keep");
    // tmp is free again here because the first replacement renamed it away; otherwise creating the
    // link would throw.
    fs::create_symlink(elsewhere, tmp);
    ASSERT_TRUE(replace_file(file, tmp, "newer", 0666));
    EXPECT_EQ(slurp(file), "newer");
    EXPECT_EQ(slurp(elsewhere), "keep");
    // symlink_status looks at the entry itself. A check that followed links would miss the case
    // where the link, and not a fresh file, had been renamed onto the target.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(file)));
}

TEST(ReplaceFile, FailuresKeepTheOldFileAndLeaveNoTemporaryFile) {
    Dir d;
    const fs::path file = d.path / "a.json", tmp = d.path / "a.json.tmp";
    put(file, "old");
    // The inner folder keeps tmp from being empty, so not even a call that removes empty
    // directories could clear the way.
    fs::create_directories(tmp / "x");  // a folder where the temporary file would go
    auto r = replace_file(file, tmp, "new", 0666);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), EISDIR);
    EXPECT_EQ(slurp(file), "old");

    // The rename fails (the target is a folder): the written temporary file goes again.
    fs::remove_all(tmp);
    // A regular file cannot be renamed over a directory, so this failure comes only after the
    // temporary file has been written, unlike the one above.
    fs::create_directories(d.path / "folder" / "x");
    r = replace_file(d.path / "folder", tmp, "new", 0666);
    ASSERT_FALSE(r);
    EXPECT_FALSE(fs::exists(tmp));
    // Or it stays with the complete text, when the caller wants it kept.
    r = replace_file(d.path / "folder", tmp, "new", 0666, TempOnFailure::Keep);
    ASSERT_FALSE(r);
    EXPECT_EQ(slurp(tmp), "new");
}

TEST(ReplaceFile, NewFileTakesTheModeLessTheUmask) {
    Dir d;
    // 0600 holds no group or other bits, so a usual umask such as 022 takes nothing away and the
    // expected mode does not depend on the environment.
    ASSERT_TRUE(replace_file(d.path / "secret", d.path / "secret.tmp", "s", 0600));
    struct stat st {};
    ASSERT_EQ(::stat((d.path / "secret").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Under either umask, as root and as another user: a replaced file keeps its mode, a new one gets the
// mode asked for less the umask.
TEST(ReplaceFile, KeepsTheModeOfTheFileItReplaces) {
    // One save: new_mode is what the caller asks for, want is what must be on disk afterwards.
    // With an old file want equals old_mode; without one it is new_mode & ~umask_bits, for example
    // 0666 & ~022 = 0644.
    struct Case {
        int old_mode;  // -1: no file before
        unsigned new_mode;
        mode_t umask_bits;
        int want;
    };
    // The 0400 row replaces a file its owner may not write: a rename needs write permission on the
    // directory, not on the old file.
    const Case cases[] = {
        {0600, 0666, 022, 0600}, {0600, 0666, 0, 0600}, {0640, 0600, 0, 0640}, {0604, 0600, 022, 0604},
        {0644, 0600, 022, 0644}, {0400, 0600, 0, 0400}, {-1, 0600, 0, 0600},   {-1, 0600, 022, 0600},
        {-1, 0666, 022, 0644},   {-1, 0666, 0, 0666},
    };
    // -1 stands for the user running the tests. The second user is added only under root, since
    // switching to another uid needs that privilege.
    std::vector<int> users = {-1};
    if (::geteuid() == 0) users.push_back(static_cast<int>(korvel::testing::kNobodyUid));
    for (int user : users) {
        for (const Case& c : cases) {
            // A fresh directory for each row matters for the -1 rows, which need the target to be
            // absent.
            Dir d;
            const fs::path file = d.path / ".settings.json";
            // put creates the file under the test's own umask, so chmod follows to set the exact
            // mode of the row.
            if (c.old_mode >= 0) {
                put(file, "old");
                ::chmod(file.c_str(), static_cast<mode_t>(c.old_mode));
            }
            // mkdtemp creates the directory with mode 0700, so another user could not enter it,
            // let alone create the temporary file there, before it is handed over. This has to
            // come after the file is set up.
            if (user >= 0)
                korvel::testing::give_to(d.path, korvel::testing::kNobodyUid, korvel::testing::kNobodyGid);
            // The lambda reports through its returned text, empty for success, and the comparison
            // after the call turns that text into a test failure.
            const std::string failed = korvel::testing::in_child(
                c.umask_bits,
                [&]() -> std::string {
                    if (!replace_file(file, d.path / "tmp", "new", c.new_mode)) return "save failed";
                    const int got = korvel::testing::mode_of(file);
                    if (got != c.want) return fmt::format("mode {:04o}", got);
                    return slurp(file) == "new" ? "" : "text";
                },
                user, user);
            // std::oct stays in force for the rest of the stream, so the user prints in decimal
            // and both modes and the umask in octal.
            EXPECT_EQ(failed, "") << "user " << user << ", old " << std::oct << c.old_mode << ", new "
                                  << c.new_mode << ", umask " << c.umask_bits;
        }
    }
}

// A save by root over a user's file leaves it the user's, with its mode, and with no moment in which
// it is open to others.
TEST(ReplaceFile, RootKeepsTheOwnerAndGroupOfTheFileItReplaces) {
    // Giving a file to another user with chown needs root, so without it the starting state cannot
    // be set up.
    if (::geteuid() != 0) GTEST_SKIP() << "cannot run on this machine: needs root";
    Dir d;
    const fs::path file = d.path / "connections.json";
    put(file, "[]");
    ASSERT_EQ(::chown(file.c_str(), korvel::testing::kNobodyUid, korvel::testing::kNobodyGid), 0);
    // 0640 differs from the 0600 passed to replace_file, so the later mode check can tell the kept
    // mode from the requested one.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const std::string failed = korvel::testing::in_child(022, [&]() -> std::string {
        if (!replace_file(file, d.path / "connections.json.tmp", "[1]", 0600)) return "save failed";
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) return "gone";
        if (st.st_uid != korvel::testing::kNobodyUid || st.st_gid != korvel::testing::kNobodyGid)
            return fmt::format("owner {}:{}", st.st_uid, st.st_gid);
        // The mask 07777 also covers the setuid, setgid and sticky bits, so a stray special bit
        // fails the check too.
        if ((st.st_mode & 07777) != 0640) return fmt::format("mode {:04o}", st.st_mode & 07777);
        return "";
    });
    EXPECT_EQ(failed, "");
    EXPECT_EQ(slurp(file), "[1]");
}

// A copy goes through a fixed buffer: a sparse file far larger than any buffer is copied whole, one over
// the limit is refused without touching the target.
TEST(CopyRegularFile, CopiesThroughABufferAndRefusesAFileOverTheLimit) {
    Dir d;
    const fs::path big = d.path / "big", copy = d.path / "copy", tmp = d.path / "copy.tmp";
    {
        // The inner scope closes the stream, so "head" has left its buffer before the file is
        // resized.
        std::ofstream f(big, std::ios::binary);
        f << "head";
    }
    fs::resize_file(big, 3u << 20);  // a hole after the text
    {
        // Append mode writes after the hole, making the file 3 MiB plus 4 bytes. Text on both
        // sides shows that a copy neither stops at the zeros nor shifts what follows them.
        std::ofstream f(big, std::ios::binary | std::ios::app);
        f << "tail";
    }
    ASSERT_TRUE(copy_regular_file(big, copy, tmp, 4u << 20, 0600));
    EXPECT_EQ(slurp(copy), slurp(big));
    EXPECT_EQ(korvel::testing::mode_of(copy), 0600);
    EXPECT_FALSE(fs::exists(tmp));

    put(copy, "earlier");
    // The limit of 1 MiB is below the file's size, and "earlier" in the target shows that the
    // refusal came before any replacement.
    auto r = copy_regular_file(big, copy, tmp, 1u << 20, 0600);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), EFBIG);
    EXPECT_EQ(slurp(copy), "earlier");
    ASSERT_EQ(::mkfifo((d.path / "fifo").c_str(), 0600), 0);
    r = copy_regular_file(d.path / "fifo", copy, tmp, 100, 0600);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), kNotRegularFile);
}

TEST(ReadRegularFile, RegularFilesOnlyAndNoMoreThanTheLimit) {
    Dir d;
    put(d.path / "file", "0123456789");
    // Several reads' worth, with a NUL inside: read whole, byte for byte.
    std::string big(200000, 'x');
    // A NUL in the middle would cut the text short in any code that treats it as a C string.
    big[123456] = '\0';
    put(d.path / "big", big);
    ASSERT_EQ(::mkfifo((d.path / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", d.path / "zero");
    fs::create_symlink("file", d.path / "link");
    // want holds either the full text or the expected error code, so one table serves successes
    // and failures.
    struct Case {
        const char* name;
        std::size_t limit;
        Result<std::string, int> want;
    };
    // The limit is inclusive: 10 bytes pass with a limit of 10 and give EFBIG with 9. Links are
    // followed, so what counts is the kind of file at their end.
    const Case cases[] = {
        {"file", 10, std::string("0123456789")},
        {"link", 10, std::string("0123456789")},
        {"file", 9, err(EFBIG)},
        {"big", big.size(), big},
        {"big", big.size() - 1, err(EFBIG)},
        {"fifo", 100, err(kNotRegularFile)},  // no writer: must not wait for one
        {"zero", 100, err(kNotRegularFile)},  // endless: must not be read at all
        {".", 100, err(EISDIR)},
        {"missing", 100, err(ENOENT)},
    };
    for (const Case& c : cases) {
        auto got = read_regular_file(d.path / c.name, c.limit);
        // This must hold before either result is opened below, as both branches rely on the two
        // sides agreeing on success.
        ASSERT_EQ(got.ok(), c.want.ok()) << c.name;
        if (got.ok()) {
            EXPECT_EQ(*got, *c.want) << c.name;
        } else {
            EXPECT_EQ(got.error(), c.want.error()) << c.name;
        }
    }
}

TEST(ReadRegularPrefix, ReadsTheBeginningOfRegularFilesOnly) {
    Dir d;
    std::string big(200000, 'x');
    big[70000] = '\n';
    put(d.path / "big", big);
    put(d.path / "empty", "");
    ASSERT_EQ(::mkfifo((d.path / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", d.path / "zero");
    fs::create_symlink("big", d.path / "link");
    // Here the limit cuts instead of refusing: a longer file succeeds with its first limit bytes.
    // want_error is 0 for success.
    struct Case {
        const char* name;
        std::size_t limit;
        int want_error;
        std::string want;
    };
    const Case cases[] = {
        {"big", 100000, 0, big.substr(0, 100000)},  // cut at the limit, over two reads
        {"link", 5, 0, big.substr(0, 5)},
        {"big", 1u << 30, 0, big},  // the end comes first
        {"big", 0, 0, ""},
        {"empty", 100, 0, ""},
        {"fifo", 100, kNotRegularFile, ""},  // no writer: must not wait for one
        {"zero", 100, kNotRegularFile, ""},  // endless: never read
        {".", 100, EISDIR, ""},
        {"missing", 100, ENOENT, ""},
    };
    for (const Case& c : cases) {
        std::string got;
        // Text arrives in pieces that are joined here. No piece may be empty, so a limit of 0 or
        // an empty file must succeed without any call carrying text.
        const int e = read_regular_prefix(d.path / c.name, c.limit, [&](std::string_view piece) {
            EXPECT_FALSE(piece.empty()) << c.name;
            got.append(piece);
        });
        EXPECT_EQ(e, c.want_error) << c.name;
        // Also compared on failure, where want is empty: a refused file must not have delivered
        // anything first.
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST(ResolveSavePath, FollowsLinksToTheLastPath) {
    Dir d;
    fs::create_directories(d.path / "dotfiles" / "sub");
    put(d.path / "dotfiles" / "sub" / "real.json", "[]");
    fs::create_symlink("sub/real.json", d.path / "dotfiles" / "hop");     // relative to its own folder
    fs::create_symlink(d.path / "dotfiles" / "hop", d.path / "chained");  // absolute, to another link
    // A link to a missing file still resolves, to the place where a save would create it.
    fs::create_symlink("dotfiles/missing.json", d.path / "dangling");
    fs::create_symlink("loop", d.path / "loop");
    put(d.path / "plain", "x");

    EXPECT_EQ(*resolve_save_path(d.path / "plain"), d.path / "plain");
    EXPECT_EQ(*resolve_save_path(d.path / "absent"), d.path / "absent");
    // Two hops: chained leads to dotfiles/hop, whose relative target is joined to dotfiles and
    // gives dotfiles/sub/real.json. Joined to the directory of chained instead, it would name a
    // file that does not exist.
    EXPECT_EQ(*resolve_save_path(d.path / "chained"), d.path / "dotfiles" / "sub" / "real.json");
    EXPECT_EQ(*resolve_save_path(d.path / "dangling"), d.path / "dotfiles" / "missing.json");
    EXPECT_EQ(resolve_save_path(d.path / "loop").error(), ELOOP);
}

TEST(Base64, EncodeAndSymbolValues) {
    EXPECT_EQ(base64_encode(""), "");
    EXPECT_EQ(base64_encode("f"), "Zg==");
    EXPECT_EQ(base64_encode("fo"), "Zm8=");
    EXPECT_EQ(base64_encode("foo"), "Zm9v");
    EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
    // The explicit length keeps the NUL byte. FF FE 00 splits into the 6-bit values 63, 63, 56, 0,
    // which are the symbols "//4A".
    EXPECT_EQ(base64_encode(std::string("\xff\xfe\x00", 3)), "//4A");
    EXPECT_EQ(base64_symbol_value('A'), 0);
    EXPECT_EQ(base64_symbol_value('z'), 51);
    EXPECT_EQ(base64_symbol_value('9'), 61);
    EXPECT_EQ(base64_symbol_value('+'), 62);
    EXPECT_EQ(base64_symbol_value('/'), 63);
    // Padding is not a symbol, so it gives -1 like any foreign character; '-' from the URL-safe
    // alphabet is refused as well.
    EXPECT_EQ(base64_symbol_value('='), -1);
    EXPECT_EQ(base64_symbol_value('-'), -1);
    EXPECT_EQ(base64_symbol_value(0xC3), -1);
}
