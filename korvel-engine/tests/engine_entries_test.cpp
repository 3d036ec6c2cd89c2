// Connection entries, the map cache and the builders of unit rows and poll plans.
#include <gtest/gtest.h>

#include <stdexcept>

#include <fmt/format.h>

#include "capturing_logger.hpp"
#include "engine_fixture.hpp"
#include "korvel/core/map_json.hpp"
#include "links_support.hpp"

using namespace korvel;
using namespace korvel::engine;
using namespace korvel::engine::testing;

namespace {

// Gives null for an outcome that holds an error, so a test can compare the result directly; it
// must not be dereferenced unless the load is known to have worked.
std::shared_ptr<const core::Map> map_of(const MapOutcome& o) {
    auto* m = std::get_if<std::shared_ptr<const core::Map>>(&o);
    return m ? *m : nullptr;
}
// Gives an empty string when a map was loaded, so a comparison with an expected error text fails
// instead of throwing.
std::string error_of(const MapOutcome& o) {
    auto* t = std::get_if<std::string>(&o);
    return t ? *t : std::string();
}

}  // namespace

// The two lists are ordered differently after a reopening. The status row of B is replaced in
// place, so the order shown stays A, B, C, while the entry is removed and added at the end, which
// gives A, C, B.
TEST_F(EngineFixture, ReopeningKeepsTheStatusPositionAndStopsTheOldTaskFirst) {
    run(cmd::OpenConnectionNoPoll{tcp_profile("A")});
    run(cmd::OpenConnectionNoPoll{tcp_profile("B")});
    run(cmd::OpenConnectionNoPoll{tcp_profile("C")});
    // Copied because the reopening replaces the entry, and the old task has to be asked about
    // afterwards.
    TaskHandle old_b = st.connections[1].task;
    // If the task had already ended here, the later check that it is finished would prove nothing.
    ASSERT_FALSE(old_b.finished());

    auto b2 = tcp_profile("B");
    b2.name = "B renamed";
    const auto before = revision();
    run(cmd::OpenConnectionNoPoll{b2});

    EXPECT_TRUE(old_b.control()->stopped);
    EXPECT_TRUE(old_b.finished());
    EXPECT_EQ(status_ids(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(entry_ids(), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(with_status("B", [](const ConnStatus& c) { return c.profile.name; }), "B renamed");
    EXPECT_GT(revision(), before);
}

// Closing removes the status row as well, so there is no position left to keep, unlike the
// reopening above.
TEST_F(EngineFixture, AConnectionClosedAndOpenedAgainGoesToTheEnd) {
    run(cmd::OpenConnectionNoPoll{tcp_profile("A")});
    run(cmd::OpenConnectionNoPoll{tcp_profile("B")});
    run(cmd::CloseConnection{"A"});
    EXPECT_EQ(status_ids(), (std::vector<std::string>{"B"}));
    EXPECT_TRUE(st.connections.size() == 1);
    run(cmd::OpenConnectionNoPoll{tcp_profile("A")});
    EXPECT_EQ(status_ids(), (std::vector<std::string>{"B", "A"}));
}

// The first half shows that a connect request does lead to a published Failed link here. Only with
// that known does the Disconnected link in the second half mean that the old task stayed silent.
TEST_F(EngineFixture, AStoppedTaskPublishesNothingAfterItsStop) {
    auto profile = tcp_profile("A");
    std::get<TcpTransport>(profile.transport).port = korvel::engine::testing::closed_port();
    run(cmd::OpenConnectionNoPoll{profile});
    // Nobody listens: a connect request is answered with a published failure, never with success.
    run(cmd::Connect{"A"});
    auto link_of_a = [&] { return with_status("A", [](const ConnStatus& c) { return c.link; }); };
    ASSERT_TRUE(korvel::engine::testing::step_until(
        [&] { poll(); }, [&] { return std::holds_alternative<link_state::Failed>(link_of_a()); }));
    auto failed = link_of_a();
    EXPECT_TRUE(std::get<link_state::Failed>(failed).text.starts_with("127.0.0.1:"));

    // The old task receives the connect request but is stopped before it runs again.
    run(cmd::OpenConnectionNoPoll{tcp_profile("B")});
    // Both commands are handed over directly and the only poll comes after them. A turn for the
    // task in between would let it act on the request and publish a failure before it is stopped.
    handle_engine_command(st, cmd::Connect{"B"});
    handle_engine_command(st, cmd::OpenConnectionNoPoll{tcp_profile("B")});
    poll();
    auto link = with_status("B", [](const ConnStatus& c) { return c.link; });
    EXPECT_TRUE(std::holds_alternative<link_state::Disconnected>(link));
}

// A failing link is logged at Warn for the user to diagnose, but only when it starts failing or fails
// differently: a retry that fails the same way adds nothing.
TEST_F(EngineFixture, ALinkFailureIsLoggedOnceUntilTheStateChanges) {
    // The logger and the level set at the end are global, so the level is turned off again to keep
    // later tests quiet.
    auto* logger = core::testing::install_capturing_logger();
    auto profile = tcp_profile("A");
    std::get<TcpTransport>(profile.transport).port = korvel::engine::testing::closed_port();
    run(cmd::OpenConnectionNoPoll{profile});
    // Gives the time stamp of the current failure, or 0 while the link is in another state, so 0
    // also works as "no failure yet".
    auto failed_at = [&]() -> std::uint64_t {
        return with_status("A", [](const ConnStatus& c) -> std::uint64_t {
            const auto* f = std::get_if<link_state::Failed>(&c.link);
            return f ? f->at : 0;
        });
    };
    // A retry that fails leaves the link Failed as before, so the state alone cannot show that it
    // has happened. The attempt counts as done when the stamp is set and differs from the one
    // passed in.
    auto fail_again = [&](std::uint64_t before) {
        return korvel::engine::testing::step_until([&] { poll(); },
                                                   [&] { return failed_at() != 0 && failed_at() != before; });
    };
    run(cmd::Connect{"A"});
    ASSERT_TRUE(fail_again(0));
    // take() empties the logger, so each later count covers only the attempt that came after it.
    auto records = logger->take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, core::Level::Warn);
    EXPECT_EQ(records[0].target, "korvel_engine::conn");
    EXPECT_TRUE(records[0].message.starts_with("connection A: link failed: 127.0.0.1:"))
        << records[0].message;

    const std::uint64_t first = failed_at();
    run(cmd::Connect{"A"});
    ASSERT_TRUE(fail_again(first));
    EXPECT_TRUE(logger->take().empty()) << "the same failure again";

    const std::uint64_t before = failed_at();
    // The disconnect takes the link out of Failed, so the next failure is a change of state again
    // and is logged although its cause is the same.
    run(cmd::Disconnect{"A"});
    run(cmd::Connect{"A"});
    ASSERT_TRUE(fail_again(before));
    EXPECT_EQ(logger->take().size(), 1u) << "a new attempt after a disconnect";
    core::set_max_level(core::LevelFilter::Off);
}

// OpenConnection follows the engine's polling flag, while the NoPoll variant in the other tests
// needs a Connect before it tries the link. Each status row has its own copy of the flag, so the
// change must reach A, which is already running.
TEST_F(EngineFixture, OpenConnectionUsesThePollingFlag) {
    // Polling on: the link is wanted at once, and the device nobody serves shows as a failure.
    run(cmd::OpenConnection{tcp_profile("A")});
    EXPECT_TRUE(with_status("A", [](const ConnStatus& c) {
        return std::holds_alternative<link_state::Failed>(c.link) && c.polling;
    }));
    // With polling off only the flag changes; a later opening neither wants a link nor polls.
    run(cmd::SetPolling{false});
    EXPECT_FALSE(st.polling);
    run(cmd::OpenConnection{tcp_profile("B")});
    EXPECT_TRUE(with_status("B", [](const ConnStatus& c) {
        return std::holds_alternative<link_state::Disconnected>(c.link) && !c.polling;
    }));
    // The running task of A took the new flag over.
    EXPECT_FALSE(with_status("A", [](const ConnStatus& c) { return c.polling; }));
}

TEST_F(EngineFixture, TwoDevicesOnOneMapLoadItOnce) {
    write_file(dir / "m.json", simple_map_json);
    run(cmd::OpenConnectionNoPoll{tcp_profile("A", {device(1, "m.json"), device(2, "m.json")})});
    auto maps = with_status(
        "A", [](const ConnStatus& c) { return std::make_pair(c.units.at(0).map, c.units.at(1).map); });
    // Two failed loads would leave two null pointers, which are equal too, so null has to be ruled
    // out before the comparison. Equal pointers then mean one shared map, not two maps with the
    // same content.
    ASSERT_NE(maps.first, nullptr);
    EXPECT_EQ(maps.first, maps.second);
    EXPECT_EQ(st.map_cache.size(), 1u);

    // Later openings take the map from the cache without reading the file again.
    std::filesystem::remove(dir / "m.json");
    // The file is gone by now, so a map in this row can only come from the cache, which is keyed
    // by the file name and serves all connections.
    run(cmd::OpenConnectionNoPoll{tcp_profile("B", {device(3, "m.json")})});
    EXPECT_EQ(with_status("B", [](const ConnStatus& c) { return c.units.at(0).map; }), maps.first);
}

// The window's parsed maps stand for the start-up loads of their names: asked for once, at the first
// load, shared as they are; the folder is read for every other name, after a ReloadMap of the name and
// once the first SetPolling has come.
TEST_F(EngineFixture, TheWindowsParsedMapsServeTheStartUpLoads) {
    // The maps hold only a title, which is enough: a parsed map is recognised by its pointer, and
    // one read from the folder by the title "Simple".
    auto parsed_map = [](const char* title) {
        auto m = std::make_shared<core::Map>();
        m->title = title;
        return std::shared_ptr<const core::Map>(std::move(m));
    };
    const ParsedMaps given{{"a.json", parsed_map("A parsed")},
                           {"b.json", parsed_map("B parsed")},
                           {"c.json", parsed_map("C parsed")},
                           {"d.json", parsed_map("D parsed")}};
    int asked = 0;
    // The count shows both that the source is not called before a map is needed and that its
    // answer is kept for the later loads.
    st.parsed_source = [&] {
        ++asked;
        return given;
    };
    // On disk every file differs from its parsed map, so a map tells where it came from.
    for (const char* name : {"a.json", "b.json", "c.json", "d.json", "e.json"})
        write_file(dir / name, simple_map_json);

    run(cmd::OpenConnectionNoPoll{tcp_profile("N")});  // no map to load: nothing asked yet
    EXPECT_EQ(asked, 0);
    // The first load asks the source and gets all its maps at once. It holds a.json but not
    // e.json, so one row gets the parsed map and the other is read from the folder.
    run(cmd::OpenConnectionNoPoll{tcp_profile("A", {device(1, "a.json"), device(2, "e.json")})});
    EXPECT_EQ(asked, 1);
    auto maps = with_status(
        "A", [](const ConnStatus& c) { return std::make_pair(c.units.at(0).map, c.units.at(1).map); });
    EXPECT_EQ(maps.first, given.at("a.json"));  // the same shared map
    ASSERT_NE(maps.second, nullptr);
    EXPECT_EQ(maps.second->title, "Simple");  // not parsed by the window: read here
    EXPECT_EQ(map_of(st.map_cache.at("a.json")), given.at("a.json"));

    // No connection uses b.json yet, but the reload still counts: the name is read from the folder
    // from now on. The other parsed names are not affected, so c.json still comes from the source.
    run(cmd::ReloadMap{"b.json"});
    run(cmd::OpenConnectionNoPoll{tcp_profile("B", {device(1, "b.json"), device(2, "c.json")})});
    EXPECT_EQ(with_status("B", [](const ConnStatus& c) { return c.units.at(0).map->title; }), "Simple");
    EXPECT_EQ(with_status("B", [](const ConnStatus& c) { return c.units.at(1).map; }), given.at("c.json"));

    // After the first SetPolling the parsed maps are no longer used, so d.json is read from the
    // folder although the source had it. a.json keeps its parsed map because it is already in the
    // cache.
    run(cmd::SetPolling{false});
    run(cmd::OpenConnectionNoPoll{tcp_profile("D", {device(1, "d.json"), device(2, "a.json")})});
    EXPECT_EQ(with_status("D", [](const ConnStatus& c) { return c.units.at(0).map->title; }), "Simple");
    EXPECT_EQ(with_status("D", [](const ConnStatus& c) { return c.units.at(1).map; }), given.at("a.json"));
    EXPECT_EQ(asked, 1);

    // A ReloadMap reads the file again, whatever the window parsed.
    run(cmd::ReloadMap{"a.json"});
    EXPECT_EQ(map_of(st.map_cache.at("a.json"))->title, "Simple");
}

// A source that fails, or that is dropped before the first load, leaves the loads to the folder.
TEST_F(EngineFixture, WithoutTheWindowsParsedMapsTheFolderIsRead) {
    write_file(dir / "m.json", simple_map_json);
    // The exception must not get out of the open command. The source is treated as if it had no
    // maps, and the load falls back to the folder.
    st.parsed_source = []() -> ParsedMaps { throw std::runtime_error("no maps"); };
    run(cmd::OpenConnectionNoPoll{tcp_profile("A", {device(1, "m.json")})});
    EXPECT_EQ(with_status("A", [](const ConnStatus& c) { return c.units.at(0).map->title; }), "Simple");

    int asked = 0;
    // With m.json still cached, B would get its map from there and the new source would not come
    // into it.
    st.map_cache.clear();
    st.parsed_source = [&] {
        ++asked;
        // This map has an empty title, so "Simple" in the row proves that the folder was read.
        return ParsedMaps{{"m.json", std::make_shared<const core::Map>()}};
    };
    // The value does not matter: polling switched on ends the use of the source just as switching
    // it off does in the test before.
    run(cmd::SetPolling{true});
    run(cmd::OpenConnectionNoPoll{tcp_profile("B", {device(1, "m.json")})});
    EXPECT_EQ(with_status("B", [](const ConnStatus& c) { return c.units.at(0).map->title; }), "Simple");
    EXPECT_EQ(asked, 0);
}

// The failure is kept in the cache like a loaded map. B gets the same error text although the file
// is correct by then, and only ReloadMap makes the engine read it again.
TEST_F(EngineFixture, AFailedLoadStaysCachedUntilReloadMap) {
    write_file(dir / "bad.json", R"({"title": 5})");
    run(cmd::OpenConnectionNoPoll{tcp_profile("A", {device(1, "bad.json")})});
    auto err = with_status("A", [](const ConnStatus& c) { return c.units.at(0).map_error; });
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->rfind("bad.json: map JSON: ", 0), 0u) << *err;

    // Correcting the file changes nothing yet.
    write_file(dir / "bad.json", simple_map_json);
    run(cmd::OpenConnectionNoPoll{tcp_profile("B", {device(1, "bad.json")})});
    EXPECT_EQ(with_status("B", [](const ConnStatus& c) { return c.units.at(0).map_error; }), err);

    // Mark a value so the rebuilt row can be told from the old one.
    run(cmd::ReloadMap{"bad.json"});
    // One reload repairs the rows of both connections, because it rebuilds each unit that names
    // the file. Name and unit number come from the device in the profile and so survive; the map,
    // the values and the error are new.
    for (const char* id : {"A", "B"}) {
        with_status(id, [&](const ConnStatus& c) {
            const auto& u = c.units.at(0);
            EXPECT_FALSE(u.map_error.has_value()) << id;
            EXPECT_NE(u.map, nullptr) << id;
            EXPECT_EQ(u.values.size(), 2u) << id;
            EXPECT_EQ(u.name, "dev");
            EXPECT_EQ(u.unit, 1);
            return 0;
        });
    }
    EXPECT_NE(map_of(st.map_cache.at("bad.json")), nullptr);
}

// A runs for real and shows what happens to the status rows. P and Q are bare entries that show
// which tasks are told: P uses the reloaded map and gets a message, Q uses another one and gets
// none.
TEST_F(EngineFixture, ReloadMapTellsTheTasksAndStartsTheRowsAfresh) {
    write_file(dir / "m.json", simple_map_json);
    run(cmd::OpenConnectionNoPoll{tcp_profile("A", {device(1, "m.json"), device(2, "other.json")})});
    // A stand-in entry whose command channel the test reads.
    auto [tx, rx] = make_channel<ConnCommand>();
    ConnSession probe;
    probe.profile = tcp_profile("P", {device(1, "m.json")});
    // P has a channel but no task and is still told about the reload. SetPolling, in contrast,
    // passes over entries without a task.
    probe.commands = tx;
    st.connections.push_back(std::move(probe));
    ConnSession unrelated;
    auto [tx2, rx2] = make_channel<ConnCommand>();
    unrelated.profile = tcp_profile("Q", {device(1, "other.json")});
    unrelated.commands = tx2;
    st.connections.push_back(std::move(unrelated));

    // Each of these fields is given a value that a fresh row does not have, so the checks after
    // the reload can tell a reset field from a kept one.
    shared->with_write([](SharedState& s) {
        auto& u = s.connections.at(0).units.at(0);
        u.values.at(0).present = true;
        u.last_error = "old";
        u.state = unit_state::Polled{};
        u.interval = 250;
    });
    write_file(dir / "m.json", R"({"title": "Three", "registers": [)"
                               R"({"address": 0, "name": "a", "type": "uint16"},)"
                               R"({"address": 1, "name": "b", "type": "uint16"},)"
                               R"({"address": 2, "name": "c", "type": "uint16"}]})");
    run(cmd::ReloadMap{"m.json"});

    auto got = rx.try_recv();
    ASSERT_TRUE(got.has_value());
    auto* reloaded = std::get_if<conn_command::MapReloaded>(&*got);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->map_file, "m.json");
    // The message carries the loaded map itself, so the task does not have to read the file and
    // works with the same result as the status rows.
    EXPECT_EQ(map_of(reloaded->outcome)->registers.size(), 3u);
    EXPECT_FALSE(rx2.try_recv().has_value());

    // The row is built again for three registers, and the old value, error and state are gone. The
    // interval of 250 is carried over, since it can be changed while the connection runs and the
    // map has no say in it.
    with_status("A", [](const ConnStatus& c) {
        const auto& u = c.units.at(0);
        EXPECT_EQ(u.values.size(), 3u);
        EXPECT_FALSE(u.values.at(0).present);
        EXPECT_FALSE(u.last_error.has_value());
        EXPECT_TRUE(std::holds_alternative<unit_state::Waiting>(u.state));
        EXPECT_EQ(u.interval, 250u);
        // The other device's row is untouched.
        EXPECT_EQ(c.units.at(1).map_file, "other.json");
        return 0;
    });
}

