/*
 * Checks how saved profiles and engine statuses become the workbench's rows, sites and problem
 * counts. The text helpers are tested first: problem words, initials, colours and port names. The
 * larger tests call refresh_problem_summaries on a WorkbenchState and read its rows. What that
 * state keeps between calls matters, since counts are reused until a revision or link moves;
 * several tests therefore refresh one state repeatedly and compare it with a new one. The last
 * test shrinks the profile list and follows the tabs and view states that go with the lost rows.
 */
#include "model/workbench/rows.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "model/chrome/side_lists.hpp"
#include "model/workbench/app_state.hpp"
#include "model/workbench/register_count.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using engine::ConnectionProfile;
using engine::ConnStatus;
using engine::DeviceProfile;
using engine::UnitStatus;
namespace ls = engine::link_state;

ConnectionProfile profile(std::string id, std::string site, engine::TransportProfile t,
                          std::vector<DeviceProfile> devices = {}) {
    ConnectionProfile p;
    // The id is copied and not moved, because the name on the next line is built from it too.
    p.id = id;
    p.name = "Conn " + id;
    p.site = std::move(site);
    p.color = "#7B61D1";
    p.transport = std::move(t);
    p.devices = std::move(devices);
    // device() sets no interval of its own, so a unit row filled from the profile shows these 250
    // ms.
    p.interval_ms = 250;
    return p;
}

engine::TcpTransport tcp() {
    return engine::TcpTransport{"10.0.0.9", 1502, std::nullopt};
}

engine::RtuTransport rtu(std::string path) {
    engine::RtuTransport t;
    t.path = std::move(path);
    // Two parts of this setting return in a row: the speed 19200 and the text 8E1, for eight data
    // bits, even parity and one stop bit.
    t.line = core::LineSettings{19200, 8, core::Parity::Even, 1};
    return t;
}

DeviceProfile device(std::uint8_t unit, std::string name) {
    DeviceProfile d;
    d.unit = unit;
    d.name = std::move(name);
    d.map_file = "m.korvelmap.json";
    return d;
}

UnitStatus unit_status(std::uint8_t unit, engine::UnitState state = engine::unit_state::Polled{}) {
    UnitStatus u;
    u.unit = unit;
    u.name = fmt::format("U{}", unit);
    // Differs from the map file that device() sets, so a test can tell whether a unit row was
    // filled from the engine's status or from the saved profile.
    u.map_file = "u.korvelmap.json";
    u.state = state;
    return u;
}

ConnStatus status(const ConnectionProfile& p, engine::LinkState link, std::vector<UnitStatus> units = {}) {
    ConnStatus s;
    // The status gets its own copy of the profile, so a test can edit the saved one while the
    // engine's side still holds the old values. The revisions are left at their defaults; a test
    // about kept counts stamps them itself.
    s.profile = p;
    s.link = std::move(link);
    s.units = std::move(units);
    return s;
}

// Phrases are found anywhere in the text and in any case. Where two fit, the order of the rules
// decides: a text with both "timed out" and "refused" gives refused. A text that fits none, the
// empty one included, gives failed.
TEST(Rows, ProblemWords) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Connection refused (os error 111)", "refused"},
        {"connect timed out, then refused", "refused"},
        {"CONNECTION REFUSED", "refused"},
        {"Address already in use", "port in use"},
        {"Device or resource busy", "port in use"},
        {"EADDRINUSE", "port in use"},
        {"Permission denied (os error 13)", "no permission"},
        {"Access is denied.", "no permission"},
        {"open: EACCES", "no permission"},
        {"No such file or directory (os error 2)", "not found"},
        {"host not found", "not found"},
        {"Cannot find the port", "not found"},
        {"connect timed out after 3 s", "timeout"},
        {"TIMEOUT", "timeout"},
        {"Network is unreachable", "unreachable"},
        {"SSH handshake: bad key", "failed"},
        {"", "failed"},
    };
    for (const auto& [text, word] : cases) EXPECT_EQ(problem_word(text), word) << text;
}

// Two words give their first letters and a single word its first two, in capitals. A name that
// starts with the word cold, in any case, takes its second letter from the third word: "Cold room
// controller" gives CC. "Coldroom east wing" follows the usual rule and gives CE.
TEST(Rows, Initials) {
    // A hyphen parts words and digits count as letters, so plc-7 gives P7. Letters are whole
    // characters and not bytes, as the umlaut and Cyrillic names show. The capital of ß is SS,
    // which makes "ß x" three letters long. A name without letters or digits gives a question
    // mark.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Simulator over TCP", "SO"},
        {"Simulated cold room", "SC"},
        {"Cold room controller", "CC"},
        {"COLD store east", "CE"},
        {"cold", "CO"},
        {"Coldroom east wing", "CE"},
        {"x", "X"},
        {"  --  ", "?"},
        {"", "?"},
        {"plc-7", "P7"},
        {"Kälteraum Nord", "KN"},
        {"ärger", "ÄR"},
        {"straße", "ST"},
        {"ß x", "SSX"},
        {"Насос станция", "НС"},
        {"42", "42"},
    };
    for (const auto& [name, initials] : cases) EXPECT_EQ(connection_initials(name), initials) << name;
}

// Only a hash with exactly six hex digits, in either case, is a colour; everything else gives the
// grey. Signs are refused although many number parsers accept them, so #+F61D1 is no colour.
TEST(Rows, Colours) {
    const Color32 grey = Color32::rgb(0x6E, 0x73, 0x80);
    // A length check alone is not enough: the hash with three two-byte letters is seven bytes
    // long, just like a valid colour. The last text is written as two literals because a hex
    // escape takes in every hex digit that follows, so 56 would become part of the byte before it.
    const std::vector<std::pair<std::string, Color32>> cases = {
        {"#7B61D1", Color32::rgb(0x7B, 0x61, 0xD1)},
        {"#7b61d1", Color32::rgb(0x7B, 0x61, 0xD1)},
        {"#000000", Color32::rgb(0, 0, 0)},
        {"7B61D1", grey},
        {"##7b61d1", grey},
        {"#7B61D", grey},
        {"#7B61D1FF", grey},
        {"", grey},
        {"#", grey},
        {"#ZZ61D1", grey},
        {"#+F61D1", grey},
        {"#7B-1D1", grey},
        {" #7B61D1", grey},
        {"#\xC3\xA4\xC3\xA4\xC3\xA4", grey},
        {"#12\xC3\xA4"
         "56",
         grey},
    };
    for (const auto& [text, colour] : cases) EXPECT_EQ(parse_connection_colour(text), colour) << text;
}

