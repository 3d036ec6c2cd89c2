/*
 * Checks the data behind the side panel's lists: problems, maps in use, the git head and
 * recordings. Problems are derived from a snapshot of the engine state, either afresh or with a
 * store of kept results that spares units whose revision has not moved; both ways must agree while
 * the state is stamped correctly. The folder tests use real temporary directories, since their
 * point is which files are opened at all. The remaining tests run small text and grouping
 * functions against tables.
 */
#include "model/chrome/side_lists.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "model/fixture/fixture.hpp"
#include "model/views/recordings/recordings_scan.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

namespace ls = engine::link_state;
namespace us = engine::unit_state;
using std::chrono::seconds;
using testing::TempDir;

// The display name is made from the id, and the link is connected unless a test says otherwise.
// That default matters: units raise problems only on a live link.
engine::ConnStatus conn(std::string id, engine::TransportProfile transport,
                        engine::LinkState link = ls::Connected{}) {
    engine::ConnStatus c;
    c.profile = fixture_connection(id, id + " name", "Site", "#102030", std::move(transport));
    c.link = std::move(link);
    return c;
}

// A unit in back-off after a number of failures. The time of its next try is in microseconds on
// the same clock as SharedState::changed_at, which the problem list takes as now.
engine::UnitStatus backing_unit(std::uint8_t unit, std::uint32_t failures, std::uint64_t next_us,
                                bool enabled = true) {
    engine::UnitStatus u;
    u.unit = unit;
    u.name = "Meter";
    u.state = us::BackingOff{failures, next_us};
    u.enabled = enabled;
    return u;
}

engine::TcpTransport tcp(std::string host, std::uint16_t port) {
    engine::TcpTransport t;
    t.host = std::move(host);
    t.port = port;
    return t;
}

engine::RtuTransport rtu(std::string path) {
    engine::RtuTransport t;
    t.path = std::move(path);
    return t;
}

TEST(SideLists, FixtureProblemsInSeverityOrder) {
    const auto problems = collect_problems(build_fixture());
    // Two errors, the alarm of cold room 3, then the hints in connection order: the bench's sentinel
    // before its adapter hint, then the sentinels of the other connections.
    ASSERT_EQ(problems.size(), 10u);
    EXPECT_EQ(problems[0].title, "Unit not answering");
    EXPECT_EQ(problems[0].connection_id, "bench");
    EXPECT_EQ(problems[0].connection_name, "Bench RS-485");
    EXPECT_EQ(problems[0].subject, "unit 41 \xC2\xB7 EEV controller");
    EXPECT_EQ(problems[0].detail, "3 consecutive timeouts; backing off, next try in 5 s");
    // The subject names unit 41, but the target names the connection alone; the alarm further down
    // is the one that carries a unit and a register.
    EXPECT_EQ(problems[0].target, (ProblemRef{"bench", std::nullopt, std::nullopt}));
    EXPECT_EQ(problems[0].colour, Color32::rgb(0x1E, 0x9A, 0xA6));
    EXPECT_EQ(problems[1].title, "Connection refused");
    EXPECT_EQ(problems[1].connection_id, "pump");
    EXPECT_EQ(problems[1].subject, "192.168.50.31:502");
    // The link has been down for more than a minute, so the detail tells for how long and not the
    // error text.
    EXPECT_EQ(problems[1].detail, "No answer for 12 min");
    EXPECT_EQ(problems[2].title, "Door open too long");
    EXPECT_EQ(problems[2].subject, "unit 3 \xC2\xB7 Cold room 3");
    EXPECT_EQ(problems[2].detail, "alarm_code 3");
    EXPECT_EQ(problems[2].severity, ProblemSeverity::Warning);
    EXPECT_EQ(problems[2].target.unit, 3);
    EXPECT_TRUE(problems[2].target.reg.has_value());
    EXPECT_EQ(problems[3].title, "Sentinel value");
    EXPECT_EQ(problems[3].connection_id, "bench");
    EXPECT_EQ(problems[3].subject, "unit 10 \xC2\xB7 temp_aux");
    EXPECT_EQ(problems[4].title, "Adapter latency timer");
    EXPECT_EQ(problems[4].subject, "usb-FTDI_FT232R_USB_UART_A10K3XQ2-if00-port0");
    EXPECT_EQ(problems[4].detail, "The 16 ms default adds ~15 ms to every request; 1 ms is safe on FTDI");
    EXPECT_EQ(problems[4].severity, ProblemSeverity::Info);
    EXPECT_EQ(problems[4].target, (ProblemRef{"bench", std::nullopt, std::nullopt}));
}