TEST_F(EngineFixture, NamesThatAreNotPlainFileNamesNeverReachTheFileSystem) {
    // "../x" from the maps folder would name a readable map one level up.
    write_file(dir / "x", simple_map_json);
    std::filesystem::create_directories(dir / "maps");
    // With the maps folder one level down, "../x" names a file that exists and is a valid map. Had
    // the engine opened it, the load would succeed instead of giving the error.
    st.maps_folder = dir / "maps";
    // The length 3 is needed because a string made from the bare literal would end at the zero
    // byte and become plain "x". The backslash is refused on every platform, not only where it
    // separates folders.
    const std::string names[] = {"../x", "a/b", "a\\b", "..", "", std::string("x\0y", 3), "/etc/passwd"};
    for (const auto& name : names) {
        EXPECT_EQ(error_of(engine_load_map(st, name)), fmt::format("\"{}\" is not a map file name", name))
            << name;
    }
    EXPECT_EQ(error_of(engine_load_map(st, "../x")), "\"../x\" is not a map file name");
    EXPECT_FALSE(is_plain_map_file_name(std::string("x\0y", 3)));
    EXPECT_TRUE(is_plain_map_file_name("x.korvelmap.json"));
}

// The prefix depends on the kind of problem. A file that cannot be read or is not text is reported
// with its full path; one that is read but has unusable content is reported with the bare file
// name.
TEST_F(EngineFixture, FileProblemsCarryThePathAndTheIoText) {
    // A single dot passes the name check, unlike "..", so it reaches the file system and fails
    // there as a directory.
    const std::string dot = error_of(engine_load_map(st, "."));
    EXPECT_EQ(dot, (dir / ".").string() + ": Is a directory");
    EXPECT_EQ(error_of(engine_load_map(st, "missing.json")),
              (dir / "missing.json").string() + ": No such file or directory");
    // The byte E9 is an accented letter in Latin-1. In UTF-8 it starts a three-byte sequence, and
    // the quote after it cannot continue one, so the text is refused before any JSON is parsed.
    write_file(dir / "latin1.json", "{\"title\": \"caf\xE9\"}");
    EXPECT_EQ(error_of(engine_load_map(st, "latin1.json")),
              (dir / "latin1.json").string() + ": stream did not contain valid UTF-8");
    write_file(dir / "new.json", R"({"schema": 2, "title": "x"})");
    EXPECT_EQ(error_of(engine_load_map(st, "new.json")),
              "new.json: map schema 2 is newer than this version understands (1)");
}