// The file name has to start with usb- and have something behind it. Underscores part the words
// and at most two are kept, so usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0 gives "FTDI FT232R". Any
// other path gives an empty name.
TEST(Rows, AdapterNames) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", "FTDI FT232R"},
        {"usb-Prolific_Technology", "Prolific Technology"},
        {"/dev/serial/by-id/usb-CH340", "CH340"},
        {"/dev/ttyUSB0", ""},
        {"usb-", ""},
        {"usb", ""},
        {"/dev/serial/by-id/pci-XR21_port", ""},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(usb_adapter_name(path), name) << path;
}

TEST(Rows, PortLabelsResolveLinksAndAreCachedForTheRun) {
    testing::TempDir dir;
    const auto by_id = dir / "by-id";
    std::filesystem::create_directories(by_id);
    // A plain empty file is enough as the link's target, so the test needs no hardware.
    testing::spit(dir / "ttyUSB7", "");
    const std::string link = (by_id / "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0").string();
    std::filesystem::create_symlink(dir / "ttyUSB7", link);

    std::map<std::string, std::string> cache;
    // The target exists, so its file name is the label, although the link's own name would give an
    // adapter name.
    EXPECT_EQ(port_label(cache, link), "ttyUSB7");

    // An unplugged adapter: the link dangles, so the label comes from its name; plugging it in later
    // in the same run does not change the cached label.
    const std::string unplugged = (by_id / "usb-Silicon_Labs_CP2102_0001-if00-port0").string();
    std::filesystem::create_symlink(dir / "ttyUSB9", unplugged);
    EXPECT_EQ(port_label(cache, unplugged), "Silicon Labs");
    testing::spit(dir / "ttyUSB9", "");
    EXPECT_EQ(port_label(cache, unplugged), "Silicon Labs");
    // One entry for each path asked about so far; the second question about the unplugged adapter
    // added none.
    EXPECT_EQ(cache.size(), 2u);

    const std::string odd = (by_id / "pci-odd").string();
    std::filesystem::create_symlink(dir / "gone", odd);
    // This link dangles too, but its name lacks the usb- prefix, so there is no adapter name to
    // use and the general words remain.
    EXPECT_EQ(port_label(cache, odd), "serial port");
    // A path that is neither a link nor an existing file is labelled with its last component. COM3
    // has no directory part and stays as it is.
    EXPECT_EQ(port_label(cache, "/dev/korvel-missing-tty"), "korvel-missing-tty");
    EXPECT_EQ(port_label(cache, "COM3"), "COM3");
}

core::Register reg(std::string name, std::vector<std::string> bits = {}, bool with_enum = false) {
    core::Register r;
    r.name = std::move(name);
    r.bits = std::move(bits);
    if (with_enum) r.enum_labels = {{0, "ok"}, {1, "tripped"}};
    return r;
}

engine::ValueSlot slot(std::uint16_t w) {
    engine::ValueSlot s;
    s.present = true;
    s.count = 1;
    s.words[0] = w;
    return s;
}

core::Register alarm_code() {
    // The exact name, the enum type and a non-zero reading together raise an alarm. The tests
    // below change one of them at a time.
    core::Register r = reg("alarm_code", {}, true);
    r.type = core::DataType::of(core::DataTypeKind::Enum);
    return r;
}

// A unit is in alarm exactly when the Problems panel lists an alarm for it: a non-zero "alarm_code"
// enum. Status bits named like alarms raise nothing there, so they raise nothing here.
TEST(Rows, AlarmIsTheProblemsPanelsAlarm) {
    struct Case {
        const char* name;
        core::Register r;
        std::uint16_t word;
        bool enabled;
        UnitRowState want;
    };
    // The word 0x0008 used below sets bit 3, the one labelled "high alarm", so the case has a bit
    // set whose label reads like an alarm.
    core::Register bits = reg("status", {"run", "fault", "x", "high alarm"});
    bits.type = core::DataType::of(core::DataTypeKind::Bits);
    // Only the capital A differs from the name that raises alarms, so the case shows that the name
    // is matched with its case.
    core::Register upper = alarm_code();
    upper.name = "Alarm_code";
    const Case cases[] = {
        {"alarm code set", alarm_code(), 1, true, UnitRowState::Alarm},
        {"alarm code clear", alarm_code(), 0, true, UnitRowState::Answering},
        {"alarm bit set", bits, 0x0008, true, UnitRowState::Answering},
        {"name in another case", upper, 1, true, UnitRowState::Answering},
        {"not polled", alarm_code(), 1, false, UnitRowState::Answering},
    };
    const std::vector<ConnectionProfile> profiles = {profile("a", "S", tcp(), {device(1, "U1")})};
    for (const Case& c : cases) {
        auto map = std::make_shared<core::Map>();
        map->registers = {c.r};
        UnitStatus u = unit_status(1);
        u.map = map;
        u.values = {slot(c.word)};
        u.enabled = c.enabled;
        // A new state for each case, so no count kept from the previous case can answer for this
        // one.
        WorkbenchState app;
        ConnStatus st = status(profiles[0], ls::Connected{}, {u});
        refresh_problem_summaries(app, profiles, {st}, 0);
        EXPECT_EQ(app.rows[0].units[0].state, c.want) << c.name;
        // The row's counts are the panel's entries of the connection.
        const std::size_t listed = connection_problems(st, 0).size();
        EXPECT_EQ(app.rows[0].problems + app.rows[0].alarms + app.rows[0].hints, listed) << c.name;
        EXPECT_EQ(app.rows[0].alarms, c.want == UnitRowState::Alarm ? 1u : 0u) << c.name;
    }
}