// The list kept between revisions is the list collected afresh, while units change, a backing-off
// unit's next try counts down without its revision moving, and a link fails and comes back; a unit whose
// revision stands still is not walked again.
TEST(SideLists, KeptProblemsEqualAFreshCollection) {
    engine::SharedState s = build_fixture();
    std::uint64_t revision = 100;
    // Each connection gets a revision of its own, shared by its units, and the state takes the
    // highest. Later steps move these stamps only where they mean to announce a change.
    for (auto& c : s.connections) {
        c.revision = ++revision;
        for (auto& u : c.units) u.revision = c.revision;
    }
    s.revision = revision;
    // Results kept per connection id. It lives across all the steps below, so each step starts
    // from what the one before it left behind.
    std::map<std::string, std::vector<KeptProblems>> kept;
    // Collects the same state twice, once without and once with the kept results, and compares
    // them entry by entry. The ASSERT leaves only this lambda, so a mismatch in size does not stop
    // the later steps.
    const auto same = [&](const char* what) {
        const auto fresh = collect_problems(s);
        const auto again = collect_problems(s, kept);
        ASSERT_EQ(again.size(), fresh.size()) << what;
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            EXPECT_EQ(again[i].title, fresh[i].title) << what << " " << i;
            EXPECT_EQ(again[i].detail, fresh[i].detail) << what << " " << i;
            EXPECT_EQ(again[i].target, fresh[i].target) << what << " " << i;
            EXPECT_EQ(again[i].connection_name, fresh[i].connection_name) << what << " " << i;
            EXPECT_EQ(again[i].colour, fresh[i].colour) << what << " " << i;
        }
    };
    same("first");
    // Renamed and recoloured while running: the units' revisions stand still.
    for (auto& c : s.connections) {
        // Name and colour are in each problem but belong to the profile, so kept entries must not
        // hand back the old ones.
        c.profile.name += " (renamed)";
        c.profile.color = "#112233";
    }
    same("renamed");
    // Time passes: the backing-off unit's next try comes nearer at the same revisions.
    s.changed_at += 3'000'000;
    // Three seconds have passed, so a text such as "next try in 5 s" has to read 2 s now, though
    // no revision has changed.
    same("later");
    // A unit with readings gets a new alarm code, stamped.
    engine::ConnStatus* with_alarm = nullptr;
    // Looks for the first unit with a present alarm_code reading; the check on with_alarm keeps
    // later units out. Registers and values share their index, and the shorter of the two lists
    // bounds the loop.
    for (auto& c : s.connections)
        for (auto& u : c.units)
            if (u.map && !with_alarm)
                for (std::size_t i = 0; i < u.map->registers.size() && i < u.values.size(); ++i)
                    if (u.map->registers[i].name == "alarm_code" && u.values[i].present) {
                        // Code 0 means no alarm, so the warning has to disappear.
                        u.values[i].words[0] = 0;
                        // The new stamp is what makes the kept list look at this unit again;
                        // without it the old warning would be returned.
                        c.revision = u.revision = ++s.revision;
                        with_alarm = &c;
                    }
    // Without such a unit in the fixture the steps below would have nothing to work on.
    ASSERT_NE(with_alarm, nullptr);
    same("alarm cleared");
    // Its link fails, then comes back at the same unit revisions.
    with_alarm->link = ls::Failed{"Connection refused", std::nullopt, s.changed_at};
    // A failed link hides the problems of its units behind its own error. Once it is back they
    // must return, even though the unit revisions are the same as before the failure.
    same("failed");
    with_alarm->link = ls::Connected{};
    same("back");
    // The connection goes: its kept entries go with it.
    const std::string gone = with_alarm->profile.id;
    // The id was copied beforehand because erasing moves or destroys the elements, after which
    // with_alarm must not be used.
    std::erase_if(s.connections, [&](const engine::ConnStatus& c) { return c.profile.id == gone; });
    same("removed");
    EXPECT_EQ(kept.count(gone), 0u);

    // A stamped unit whose readings change without a new stamp keeps its kept problems.
    s = build_fixture();
    for (auto& c : s.connections) {
        c.revision = ++revision;
        for (auto& u : c.units) u.revision = c.revision;
    }
    // The rebuilt fixture has the same connection ids, so results from the steps above must be
    // cleared out first.
    kept.clear();
    const std::size_t before = collect_problems(s, kept).size();
    for (auto& c : s.connections)
        for (auto& u : c.units)
            for (auto& v : u.values) v.present = false;
    // The readings vanish without a stamp. The kept list still has its old length while the fresh
    // one is shorter, which proves that the units were not walked again.
    EXPECT_EQ(collect_problems(s, kept).size(), before);
    EXPECT_LT(collect_problems(s).size(), before);

    // A new map at the same revision is read for its own watched registers: the alarm register
    // renamed, the unit raises no alarm.
    s = build_fixture();
    for (auto& c : s.connections) {
        c.revision = ++revision;
        for (auto& u : c.units) u.revision = c.revision;
    }
    kept.clear();
    // Counts the warnings in the kept list. In these lists a warning is a unit's alarm, so the
    // count follows the alarm_code registers.
    const auto alarms = [&] {
        const auto list = collect_problems(s, kept);
        return std::count_if(list.begin(), list.end(),
                             [](const Problem& p) { return p.severity == ProblemSeverity::Warning; });
    };
    const auto with = alarms();
    // Guards the final check: zero alarms at the end say something only if there were some before.
    ASSERT_GT(with, 0);
    for (auto& c : s.connections)
        for (auto& u : c.units) {
            if (!u.map) continue;
            // The map is copied, changed and put in place as a new object, so the old one stays as
            // it was. Revisions are left alone; the change of map has to be enough.
            auto renamed = std::make_shared<core::Map>(*u.map);
            for (auto& r : renamed->registers)
                if (r.name == "alarm_code") r.name = "alarm_copy";
            u.map = std::move(renamed);
        }
    EXPECT_EQ(alarms(), 0);
}