TEST(BuildUnitStatus, RowsFromAMapAndFromAnError) {
    auto map = std::make_shared<core::Map>();
    auto reg = [](std::uint16_t a, core::RegisterKind k, core::DataTypeKind t) {
        core::Register r;
        r.address = a;
        r.name = fmt::format("r{}", a);
        r.kind = k;
        r.type = core::DataType::of(t);
        return r;
    };
    using K = core::RegisterKind;
    using T = core::DataTypeKind;
    // One register for each case that decides the history size, in map order, since values and
    // histories are matched to registers by position.
    map->registers = {reg(0, K::Holding, T::Uint16), reg(1, K::Holding, T::Enum),
                      reg(2, K::Coil, T::Bool),      reg(3, K::Input, T::Float32),
                      reg(5, K::Input, T::Bits),     reg(6, K::Holding, T::TimeOfDay),
                      reg(7, K::Discrete, T::Int16)};
    map->registers.push_back(reg(8, K::Holding, T::Ascii));
    // A text type needs a length, which the helper cannot give, so the type of the last register
    // is replaced by one of length 4.
    map->registers.back().type = core::DataType::ascii(4);

    auto d = device(7, "m.json", "Boiler");
    auto row = build_unit_status(d, 500, MapOutcome(std::shared_ptr<const core::Map>(map)));
    EXPECT_EQ(row.name, "Boiler");
    EXPECT_EQ(row.map_file, "m.json");
    EXPECT_EQ(row.unit, 7);
    EXPECT_EQ(row.interval, 500u);
    EXPECT_TRUE(std::holds_alternative<unit_state::Waiting>(row.state));
    EXPECT_EQ(row.values.size(), 8u);
    std::vector<std::size_t> caps;
    for (const auto& h : row.histories) caps.push_back(h.capacity);
    // Only the uint16 holding register and the float32 input register, at positions 0 and 3, keep
    // a history of 300 values. Enum, bits, time of day and text get none, and neither do the coil
    // and the discrete input, although the latter has a numeric type. A capacity of 0 keeps the
    // positions aligned with the registers.
    EXPECT_EQ(caps, (std::vector<std::size_t>{300, 0, 0, 300, 0, 0, 0, 0}));
    EXPECT_FALSE(row.map_error.has_value());

    // A disabled device is shown as Disabled even when its map failed as well. The map problem is
    // kept in map_error, apart from last_error, which stays empty.
    d.enabled = false;
    auto failed = build_unit_status(d, 1000, MapOutcome(std::string("m.json: map JSON: oops")));
    EXPECT_TRUE(std::holds_alternative<unit_state::Disabled>(failed.state));
    EXPECT_TRUE(failed.values.empty());
    EXPECT_TRUE(failed.histories.empty());
    EXPECT_EQ(failed.map, nullptr);
    EXPECT_EQ(failed.map_error, "m.json: map JSON: oops");
    EXPECT_FALSE(failed.last_error.has_value());
}

