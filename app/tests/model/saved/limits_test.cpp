// What a save may write is what loading reads back: texts at their longest are kept whole, a longer one is
// named, and a list that would outgrow connections.json is refused before the file is touched.
#include "model/saved/limits.hpp"

#include <gtest/gtest.h>

#include <string>

#include "model/saved/profiles.hpp"
#include "model/saved/state.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using testing::slurp;
using testing::TempDir;

// `n` characters of two bytes each.
std::string wide(std::size_t n) {
    // The two bytes are one character in UTF-8, so 200 of them fill 400 bytes. A name limit that
    // counted bytes instead of characters would refuse the longest profile below.
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "\xC3\xA4";
    return s;
}

// Fills the texts that have a limit exactly to it, so appending a single "x" to one of them breaks
// that limit and no other. The id is left to the caller, since a list needs distinct ones.
ConnectionProfile longest_profile(std::string id) {
    ConnectionProfile p;
    p.id = std::move(id);
    p.name = wide(kMaxNameChars);
    p.site = wide(kMaxNameChars);
    engine::SshProfile ssh;
    ssh.host = std::string(kMaxHostChars, 'h');
    ssh.user = std::string(kMaxUserChars, 'u');
    // The leading slash counts towards the limit: 1 + 4,095 bytes make 4,096.
    ssh.auth = engine::SshAuthKey{"/" + std::string(kMaxPathBytes - 1, 'k')};
    p.transport = engine::TcpTransport{std::string(kMaxHostChars, 'a'), 502, ssh};
    // Two units let the tests check that a problem is reported for the right one: devices[0] is
    // unit 1 and devices[1] is unit 2.
    for (std::uint8_t unit : {1, 2}) {
        engine::DeviceProfile d;
        d.unit = unit;
        d.name = wide(kMaxNameChars);
        // The ending ".korvelmap.json" is 15 bytes long, so 240 letters and the ending make 255.
        d.map_file = std::string(kMaxFileNameBytes - 15, 'm') + ".korvelmap.json";
        p.devices.push_back(std::move(d));
    }
    return p;
}

TEST(SavedLimits, AProfileAtEveryLimitIsSavedAndReadBack) {
    TempDir dir;
    Store store;
    store.folders.config = dir.path();
    const ConnectionProfile p = longest_profile("longest");
    EXPECT_EQ(profile_length_problem(p), std::nullopt);
    // The store gets a clone because p is still needed below to compare with what was read back.
    ASSERT_TRUE(store.upsert_connection(engine::clone_connection_profile(p)));
    auto read = parse_connections(slurp(store.connections_path()));
    ASSERT_TRUE(read.ok()) << read.error();
    ASSERT_EQ(read.value().size(), 1u);
    EXPECT_EQ(read.value()[0], p);
}

TEST(SavedLimits, OneMoreIsNamed) {
    struct Case {
        const char* what;
        void (*lengthen)(ConnectionProfile&);
        const char* problem;
    };
    const Case cases[] = {
        {"name", [](ConnectionProfile& p) { p.name += "x"; }, "the name is longer than 200 characters"},
        {"site", [](ConnectionProfile& p) { p.site += "x"; }, "the site is longer than 200 characters"},
        {"host", [](ConnectionProfile& p) { std::get<engine::TcpTransport>(p.transport).host += "x"; },
         "the host is longer than 253 characters"},
        {"ssh host", [](ConnectionProfile& p) { std::get<engine::TcpTransport>(p.transport).ssh->host += "x"; },
         "the SSH server is longer than 253 characters"},
        {"ssh user", [](ConnectionProfile& p) { std::get<engine::TcpTransport>(p.transport).ssh->user += "x"; },
         "the SSH user name is longer than 256 characters"},
        {"key path",
         [](ConnectionProfile& p) {
             std::get<engine::SshAuthKey>(std::get<engine::TcpTransport>(p.transport).ssh->auth).path += "x";
         },
         "the key file path is longer than 4,096 bytes"},
        {"device name", [](ConnectionProfile& p) { p.devices[1].name += "x"; },
         "unit 2's name is longer than 200 characters"},
        {"map file", [](ConnectionProfile& p) { p.devices[0].map_file += "x"; },
         "unit 1's map file name is longer than 255 bytes"},
        {"serial path",
         [](ConnectionProfile& p) {
             // Replacing the whole transport also drops the TCP host and the SSH texts. The path
             // comes to 5 + 4,096 = 4,101 bytes.
             p.transport = engine::RtuTransport{"/dev/" + std::string(kMaxPathBytes, 't'), {}, false};
         },
         "the serial port path is longer than 4,096 bytes"},
    };
    // Each case starts from a fresh profile at its limits, so changes do not add up and the one
    // reported problem must come from this case.
    for (const Case& c : cases) {
        ConnectionProfile p = longest_profile("x");
        c.lengthen(p);
        EXPECT_EQ(profile_length_problem(p), std::optional<std::string>(c.problem)) << c.what;
    }
    EXPECT_EQ(secret_length_problem(SecretKind::SshPassword, std::string(kMaxSecretBytes, 's')), std::nullopt);
    EXPECT_EQ(secret_length_problem(SecretKind::SshKeyPassphrase, std::string(kMaxSecretBytes + 1, 's')),
              std::optional<std::string>("the key pass phrase is longer than 4,096 bytes"));
}

// Thousands of connections at their longest would outgrow what loading reads: the save that would cross
// the limit is refused, and the file keeps the last list that fits.
TEST(SavedLimits, AListLargerThanTheFileMayHoldIsNotWritten) {
    TempDir dir;
    Store store;
    store.folders.config = dir.path();
    std::vector<ConnectionProfile> many;
    for (int i = 0; i < 100; ++i) many.push_back(longest_profile("c" + std::to_string(i)));
    ASSERT_TRUE(store.add_connections(std::move(many)));
    const std::string before = slurp(store.connections_path());
    IoResult saved = io_ok();
    int added = 0;
    // Each profile holds at least 6,968 bytes of text, so 1,300 of them need over 9 million and
    // the third batch is refused at the latest. The bound of 10,000 ends the loop if no save is
    // ever refused, and the assertion after it then fails.
    while (saved && added < 10000) {
        std::vector<ConnectionProfile> more;
        for (int i = 0; i < 400; ++i) more.push_back(longest_profile("d" + std::to_string(added++)));
        // Taken before the attempt, because a refused add must leave both the list in memory and
        // the file as they were.
        const std::string last = slurp(store.connections_path());
        const std::size_t count = store.profiles.size();
        saved = store.add_connections(std::move(more));
        if (!saved) {
            EXPECT_EQ(store.profiles.size(), count);
            EXPECT_EQ(slurp(store.connections_path()), last);
        }
    }
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, EFBIG);
    EXPECT_NE(saved.error().text.find("more than the 8,388,608 connections.json may hold"), std::string::npos)
        << saved.error().text;
    EXPECT_LE(slurp(store.connections_path()).size(), kConnectionsFileLimit);
    // A changed file proves that at least one batch was written before the refusal, so the limit
    // was reached by growing.
    EXPECT_NE(slurp(store.connections_path()), before);
    // Names quoted in messages are cut by characters, not bytes: of 61 two-byte characters 60
    // stay, followed by an ellipsis. Short names pass unchanged.
    EXPECT_EQ(quoted_name(wide(61)), wide(60) + "\xE2\x80\xA6");
    EXPECT_EQ(quoted_name("Pump house"), "Pump house");
}

}  // namespace
}  // namespace korvel::app