TEST(SideLists, FailedLinkTitlesAndDetails) {
    struct Case {
        std::string text;
        std::optional<std::string> hint;
        std::uint64_t elapsed_us;
        std::string title, detail;
    };
    // The title is recognised from the text whatever its case. A hint, if there is one, becomes
    // the detail; otherwise the error text serves for the first minute and whole minutes after
    // that. So 59,999,999 µs still shows the text, 60,000,000 gives 1 min and 125,000,000 gives 2
    // min.
    const Case cases[] = {
        {"Connection REFUSED (os error 111)", std::nullopt, 30'000'000, "Connection refused",
         "Connection REFUSED (os error 111)"},
        {"SSH HOST KEY MISMATCH for bastion", std::nullopt, 59'999'999, "SSH host key changed",
         "SSH HOST KEY MISMATCH for bastion"},
        {"Permission denied: /dev/ttyUSB0", std::nullopt, 60'000'000, "Permission denied",
         "No answer for 1 min"},
        {"timed out", std::nullopt, 125'000'000, "Connection timed out", "No answer for 2 min"},
        {"timed out", std::string("Check the cable"), 125'000'000, "Connection timed out", "Check the cable"},
    };
    for (const Case& c : cases) {
        engine::SharedState s;
        // Large enough that subtracting the longest elapsed time, 125 seconds, does not wrap below
        // zero.
        s.changed_at = 1'000'000'000;
        auto failed =
            conn("plc", tcp("10.0.0.5", 1502), ls::Failed{c.text, c.hint, s.changed_at - c.elapsed_us});
        // A unit in back-off under the failed link; the single problem expected below shows that
        // it adds none.
        failed.units.push_back(backing_unit(3, 2, 0));
        s.connections.push_back(failed);
        const auto problems = collect_problems(s);
        ASSERT_EQ(problems.size(), 1u) << c.text;
        EXPECT_EQ(problems[0].title, c.title) << c.text;
        EXPECT_EQ(problems[0].detail, c.detail) << c.text;
        EXPECT_EQ(problems[0].subject, "10.0.0.5:1502");
        EXPECT_EQ(problems[0].severity, ProblemSeverity::Error);
    }
}