TEST(LineTiming, GapAndCharacterTime) {
    struct Case {
        std::uint32_t baud;
        std::uint8_t data;
        core::Parity parity;
        std::uint8_t stop;
        std::optional<std::uint32_t> inter_frame;
        std::uint32_t gap;
        float char_us;
    };
    // The gap is 3.5 characters of 11 bits whatever the line settings, that is 38,500,000 / baud:
    // 2005 at 19200 and 4010 at 9600. At 38400 that would be 1002, but the fixed 1750 is used. The
    // character time counts the real bits, so 8N1 has 10, and 8E1 and 7O2 have 11. A baud rate of
    // 0 is treated as 1, which avoids a division by zero.
    const Case cases[] = {
        {19200, 8, core::Parity::None, 1, std::nullopt, 2005, 10e6f / 19200},
        {38400, 8, core::Parity::None, 1, std::nullopt, 1750, 10e6f / 38400},
        {9600, 8, core::Parity::Even, 1, std::nullopt, 4010, 11e6f / 9600},
        {9600, 8, core::Parity::Even, 1, 123u, 123, 11e6f / 9600},
        {0, 7, core::Parity::Odd, 2, std::nullopt, 38'500'000, 11e6f},
        {1, 8, core::Parity::None, 1, std::nullopt, 38'500'000, 10e6f},
    };
    for (const auto& c : cases) {
        auto p = tcp_profile("A");
        RtuTransport t;
        t.path = "/dev/ttyUSB0";
        t.line = core::LineSettings{c.baud, c.data, c.parity, c.stop};
        p.transport = t;
        // A gap set in the profile replaces only the computed gap: with 123 the character time
        // remains that of 9600 baud.
        p.inter_frame_us = c.inter_frame;
        auto lt = line_timing(p);
        EXPECT_EQ(lt.gap_us, c.gap) << c.baud;
        EXPECT_FLOAT_EQ(lt.char_us, c.char_us) << c.baud;
        // RTU over TCP has line settings too and must give the same gap as the serial port.
        RtuOverTcpTransport o;
        o.line = t.line;
        p.transport = o;
        EXPECT_EQ(line_timing(p).gap_us, c.gap);
    }
    EXPECT_NEAR(line_timing([] {
                    auto p = tcp_profile("A");
                    p.transport =
                        RtuTransport{"/dev/ttyS0", core::LineSettings{9600, 8, core::Parity::Even, 1}, false};
                    return p;
                }())
                    .char_us,
                1145.8f, 0.05f);
    // Plain TCP has no line to wait for, so the gap is 0 even though the profile sets 500. A
    // simulator connection is treated in the same way.
    auto tcp = tcp_profile("T");
    tcp.inter_frame_us = 500;
    EXPECT_EQ(line_timing(tcp).gap_us, 0u);
    EXPECT_EQ(line_timing(tcp).char_us, 0.0f);
    EXPECT_EQ(line_timing(sim_profile("S", "m.json")).gap_us, 0u);
}