// The rows follow what the engine stamped as changed: a unit whose revision stands still keeps its
// counts (its readings are not walked again), one whose revision moved is counted again, on any
// connection, whether or not it is in front; a link that changes state recounts too.
TEST(Rows, SummariesFollowTheUnitsRevisions) {
    auto map = std::make_shared<core::Map>();
    map->registers = {alarm_code()};
    const std::vector<ConnectionProfile> profiles = {profile("a", "S", tcp(), {device(1, "U1")}),
                                                     profile("b", "S", tcp(), {device(1, "U1")})};
    struct Case {
        const char* what;
        std::size_t conn;    // whose unit's reading changes
        std::uint16_t word;  // its new alarm code
        bool stamped;        // whether the change moved its revision
        std::size_t a_alarms, b_alarms;
        UnitRowState b_state;
    };
    std::vector<ConnStatus> st;
    for (const auto& p : profiles) {
        UnitStatus u = unit_status(1);
        // Both units share one map; only their readings and revisions differ. A revision other
        // than 0 is needed here, because a unit at 0 is counted again on every refresh.
        u.map = map;
        u.values = {slot(0)};
        u.revision = 1;
        st.push_back(status(p, ls::Connected{}, {u}));
        st.back().revision = 1;
    }
    std::uint64_t revision = 1;
    // The cases run in order on one state, each starting from what the last one left. In the
    // fourth, the reading of b drops to 0 without a stamp and the alarm stays. The fifth writes
    // the same 0 with a stamp, and only then does the alarm clear.
    const Case cases[] = {
        {"nothing in alarm", 0, 0, true, 0, 0, UnitRowState::Answering},
        {"the connection not in front crosses into alarm", 1, 3, true, 0, 1, UnitRowState::Alarm},
        {"another connection's change leaves it counted", 0, 0, true, 0, 1, UnitRowState::Alarm},
        {"a change not stamped is not seen", 1, 0, false, 0, 1, UnitRowState::Alarm},
        {"stamped, it is", 1, 0, true, 0, 0, UnitRowState::Answering},
        {"in alarm again", 1, 2, true, 0, 1, UnitRowState::Alarm},
    };
    WorkbenchState app;
    for (const Case& c : cases) {
        UnitStatus& u = st[c.conn].units[0];
        u.values = {slot(c.word)};
        if (c.stamped) {
            // The unit and its connection take the same new number. Moving just one of them would
            // leave the two levels telling different things about the change.
            st[c.conn].revision = u.revision = ++revision;
        }
        refresh_problem_summaries(app, profiles, st, 0);
        ASSERT_EQ(app.rows.size(), 2u);
        EXPECT_EQ(app.rows[0].alarms, c.a_alarms) << c.what;
        EXPECT_EQ(app.rows[1].alarms, c.b_alarms) << c.what;
        EXPECT_EQ(app.rows[1].units[0].state, c.b_state) << c.what;
    }

    // The link failing at the same unit revision recounts: one problem, no alarm, the unit offline.
    st[1].link = ls::Failed{"Connection refused", std::nullopt, 0};
    // The revisions are the same as in the last refresh, so only the changed link can lead to the
    // recount.
    refresh_problem_summaries(app, profiles, st, 0);
    EXPECT_EQ(app.rows[1].problems, 1u);
    EXPECT_EQ(app.rows[1].alarms, 0u);
    EXPECT_EQ(app.rows[1].units[0].state, UnitRowState::Offline);
    // The unit still holds the reading 2 from the last case, so the alarm comes back with the
    // link, again at an unchanged revision.
    st[1].link = ls::Connected{};
    refresh_problem_summaries(app, profiles, st, 0);
    EXPECT_EQ(app.rows[1].problems, 0u);
    EXPECT_EQ(app.rows[1].alarms, 1u);

    // A status no engine write stamped (revision 0) is counted every time.
    st[0].units[0].revision = 0;
    // The connection's own revision is left alone; the unit's 0 is enough to have the new reading
    // counted.
    st[0].units[0].values = {slot(5)};
    refresh_problem_summaries(app, profiles, st, 0);
    EXPECT_EQ(app.rows[0].alarms, 1u);
    st[0].units[0].values = {slot(0)};
    refresh_problem_summaries(app, profiles, st, 0);
    EXPECT_EQ(app.rows[0].alarms, 0u);

    // The counts kept equal what the Problems panel lists for every connection.
    for (std::size_t i = 0; i < st.size(); ++i) {
        const ConnRow& row = app.rows[i];
        EXPECT_EQ(row.problems + row.alarms + row.hints, connection_problems(st[i], 0).size()) << i;
    }
}

// The statuses of `profiles` connected, each unit on `map` reading 0 and stamped with `stamp()`.
std::vector<ConnStatus> connected_statuses(const std::vector<ConnectionProfile>& profiles,
                                           const std::shared_ptr<core::Map>& map,
                                           const std::function<std::uint64_t()>& stamp) {
    std::vector<ConnStatus> out;
    for (const auto& p : profiles) {
        std::vector<UnitStatus> units;
        for (const auto& d : p.devices) {
            UnitStatus u = unit_status(d.unit);
            u.map = map;
            u.values = {slot(0)};
            // Called once for each unit, so the caller decides on the numbering: a counter gives
            // each unit its own revision, a constant gives all of them the same one.
            u.revision = stamp();
            units.push_back(u);
        }
        // Only the units are stamped here. A caller that needs the connection's revision as well
        // sets it on the result.
        out.push_back(status(p, ls::Connected{}, units));
    }
    return out;
}