// A link that is closed or still opening carries last readings only: its units raise nothing, its
// adapter's hint stays.
TEST(SideLists, ClosedLinkListsNoUnitProblems) {
    for (const engine::LinkState& link :
         {engine::LinkState{ls::Disconnected{}}, engine::LinkState{ls::Connecting{}}}) {
        engine::ConnStatus c = conn("a", rtu("/dev/serial/by-id/usb-FTDI_x"), link);
        c.units.push_back(backing_unit(3, 4, 0));
        const auto problems = connection_problems(c, 0);
        ASSERT_EQ(problems.size(), 1u) << link.index();
        EXPECT_EQ(problems[0].title, "Adapter latency timer");
    }
    // The counterpart: the same unit on a live link does raise its problem, and with a TCP
    // transport there is no adapter hint to be counted in its place.
    engine::ConnStatus live = conn("a", tcp("h", 502));
    live.units.push_back(backing_unit(3, 4, 0));
    EXPECT_EQ(connection_problems(live, 0).size(), 1u);
}

TEST(SideLists, FailedSerialLinkHasNoAdapterHint) {
    engine::SharedState s;
    s.connections.push_back(
        conn("a", rtu("/dev/serial/by-id/usb-FTDI_x"), ls::Failed{"gone", std::nullopt, 0}));
    // This path would earn an adapter hint on a link that has not failed. Text matching no known
    // failure is put behind "Connection failed: ", and the subject keeps the full path, where the
    // hint would show only the last part.
    const auto problems = collect_problems(s);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].title, "Connection failed: gone");
    EXPECT_EQ(problems[0].subject, "/dev/serial/by-id/usb-FTDI_x");
}

TEST(SideLists, BackingOffNextTryRoundsUpAndSkipsDisabledUnits) {
    engine::SharedState s;
    // Now is 10 s. The first unit is due at 11.2 s, and 1.2 s rounds up to 2. The second was due
    // at 9 s, which gives 0 and not a wrapped unsigned number. The third is disabled and left out.
    s.changed_at = 10'000'000;
    auto c = conn("a", tcp("h", 502));
    c.units.push_back(backing_unit(1, 4, 11'200'000));
    c.units.push_back(backing_unit(2, 7, 9'000'000));
    c.units.push_back(backing_unit(3, 9, 20'000'000, false));
    s.connections.push_back(c);
    const auto problems = collect_problems(s);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].detail, "4 consecutive timeouts; backing off, next try in 2 s");
    EXPECT_EQ(problems[1].detail, "7 consecutive timeouts; backing off, next try in 0 s");
    EXPECT_EQ(problems[1].subject, "unit 2 \xC2\xB7 Meter");
}

core::Register reg(std::string name, core::DataTypeKind kind) {
    core::Register r;
    r.name = std::move(name);
    r.type = core::DataType::of(kind);
    return r;
}

