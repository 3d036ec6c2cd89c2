// The secret store: the one-time choice without a keychain, the encrypted file back-end with its
// files and failures, Base64, and the memory back-end. No session bus is ever used here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <cstdlib>
#include <thread>
#include <vector>

#include "capturing_logger.hpp"
#include "korvel/core/base64.hpp"
#include "model/desktop/logging.hpp"
#include "model/desktop/secrets.hpp"
#include "model/saved/files.hpp"
#include "model/saved/profiles.hpp"
#include "model/saved/settings.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using testing::slurp;
using testing::spit;
using testing::TempDir;

// stat follows symbolic links, so a link reports the mode of its target. The mask 07777 keeps the
// permission bits with setuid, setgid and sticky, and drops the file type. If stat fails, the
// zeroed struct makes this return 0 after a non-fatal test failure.
unsigned file_mode(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Every test here runs without a session bus, so the choice can never reach a real keychain.
class SecretsTest : public ::testing::Test {
  protected:
    // The runtime folder is pointed at a path that is not created, because a bus client may look
    // for a default socket there once the address variable is gone. Both variables must be set
    // before a test makes its first store choice.
    void SetUp() override {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::setenv("XDG_RUNTIME_DIR", (dir.path() / "no-runtime").c_str(), 1);
        logger = core::testing::install_capturing_logger();
    }
    // Taking drains the logger, so a call reports only what was logged since the one before. Some
    // tests therefore call it and drop the result, to start from an empty list before the step
    // they check.
    std::vector<core::testing::Captured> take_records() { return logger->take(); }
    std::filesystem::path config() const { return dir.path() / "cfg" / "korvel-app"; }
    std::filesystem::path key_file() const { return config() / "secret.key"; }
    std::filesystem::path secrets_file() const { return config() / "secrets.enc.json"; }
    // The folder as the program makes it: its owner's alone.
    void make_config() const {
        // create_directories applies the process's umask, so the mode is set in a second step;
        // owner_all gives 0700 whatever the mask was.
        std::filesystem::create_directories(config());
        std::filesystem::permissions(config(), std::filesystem::perms::owner_all);
    }

    // This goes straight to the file back-end and skips the keychain choice of SecretStoreCell, so
    // it adds no keychain warning to the records. A failed open is reported here and gives null,
    // which is why callers assert the pointer before they use it.
    std::unique_ptr<FileSecretStore> open_file_store() {
        auto s = open_encrypted_file_store(config());
        EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error());
        return s.ok() ? std::move(s).value() : nullptr;
    }

    // gtest builds a new fixture for each test, so each one starts with its own empty folder.
    // Neither "cfg" nor the config folder inside it exists until a test or the store creates it.
    TempDir dir;
    core::testing::CapturingLogger* logger = nullptr;
};

TEST(SecretEntryName, IdColonKind) {
    // The name is also the member key in the secrets file. A colon inside the id is not escaped:
    // "a:b" simply gives "a:b:ssh-key-passphrase", with the kind after the last colon.
    EXPECT_EQ(secret_entry_name("plc-7", SecretKind::SshPassword), "plc-7:ssh-password");
    EXPECT_EQ(secret_entry_name("a:b", SecretKind::SshKeyPassphrase), "a:b:ssh-key-passphrase");
}

TEST(Base64, EncodesAndDecodesStandardVectors) {
    // The last case covers the two symbols that differ in the URL-safe alphabet. FB FF 00 splits
    // into the six-bit values 62, 63, 60 and 0, which are "+", "/", "8" and "A". Its length is
    // passed explicitly because a plain C string would end at the zero byte.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFB\xFF\x00", 3), "+/8A"},
    };
    for (const auto& [plain, text] : cases) {
        EXPECT_EQ(core::base64_encode(plain), text);
        auto back = base64_decode_strict(text);
        ASSERT_TRUE(back.ok()) << text << ": " << back.error();
        EXPECT_EQ(*back, plain);
    }
}

TEST(Base64, StrictDecodingFailures) {
    // Messages give the symbol as a decimal byte value and a zero-based offset. For unused bits:
    // in "Zh==" the "h" is 33, binary 100001, but one byte needs only its top two bits, so the low
    // four must be zero; "g", 32, passes. In "Zm9=" the "9" is 61, binary 111101, whose low two
    // bits must be zero; "8", 60, passes.
    const std::pair<std::string, std::string> cases[] = {
        {"Zg", "Invalid padding"},                                              // padding required
        {"Zg=", "Invalid padding"},                                             // too short a pad
        {"Zm8==", "Invalid padding"},                                           // too long a pad
        {"Z===", "Invalid input length: 4"},                                    // one symbol holds no byte
        {"Zh==", "Invalid last symbol 104 ('h') at offset 1, decoded as 33."},  // unused bits set
        {"Zm9=", "Invalid last symbol 57 ('9') at offset 2, decoded as 61."},
        {"Zg=A", "Invalid symbol 61, offset 2."},  // "=" inside the text
        {"Z g=", "Invalid symbol 32, offset 1."},
        {"Zm9v\n", "Invalid symbol 10, offset 4."},
        {"Zm-v", "Invalid symbol 45, offset 2."},  // URL-safe alphabet refused
    };
    // The whole message is compared, because a damaged entry in the secrets file hands this same
    // text on to the caller of get.
    for (const auto& [text, message] : cases) {
        auto r = base64_decode_strict(text);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error(), message) << text;
    }
}