// Rows updated in place between statuses equal rows built afresh from the same profiles and status, while
// units change, a link fails, a connection leaves and rejoins the engine's list, and the profiles change.
TEST(Rows, RowsKeptBetweenStatusesEqualRowsBuiltAfresh) {
    auto map = std::make_shared<core::Map>();
    map->registers = {alarm_code()};
    std::vector<ConnectionProfile> profiles = {profile("a", "S", tcp(), {device(1, "U1"), device(2, "U2")}),
                                               profile("b", "T", rtu("/dev/ttyUSB7"), {device(1, "U1")})};
    std::uint64_t revision = 1;
    std::vector<ConnStatus> st = connected_statuses(profiles, map, [&] { return ++revision; });
    WorkbenchState kept;
    const auto same = [&](const char* what) {
        // The long-lived state and a new one get the same profiles, statuses and time. The new one
        // has nothing to reuse, so any difference points to a value that was kept for too long.
        refresh_problem_summaries(kept, profiles, st, 7);
        WorkbenchState fresh;
        refresh_problem_summaries(fresh, profiles, st, 7);
        EXPECT_EQ(kept.rows, fresh.rows) << what;
        EXPECT_EQ(kept.sites, fresh.sites) << what;
    };
    same("first");
    st[0].units[1].values = {slot(4)};
    st[0].units[1].revision = ++revision;
    same("a unit in alarm");
    st[1].units[0].stats.avg_us = 2'400;
    st[1].units[0].revision = ++revision;
    st[1].statistics.occupancy_percent = 37;
    same("a unit's response time and the line's load");
    st[1].link = ls::Failed{"Connection refused", std::nullopt, 0};
    same("a link failed");
    st[1].link = ls::Connected{};
    same("the link back");
    // Copied before the erase, so the same connection can return with the same revisions. Whatever
    // was kept or dropped in between still has to give the rows of a fresh build.
    const ConnStatus left = st[0];
    st.erase(st.begin());
    same("a connection the engine no longer reports");
    st.insert(st.begin(), left);
    same("reported again");
    // Only the saved profile is renamed; the status keeps its own copy with the old name.
    profiles[1].name = "Boiler line";
    same("a connection renamed");
    profiles.push_back(profile("c", "S", tcp(), {device(3, "U3")}));
    same("a connection added");
    // The remaining profiles move up one place while the statuses stay as they are, so row and
    // status positions no longer agree and one status has no saved profile.
    profiles.erase(profiles.begin());
    same("a connection removed");
}

// The problems kept for the rows (and the Problems list) of the saved connections, by connection id and
// unit position.
std::map<std::string, std::vector<std::vector<Problem>>> kept_problems(
    const WorkbenchState& app, const std::vector<ConnectionProfile>& profiles) {
    std::map<std::string, std::vector<std::vector<Problem>>> out;
    // Walks the saved profiles and not the kept map, so an entry left from a removed connection
    // cannot make two states differ.
    for (const ConnectionProfile& p : profiles) {
        const auto it = app.unit_problems.find(p.id);
        // A connection with nothing kept is left out of the result, which keeps it distinct from
        // one whose units have empty problem lists.
        if (it == app.unit_problems.end()) continue;
        auto& list = out[p.id];
        for (const KeptProblems& k : it->second) list.push_back(k.problems);
    }
    return out;
}