// One answering unit whose map holds `r`, reading `words`.
engine::SharedState reading(const core::Register& r, std::vector<std::uint16_t> words) {
    // Register and reading both get index 0, which is how a value finds its register. The unit is
    // polled and the link connected, so the reading counts as live.
    auto map = std::make_shared<core::Map>();
    map->registers.push_back(r);
    engine::UnitStatus u;
    u.unit = 7;
    u.name = "Cold room";
    u.state = us::Polled{};
    u.map = map;
    engine::ValueSlot slot;
    slot.present = true;
    // The count says how many of the slot's words belong to the reading: one for the 16-bit cases,
    // two for the 32-bit ones.
    slot.count = static_cast<std::uint8_t>(words.size());
    std::copy(words.begin(), words.end(), slot.words.begin());
    u.values.push_back(slot);
    auto c = conn("a", tcp("h", 502));
    c.units.push_back(u);
    engine::SharedState s;
    s.connections.push_back(c);
    return s;
}

TEST(SideLists, AlarmAndSentinelReadings) {
    auto alarm = reg("alarm_code", core::DataTypeKind::Enum);
    alarm.enum_labels = {{3, "\xC3\xA9vaporator fan"}};
    auto sentinel16 = reg("temp", core::DataTypeKind::Int16);
    sentinel16.sentinel = {65535};
    sentinel16.note = "probe open";
    auto sentinel32 = reg("energy", core::DataTypeKind::Int32);
    sentinel32.sentinel = {65535};
    struct Case {
        core::Register r;
        std::vector<std::uint16_t> words;
        std::optional<std::string> title, detail;
    };
    // Code 0 is silent, a known code shows its label with the first letter raised (also beyond
    // ASCII), and an unknown one shows its number. The register name must match exactly. Sentinels
    // are compared as unsigned raw values over the full width, high word first: 0xFFFF in one word
    // is 65535, as is 0x0000 0xFFFF in two, but 0xFFFF 0xFFFF is not. The register's note replaces
    // the standard wording.
    const Case cases[] = {
        {alarm, {0}, std::nullopt, std::nullopt},
        {alarm, {3}, "\xC3\x89vaporator fan", "alarm_code 3"},
        {alarm, {9}, "Alarm 9", "alarm_code 9"},
        {reg("Alarm_Code", core::DataTypeKind::Enum), {9}, std::nullopt, std::nullopt},
        {sentinel16, {0xFFFF}, "Sentinel value", "reads 65535: probe open"},
        {sentinel32, {0xFFFF, 0xFFFF}, std::nullopt, std::nullopt},
        {sentinel32, {0x0000, 0xFFFF}, "Sentinel value", "reads 65535: no valid reading"},
    };
    for (const Case& c : cases) {
        const auto problems = collect_problems(reading(c.r, c.words));
        ASSERT_EQ(problems.size(), c.title ? 1u : 0u) << c.r.name << " " << c.words[0];
        if (!c.title) continue;
        EXPECT_EQ(problems[0].title, *c.title);
        EXPECT_EQ(problems[0].detail, *c.detail);
        // The target is connection, unit and the register's index in the map, here the only one.
        EXPECT_EQ(problems[0].target, (ProblemRef{"a", 7, 0}));
    }
}

TEST(SideLists, AdapterHintOnlyForFtdiInUpperCase) {
    // The capitals are required, so the lower-case path gets no hint. The subject is the part
    // after the last slash, or the whole text where there is none.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "usb-FTDI_FT232R-if00-port0"},
        {"FTDI-adapter", "FTDI-adapter"},
        {"/dev/ttyUSB0", std::nullopt},
        {"/dev/serial/by-id/usb-ftdi_ft232r", std::nullopt},
    };
    for (const auto& [path, subject] : cases) {
        engine::SharedState s;
        s.connections.push_back(conn("a", rtu(path), ls::Disconnected{}));
        const auto problems = collect_problems(s);
        ASSERT_EQ(problems.size(), subject ? 1u : 0u) << path;
        if (subject) {
            EXPECT_EQ(problems[0].subject, *subject);
        }
    }
}