TEST(SecretFile, RendersPrettyObjectAndReadsItBack) {
    // An empty map has no line breaks at all. The file holds exactly this text once its last entry
    // is deleted.
    EXPECT_EQ(render_secret_file({}), "{}");
    // The map is an ordered list of pairs, so the comparison after reading back also checks the
    // order of the members. The second key holds quotes, to show that they are escaped on writing
    // and restored on reading.
    SecretFileMap map = {{"a:ssh-password", "QUJD"}, {"foreign \"key\"", "x"}};
    std::string text = render_secret_file(map);
    EXPECT_EQ(text, "{\n  \"a:ssh-password\": \"QUJD\",\n  \"foreign \\\"key\\\"\": \"x\"\n}");
    auto back = parse_secret_file(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, map);
}

TEST(SecretFile, ReaderRules) {
    // A repeated key keeps its first position but takes its last value: k=1, j=2, k=3 reads as
    // k=3, j=2. The order matters because the comparison below is order-sensitive. White space
    // around the object is accepted.
    auto dup = parse_secret_file(" {\"k\": \"1\", \"j\": \"2\", \"k\": \"3\"} \n");
    ASSERT_TRUE(dup.ok()) << dup.error();
    EXPECT_EQ(*dup, (SecretFileMap{{"k", "3"}, {"j", "2"}}));  // the last value of a repeated key

    // The cases are a top-level array, a number and a null as values, text after the closing
    // brace, and no text at all. Even the empty input must report a line and a column.
    for (std::string_view bad : {"[]", "{\"k\": 1}", "{\"k\": \"v\"} x", "", "{\"k\": null}"}) {
        auto r = parse_secret_file(bad);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_NE(r.error().find(" at line "), std::string::npos) << r.error();
        EXPECT_NE(r.error().find(" column "), std::string::npos) << r.error();
    }
}