// Between frames the rows are filled again only for connections whose status moved (or whose problems
// count time), as the application refreshes them: not marked stale unless the saved profiles changed.
// Whatever changes, they end as rows built afresh from the same profiles and statuses, with the same
// problems kept for the Problems list.
TEST(Rows, RowsFollowOnlyWhatChangedAndEndAsRowsBuiltAfresh) {
    namespace us = engine::unit_state;
    auto map = std::make_shared<core::Map>();
    map->registers = {alarm_code()};
    std::vector<ConnectionProfile> profiles = {
        profile("a", "S", tcp(), {device(1, "U1"), device(2, "U2")}),
        profile("b", "T", rtu("/dev/korvel-rows-tty"), {device(1, "U1")}),
        profile("c", "S", tcp(), {device(3, "U3")})};
    std::uint64_t revision = 1;
    // The callback returns the counter without raising it, so all units start at revision 1, and
    // the connections are set to the same number below.
    std::vector<ConnStatus> st = connected_statuses(profiles, map, [&] { return revision; });
    for (ConnStatus& c : st) c.revision = revision;
    std::uint64_t now = 1'000'000;
    // Moves a connection and all its units to one new revision. The other connections keep theirs,
    // so the next refresh can tell which one changed.
    const auto stamp = [&](ConnStatus& c) {
        c.revision = ++revision;
        for (UnitStatus& u : c.units) u.revision = c.revision;
    };
    // Positions cannot be written down, since the cases erase, rotate and insert statuses. An id
    // that is not in the list gives the list's size, so callers may ask only for one that is
    // present.
    const auto index_of = [&](std::string_view id) {
        return static_cast<std::size_t>(
            std::find_if(st.begin(), st.end(), [&](const ConnStatus& c) { return c.profile.id == id; }) -
            st.begin());
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool profiles_changed;  // the application marks the rows stale
    };
    // Each step works on what the earlier ones left, so the indices follow the current order of
    // the statuses: a, b, c at first; a, c once b is dropped; c, a after the rotation; b, c, a
    // when b returns. A step put elsewhere in the table would touch another connection.
    const Case cases[] = {
        {"nothing changed", [] {}, false},
        {"a unit in alarm",
         [&] {
             st[0].units[1].values = {slot(4)};
             stamp(st[0]);
         },
         false},
        {"the line's load",
         [&] {
             st[1].statistics.occupancy_percent = 37;
             stamp(st[1]);
         },
         false},
        {"a unit backing off",
         [&] {
             // The next poll is five seconds ahead. The following step moves only the clock by two
             // seconds, so three are left, and the rows have to follow although no revision moved.
             st[2].units[0].state = us::BackingOff{3, now + 5'000'000};
             stamp(st[2]);
         },
         false},
        {"its countdown ticks", [&] { now += 2'000'000; }, false},
        {"the unit answers again",
         [&] {
             st[2].units[0].state = us::Polled{};
             stamp(st[2]);
         },
         false},
        {"a link failed",
         [&] {
             // Failed at the current time, so the two steps after this one make the failure 61 and
             // then 121 seconds old. That passes one full minute and then two, without a new
             // stamp.
             st[1].link = ls::Failed{"Connection refused", std::nullopt, now};
             stamp(st[1]);
         },
         false},
        {"its minutes tick", [&] { now += 61'000'000; }, false},
        {"they tick on", [&] { now += 60'000'000; }, false},
        {"the link back",
         [&] {
             st[1].link = ls::Connected{};
             stamp(st[1]);
         },
         false},
        {"a saved profile edited", [&] { profiles[2].interval_ms = 900; }, true},
        {"a connection renamed", [&] { profiles[0].name = "Boiler line"; }, true},
        {"the engine takes the new name",
         [&] {
             // Since the step before, the saved name and the engine's copy have differed; here
             // they agree again, and a stamp announces it.
             st[0].profile.name = "Boiler line";
             stamp(st[0]);
         },
         false},
        {"a unit's interval saved with the engine's change",
         [&] {
             // The saved interval changes together with the engine's. The stamp on the connection
             // has to be enough for the row to pick it up, since the stale mark is not set.
             profiles[1].devices[0].interval_ms = 750;
             st[1].units[0].interval = 750;
             stamp(st[1]);
         },
         false},
        {"a connection the engine no longer reports", [&] { st.erase(st.begin() + 1); }, false},
        {"the others move in the engine's list", [&] { std::rotate(st.begin(), st.begin() + 1, st.end()); },
         false},
        {"reported again, changed",
         [&] {
             // A newly built status with a reading in alarm. Its stamp is higher than any number
             // used before, so nothing kept from the time before b left can pass for current.
             ConnStatus b = status(profiles[1], ls::Connected{}, {unit_status(1)});
             b.units[0].map = map;
             b.units[0].values = {slot(2)};
             stamp(b);
             st.insert(st.begin(), std::move(b));
         },
         false},
        {"a connection the engine lists without a saved profile",
         [&] {
             // No saved profile has the id zz. Rows are made from the saved profiles, so this
             // status adds none.
             st.push_back(status(profile("zz", "S", tcp()), ls::Connected{}));
             stamp(st.back());
         },
         false},
        {"a connection saved", [&] { profiles.push_back(profile("d", "U", tcp(), {device(4, "U4")})); },
         true},
        {"the engine reports it",
         [&] {
             st.push_back(status(profiles.back(), ls::Connected{}, {unit_status(4)}));
             stamp(st.back());
         },
         false},
        {"a connection removed",
         [&] {
             // By now a is the first profile but the third status, so it is removed from the
             // statuses by its id and not by the same index.
             profiles.erase(profiles.begin());
             st.erase(st.begin() + static_cast<std::ptrdiff_t>(index_of("a")));
         },
         true},
    };
    WorkbenchState kept;
    for (const Case& c : cases) {
        c.change();
        // This replaces the start value true, so even the first refresh, with no rows filled yet,
        // runs without the mark and still has to build them all.
        kept.rows_stale = c.profiles_changed;
        refresh_problem_summaries(kept, profiles, st, now);
        WorkbenchState fresh;
        refresh_problem_summaries(fresh, profiles, st, now);
        EXPECT_EQ(kept.rows, fresh.rows) << c.what;
        EXPECT_EQ(kept.sites, fresh.sites) << c.what;
        EXPECT_EQ(kept_problems(kept, profiles), kept_problems(fresh, profiles)) << c.what;
        // The Problems list takes its entries from the same kept problems.
        engine::SharedState shared;
        shared.connections = st;
        // The kept problems were worked out at this time. The list built directly from the shared
        // state needs the same one, or entries that count time could differ.
        shared.changed_at = now;
        EXPECT_EQ(collect_problems(shared, kept.unit_problems), collect_problems(shared)) << c.what;
    }

    // A change the engine did not stamp is not seen: the row stays as it was filled.
    const std::size_t c = index_of("c");
    const std::vector<ConnRow> before = kept.rows;
    // Reading 1 would raise an alarm, but no revision moves with it, so the refresh has no sign
    // that anything happened.
    st[c].units[0].values = {slot(1)};
    refresh_problem_summaries(kept, profiles, st, now);
    EXPECT_EQ(kept.rows, before);
    stamp(st[c]);
    refresh_problem_summaries(kept, profiles, st, now);
    // The lookup result is used without a check because c is still among the saved profiles. Once
    // stamped, the same reading is counted and gives the one alarm.
    EXPECT_EQ(kept.rows[*find_row(kept.rows, "c")].alarms, 1u);
}

// A saved profile changed without the rows marked stale is still seen once its connection's status
// moves; until then the row keeps what it showed.
TEST(Rows, ProfileChangedWithItsStatusIsSeenWithoutTheStaleMark) {
    std::vector<ConnectionProfile> profiles = {profile("a", "S", tcp(), {device(1, "U1")}),
                                               profile("b", "S", tcp(), {device(1, "U1")})};
    std::vector<ConnStatus> st;
    for (const auto& p : profiles) {
        st.push_back(status(p, ls::Connected{}, {unit_status(1)}));
        // A non-zero stamp on both levels lets the next refresh treat these connections as
        // unchanged, which the check before the second stamp depends on.
        st.back().revision = st.back().units[0].revision = 1;
    }
    WorkbenchState app;
    refresh_problem_summaries(app, profiles, st, 0);
    // Cleared by hand, so that from here on only a moved revision can make the refresh look at the
    // saved profiles again.
    app.rows_stale = false;

    profiles[1].site = "North";
    refresh_problem_summaries(app, profiles, st, 0);
    // Nothing has moved yet, so the new site is missing and b is still listed under S.
    EXPECT_EQ(app.sites, std::vector<std::string>{"S"});

    st[1].revision = st[1].units[0].revision = 2;
    refresh_problem_summaries(app, profiles, st, 0);
    EXPECT_EQ(app.sites, (std::vector<std::string>{"S", "North"}));
    // Sites are listed in the order the profiles first use them, and a row refers to its site by
    // position: S is 0 and North is 1.
    EXPECT_EQ(app.rows[1].site, 1u);
    // The profiles remembered for the rows now include the edit, although the rows were never
    // marked stale.
    EXPECT_EQ(app.rows_profiles, profiles);
}

