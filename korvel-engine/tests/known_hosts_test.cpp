// Pinned bastion host keys: the file, the check and the pin.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine_fixture.hpp"

#include "ssh.hpp"

namespace fs = std::filesystem;
using namespace korvel::engine;
using korvel::engine::testing::read_file;
using korvel::engine::testing::write_file;

namespace {

// Exercises the pin store for bastion host keys from both ends. record_known_host adds a name and
// fingerprint to a JSON file, load_known_hosts reads it back, and ssh_check_host_key compares an
// offered key with what the file holds and leaves a verdict in its handler. Tests compare the
// file's exact bytes as well as the results, because a refused or repeated pin must leave the file
// as it was. Tests that write pins successfully do so in a TempDir of their own, so they share no
// file and can run in any order.
const std::string fp_a = "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU";
const std::string fp_b = "SHA256:LCa0a2j/xo/5m0U8HTBBNBNCLXBkg7+g+YpeiGJm564";

struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // string and not a literal.
        std::string t = (fs::temp_directory_path() / "korvel-kh-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the test program. Links are removed as links, so the target of a link to
        // /dev/zero is not touched.
        fs::remove_all(path, ec);
    }
};

HostKeyVerdict check(const fs::path& file, const std::string& bastion, OfferedHostKey key,
                     bool* accepted = nullptr) {
    // A fresh handler for each call, so no verdict carries over from an earlier check. The
    // returned bool and the stored verdict are separate results; passing `accepted` lets a test
    // confirm that they agree.
    BastionHandler h{file, bastion};
    bool a = ssh_check_host_key(h, key);
    if (accepted) *accepted = a;
    return h.verdict->get();
}

}  // namespace

TEST(KnownHosts, FingerprintIsUnpaddedBase64OfTheDigest) {
    // SHA-256 of the empty string.
    const unsigned char d[32] = {0xe3, 0xb0, 0xc4, 0x42, 0x98, 0xfc, 0x1c, 0x14, 0x9a, 0xfb, 0xf4,
                                 0xc8, 0x99, 0x6f, 0xb9, 0x24, 0x27, 0xae, 0x41, 0xe4, 0x64, 0x9b,
                                 0x93, 0x4c, 0xa4, 0x95, 0x99, 0x1b, 0x78, 0x52, 0xb8, 0x55};
    EXPECT_EQ(fingerprint_of_digest(d, 32), fp_a);
    // "SHA256:" takes 7 characters, and 32 bytes are 256 bits, which need 43 base64 characters at
    // 6 bits each: 50 in all. Padding would make it 51.
    EXPECT_EQ(fp_a.size(), 50u);
}

TEST(KnownHosts, BastionNames) {
    SshProfile p{"Bastion.example", 22, "op", SshAuthPassword{}};
    EXPECT_EQ(bastion_name(p), "Bastion.example:22");
    EXPECT_EQ(login_name(p), "op@Bastion.example:22");
    p.host = "fd00::1";
    p.port = 2222;
    // An IPv6 host gets no brackets. The result is the key under which a pin is stored, so another
    // spelling would no longer find existing pins.
    EXPECT_EQ(bastion_name(p), "fd00::1:2222");
}

TEST(KnownHosts, FirstPinCreatesFoldersAndTheWrittenLayout) {
    TempDir t;
    auto file = t.path / "cfg" / "korvel" / "ssh_known_hosts.json";
    ASSERT_TRUE(record_known_host(file, "bastion:22", fp_a).ok());
    EXPECT_EQ(read_file(file), "{\n  \"bastion:22\": \"" + fp_a + "\"\n}");
    // Added second but expected first: entries are written in name order, not in the order of
    // pinning.
    ASSERT_TRUE(record_known_host(file, "alpha:22", fp_b).ok());
    EXPECT_EQ(read_file(file), "{\n  \"alpha:22\": \"" + fp_b + "\",\n  \"bastion:22\": \"" + fp_a + "\"\n}");
    // No temporary file is left next to it.
    std::size_t n = 0;
    for (auto& e : fs::directory_iterator(file.parent_path())) n += e.is_regular_file();
    EXPECT_EQ(n, 1u);
}