TEST_F(SecretsTest, CellWithoutFolderKeepsSecretsInMemory) {
    SecretStoreCell cell;
    // The back-end is chosen at the first operation, not at construction, so the cell has no kind
    // until the set below.
    EXPECT_EQ(cell.kind(), std::nullopt);
    ASSERT_TRUE(cell.set("c1", SecretKind::SshPassword, "pw").ok());
    EXPECT_EQ(cell.kind(), SecretStoreKind::Memory);
    // get returns a result that wraps an optional. An entry that is absent is a success holding
    // nullopt; only a real failure makes ok() false.
    EXPECT_EQ(*cell.get("c1", SecretKind::SshPassword), std::optional<std::string>("pw"));
    EXPECT_EQ(*cell.get("c1", SecretKind::SshKeyPassphrase), std::nullopt);
    ASSERT_TRUE(cell.delete_secret("c1", SecretKind::SshPassword).ok());
    EXPECT_EQ(*cell.get("c1", SecretKind::SshPassword), std::nullopt);
    // Deleting an entry that is already gone counts as success, so callers need not check for it
    // first.
    EXPECT_TRUE(cell.delete_secret("c1", SecretKind::SshPassword).ok());
    // A cell without a folder takes the memory back-end silently; the warning about a missing
    // keychain belongs to the choice of the encrypted file. Nothing may reach the disk either.
    EXPECT_TRUE(take_records().empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(SecretsTest, FirstStartWithoutKeychainCreatesKeyThenSecretsFile) {
    ::umask(0);  // the modes must not depend on the process's mask
    auto cell = std::make_shared<SecretStoreCell>(config());
    EXPECT_FALSE(std::filesystem::exists(config()));  // creation does no work

    // A mere read is enough to run the choice, which creates the folder and the 32-byte key. The
    // secrets file is left out until the first set, so a missing file simply means that there are
    // no entries.
    auto none = cell->get("plc", SecretKind::SshPassword);
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_EQ(*none, std::nullopt);
    EXPECT_EQ(cell->kind(), SecretStoreKind::EncryptedFile);
    EXPECT_EQ(std::filesystem::file_size(key_file()), 32u);
    EXPECT_EQ(file_mode(key_file()), 0600u);
    EXPECT_FALSE(std::filesystem::exists(secrets_file()));

    auto records = take_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::Warn);
    EXPECT_EQ(records[0].target, "secrets");
    EXPECT_EQ(records[0].message,
              "no usable OS keychain (no D-Bus session bus); secrets are kept in an encrypted file instead");

    ASSERT_TRUE(cell->set("plc", SecretKind::SshPassword, "s3cret").ok());
    EXPECT_EQ(file_mode(secrets_file()), 0600u);
    EXPECT_FALSE(std::filesystem::exists(temp_path_for(secrets_file())));
    // The source shares ownership of the cell and reads through it, so it sees the value that was
    // just set without opening a store of its own.
    CellSecretSource source(cell);
    EXPECT_EQ(*source.get("plc", SecretKind::SshPassword), std::optional<std::string>("s3cret"));
    ::umask(022);
}

TEST_F(SecretsTest, SecondStartReusesTheKeyAndDecryptsEarlierSecrets) {
    {
        // The inner scope destroys the first cell before the second is made, so the values read
        // below can come only from the files. The passphrase holds two-byte UTF-8 characters, to
        // show that the bytes survive the round trip.
        SecretStoreCell first(config());
        ASSERT_TRUE(first.set("a", SecretKind::SshPassword, "one").ok());
        ASSERT_TRUE(first.set("a", SecretKind::SshKeyPassphrase, "gr\xC3\xBC\xC3\x9F").ok());
    }
    std::string key_before = slurp(key_file());
    SecretStoreCell second(config());
    EXPECT_EQ(*second.get("a", SecretKind::SshPassword), std::optional<std::string>("one"));
    EXPECT_EQ(*second.get("a", SecretKind::SshKeyPassphrase),
              std::optional<std::string>("gr\xC3\xBC\xC3\x9F"));
    // Reusing the key byte for byte is what keeps earlier entries readable; a new key would make
    // them all fail to decrypt.
    EXPECT_EQ(slurp(key_file()), key_before);
}

TEST_F(SecretsTest, MissingEntriesAndDeletesLeaveTheFileUnwritten) {
    auto store = open_file_store();
    ASSERT_TRUE(store);
    EXPECT_EQ(*store->get("x", SecretKind::SshPassword), std::nullopt);  // no file at all
    EXPECT_TRUE(store->delete_secret("x", SecretKind::SshPassword).ok());
    EXPECT_FALSE(std::filesystem::exists(secrets_file()));

    ASSERT_TRUE(store->set("y", SecretKind::SshPassword, "v").ok());
    std::string before = slurp(secrets_file());
    // Comparing the text alone would not notice a save that writes the same bytes again. A save
    // that puts a new file in place changes the inode number, so equal numbers show that neither
    // the delete nor the get wrote.
    struct stat st1 {};
    ::stat(secrets_file().c_str(), &st1);
    EXPECT_TRUE(store->delete_secret("x", SecretKind::SshPassword).ok());
    EXPECT_EQ(*store->get("x", SecretKind::SshPassword), std::nullopt);
    struct stat st2 {};
    ::stat(secrets_file().c_str(), &st2);
    EXPECT_EQ(st1.st_ino, st2.st_ino);  // not replaced by a new file
    EXPECT_EQ(slurp(secrets_file()), before);

    EXPECT_TRUE(store->delete_secret("y", SecretKind::SshPassword).ok());
    // Deleting the last entry leaves an empty object and does not remove the file.
    EXPECT_EQ(slurp(secrets_file()), "{}");
    EXPECT_EQ(*store->get("y", SecretKind::SshPassword), std::nullopt);
}

// A secret that would take the file past what loading reads is refused, and the file keeps every secret
// it held: after a restart they are all still readable.
TEST_F(SecretsTest, ASecretThatWouldOutgrowTheFileIsRefused) {
    {
        auto store = open_file_store();
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->set("kept", SecretKind::SshPassword, "hunter2").ok());
    }
    // Filled close to the limit with members of the file's own form.
    std::string text = slurp(secrets_file());
    // The text now ends after the last member's line break. Each filler starts with its own comma,
    // so the result stays valid JSON.
    text.pop_back();  // the closing brace
    const std::string filler(4000, 'A');
    // The 64 covers a filler's name and punctuation, and 2,048 bytes are held back so that the
    // file itself still loads. With the limit of 8,388,608 bytes the loop ends with about 3,000
    // bytes free. The new secret needs more: 4,096 bytes plus 28 of nonce and tag are 4,124, which
    // take 5,500 in Base64.
    for (int i = 0; text.size() + filler.size() + 64 < kSecretsFileLimit - 2048; ++i)
        text += ",\n  \"filler-" + std::to_string(i) + ":ssh-password\": \"" + filler + "\"";
    text += "\n}";
    spit(secrets_file(), text);
    // A new store is opened because one that had already read the file could answer from its cache
    // and miss the filler.
    auto store = open_file_store();
    ASSERT_TRUE(store);
    const auto refused = store->set("new", SecretKind::SshPassword, std::string(4096, 'p'));
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("more than the 8,388,608 bytes"), std::string::npos) << refused.error();
    EXPECT_EQ(slurp(secrets_file()), text);
    // The refused secret must not linger in the cache either, or it would seem saved until the
    // next start.
    EXPECT_EQ(*store->get("new", SecretKind::SshPassword), std::nullopt);
    auto again = open_file_store();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again->get("kept", SecretKind::SshPassword), std::optional<std::string>("hunter2"));
}