// A unit's row state from its published state and its link: a unit the engine has not polled yet says
// so unless its link failed or its last readings raise an alarm.
TEST(Rows, UnitStateFromTheEngineStateAndTheLink) {
    namespace us = engine::unit_state;
    auto map = std::make_shared<core::Map>();
    map->registers = {alarm_code()};
    struct Case {
        const char* name;
        engine::UnitState state;
        engine::LinkState link;
        bool alarm;
        UnitRowState want;
    };
    // A failed link makes a unit Offline even if it was waiting or backing off. On a link that is
    // down but not failed, a unit polled before is Offline and one still waiting is NotPolled.
    // Alarm readings count only while the link is up. An exception reply is still a reply, so that
    // unit is Answering.
    const Case cases[] = {
        {"polled", us::Polled{}, ls::Connected{}, false, UnitRowState::Answering},
        {"not polled yet on a live link", us::Waiting{}, ls::Connected{}, false, UnitRowState::NotPolled},
        {"not polled yet, link not up", us::Waiting{}, ls::Disconnected{}, false, UnitRowState::NotPolled},
        {"not polled yet, link failed", us::Waiting{}, ls::Failed{}, false, UnitRowState::Offline},
        {"polled, then disconnected", us::Polled{}, ls::Disconnected{}, false, UnitRowState::Offline},
        {"polled, now reconnecting", us::Polled{}, ls::Connecting{}, false, UnitRowState::Offline},
        {"alarm readings of a closed link", us::Polled{}, ls::Disconnected{}, true, UnitRowState::Offline},
        {"backing off, then the link failed", us::BackingOff{3, 0}, ls::Failed{}, false,
         UnitRowState::Offline},
        {"the simulator's own unit", us::Polled{}, ls::Serving{}, false, UnitRowState::Answering},
        {"alarm readings before the next poll", us::Waiting{}, ls::Connected{}, true, UnitRowState::Alarm},
        {"exception reply", us::Exception{2}, ls::Connected{}, false, UnitRowState::Answering},
        {"backing off", us::BackingOff{3, 0}, ls::Connected{}, false, UnitRowState::NoReply},
        {"disabled", us::Disabled{}, ls::Connected{}, false, UnitRowState::Answering},
    };
    const std::vector<ConnectionProfile> profiles = {profile("a", "S", tcp(), {device(1, "U1")})};
    for (const Case& c : cases) {
        UnitStatus u = unit_status(1, c.state);
        u.map = map;
        u.values = {slot(c.alarm ? 1 : 0)};
        WorkbenchState app;
        refresh_problem_summaries(app, profiles, {status(profiles[0], c.link, {u})}, 0);
        // These two checks end the test before an index could reach past an empty list.
        ASSERT_EQ(app.rows.size(), 1u);
        ASSERT_EQ(app.rows[0].units.size(), 1u);
        EXPECT_EQ(app.rows[0].units[0].state, c.want) << c.name;
    }
}

// The words for how a unit answers, the same in the explorer, the status bar and the device view: a
// response time only over a live link, "< 1 ms" for the simulator's in-process unit, never "0 ms".
TEST(Rows, UnitReplyOverEachLink) {
    namespace us = engine::unit_state;
    struct Case {
        const char* name;
        engine::UnitState state;
        engine::LinkState link;
        std::uint32_t avg_us;
        bool enabled;
        std::optional<std::uint32_t> response_ms;
        std::string text;
    };
    // Times are rounded up to whole milliseconds, so 1001 us gives 2 and a short measured time
    // does not turn into 0. The 0 of the simulator's unit is shown as "< 1 ms". Units that are
    // offline, silent or switched off have no time, even where an average of 1000 us is still
    // stored.
    const Case cases[] = {
        {"answering", us::Polled{}, ls::Connected{}, 1001, true, 2, "2 ms"},
        {"in process", us::Polled{}, ls::Serving{}, 0, true, 0, "< 1 ms"},
        {"disconnected after answering", us::Polled{}, ls::Disconnected{}, 1001, true, std::nullopt,
         "offline"},
        {"link failed", us::Polled{}, ls::Failed{"refused", std::nullopt, 0}, 1001, true, std::nullopt,
         "offline"},
        {"refused before the first poll", us::Waiting{}, ls::Failed{"refused", std::nullopt, 0}, 0, true,
         std::nullopt, "offline"},
        {"connecting, never polled", us::Waiting{}, ls::Connecting{}, 0, true, std::nullopt, "not polled"},
        {"not polled yet", us::Waiting{}, ls::Connected{}, 0, true, std::nullopt, "not polled"},
        {"backing off", us::BackingOff{2, 0}, ls::Connected{}, 1000, true, std::nullopt, "no reply"},
        {"polling off", us::Disabled{}, ls::Connected{}, 1000, false, std::nullopt, "not polled"},
    };
    for (const Case& c : cases) {
        UnitStatus u = unit_status(1, c.state);
        u.stats.avg_us = c.avg_us;
        u.enabled = c.enabled;
        u.interval = 2000;
        const UnitRow row = unit_row(u, c.link, false);
        EXPECT_EQ(row.response_ms, c.response_ms) << c.name;
        EXPECT_EQ(row.interval_ms, 2000u) << c.name;
        EXPECT_EQ(unit_reply_text(row), c.text) << c.name;
    }
}