namespace {
core::Register holding(std::uint16_t a, core::DataType t = core::DataType::of(core::DataTypeKind::Uint16)) {
    core::Register r;
    r.address = a;
    r.name = fmt::format("h{}", a);
    r.kind = core::RegisterKind::Holding;
    r.type = t;
    return r;
}
}  // namespace

// The limit is the smaller of the map's and the caller's value, held between 1 and 125. With 64
// and 0 it becomes 1, so four neighbouring registers need four reads. With 200 and 300 it becomes
// 125, the most a Modbus read of holding registers allows.
TEST(PlanUnitPolls, ThePerReadLimitIsTheSmallerOneClamped) {
    auto map = std::make_shared<core::Map>();
    for (std::uint16_t a = 0; a < 4; ++a) map->registers.push_back(holding(a));
    UnitSchedule u;
    map->max_per_read = 64;
    plan_unit_polls(u, map, 0);
    ASSERT_EQ(u.plan.size(), 4u);
    for (const auto& r : u.plan) EXPECT_EQ(r.block.count, 1);
    EXPECT_EQ(u.block_words.size(), 4u);
    EXPECT_EQ(u.map, map);

    auto big = std::make_shared<core::Map>();
    // Two characters fit in a word, so 255 need 128 words, three more than one read can take. The
    // first read is therefore full, with 125.
    big->registers = {holding(0, core::DataType::ascii(255))};  // 128 words
    big->max_per_read = 200;
    plan_unit_polls(u, big, 300);
    ASSERT_FALSE(u.plan.empty());
    EXPECT_EQ(u.plan.front().block.count, 125);
    EXPECT_EQ(std::get<core::ReadHoldingRegisters>(u.plan.front().request),
              (core::ReadHoldingRegisters{0, 125}));

    // The schedule still holds the plan from before, so this also checks that planning without a
    // map clears the old reads, buffers and map.
    plan_unit_polls(u, nullptr, 64);
    EXPECT_TRUE(u.plan.empty());
    EXPECT_TRUE(u.block_words.empty());
    EXPECT_EQ(u.map, nullptr);
}