// Each sealing uses a new nonce, so the same secret gives a different text the second time. The
// size checks show that the old member was replaced and not joined by a second one.
TEST_F(SecretsTest, SettingTwiceReplacesTheMemberWithAFreshNonce) {
    auto store = open_file_store();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set("c", SecretKind::SshPassword, "same").ok());
    auto first = store->load_secret_file();
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(store->set("c", SecretKind::SshPassword, "same").ok());
    auto second = store->load_secret_file();
    ASSERT_TRUE(second.ok());
    ASSERT_EQ(first->size(), 1u);
    ASSERT_EQ(second->size(), 1u);
    EXPECT_EQ((*second)[0].first, "c:ssh-password");
    EXPECT_NE((*first)[0].second, (*second)[0].second);
    // The file holds no plain text.
    EXPECT_EQ(slurp(secrets_file()).find("same"), std::string::npos);
}

TEST_F(SecretsTest, EmptySecretIsNonceAndTagOnly) {
    auto store = open_file_store();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set("e", SecretKind::SshPassword, "").ok());
    auto map = store->load_secret_file();
    ASSERT_TRUE(map.ok());
    // A 12-byte nonce and a 16-byte tag make 28 bytes. Nine groups of three give 36 symbols, and
    // the byte left over gives two more and "==", so 40 in all.
    const std::string& member = (*map)[0].second;
    EXPECT_EQ(member.size(), 40u);
    EXPECT_TRUE(member.ends_with("=="));
    EXPECT_EQ(base64_decode_strict(member)->size(), 28u);
    auto fresh = open_file_store();  // no cache
    // An empty secret is a stored value and must come back as an empty string, not as nullopt,
    // which means that there is no entry.
    EXPECT_EQ(*fresh->get("e", SecretKind::SshPassword), std::optional<std::string>(""));
}

TEST_F(SecretsTest, KeyOfWrongLengthFailsEveryOperationAndStaysUnchanged) {
    // The lengths lie one below and one above the 32 bytes of a good key. A key of the wrong
    // length may still belong to stored secrets, so it is reported and kept, unlike an empty one.
    for (std::size_t length : {31u, 33u}) {
        std::filesystem::remove_all(config());
        make_config();
        std::string key(length, 'k');
        spit(key_file(), key);
        // The key is made private first. Otherwise the warning about a key open to others could
        // add a record and upset the count below.
        std::filesystem::permissions(
            key_file(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        SecretStoreCell cell(config());
        // The second round shows that later calls get the same error. The six failing operations
        // still leave only two records, so the failure is logged once and not per call.
        for (int round = 0; round < 2; ++round) {
            auto g = cell.get("c", SecretKind::SshPassword);
            ASSERT_FALSE(g.ok());
            EXPECT_EQ(g.error(), "secret.key is corrupt (wrong length)");
            auto s = cell.set("c", SecretKind::SshPassword, "v");
            ASSERT_FALSE(s.ok());
            EXPECT_EQ(s.error(), "secret.key is corrupt (wrong length)");
            auto d = cell.delete_secret("c", SecretKind::SshPassword);
            ASSERT_FALSE(d.ok());
            EXPECT_EQ(d.error(), "secret.key is corrupt (wrong length)");
        }
        // A failed choice leaves the cell without a kind; it does not fall back to memory, where
        // secrets would be lost at exit.
        EXPECT_EQ(cell.kind(), std::nullopt);
        EXPECT_EQ(slurp(key_file()), key);
        EXPECT_FALSE(std::filesystem::exists(secrets_file()));
        auto records = take_records();
        ASSERT_EQ(records.size(), 2u);  // the keychain warning, then one error for the choice
        EXPECT_EQ(records[1].level, Level::Error);
        EXPECT_EQ(records[1].target, "secrets");
        EXPECT_EQ(records[1].message,
                  "can't open the encrypted secret file: secret.key is corrupt (wrong length)");
    }
}

// An empty key file, left by a start that died before writing the key, is replaced: nothing was ever
// encrypted with it.
TEST_F(SecretsTest, EmptyKeyFileIsReplacedByANewKey) {
    make_config();
    spit(key_file(), "");
    // With mode 0600 the empty key gives no warning about its mode, so the single record expected
    // below is the one about the replacement.
    std::filesystem::permissions(key_file(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    take_records();
    {
        auto store = open_file_store();
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->set("a", SecretKind::SshPassword, "v").ok());
    }
    EXPECT_EQ(std::filesystem::file_size(key_file()), 32u);
    EXPECT_EQ(file_mode(key_file()), 0600u);
    auto records = take_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::Warn);
    EXPECT_EQ(records[0].message, key_file().string() + " was empty; a new key is created");
    // Opening once more shows that the new key was really written: the secret sealed under it
    // still decrypts.
    auto again = open_file_store();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again->get("a", SecretKind::SshPassword), std::optional<std::string>("v"));
}

TEST_F(SecretsTest, KeyFileThatIsNotOursIsRefusedAndKept) {
    std::filesystem::create_directories(config());
    // A symbolic link, even to a well-formed key, and a folder.
    spit(dir.path() / "elsewhere.key", std::string(32, 'k'));
    // The target is a regular file of the right length, so the refusal can only come from the link
    // itself and not from the key's content.
    std::filesystem::create_symlink(dir.path() / "elsewhere.key", key_file());
    auto linked = open_encrypted_file_store(config());
    ASSERT_FALSE(linked.ok());
    EXPECT_EQ(linked.error(), kKeyNotOwnedText);
    EXPECT_TRUE(std::filesystem::is_symlink(key_file()));

    // remove takes away the link and not its target, which frees the name for the folder case.
    std::filesystem::remove(key_file());
    std::filesystem::create_directory(key_file());
    auto folder = open_encrypted_file_store(config());
    ASSERT_FALSE(folder.ok());
    EXPECT_TRUE(std::filesystem::is_directory(key_file()));
}

TEST_F(SecretsTest, FolderAndKeyAreCreatedForTheOwnerOnly) {
    ::umask(0);  // the modes must not depend on the process's mask
    auto store = open_file_store();
    ::umask(022);
    ASSERT_TRUE(store);
    EXPECT_EQ(file_mode(config()), 0700u);
    EXPECT_EQ(file_mode(key_file()), 0600u);
    // Nothing but the key is left in the folder: the temporary file it was written to is gone.
    std::vector<std::string> names;
    // The whole list is compared, so a stray file of any name would fail the test.
    for (const auto& e : std::filesystem::directory_iterator(config())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"secret.key"});
}