TEST(Rows, RowsFromProfilesAndStatuses) {
    // North and north differ only in case and become two sites, while a and c share the first. The
    // four transports cover each form a row can show in this test.
    const std::vector<ConnectionProfile> profiles = {
        profile("a", "North", tcp(), {device(1, "Meter"), device(2, "Pump")}),
        profile("b", "South", engine::SimulatorTransport{}),
        profile("c", "North", rtu("/dev/korvel-no-such-tty")),
        profile("d", "north",
                engine::RtuOverTcpTransport{"gw", 4001, core::LineSettings{9600, 7, core::Parity::Odd, 2},
                                            std::nullopt}),
    };
    auto map = std::make_shared<core::Map>();
    map->registers = {alarm_code(), reg("temp")};
    UnitStatus answering = unit_status(1);
    answering.stats.avg_us = 1001;
    answering.map = map;
    answering.values = {slot(0), slot(5)};
    UnitStatus alarmed = unit_status(2);
    alarmed.map = map;
    alarmed.values = {slot(2)};
    // The alarm code reads 2, but the unit is switched off, so neither the row state nor the alarm
    // count may follow it.
    alarmed.enabled = false;
    UnitStatus silent = unit_status(3, engine::unit_state::BackingOff{2, 0});
    // An average left from before the unit fell silent; the row must not show it.
    silent.stats.avg_us = 1000;

    ConnStatus c = status(profiles[2], ls::Connected{}, {answering, alarmed, silent});
    // 100.4 rounds to 100 for this line, and the -3.0 given to the next one is raised to 0.
    c.statistics.occupancy_percent = 100.4f;
    ConnStatus d = status(profiles[3], ls::Failed{"Connect TIMED OUT", std::nullopt, 7}, {answering});
    d.statistics.occupancy_percent = -3.0f;
    ConnStatus b = status(profiles[1], ls::Serving{"/dev/pts/3", "127.0.0.1:5020"});
    ConnStatus stranger = status(profile("zz", "", tcp()), ls::Connected{});

    WorkbenchState app;
    // The statuses come in another order than the profiles, one has no saved profile and
    // connection a has none at all. Rows follow the order of the profiles and find their status by
    // id.
    refresh_problem_summaries(app, profiles, {stranger, d, c, b}, 0);

    EXPECT_EQ(app.sites, (std::vector<std::string>{"North", "South", "north"}));
    ASSERT_EQ(app.rows.size(), 4u);

    // Unknown to the engine: offline units from the profile, no problem, no bus figure, not live.
    const ConnRow& ra = app.rows[0];
    EXPECT_EQ(ra.id, "a");
    EXPECT_EQ(ra.name, "Conn a");
    EXPECT_EQ(ra.initials, "CA");
    EXPECT_EQ(ra.site, 0u);
    EXPECT_EQ(ra.colour, Color32::rgb(0x7B, 0x61, 0xD1));
    EXPECT_EQ(ra.interval_ms, 250u);
    EXPECT_EQ(ra.transport, RowTransport(row_transport::Tcp{"10.0.0.9", 1502}));
    ASSERT_EQ(ra.units.size(), 2u);
    // All of this comes from the saved device: its own map file, no response time, no registers
    // counted and, since the device sets no interval, the 250 ms of its connection.
    EXPECT_EQ(ra.units[1],
              (UnitRow{"Pump", "m.korvelmap.json", std::nullopt, 0, true, UnitRowState::Offline, 2, 250}));
    EXPECT_FALSE(ra.problem.has_value());
    EXPECT_FALSE(ra.bus_busy.has_value());
    EXPECT_FALSE(ra.live);
    EXPECT_EQ(ra.problems, 0u);

    const ConnRow& rb = app.rows[1];
    EXPECT_TRUE(rb.live);
    EXPECT_TRUE(rb.serving);
    EXPECT_EQ(rb.transport, RowTransport(row_transport::Simulator{}));
    // The simulator is live and still has no bus figure; in this test the serial and the RTU over
    // TCP rows have one.
    EXPECT_FALSE(rb.bus_busy.has_value());

    const ConnRow& rc = app.rows[2];
    EXPECT_EQ(rc.site, 0u);
    // The path does not exist, so the label is its last component, and the name without a usb-
    // prefix leaves the adapter text empty.
    EXPECT_EQ(rc.transport, RowTransport(row_transport::Serial{"korvel-no-such-tty", "8E1", "", 19200}));
    ASSERT_EQ(rc.units.size(), 3u);
    // The first 2 is the response time, 1001 us rounded up, and the second is the number of
    // registers in the map.
    UnitRow u1{"U1", "u.korvelmap.json", 2, 2, true, UnitRowState::Answering, 1};
    u1.kind_counts = count_register_kinds(*map);
    EXPECT_EQ(rc.units[0], u1);
    EXPECT_EQ(rc.units[1].state, UnitRowState::Answering);  // not polled: its last alarm counts no more
    EXPECT_FALSE(rc.units[1].enabled);
    EXPECT_EQ(rc.units[2].state, UnitRowState::NoReply);
    EXPECT_EQ(rc.units[2].response_ms, std::nullopt);  // a unit that does not answer has no time
    EXPECT_EQ(rc.units[2].registers, 0u);
    // The one problem comes from unit 3, which is backing off. The switched-off unit adds neither
    // a problem nor an alarm.
    EXPECT_EQ(rc.problems, 1u);
    EXPECT_EQ(rc.alarms, 0u);
    EXPECT_EQ(rc.bus_busy, 100);
    EXPECT_TRUE(rc.live);
    EXPECT_FALSE(rc.serving);
    EXPECT_FALSE(rc.problem.has_value());

    // A failed link: every unit offline, one problem, the problem word from the failure text.
    const ConnRow& rd = app.rows[3];
    EXPECT_EQ(rd.site, 2u);
    EXPECT_EQ(rd.transport, RowTransport(row_transport::RtuOverTcp{"gw", 4001, "7O2", 9600}));
    ASSERT_EQ(rd.units.size(), 1u);
    EXPECT_EQ(rd.units[0].state, UnitRowState::Offline);
    EXPECT_EQ(rd.problems, 1u);
    EXPECT_EQ(rd.alarms, 0u);
    EXPECT_EQ(rd.problem, "timeout");
    EXPECT_EQ(rd.bus_busy, 0);
    EXPECT_FALSE(rd.live);

    // The label was looked up through the cache held by the workbench state, so the path now has
    // an entry there.
    EXPECT_EQ(app.port_labels.count("/dev/korvel-no-such-tty"), 1u);
}