TEST(SideLists, EndpointTexts) {
    engine::TcpTransport via = tcp("10.0.0.9", 502);
    // Having an SSH profile at all is what adds the "via SSH" part; a plain TCP transport has none
    // set.
    via.ssh = engine::SshProfile{};
    via.ssh->host = "bastion";
    via.ssh->port = 2222;
    engine::SimulatorTransport sim;
    sim.tcp_bind = "127.0.0.1:1502";
    EXPECT_EQ(endpoint_text(rtu("/dev/ttyUSB0")), "/dev/ttyUSB0");
    EXPECT_EQ(endpoint_text(tcp("plc", 502)), "plc:502");
    EXPECT_EQ(endpoint_text(via), "10.0.0.9:502 via SSH bastion:2222");
    EXPECT_EQ(endpoint_text(sim), "127.0.0.1:1502");
}

TEST(SideLists, MapsInUseCountsEveryDeviceInFirstSeenOrder) {
    engine::SharedState s;
    auto a = conn("a", tcp("h", 502));
    // meter.json is used once in each connection and counts 2. plc.json counts 1 although its
    // device is the one with false in its last field.
    a.profile.devices = {{1, "x", "meter.json", {}, true}, {2, "y", "plc.json", {}, false}};
    auto b = conn("b", tcp("h", 502));
    b.profile.devices = {{1, "z", "meter.json", {}, true}};
    s.connections = {a, b};
    const auto uses = count_maps_in_use(s);
    EXPECT_EQ(uses, (std::vector<MapUse>{{"meter.json", 2}, {"plc.json", 1}}));
    EXPECT_EQ(maps_in_use_count(uses, "plc.json"), 1u);
    EXPECT_EQ(maps_in_use_count(uses, "unused.json"), 0u);
}

TEST(SideLists, GitHeadTexts) {
    // Branch names may contain slashes and are kept whole; a reference outside refs/heads keeps
    // its full path. A bare hash is cut to seven characters, provided that it is hexadecimal
    // throughout and not too short. A prefix with nothing after it gives an empty name, which is
    // different from no head.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"ref: refs/heads/main\n", "main"},
        {"ref: refs/heads/feature/x\n", "feature/x"},
        {"ref: refs/heads/", ""},
        {"ref: refs/remotes/origin/main", "refs/remotes/origin/main"},
        {"0123456789abcdef0123456789ABCDEF01234567\n", "0123456"},
        {"abcde", std::nullopt},
        {"0123456789abcdefg", std::nullopt},
        {"ref", std::nullopt},
        {"  \n", std::nullopt},
        {"Ref: refs/heads/main", std::nullopt},
    };
    for (const auto& [text, head] : cases) EXPECT_EQ(git_head_from_text(text), head) << text;
}

TEST(SideLists, GitHeadOfAFolder) {
    TempDir dir;
    EXPECT_EQ(read_git_head(dir.path()), std::nullopt);
    std::filesystem::create_directories(dir / ".git");
    testing::spit(dir / ".git" / "HEAD", "ref: refs/heads/plant-maps\n");
    EXPECT_EQ(read_git_head(dir.path()), "plant-maps");
    // The byte 0xFF cannot occur in UTF-8, so this name is refused instead of being passed on as
    // text.
    testing::spit(dir / ".git" / "HEAD", "ref: refs/heads/\xFF\n");
    EXPECT_EQ(read_git_head(dir.path()), std::nullopt);
    std::filesystem::remove(dir / ".git" / "HEAD");
    // Opening a pipe for reading would wait until someone writes to it, which would hang the
    // caller.
    ASSERT_EQ(::mkfifo((dir / ".git" / "HEAD").c_str(), 0600), 0);
    EXPECT_EQ(read_git_head(dir.path()), std::nullopt);  // never opened, so it cannot block
}