// Opens the store in a process that may not write a single byte to any file: the first write kills it.
void open_with_no_room_for_files(const std::filesystem::path& folder) {
    // Value initialisation sets both limits to 0 bytes. Creating an empty file is still allowed,
    // but the first byte written raises SIGXFSZ, whose default action ends the process. The
    // temporary key is therefore left behind empty.
    rlimit none{};
    ::setrlimit(RLIMIT_FSIZE, &none);
    (void)open_encrypted_file_store(folder);
    // This is reached only if nothing was written. Exit status 0 does not match KilledBySignal, so
    // the test then fails instead of passing unnoticed.
    std::_Exit(0);
}

// A start that dies while it writes the new key (here: the file size limit kills it at the first
// byte) must not leave a key file that every later start refuses.
TEST_F(SecretsTest, StartThatDiesWhileWritingTheKeyLeavesNoBrokenKey) {
    // The "fast" style only forks, so the child shares the path made by this fixture. The
    // "threadsafe" style would start the test program again, and its fixture would make a
    // different temporary folder.
    GTEST_FLAG_SET(death_test_style, "fast");  // the child must see this test's folder
    EXPECT_EXIT(open_with_no_room_for_files(config()), ::testing::KilledBySignal(SIGXFSZ), "");
    EXPECT_FALSE(std::filesystem::exists(key_file()));
    // The next start must work as if it were the first one: it makes a full key and can seal with
    // it.
    auto store = open_file_store();
    ASSERT_TRUE(store);
    EXPECT_EQ(std::filesystem::file_size(key_file()), 32u);
    ASSERT_TRUE(store->set("a", SecretKind::SshPassword, "v").ok());
}

// The temporary key a start leaves when it dies before linking it goes at a later start; only names of
// that pattern, only regular files of this user, only those older than the start.
TEST_F(SecretsTest, KeyLeftoversOfAnEarlierStartAreRemoved) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child must see this test's folder
    EXPECT_EXIT(open_with_no_room_for_files(config()), ::testing::KilledBySignal(SIGXFSZ), "");
    std::vector<std::string> crashed;
    // The leftover's name ends in characters chosen at run time, so it is found by its prefix. It
    // is looked up before the decoys are made, which share that prefix.
    for (const auto& e : std::filesystem::directory_iterator(config()))
        if (e.path().filename().string().starts_with("secret.key.")) crashed.push_back(e.path().filename());
    ASSERT_EQ(crashed.size(), 1u) << "the dead start left its temporary key";

    // The start is put five seconds ahead so that the files made here count as older than it. Each
    // decoy is then kept for the one rule it breaks, not for its age; only Young1 tests the age.
    const auto start = std::chrono::system_clock::now() + std::chrono::seconds(5);
    auto make = [&](const std::string& name) {
        spit(config() / name, "k");
        return config() / name;
    };
    const auto young = make("secret.key.Young1");
    // The first element is the access time, which UTIME_OMIT leaves alone; the second moves the
    // modification time to an hour after the start.
    const timespec later[2] = {{0, UTIME_OMIT}, {std::chrono::system_clock::to_time_t(start) + 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, young.c_str(), later, 0), 0);
    // A leftover has "secret.key." and six letters or digits. These names break that in one way
    // each: five characters, a hyphen among six, and no dot although the total length is right.
    make("secret.key.short");
    make("secret.key.ab-def");
    make("secret.keyABCDEFG");
    std::filesystem::create_directory(config() / "secret.key.Folder");
    std::filesystem::create_symlink(make("elsewhere"), config() / "secret.key.Linked");
    // Giving a file to another user normally needs root, so the case of a foreign owner runs only
    // then.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(make("secret.key.NotOur").c_str(), 65534, 65534), 0);
    }

    const auto removed = remove_key_leftovers(config(), start);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], config() / crashed[0]);
    // symlink_status looks at the link itself, so the check notices if Linked was removed while
    // its target stayed.
    for (const char* kept : {"secret.key.Young1", "secret.key.short", "secret.key.ab-def",
                             "secret.keyABCDEFG", "secret.key.Folder", "secret.key.Linked", "elsewhere"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(config() / kept))) << kept;
    if (root) {
        EXPECT_TRUE(std::filesystem::exists(config() / "secret.key.NotOur"));
    }

    // At start-up, the choice of the store removes one from before the process started, and says so.
    const auto old = make("secret.key.Old123");
    // The modification time lies far before this process began, so the start-up clean-up must take
    // the file. Young1 stays, because its time is still in the future.
    const timespec long_ago[2] = {{0, UTIME_OMIT}, {946684800, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), long_ago, 0), 0);
    take_records();
    ASSERT_TRUE(open_secret_store(config()));
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(young));
    // The choice also logs its keychain warning, so the records are searched for the path and not
    // counted.
    bool said = false;
    for (const auto& r : take_records())
        said = said || (r.level == Level::Warn && r.message.find(old.string()) != std::string::npos);
    EXPECT_TRUE(said);
}