// The problem belongs to the link, so no unit is needed for it to count. A failure without text
// still gets the word failed, and an empty site name takes its place in the list like any other.
TEST(Rows, FailedLinkWithoutUnitsCountsOneProblem) {
    const std::vector<ConnectionProfile> profiles = {profile("a", "", tcp())};
    WorkbenchState app;
    refresh_problem_summaries(app, profiles, {status(profiles[0], ls::Failed{"", std::nullopt, 0})}, 0);
    ASSERT_EQ(app.rows.size(), 1u);
    EXPECT_EQ(app.rows[0].problems, 1u);
    EXPECT_EQ(app.rows[0].problem, "failed");
    EXPECT_EQ(app.sites, std::vector<std::string>{""});
}

TEST(Rows, TunnelledTcpIsMarked) {
    engine::TcpTransport tunnelled = tcp();
    // The row keeps the address of the device and not that of the jump host; only the last flag
    // tells the two connections apart.
    tunnelled.ssh = engine::SshProfile{"jump", 22, "ops", {}};
    const std::vector<ConnectionProfile> profiles = {profile("a", "", tcp()), profile("b", "", tunnelled)};
    WorkbenchState app;
    refresh_problem_summaries(app, profiles, {}, 0);
    ASSERT_EQ(app.rows.size(), 2u);
    EXPECT_EQ(app.rows[0].transport, RowTransport(row_transport::Tcp{"10.0.0.9", 1502, false}));
    EXPECT_EQ(app.rows[1].transport, RowTransport(row_transport::Tcp{"10.0.0.9", 1502, true}));
}

TEST(Rows, BusOccupancyIsRoundedAndClamped) {
    // Halves round up, so 0.5 gives 1 and 49.5 gives 50, and the result stays between 0 and 100.
    // NaN gives 0. NaN and infinity have to be dealt with before the conversion, because turning a
    // float that does not fit into an integer is undefined behaviour.
    const std::vector<std::pair<float, std::uint8_t>> cases = {
        {0.4f, 0},
        {0.5f, 1},
        {49.5f, 50},
        {100.4f, 100},
        {250.0f, 100},
        {-0.6f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 100},
    };
    const std::vector<ConnectionProfile> profiles = {profile("a", "", rtu("/dev/korvel-x"))};
    for (const auto& [occupancy, percent] : cases) {
        ConnStatus s = status(profiles[0], ls::Connected{});
        s.statistics.occupancy_percent = occupancy;
        WorkbenchState app;
        refresh_problem_summaries(app, profiles, {s}, 0);
        EXPECT_EQ(app.rows[0].bus_busy, percent) << occupancy;
    }
}

// Connection tabs refer to rows by index, so a shorter row list leaves some of them pointing at
// nothing. Those close together with their view states, while decoder and map tabs carry no index
// and stay.
TEST(Rows, RebuildClosesTabsPastTheLastRowWithTheirViewStates) {
    const std::vector<ConnectionProfile> three = {profile("a", "", tcp()), profile("b", "", tcp()),
                                                  profile("c", "", tcp(), {device(5, "Tail")})};
    WorkbenchState app;
    refresh_problem_summaries(app, three, {}, 0);
    const Tab decoder{std::nullopt, tab_kind::Decoder{}};
    const Tab map{std::nullopt, tab_kind::Map{"x.korvelmap.json"}};
    const Tab tail_device{2, tab_kind::Device{5}};
    open_tab_view(app, Tab{0, tab_kind::Bus{}});
    open_tab_view(app, decoder);
    open_tab_view(app, tail_device);
    open_tab_view(app, Tab{2, tab_kind::Bus{}});
    open_tab_view(app, map);
    // A value that a new view state would not have, so a later check can tell whether the old one
    // survived.
    std::get<DeviceViewState>(app.tab_views.at(tail_device)).selection = 40;
    // A view state of a connection tab that is not open also goes.
    show_register_in_tab(app, Tab{2, tab_kind::Device{6}}, 3);
    // Five tabs are open and the map tab, opened last, is in front at position 4.
    ASSERT_EQ(app.active_tab, 4u);

    // The last profile is removed: its tabs close, the others keep their order.
    refresh_problem_summaries(app, {three[0], three[1]}, {}, 0);
    EXPECT_EQ(app.tabs, (std::vector<Tab>{Tab{0, tab_kind::Bus{}}, decoder, map}));
    // The two tabs of row 2 stood before the map tab, so it moves from position 4 to 2 and is
    // still the one in front.
    EXPECT_EQ(app.active_tab, 2u);
    // One view state for each tab left. The states of both closed tabs are gone, and so is that of
    // device 6, which never had a tab.
    EXPECT_EQ(app.tab_views.size(), 3u);

    // A new connection at the same index starts with a fresh view state.
    refresh_problem_summaries(app, three, {}, 0);
    // The same tab value as before, now for the connection added again. An old view state kept
    // under that key would still hold the selection 40.
    const auto& fresh = std::get<DeviceViewState>(open_tab_view(app, tail_device));
    EXPECT_EQ(fresh.selection, std::nullopt);
    EXPECT_EQ(fresh.connection, "c");

    // No saved connections at all: every connection tab closes.
    refresh_problem_summaries(app, {}, {}, 0);
    EXPECT_TRUE(app.rows.empty());
    EXPECT_TRUE(app.sites.empty());
    EXPECT_EQ(app.tabs, (std::vector<Tab>{decoder, map}));
    // The device tab in front has closed as well, so the index moves back to the last tab that is
    // left.
    EXPECT_EQ(app.active_tab, 1u);

    WorkbenchState only_conn;
    refresh_problem_summaries(only_conn, three, {}, 0);
    open_tab(only_conn, Tab{1, tab_kind::Scan{}});
    refresh_problem_summaries(only_conn, {}, {}, 0);
    // With its only tab closed, the state is back to no tabs and index 0, the same as a new one.
    EXPECT_TRUE(only_conn.tabs.empty());
    EXPECT_EQ(only_conn.active_tab, 0u);
}

}  // namespace
}  // namespace korvel::app