// The pins are configuration: a new file is its owner's alone whatever the umask, and a pin added later
// keeps the mode the owner gave the file.
TEST(KnownHosts, ANewFileIsPrivateAndAReplacedOneKeepsItsMode) {
    TempDir t;
    auto file = t.path / "ssh_known_hosts.json";
    // With an empty umask nothing is masked off, so the 0600 below can only come from the mode the
    // code asks for. The mask belongs to the whole process and is put back before the first
    // ASSERT, which would otherwise leave the test early with it still changed.
    const mode_t was = ::umask(0);
    const bool pinned = record_known_host(file, "bastion:22", fp_a).ok();
    ::umask(was);
    ASSERT_TRUE(pinned);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // 0640 differs from the mode of a new file, so a replacement that did not copy the old mode
    // would show.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(record_known_host(file, "alpha:22", fp_b).ok());
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(KnownHosts, NamesAreEscapedAndCompareExactly) {
    TempDir t;
    auto file = t.path / "k.json";
    ASSERT_TRUE(record_known_host(file, "a\"b\\c\x01:22", fp_a).ok());
    EXPECT_EQ(read_file(file), "{\n  \"a\\\"b\\\\c\\u0001:22\": \"" + fp_a + "\"\n}");
    auto hosts = load_known_hosts(file);
    ASSERT_TRUE(hosts.ok());
    EXPECT_EQ(hosts->at("a\"b\\c\x01:22"), fp_a);
    // Another letter case or port is another bastion.
    EXPECT_EQ(check(file, "A\"b\\c\x01:22", {false, fp_b}),
              HostKeyVerdict(host_key_verdict::Accepted{fp_b, true}));
}

TEST(KnownHosts, ChecksAgainstThePin) {
    TempDir t;
    auto file = t.path / "k.json";
    bool accepted = false;
    // The second field of Accepted is true when the name has no pin yet, and false once the
    // offered key matches a stored one.
    EXPECT_EQ(check(file, "b:22", {false, fp_a}, &accepted),
              HostKeyVerdict(host_key_verdict::Accepted{fp_a, true}));
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(fs::exists(file));  // checking never writes
    ASSERT_TRUE(record_known_host(file, "b:22", fp_a).ok());
    EXPECT_EQ(check(file, "b:22", {false, fp_a}, &accepted),
              HostKeyVerdict(host_key_verdict::Accepted{fp_a, false}));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(check(file, "b:22", {false, fp_b}, &accepted),
              HostKeyVerdict(host_key_verdict::Mismatch{fp_a, fp_b}));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(check(file, "b:2222", {false, fp_b}), HostKeyVerdict(host_key_verdict::Accepted{fp_b, true}));
    // A true first field marks a host certificate, which is refused even though this name has a
    // pin.
    EXPECT_EQ(check(file, "b:22", {true, ""}, &accepted),
              HostKeyVerdict(host_key_verdict::Refused{"the bastion sent a host certificate"}));
    EXPECT_FALSE(accepted);
}

TEST(KnownHosts, AStoredValueInAnotherFormIsAMismatch) {
    TempDir t;
    auto file = t.path / "k.json";
    // This loads as an ordinary string but equals no fingerprint. It must still count as a pin:
    // treating it as absent would accept the offered key as new.
    const std::string line = "b ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIHx";
    write_file(file, "{\"b:22\": \"" + line + "\"}");
    EXPECT_EQ(check(file, "b:22", {false, fp_a}), HostKeyVerdict(host_key_verdict::Mismatch{line, fp_a}));
}

TEST(KnownHosts, SameKeyAgainDoesNotRewrite) {
    TempDir t;
    auto file = t.path / "k.json";
    // The spacing differs from the written layout, so a rewrite would change the bytes even where
    // the file time is too coarse to show it.
    write_file(file, "{ \"b:22\" :\"" + fp_a + "\" }");
    auto before = fs::last_write_time(file);
    ASSERT_TRUE(record_known_host(file, "b:22", fp_a).ok());
    EXPECT_EQ(fs::last_write_time(file), before);
    EXPECT_EQ(read_file(file), "{ \"b:22\" :\"" + fp_a + "\" }");
}

TEST(KnownHosts, AConflictingPinKeepsTheFirst) {
    TempDir t;
    auto file = t.path / "k.json";
    ASSERT_TRUE(record_known_host(file, "b:22", fp_a).ok());
    auto r = record_known_host(file, "b:22", fp_b);
    ASSERT_FALSE(r.ok());
    // The conflict carries the fingerprint already stored, not the one just offered.
    EXPECT_EQ(r.error(), PinError(PinConflict{fp_a}));
    EXPECT_EQ(read_file(file), "{\n  \"b:22\": \"" + fp_a + "\"\n}");
}

TEST(KnownHosts, EmptyObjectIsNoPinsAndIsRewrittenInLayout) {
    TempDir t;
    auto file = t.path / "k.json";
    write_file(file, " {\t}\n");
    auto hosts = load_known_hosts(file);
    ASSERT_TRUE(hosts.ok());
    EXPECT_TRUE(hosts->empty());
    ASSERT_TRUE(record_known_host(file, "b:22", fp_a).ok());
    EXPECT_EQ(read_file(file), "{\n  \"b:22\": \"" + fp_a + "\"\n}");
}

TEST(KnownHosts, LaterDuplicateCounts) {
    TempDir t;
    auto file = t.path / "k.json";
    write_file(file, "{\"b:22\": \"x\", \"b:22\": \"" + fp_a + "\"}");
    auto hosts = load_known_hosts(file);
    ASSERT_TRUE(hosts.ok());
    EXPECT_EQ(hosts->at("b:22"), fp_a);
}

TEST(KnownHosts, InvalidFilesRefuseEveryKeyAndStayUntouched) {
    // An empty or blank file is in this list, while an object without entries is valid and means
    // no pins.
    const std::vector<std::string> bad = {
        "", "  \n", "[]", "{\"b:22\": 5}", "{} x", "{\"b:22\": \"a\",}", "\xEF\xBB\xBF{}"};
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        TempDir t;
        auto file = t.path / "k.json";
        write_file(file, text);
        auto hosts = load_known_hosts(file);
        ASSERT_FALSE(hosts.ok());
        // rfind with position 0 matches only at the start, so this is a prefix test that leaves
        // the parser's own wording open.
        EXPECT_EQ(hosts.error().rfind(file.string() + " is not valid: ", 0), 0u) << hosts.error();
        auto v = check(file, "b:22", {false, fp_a});
        ASSERT_TRUE(std::holds_alternative<host_key_verdict::Refused>(v));
        // The load error becomes the reason for refusal. Were a damaged file taken for one without
        // pins, any key would be accepted as new.
        EXPECT_EQ(std::get<host_key_verdict::Refused>(v).reason, hosts.error());
        auto r = record_known_host(file, "b:22", fp_a);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(std::get<std::string>(r.error()), hosts.error());
        EXPECT_EQ(read_file(file), text);
    }
}