// A HEAD longer than any real one is not read at all: a sparse file of gigabytes costs neither time nor
// memory, and a file of one byte too many names no head either.
TEST(SideLists, GitHeadOverTheLimitIsNotRead) {
    TempDir dir;
    std::filesystem::create_directories(dir / ".git");
    const auto head = dir / ".git" / "HEAD";
    std::string at_limit = "ref: refs/heads/";
    // Fills the file up to exactly the limit. The prefix is 16 characters long, so the name
    // expected below has the limit less 16.
    at_limit += std::string(kGitHeadLimit - at_limit.size(), 'b');
    testing::spit(head, at_limit);
    EXPECT_EQ(read_git_head(dir.path()), std::string(kGitHeadLimit - 16, 'b'));
    testing::spit(head, at_limit + "b");
    EXPECT_EQ(read_git_head(dir.path()), std::nullopt);
    testing::spit(head, "ref: refs/heads/main\n");
    // The cast makes the shift run in a wide type; 3 << 30 does not fit a 32-bit int. Growing the
    // file keeps its valid first line, so only the size can be the reason for the refusal.
    std::filesystem::resize_file(head, std::uintmax_t(3) << 30);
    EXPECT_EQ(read_git_head(dir.path()), std::nullopt);
}

// Seconds from a fixed base, so the results do not depend on the clock of the machine.
WallTime at(int s) {
    return WallTime(seconds(1'700'000'000 + s));
}

TEST(SideLists, GroupsRecordingsAndSortsThem) {
    const std::vector<FolderEntry> entries = {
        {"plant-20250101-frames.txt", "/r/plant-20250101-frames.txt", at(10), 300},
        {"notes", "/r/notes", std::nullopt, 40},
        {"plant-20250101-readings.csv", "/r/plant-20250101-readings.csv", at(20), 700},
        {"bus-b-frames.txt", "/r/bus-b-frames.txt", at(5), 1},
        {"bus-a-readings.csv", "/r/bus-a-readings.csv", at(5), 2},
        {"zz-frames.txt", "/r/zz-frames.txt", std::nullopt, 3},
    };
    // The two plant files share a stem and become one entry: 300 + 700 = 1000 bytes, the later
    // time and the path of the readings file. Entries run from newest to oldest, names decide ties
    // (bus-a before bus-b), and those without a time come last.
    const auto groups = group_recordings(entries);
    const std::vector<PanelRecording> expected = {
        {"plant-20250101", "/r/plant-20250101-readings.csv", at(20), 1000},
        {"bus-a", "/r/bus-a-readings.csv", at(5), 2},
        {"bus-b", "/r/bus-b-frames.txt", at(5), 1},
        {"notes", "/r/notes", std::nullopt, 40},
        {"zz", "/r/zz-frames.txt", std::nullopt, 3},
    };
    EXPECT_EQ(groups, expected);
}

TEST(SideLists, ListsTheRecordingsTheTabListsWithoutOpeningOtherEntries) {
    TempDir dir;
    // The readings and frames of "a" add up to 2000 bytes under the readings file. The file of the
    // same stem in "old" stays a separate entry, since grouping goes by folder.
    testing::spit(dir / "a-readings.csv", std::string(1500, 'x'));
    testing::spit(dir / "a-frames.txt", std::string(500, 'x'));
    testing::spit(dir / "notes", "x");
    testing::spit(dir / ".hidden-frames.txt", "x");
    std::filesystem::create_directories(dir / "old");
    testing::spit(dir / "old" / "one", std::string(10, 'x'));
    testing::spit(dir / "old" / "a-frames.txt", std::string(20, 'x'));
    // Two levels down is too deep: the recording in here must not be listed.
    std::filesystem::create_directories(dir / "old" / "deeper");
    testing::spit(dir / "old" / "deeper" / "b-frames.txt", std::string(100, 'x'));
    // Named like recordings, but neither is a regular file: neither is opened, neither listed.
    ASSERT_EQ(::mkfifo((dir / "pipe-frames.txt").c_str(), 0600), 0);
    // A link to an endless device; reading it to the end would never finish.
    std::filesystem::create_symlink("/dev/zero", dir / "zero-frames.txt");

    const SideFolderScan scan = scan_folders(dir / "maps", dir.path());
    std::vector<std::pair<std::string, std::uint64_t>> listed;
    for (const PanelRecording& r : scan.recordings) listed.emplace_back(r.path, r.size);
    // Sorted by path because the files are written within moments of each other, which makes an
    // order by time unreliable here.
    std::sort(listed.begin(), listed.end());
    // A name that begins with a dot is a recording like any other (a connection named ".hidden").
    const std::vector<std::pair<std::string, std::uint64_t>> expected = {
        {(dir / ".hidden-frames.txt").string(), 1},
        {(dir / "a-readings.csv").string(), 2000},
        {(dir / "old" / "a-frames.txt").string(), 20},
    };
    EXPECT_EQ(listed, expected);

    // The Recordings tab lists the same recordings.
    RecordingsViewState tab;
    scan_recordings_in(dir.path(), {}, tab);
    EXPECT_EQ(tab.entries.size(), scan.recordings.size());
    // A missing folder gives an empty list and no error.
    EXPECT_TRUE(scan_folders(dir / "maps", dir / "missing").recordings.empty());
}

std::vector<std::string> ids(std::initializer_list<const char*> list) {
    return {list.begin(), list.end()};
}

TEST(SideLists, RecordingBelongsToTheLongestSluggedPrefix) {
    struct Case {
        std::vector<std::string> ids;
        std::string stem;
        std::optional<std::size_t> conn;
    };
    // Ids are compared in the form used in file names: dots and spaces become dashes and outer
    // blanks go. A dash must follow the prefix, so "plantx" is not a recording of "plant". The
    // result is an index into the ids; "plant-a" wins over "plant" wherever it stands in the list.
    // In the last case both ids give "a-b", and index 1 is taken.
    const Case cases[] = {
        {ids({"plant", "plant-a"}), "plant-a-20250101-101010", 1},
        {ids({"plant", "plant-a"}), "plant-b-20250101-101010", 0},
        {ids({"plant-a", "plant"}), "plant-a-20250101-101010", 0},
        {ids({"line.a", "other"}), "line-a-20250101-101010", 0},
        {ids({"cold room 2"}), "cold-room-2-20250101-101010", 0},
        {ids({" x "}), "x-20250101-101010", 0},
        {ids({"plant"}), "plantx-20250101", std::nullopt},
        {ids({"a.b", "a-b"}), "a-b-20250101", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(recording_connection(c.stem, c.ids), c.conn) << c.stem;
}

TEST(SideLists, AgeSizeAndElapsedTexts) {
    const WallTime now = at(100'000);
    // Units change exactly at 60 s, 3600 s and 86400 s, and fractions are dropped, so 3599 s is 59
    // min. A time in the future gives no text.
    const std::pair<int, std::string> ages[] = {{0, "just now"},      {59, "just now"},  {60, "1 min ago"},
                                                {3599, "59 min ago"}, {3600, "1 h ago"}, {86399, "23 h ago"},
                                                {86400, "1 d ago"},   {-1, ""}};
    for (const auto& [ago, text] : ages) EXPECT_EQ(recording_age_text(now - seconds(ago), now), text) << ago;
    EXPECT_EQ(recording_age_text(std::nullopt, now), "");

    // Minutes do not roll over into hours: 7507 s is 125 minutes and 7 seconds.
    EXPECT_EQ(live_recording_text(2 * 3600 + 5 * 60 + 7), "125:07 \xC2\xB7 stop to save");
    EXPECT_EQ(live_recording_text(0), "00:00 \xC2\xB7 stop to save");
}

}  // namespace
}  // namespace korvel::app