TEST_F(SecretsTest, KeyOpenToOthersIsMadePrivateWithAWarning) {
    std::string key;
    {
        auto first = open_file_store();
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->set("a", SecretKind::SshPassword, "v").ok());
        key = slurp(key_file());
    }
    // The mode is widened while no store is open, as another program could do between two starts.
    ASSERT_EQ(::chmod(key_file().c_str(), 0644), 0);
    take_records();
    auto store = open_file_store();
    ASSERT_TRUE(store);
    EXPECT_EQ(file_mode(key_file()), 0600u);
    // Only the mode is repaired. The key's content must stay, or the secret stored under it could
    // not be read below.
    EXPECT_EQ(slurp(key_file()), key);
    EXPECT_EQ(*store->get("a", SecretKind::SshPassword), std::optional<std::string>("v"));
    auto records = take_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::Warn);
    EXPECT_EQ(records[0].target, "secrets");
    EXPECT_EQ(records[0].message,
              key_file().string() + " was open to other users (mode 0644); its mode is now 0600");
    // A private key is taken without a word.
    EXPECT_TRUE(open_file_store());
    EXPECT_TRUE(take_records().empty());
}

TEST_F(SecretsTest, FifosInPlaceOfTheFilesFailAtOnce) {
    std::filesystem::create_directories(config());
    // Opening a FIFO for reading normally blocks until a writer appears, so a store that did this
    // would hang the test and not merely fail it.
    ASSERT_EQ(::mkfifo(key_file().c_str(), 0600), 0);
    auto refused = open_encrypted_file_store(config());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), kKeyNotOwnedText);

    std::filesystem::remove(key_file());
    auto store = open_file_store();
    ASSERT_TRUE(store);
    ASSERT_EQ(::mkfifo(secrets_file().c_str(), 0600), 0);
    auto g = store->get("a", SecretKind::SshPassword);
    ASSERT_FALSE(g.ok());
    EXPECT_EQ(g.error(), "not a regular file");
    // set has to load the file before it can add an entry, so it fails as get does. The FIFO is
    // still there afterwards, so no save has replaced it.
    EXPECT_FALSE(store->set("a", SecretKind::SshPassword, "v").ok());
    EXPECT_EQ(std::filesystem::status(secrets_file()).type(), std::filesystem::file_type::fifo);
}

TEST_F(SecretsTest, LinkedSecretsFileIsSavedThroughTheLink) {
    std::filesystem::create_directories(config());
    std::filesystem::create_directories(dir.path() / "dotfiles");
    // The link dangles at first: its folder exists, but the target does not. The first save must
    // create the target; a rename onto the link's own name would replace the link with a plain
    // file.
    std::filesystem::create_symlink(dir.path() / "dotfiles" / "secrets.enc.json", secrets_file());
    auto store = open_file_store();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set("a", SecretKind::SshPassword, "v").ok());
    EXPECT_TRUE(std::filesystem::is_symlink(secrets_file()));
    EXPECT_EQ(file_mode(dir.path() / "dotfiles" / "secrets.enc.json"), 0600u);
    auto again = open_file_store();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again->get("a", SecretKind::SshPassword), std::optional<std::string>("v"));
}

TEST_F(SecretsTest, FolderThatCannotBeMadeFailsWithTheOsText) {
    // The folder is a file: nothing can be created or read, and the failure is the OS's text.
    std::filesystem::create_directories(config().parent_path());
    // With a regular file at the folder's path, neither the folder nor the key inside it can be
    // created. Only the "(os error " part is checked, since the rest depends on the system's
    // message.
    spit(config(), "not a folder");
    SecretStoreCell cell(config());
    auto r = cell.get("c", SecretKind::SshPassword);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
    EXPECT_EQ(slurp(config()), "not a folder");
}