TEST(PlanUnitPolls, ARegisterIsAttachedToTheReadItEndsIn) {
    // An ascii:22 at 0 is 11 words: with 10 items per read it becomes [0, 10) and [10, 11). The uint32 at 9
    // gets a read of its own as well, but it is attached to the first read that holds its last item.
    auto map = std::make_shared<core::Map>();
    map->max_per_read = 10;
    map->registers = {holding(0, core::DataType::ascii(22)),
                      holding(9, core::DataType::of(core::DataTypeKind::Uint32))};
    UnitSchedule u;
    plan_unit_polls(u, map, 64);
    ASSERT_EQ(u.plan.size(), 3u);
    EXPECT_EQ(u.plan[0].block, (core::ReadBlock{0, 10, core::RegisterKind::Holding}));
    EXPECT_EQ(u.plan[1].block, (core::ReadBlock{10, 1, core::RegisterKind::Holding}));
    EXPECT_EQ(u.plan[2].block, (core::ReadBlock{9, 2, core::RegisterKind::Holding}));
    EXPECT_TRUE(u.plan[2].registers.empty());
    // The four numbers are the register's index in the map, the read in which it begins, its
    // offset in that read and its item count. The uint32 is item 9 of read 0 and item 0 of read 1,
    // hence {1, 0, 9, 2}. Both registers hang on read 1, because only then have all their words
    // arrived.
    EXPECT_EQ(u.plan[1].registers,
              (std::vector<AttachedRegister>{AttachedRegister{0, 0, 0, 11}, AttachedRegister{1, 0, 9, 2}}));
    EXPECT_TRUE(u.plan[0].registers.empty());
}