TEST(KnownHosts, UnreadableFileIsAnIoError) {
    TempDir t;
    auto file = t.path / "k.json";
    // Reading a folder as a file fails for root too, unlike a file whose permissions were taken
    // away.
    fs::create_directory(file);  // a folder in its place
    auto hosts = load_known_hosts(file);
    ASSERT_FALSE(hosts.ok());
    EXPECT_EQ(hosts.error().rfind(file.string() + ": ", 0), 0u) << hosts.error();
    EXPECT_EQ(hosts.error().find("not valid"), std::string::npos);
}

// Neither a FIFO nor an endless device in place of the file may hold up a check; each refuses the key.
TEST(KnownHosts, WhatIsNoRegularFileIsRefusedAtOnce) {
    TempDir t;
    // A plain blocking open of a FIFO waits for a writer, and reading /dev/zero to its end never
    // finishes, so the file type has to be settled before either can happen.
    ASSERT_EQ(::mkfifo((t.path / "fifo.json").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", t.path / "zero.json");
    for (const char* name : {"fifo.json", "zero.json"}) {
        auto file = t.path / name;
        auto hosts = load_known_hosts(file);
        ASSERT_FALSE(hosts.ok()) << name;
        EXPECT_EQ(hosts.error(), file.string() + ": not a regular file");
        auto v = check(file, "b:22", {false, fp_a});
        EXPECT_TRUE(std::holds_alternative<host_key_verdict::Refused>(v)) << name;
        EXPECT_FALSE(record_known_host(file, "b:22", fp_a).ok()) << name;
    }
    // The failed pin must not have put a regular file in place of the link.
    EXPECT_TRUE(fs::is_symlink(t.path / "zero.json"));
}

TEST(KnownHosts, APinIsSavedThroughALinkedFile) {
    TempDir t;
    fs::create_directories(t.path / "dotfiles");
    // The link dangles at first: its folder exists, but hosts.json is created by the pin. Renaming
    // a new file onto k.json itself would replace the link and leave the target without the entry.
    fs::create_symlink(t.path / "dotfiles" / "hosts.json", t.path / "k.json");
    ASSERT_TRUE(record_known_host(t.path / "k.json", "b:22", fp_a).ok());
    EXPECT_TRUE(fs::is_symlink(t.path / "k.json"));
    EXPECT_EQ(load_known_hosts(t.path / "dotfiles" / "hosts.json")->at("b:22"), fp_a);
}

TEST(KnownHosts, PinFailsWhenTheFolderCannotBeMade) {
    // Missing (so no pins) but impossible to create, even for root.
    const fs::path folder = "/proc/korvel-no-such-folder/sub";
    auto r = record_known_host(folder / "k.json", "b:22", fp_a);
    ASSERT_FALSE(r.ok());
    // The message starts with the folder and not the file, which shows that creating the folder is
    // the step that failed.
    EXPECT_EQ(std::get<std::string>(r.error()).rfind(folder.string() + ": ", 0), 0u)
        << std::get<std::string>(r.error());
}

TEST(KnownHosts, ConcurrentPinsLoseNoEntry) {
    TempDir t;
    auto file = t.path / "k.json";
    std::vector<std::thread> threads;
    // 8 threads with 10 distinct names each give 80 entries. Adding a pin keeps the entries
    // already there, so two overlapping updates that both started from the same old content would
    // drop one of the names.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            for (int j = 0; j < 10; ++j)
                EXPECT_TRUE(record_known_host(file, fmt::format("h{}-{}:22", i, j), fp_a).ok());
        });
    for (auto& th : threads) th.join();
    auto hosts = load_known_hosts(file);
    ASSERT_TRUE(hosts.ok());
    EXPECT_EQ(hosts->size(), 80u);
}

TEST(KnownHosts, KeyPathExpansion) {
    struct Case {
        std::string path;
        // A pointer and not a string, so that a null home can be told from an empty one; both
        // leave the path unchanged.
        const char* home;
        std::string want;
    };
    // Only a leading ~ followed by a slash or backslash is expanded, and just that separator
    // becomes a slash: ~\keys\id gives /home/op/keys\id. A lone ~ and ~op stay as typed.
    const std::vector<Case> cases = {
        {"~/.ssh/id_ed25519", "/home/op", "/home/op/.ssh/id_ed25519"},
        {"~\\keys\\id", "/home/op", "/home/op/keys\\id"},
        {"~", "/home/op", "~"},
        {"~op/.ssh/id", "/home/op", "~op/.ssh/id"},
        {"~/.ssh/id", "", "~/.ssh/id"},
        {"~/.ssh/id", nullptr, "~/.ssh/id"},
        {"/etc/key", "/home/op", "/etc/key"},
    };
    for (const auto& c : cases) EXPECT_EQ(expand_key_path(c.path, c.home).string(), c.want) << c.path;
}