TEST_F(SecretsTest, DamagedMembersFailAloneWithTheirOwnTexts) {
    auto store = open_file_store();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set("good", SecretKind::SshPassword, "fine").ok());
    auto map = store->load_secret_file();
    ASSERT_TRUE(map.ok());
    std::string good = (*map)[0].second;
    // The bytes are the 12-byte nonce, the ciphertext and the 16-byte tag. "fine" has four bytes,
    // so index 14 is the third byte of ciphertext and the last byte belongs to the tag.
    std::string bytes = *base64_decode_strict(good);
    std::string flipped = bytes;
    flipped[14] = static_cast<char>(flipped[14] ^ 0x01);
    std::string bad_tag = bytes;
    bad_tag.back() = static_cast<char>(bad_tag.back() ^ 0x80);

    // 11 bytes cannot hold a nonce, so the entry is corrupt. 12 and 27 bytes hold one but fall
    // short of the 28 needed with a tag, so decryption fails. One changed bit in ciphertext or tag
    // fails the same way. Text that is not Base64 keeps the decoder's own message.
    const std::pair<std::string, std::string> cases[] = {
        {core::base64_encode(std::string(11, 'n')), std::string(kCorruptEntryText)},
        {core::base64_encode(std::string(12, 'n')), std::string(kDecryptFailedText)},
        {core::base64_encode(std::string(27, 'n')), std::string(kDecryptFailedText)},
        {core::base64_encode(flipped), std::string(kDecryptFailedText)},
        {core::base64_encode(bad_tag), std::string(kDecryptFailedText)},
        {"not base64!", "Invalid symbol 32, offset 3."},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        map->emplace_back(fmt::format("bad{}:ssh-password", i), cases[i].first);
    }
    map->emplace_back("someone-else's key", "kept as it is");
    // save_secret_file writes the members as given, without sealing them, which is how the damaged
    // ones get into the file.
    ASSERT_TRUE(store->save_secret_file(*map).ok());

    auto fresh = open_file_store();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto r = fresh->get(fmt::format("bad{}", i), SecretKind::SshPassword);
        ASSERT_FALSE(r.ok()) << i;
        EXPECT_EQ(r.error(), cases[i].second) << i;
    }
    EXPECT_EQ(*fresh->get("good", SecretKind::SshPassword), std::optional<std::string>("fine"));
    // Writing another entry keeps the foreign member and the damaged ones as they were.
    ASSERT_TRUE(fresh->set("new", SecretKind::SshPassword, "n").ok());
    auto after = fresh->load_secret_file();
    ASSERT_TRUE(after.ok());
    // Exactly one member is added, so a set neither drops nor repairs the entries that it cannot
    // decrypt.
    EXPECT_EQ(after->size(), map->size() + 1);
    EXPECT_NE(slurp(secrets_file()).find("\"someone-else's key\": \"kept as it is\""), std::string::npos);
}

TEST_F(SecretsTest, DecryptedBytesMustBeUtf8) {
    auto store = open_file_store();
    ASSERT_TRUE(store);
    // seal takes bytes without checking them; the check comes after decryption, in get. FF cannot
    // occur in UTF-8, and it stands at zero-based offset 2, after "o" and "k".
    auto sealed = store->seal("ok\xFF");
    ASSERT_TRUE(sealed.ok());
    ASSERT_TRUE(store->save_secret_file({{"u:ssh-password", *sealed}}).ok());
    auto r = store->get("u", SecretKind::SshPassword);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "invalid UTF-8 sequence at byte 2 of the secret");
}

TEST_F(SecretsTest, UnreadableSecretsFileFailsWithoutBeingWritten) {
    auto store = open_file_store();
    ASSERT_TRUE(store);
    spit(secrets_file(), "{\"a:ssh-password\": 5}");
    auto g = store->get("a", SecretKind::SshPassword);
    ASSERT_FALSE(g.ok());
    EXPECT_NE(g.error().find("at line 1 column"), std::string::npos) << g.error();
    // set and delete load the file first and stop at the same error. Going on with an empty map
    // would overwrite whatever the unreadable file holds.
    auto s = store->set("b", SecretKind::SshPassword, "v");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), g.error());
    EXPECT_FALSE(store->delete_secret("b", SecretKind::SshPassword).ok());
    EXPECT_EQ(slurp(secrets_file()), "{\"a:ssh-password\": 5}");

    // The same store sees the new content, so a failed load was not cached. This text is
    // well-formed apart from the byte FF, and the failure is reported as an encoding error,
    // without a line and column.
    spit(secrets_file(), "{\"a\": \"\xFF\"}");
    auto utf = store->get("a", SecretKind::SshPassword);
    ASSERT_FALSE(utf.ok());
    EXPECT_EQ(utf.error(), kNotUtf8Text);
}