// The map lists input, holding, discrete, coil, but the reads come out as coil, discrete, holding,
// input: they are grouped by kind, and each kind has its own request type.
TEST(PlanUnitPolls, RequestKindsFollowTheBlocks) {
    auto map = std::make_shared<core::Map>();
    core::Register c = holding(3);
    c.kind = core::RegisterKind::Coil;
    core::Register d = holding(4);
    d.kind = core::RegisterKind::Discrete;
    core::Register i = holding(5);
    i.kind = core::RegisterKind::Input;
    map->registers = {i, holding(1), d, c};
    UnitSchedule u;
    plan_unit_polls(u, map, 64);
    ASSERT_EQ(u.plan.size(), 4u);
    EXPECT_EQ(u.plan[0].request, core::Request(core::ReadCoils{3, 1}));
    EXPECT_EQ(u.plan[1].request, core::Request(core::ReadDiscreteInputs{4, 1}));
    EXPECT_EQ(u.plan[2].request, core::Request(core::ReadHoldingRegisters{1, 1}));
    EXPECT_EQ(u.plan[3].request, core::Request(core::ReadInputRegisters{5, 1}));
    // The input register is first in the map but is read last, so index 0 goes with read 3. The
    // index still refers to the map's order.
    EXPECT_EQ(u.plan[3].registers, (std::vector<AttachedRegister>{AttachedRegister{0, 3, 0, 1}}));
}