TEST_F(SecretsTest, FailedSaveKeepsTheOldValueEverywhere) {
    auto store = open_file_store();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set("c", SecretKind::SshPassword, "old").ok());
    // A folder where the temporary file would go makes the save fail.
    std::filesystem::create_directories(temp_path_for(secrets_file()) / "x");
    auto s = store->set("c", SecretKind::SshPassword, "new");
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find("(os error "), std::string::npos) << s.error();
    // The cache may take the new value only once the save has succeeded. Otherwise this store
    // would answer "new" while a store opened afterwards reads "old".
    EXPECT_EQ(*store->get("c", SecretKind::SshPassword), std::optional<std::string>("old"));
    auto fresh = open_file_store();
    EXPECT_EQ(*fresh->get("c", SecretKind::SshPassword), std::optional<std::string>("old"));
}

TEST_F(SecretsTest, CacheServesRepeatedReadsAndConcurrentCallers) {
    auto store = open_file_store();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set("c", SecretKind::SshPassword, "cached").ok());
    auto fresh = open_file_store();
    // This first read fills the cache of the second store, which is what lets it answer after the
    // file is removed.
    EXPECT_EQ(*fresh->get("c", SecretKind::SshPassword), std::optional<std::string>("cached"));
    std::filesystem::remove(secrets_file());  // later reads come from the cache
    EXPECT_EQ(*fresh->get("c", SecretKind::SshPassword), std::optional<std::string>("cached"));

    // Readers on other threads while the interface thread writes: each read is whole.
    std::vector<std::thread> readers;
    // The readers count their failures in an atomic instead of asserting, and the main thread
    // checks the total after joining them.
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                auto r = fresh->get("c", SecretKind::SshPassword);
                // "c" is already cached, so a read without a value is a failure. "w" may not have
                // been set yet when a reader asks, so for it only ok() is checked.
                if (!r.ok() || !r->has_value()) ++bad;
                auto other = store->get("w", SecretKind::SshKeyPassphrase);
                if (!other.ok()) ++bad;
            }
        });
    }
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(store->set("w", SecretKind::SshKeyPassphrase, fmt::format("{}", i)).ok());
    for (auto& t : readers) t.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST_F(SecretsTest, AKnownSecretAppearsInNoLogSettingsOrConnectionsFile) {
    const std::string secret = "Pr0bably-Unique-S3cret";
    auto logs = dir.path() / "logs";
    std::filesystem::create_directories(logs);
    // This replaces the capturing logger of the fixture, so the log lines go to a real file that
    // the search below also reads.
    install_logger(std::make_unique<FileLogger>(logs));

    auto cell = std::make_shared<SecretStoreCell>(config());
    ASSERT_TRUE(cell->set("plc", SecretKind::SshPassword, secret).ok());
    ASSERT_TRUE(cell->set("plc", SecretKind::SshKeyPassphrase, secret).ok());
    EXPECT_EQ(*cell->get("plc", SecretKind::SshPassword), std::optional<std::string>(secret));
    // A failing read logs nothing of the value either.
    spit(secrets_file(), slurp(secrets_file()) + "garbage");
    // A new cell is needed, because the first one could answer from its cache and would not meet
    // the damaged file.
    auto fresh = std::make_shared<SecretStoreCell>(config());
    EXPECT_FALSE(fresh->get("plc", SecretKind::SshPassword).ok());
    log_keychain_failure("read", "plc", SecretKind::SshPassword, "some failure");

    engine::ConnectionProfile p;
    p.id = "plc";
    p.name = "Plant";
    ASSERT_TRUE(save_connections_file(config() / "connections.json", {p}).ok());
    ASSERT_TRUE(write_settings_file(config(), Settings{}).ok());
    // Flushing comes before the search; lines still held back by the logger would otherwise escape
    // it.
    flush_logger();

    // The count guards against a pass for the wrong reason: a search over too few files would find
    // no secret either.
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        EXPECT_EQ(slurp(entry.path()).find(secret), std::string::npos) << entry.path();
    }
    EXPECT_GE(files, 5);  // key, secrets, connections, settings, log
    EXPECT_TRUE(std::filesystem::exists(logs / "korvel-app.log"));
}

TEST_F(SecretsTest, ChoiceRunsOnceWhileOthersWait) {
    SecretStoreCell cell(config());
    std::vector<std::thread> users;
    std::atomic<int> failed{0};
    for (int t = 0; t < 6; ++t) {
        // t is captured by value because the loop changes it while the threads run. Each thread
        // thus stores under its own id, c0 to c5.
        users.emplace_back([&, t] {
            if (!cell.set(fmt::format("c{}", t), SecretKind::SshPassword, "v").ok()) ++failed;
        });
    }
    for (auto& u : users) u.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(cell.kind(), SecretStoreKind::EncryptedFile);
    auto records = take_records();
    EXPECT_EQ(records.size(), 1u);  // one keychain warning: the choice ran once
    // A new store reads the result from disk. Each set loads, changes and saves the whole file, so
    // six members show that no thread overwrote another's entry.
    auto map = open_file_store()->load_secret_file();
    ASSERT_TRUE(map.ok());
    EXPECT_EQ(map->size(), 6u);
}

}  // namespace
}  // namespace korvel::app