// An interval of 0 is raised to 1 ms, so that a unit is not due again at the very moment it was
// polled. The device's own 250 ms takes precedence over the profile's value. A failed map still
// gives a schedule, only with an empty plan.
TEST(MakeUnitSchedule, IntervalAtLeastOneMillisecondAndDueNow) {
    auto p = tcp_profile("A");
    p.interval_ms = 0;
    // The time is passed in, so the due time can be compared exactly.
    const auto now = Clock::now();
    auto u = make_unit_schedule(device(4, "x.json"), p, MapOutcome(std::string("no map")), now);
    EXPECT_EQ(u.interval, std::chrono::milliseconds(1));
    EXPECT_EQ(u.due, now);
    EXPECT_EQ(u.unit, 4);
    EXPECT_TRUE(u.plan.empty());
    auto d = device(5, "x.json");
    d.interval_ms = 250;
    d.enabled = false;
    auto v = make_unit_schedule(d, p, MapOutcome(std::string("no map")), now);
    EXPECT_EQ(v.interval, std::chrono::milliseconds(250));
    EXPECT_FALSE(v.enabled);
}

TEST(FindConnStatus, FirstMatchOrNone) {
    std::vector<ConnStatus> list;
    EXPECT_EQ(find_conn_status(list, "A"), nullptr);
    list.resize(3);
    list[0].profile.id = "A";
    list[1].profile.id = "B";
    list[2].profile.id = "B";
    // The addresses are compared because both rows have the id "B": the result must point at the
    // first of them, inside the list itself and not at a copy. Such a pointer is no longer valid
    // once the list grows.
    EXPECT_EQ(find_conn_status(list, "B"), &list[1]);
    EXPECT_EQ(find_conn_status(list, "C"), nullptr);
}
