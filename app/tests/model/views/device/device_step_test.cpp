// The device tab's frame and step without a frame: the register kind and sub-tab it settles on, the
// chips, the mbpoll command, which banners show and the alarm line, then what the header's, the More
// menu's and the banners' clicks do.
#include "model/views/device/device_step.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korvel/engine/commands.hpp"
#include "model/fixture/fixture.hpp"
#include "support/fixture_status.hpp"
#include "support/reading_slot.hpp"

namespace korvel::app {
namespace {

using core::RegisterKind;

// The name follows from the address, so two registers left at address 0 are both called "r0" and
// differ only in kind. The data type keeps its default, which takes one word: the mbpoll test
// below relies on that when it expects a count of 1.
core::Register reg(RegisterKind kind, std::uint16_t address = 0, bool writable = false,
                   std::optional<std::string> group = std::nullopt) {
    core::Register r;
    r.kind = kind;
    r.address = address;
    r.name = "r" + std::to_string(address);
    r.writable = writable;
    r.group = std::move(group);
    return r;
}

core::Map map_of(std::vector<core::Register> regs) {
    core::Map m;
    m.registers = std::move(regs);
    return m;
}

// The order of the chips is kept, so a comparison with a list of labels checks their order as well
// as which ones are there.
std::vector<std::string> labels(const std::vector<DeviceSubTab>& tabs) {
    std::vector<std::string> out;
    for (const DeviceSubTab& t : tabs) out.push_back(t.label);
    return out;
}

engine::ConnectionProfile profile(engine::TransportProfile transport, bool read_only = false) {
    engine::ConnectionProfile p;
    p.id = "c";
    p.transport = std::move(transport);
    p.read_only = read_only;
    return p;
}

// The helper above takes its transport by value and moves from that copy, so this constant can
// serve any number of profiles.
const engine::TransportProfile kTcp = engine::TcpTransport{"10.0.0.5", 502, std::nullopt};

// A name's index in the list is the bit number the alarm line prints: the name at index 2 is
// reported as "bit 2".
core::Register bits_register(std::string name, std::vector<std::string> bits) {
    core::Register r;
    r.name = std::move(name);
    r.type = core::DataType::of(core::DataTypeKind::Bits);
    r.bits = std::move(bits);
    return r;
}

// Value 0 is the resting state and 3 is an alarm with a text. A value such as 9 has no label,
// which is how the tests reach the "unknown" wording.
core::Register code_register() {
    core::Register r;
    r.name = "alarm_code";
    r.address = 1;
    r.type = core::DataType::of(core::DataTypeKind::Enum);
    r.enum_labels = {{0, "none"}, {3, "door open too long"}};
    return r;
}

// The scale turns a raw word into tenths of a degree: 45 times 0.1 is shown as 4.5.
core::Register room_register() {
    core::Register r;
    r.name = "temp_room";
    r.address = 2;
    r.type = core::DataType::of(core::DataTypeKind::Int16);
    r.scale = core::Scale{core::ScaleKind::Mul, 0.1};
    r.unit = "\u00B0C";
    return r;
}

// A unit of `map` with a reading per slot given (an absent one where none).
engine::UnitStatus unit_of(const core::Map& map, std::vector<std::optional<std::uint16_t>> words) {
    // The words run parallel to the map's registers by index. The list may be shorter than the
    // map, and then the last registers have no slot at all, which is a different case from an
    // empty slot given by nullopt.
    engine::UnitStatus u;
    u.map = std::make_shared<const core::Map>(map);
    for (const auto& w : words) u.values.push_back(w ? testing::reading_slot({*w}) : engine::ValueSlot{});
    // Sized by the map and not by the words, so a test can fill the history of any register by its
    // index, even one without a reading.
    u.histories.resize(map.registers.size());
    return u;
}

// ---- The sub-tabs and the register kind ----

TEST(DeviceViewStep, KindAndFirstChipByTheMapsRegisters) {
    // The stored kind is the one remembered from before, or nothing on a first visit. The expected
    // chip depends on the map alone, so it can say "Registers" while the kind shown is Coil.
    struct Case {
        const char* what;
        core::Map map;
        std::optional<RegisterKind> stored;
        RegisterKind kind;
        const char* first_chip;
    };
    // Without a usable stored kind the preference is Holding, then Input, Coil and Discrete,
    // whatever order the map lists them in; an empty map gives Holding. A stored kind counts only
    // if the map has a register of that kind, so a stale or out-of-range value falls back to the
    // same preference. The chip reads "Coils" for the maps that have coils but neither holding nor
    // input registers.
    const std::vector<Case> cases = {
        {"coils only", map_of({reg(RegisterKind::Coil)}), std::nullopt, RegisterKind::Coil, "Coils"},
        {"coils and discretes", map_of({reg(RegisterKind::Discrete), reg(RegisterKind::Coil)}), std::nullopt,
         RegisterKind::Coil, "Coils"},
        {"discretes only", map_of({reg(RegisterKind::Discrete)}), std::nullopt, RegisterKind::Discrete,
         "Registers"},
        {"empty map", core::Map{}, std::nullopt, RegisterKind::Holding, "Registers"},
        {"holding first",
         map_of({reg(RegisterKind::Coil), reg(RegisterKind::Input), reg(RegisterKind::Holding)}),
         std::nullopt, RegisterKind::Holding, "Registers"},
        {"input before coil", map_of({reg(RegisterKind::Coil), reg(RegisterKind::Input)}), std::nullopt,
         RegisterKind::Input, "Registers"},
        {"stored kind kept", map_of({reg(RegisterKind::Coil), reg(RegisterKind::Holding)}),
         RegisterKind::Coil, RegisterKind::Coil, "Registers"},
        {"stale stored kind", map_of({reg(RegisterKind::Input)}), RegisterKind::Holding, RegisterKind::Input,
         "Registers"},
        {"stored nonsense", map_of({reg(RegisterKind::Input)}), static_cast<RegisterKind>(7),
         RegisterKind::Input, "Registers"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_register_kind(c.map, c.stored), c.kind) << c.what;
        // Block write is switched off here because it has no bearing on the first chip. Using at()
        // makes an empty list fail the test with an exception instead of reading past the end.
        EXPECT_EQ(device_sub_tabs(c.map, false).at(0).label, c.first_chip) << c.what;
    }
}

TEST(DeviceViewStep, BlockWriteOnlyOnAWritableNonSimulatorConnectionWithAGroup) {
    const core::Map grouped = map_of({reg(RegisterKind::Holding, 0, true, "clock")});
    const core::Map ungrouped = map_of({reg(RegisterKind::Holding, 0, true)});
    engine::SimulatorTransport sim;
    // The map is held by pointer, so the two maps above must outlive the table.
    struct Case {
        const char* what;
        engine::ConnectionProfile profile;
        const core::Map* map;
        bool offered;
    };
    // The three refusals differ from the first case in one respect each: the read-only flag, the
    // simulator transport or the absent group. A failure therefore points at the condition that
    // broke.
    const std::vector<Case> cases = {
        {"writable TCP", profile(kTcp), &grouped, true},
        {"serial", profile(engine::RtuTransport{}), &grouped, true},
        {"read-only", profile(kTcp, true), &grouped, false},
        {"simulator", profile(sim), &grouped, false},
        {"no group", profile(kTcp), &ungrouped, false},
    };
    for (const Case& c : cases) {
        // The computed answer, not the expected one, is passed on to the chip list and the sub-tab
        // below, so the three functions are checked as a chain.
        const bool offered = block_write_offered(c.profile, *c.map);
        EXPECT_EQ(offered, c.offered) << c.what;
        const std::vector<std::string> expected =
            c.offered ? std::vector<std::string>{"Registers", "Chart", "Traffic", "Block write"}
                      : std::vector<std::string>{"Registers", "Chart", "Traffic"};
        EXPECT_EQ(labels(device_sub_tabs(*c.map, offered)), expected) << c.what;
        // A tab opened on Block write shows Registers where it is not offered.
        EXPECT_EQ(resolve_sub_tab(DeviceView::BlockWrite, offered),
                  offered ? DeviceView::BlockWrite : DeviceView::Registers)
            << c.what;
    }
    // With nothing stored the tab opens on Registers even where Block write is offered. Chart and
    // Traffic do not depend on the offer and come back unchanged.
    EXPECT_EQ(resolve_sub_tab(std::nullopt, true), DeviceView::Registers);
    EXPECT_EQ(resolve_sub_tab(DeviceView::Chart, false), DeviceView::Chart);
    EXPECT_EQ(resolve_sub_tab(DeviceView::Traffic, false), DeviceView::Traffic);
}

TEST(DeviceViewStep, MbpollCommandOnSerialAndTcpOnlyForTheFirstBlock) {
    // Addresses 10 and 500 span 491 registers, more than the 125 a single Modbus read may ask for,
    // so the holding registers need two blocks. The coil is there to show that the other kind is
    // left out of the plan.
    core::Map map =
        map_of({reg(RegisterKind::Holding, 10), reg(RegisterKind::Holding, 500), reg(RegisterKind::Coil, 3)});
    const auto tcp = device_mbpoll_command(profile(kTcp), 7, map, RegisterKind::Holding);
    ASSERT_TRUE(tcp);
    EXPECT_NE(tcp->find("-m tcp"), std::string::npos) << *tcp;
    // The space after the count matters: without it the search would also accept "-c 10" or "-c
    // 125".
    EXPECT_NE(tcp->find("-r 10 -c 1 "), std::string::npos) << *tcp;  // the first planned block
    engine::RtuTransport rtu;
    rtu.path = "/dev/ttyUSB0";
    const auto serial = device_mbpoll_command(profile(rtu), 7, map, RegisterKind::Coil);
    ASSERT_TRUE(serial);
    EXPECT_NE(serial->find("-m rtu"), std::string::npos) << *serial;
    // Type 0 is mbpoll's number for coils, so this proves that the kind passed in reaches the
    // command. The trailing space again rules out a longer number.
    EXPECT_NE(serial->find("-t 0 "), std::string::npos) << *serial;
    // No command comes back when there is nothing to read, either because the map lacks the kind
    // or because it is empty. The two calls after these have a readable block, so it is their
    // transport alone that rules the command out.
    EXPECT_FALSE(device_mbpoll_command(profile(kTcp), 7, map, RegisterKind::Input));
    EXPECT_FALSE(device_mbpoll_command(profile(kTcp), 7, core::Map{}, RegisterKind::Holding));
    EXPECT_FALSE(device_mbpoll_command(profile(engine::RtuOverTcpTransport{"gw", 4001, {}, std::nullopt}), 7,
                                       map, RegisterKind::Holding));
    EXPECT_FALSE(device_mbpoll_command(profile(engine::SimulatorTransport{}), 7, map, RegisterKind::Holding));
}

// ---- The banners ----

TEST(DeviceViewStep, BannerSelectionByLinkUnitAlarmAndSubTab) {
    using B = DeviceBanner;
    namespace ls = engine::link_state;
    namespace us = engine::unit_state;
    core::Map noted;
    noted.note = "Read-only firmware";
    const core::Map plain;
    // The alarm is passed as a plain flag, so these cases do not depend on how an alarm is worked
    // out from readings. The other flag says whether the Registers sub-tab is showing, which the
    // map note needs.
    struct Case {
        const char* what;
        engine::LinkState link;
        engine::UnitState state;
        bool alarm;
        bool registers;
        const core::Map* map;
        std::vector<B> banners;
    };
    // The lists are compared in order: the link or unit banner comes first, then the alarm, then
    // the map note. A link that is down takes the place of the unit banner, since a unit cannot be
    // judged through it: a failed link gives Connection, a connecting or disconnected one gives
    // Closed. A serving simulator counts as up. Among the unit states tried, BackingOff is the one
    // that raises a banner; an exception reply still means that the device answered.
    const std::vector<Case> cases = {
        {"healthy", ls::Connected{}, us::Polled{}, false, true, &plain, {}},
        {"failed link hides the unit",
         ls::Failed{"refused", std::nullopt, 0},
         us::BackingOff{3, 0},
         false,
         true,
         &plain,
         {B::Connection}},
        {"backing off", ls::Connected{}, us::BackingOff{3, 0}, false, true, &plain, {B::Unit}},
        {"exception reply answers", ls::Connected{}, us::Exception{2}, false, true, &plain, {}},
        {"disabled", ls::Connected{}, us::Disabled{}, false, true, &plain, {}},
        {"connecting", ls::Connecting{}, us::Waiting{}, false, true, &plain, {B::Closed}},
        {"disconnected", ls::Disconnected{}, us::Polled{}, false, true, &plain, {B::Closed}},
        {"closed link hides the unit",
         ls::Disconnected{},
         us::BackingOff{3, 0},
         false,
         true,
         &plain,
         {B::Closed}},
        {"simulator serving", ls::Serving{}, us::Polled{}, false, true, &plain, {}},
        {"alarm on every sub-tab", ls::Connected{}, us::Polled{}, true, false, &plain, {B::Alarm}},
        {"all at once",
         ls::Connected{},
         us::BackingOff{1, 0},
         true,
         true,
         &noted,
         {B::Unit, B::Alarm, B::MapNote}},
        {"note on Registers only", ls::Connected{}, us::Polled{}, false, false, &noted, {}},
        {"failed, alarm, note",
         ls::Failed{"x", std::nullopt, 0},
         us::Polled{},
         true,
         true,
         &noted,
         {B::Connection, B::Alarm, B::MapNote}},
    };
    // The unit's own map pointer stays empty, because the map under test is handed over as a
    // separate argument.
    for (const Case& c : cases) {
        engine::ConnStatus conn;
        conn.link = c.link;
        engine::UnitStatus unit;
        unit.state = c.state;
        EXPECT_EQ(device_banners(conn, unit, *c.map, c.alarm, c.registers), c.banners) << c.what;
    }
}

TEST(DeviceViewStep, AlarmLineFromBitsCodeAndRoomTemperature) {
    // There are more names than a 16-bit word has bits, so the index wraps: 17 modulo 16 is 1.
    // Index 1 itself keeps the name "spare", which shows that a set bit is reported only if its
    // name suggests an alarm.
    std::vector<std::string> names(18, "spare");
    names[2] = "alarm";
    names[17] = "door_open";  // tests bit 1 of the value
    core::Map map;
    // The words in the cases follow this order: status bits, alarm code, room temperature.
    map.registers = {bits_register("status", names), code_register(), room_register()};

    // The first text of an AlarmLine is the sentence about the code, the second is the detail with
    // the room and the bits. Either may be empty, and both are empty when there is no alarm.
    struct Case {
        const char* what;
        std::vector<std::optional<std::uint16_t>> words;
        AlarmLine line;
    };
    // Take 0b110: bits 1 and 2 are set, so index 2 "alarm" and index 17 "door_open" are listed,
    // while index 1 "spare" is not. The room goes before the bits and the parts are joined with
    // semicolons. It only accompanies an alarm, so even a reading of 1234.5 degrees yields nothing
    // by itself. Code 0 is no alarm; a code without a label still is one.
    const std::vector<Case> cases = {
        {"nothing set", {0, 0, 45}, AlarmLine{}},
        {"no readings", {std::nullopt, std::nullopt, std::nullopt}, AlarmLine{}},
        {"two bits",
         {0b110, 0, std::nullopt},
         AlarmLine{"", "status bit 2 alarm is set; status bit 17 door_open is set."}},
        {"bits and room",
         {0b10, 0, 45},
         AlarmLine{"", "Room at 4.5 \u00B0C; status bit 17 door_open is set."}},
        {"code with label",
         {0, 3, 45},
         AlarmLine{"alarm_code 3: door open too long.", "Room at 4.5 \u00B0C."}},
        {"code without label", {0, 9, std::nullopt}, AlarmLine{"alarm_code 9: unknown.", ""}},
        {"room alone is no alarm", {0, 0, 12345}, AlarmLine{}},
    };
    for (const Case& c : cases) EXPECT_EQ(alarm_line(map, unit_of(map, c.words)), c.line) << c.what;

    // Readings missing for registers at the end of the map are skipped.
    EXPECT_EQ(alarm_line(map, unit_of(map, {0b100})), (AlarmLine{"", "status bit 2 alarm is set."}));
}

TEST(DeviceViewStep, RoomTrendOverTheLastTenSamples) {
    core::Map map;
    map.registers = {bits_register("status", {"alarm"}), room_register()};
    // A change of exactly 0.05 either way counts as steady, and 0.06 does not. The float 0.05f is
    // slightly larger than the double 0.05, so a strict comparison against the double would
    // wrongly call the first case rising.
    struct Case {
        float change;
        const char* detail;
    };
    const std::vector<Case> cases = {
        {0.05f, "Room at 4.5 \u00B0C; status bit 0 alarm is set."},
        {-0.05f, "Room at 4.5 \u00B0C; status bit 0 alarm is set."},
        {0.06f, "Room at 4.5 \u00B0C and rising; status bit 0 alarm is set."},
        {-0.06f, "Room at 4.5 \u00B0C and falling; status bit 0 alarm is set."},
    };
    for (const Case& c : cases) {
        engine::UnitStatus u = unit_of(map, {1, 45});
        // Index 1 is the room register, the second in this map.
        engine::History& h = u.histories[1];
        // The capacity is set before the first push and is well above 20, so no sample is dropped
        // and the positions below hold.
        h.capacity = 300;
        // Indexes 0 to 9 hold zero and 10 to 19 hold the change. The newest is index 19 and ten
        // places before it is index 9, so the difference is the whole change. Looking only nine
        // places back would reach index 10 and find no difference.
        for (int i = 0; i < 20; ++i) h.push(i < 10 ? 0.0f : c.change);
        // Newest minus the sample ten places before it.
        ASSERT_EQ(h.samples.size(), 20u);
        EXPECT_EQ(alarm_line(map, u).detail, c.detail) << c.change;
    }
    // Ten samples are not enough for a trend.
    engine::UnitStatus u = unit_of(map, {1, 45});
    u.histories[1].capacity = 300;
    // The values climb steeply from 0 to 9, so code that fell back to the oldest sample would
    // report a rise. A trend needs eleven samples: the newest and the one ten places before it.
    for (int i = 0; i < 10; ++i) u.histories[1].push(float(i));
    EXPECT_EQ(alarm_line(map, u).detail, "Room at 4.5 \u00B0C; status bit 0 alarm is set.");
}

// ---- One frame ----

// A device tab of the demo world.
struct DeviceWorld {
    // Every world builds its own copy of the demo data, so a test may change connections, units or
    // maps without touching another test.
    StatusSnapshot status = build_fixture();
    DeviceViewState state;
    DeviceWorld(std::string conn, std::uint8_t unit) {
        state.connection = std::move(conn);
        state.unit = unit;
    }
    // Not a pure read: on a unit that is there, building the frame also writes the settled kind,
    // the traffic state and the cached values into the state. Tests that look at the state
    // afterwards depend on this call.
    DeviceViewFrame frame() { return device_view_frame(state, status); }
    // The frame is built afresh before the step, so the clicks are judged against the current
    // status and a test need not call frame() first.
    DeviceViewStep step(const DeviceViewInput& in) { return device_view_step(state, frame(), in); }
};

TEST(DeviceViewStep, TheFrameFindsTheUnitAndSettlesItsKindAndSubTab) {
    DeviceWorld gone("nowhere", 1);
    EXPECT_EQ(gone.frame().look, DeviceLook::NotLoaded);
    DeviceWorld no_unit("bench", 99);
    EXPECT_EQ(no_unit.frame().look, DeviceLook::NoUnit);
    // With no unit there is no map to settle against, so the stored choices are left alone instead
    // of being overwritten with defaults.
    EXPECT_FALSE(no_unit.state.kind || no_unit.state.sub_tab);
    // Nothing is asked for a unit that is not there, whatever was clicked.
    const DeviceViewStep none =
        no_unit.step({.copy_clicked = true, .polling_clicked = true, .banner = BannerAction::Retry});
    EXPECT_TRUE(none.outcome.commands.empty() && !none.clipboard && !none.outcome.toast);

    DeviceWorld bench("bench", 10);
    // Set before the first frame, because the traffic state is created while the frame is built
    // for that sub-tab.
    bench.state.sub_tab = DeviceView::Traffic;
    const DeviceViewFrame f = bench.frame();
    EXPECT_EQ(f.look, DeviceLook::Ready);
    EXPECT_EQ(f.kind, RegisterKind::Holding);
    EXPECT_EQ(bench.state.kind, RegisterKind::Holding);
    EXPECT_EQ(f.view, DeviceView::Traffic);
    EXPECT_EQ(labels(f.sub_tabs), (std::vector<std::string>{"Registers", "Chart", "Traffic", "Block write"}));
    ASSERT_TRUE(bench.state.traffic.has_value());  // made for the traffic sub-tab
    EXPECT_EQ(bench.state.traffic->connection, "bench");
    ASSERT_TRUE(f.mbpoll_command.has_value());
    EXPECT_NE(f.mbpoll_command->find("-m rtu"), std::string::npos);
    EXPECT_EQ(bench.state.cache.mbpoll_kind, RegisterKind::Holding);
    EXPECT_TRUE(bench.state.cache.alarm_valid);

    // The command is kept while the profile, the map and the kind stay: a poll moves none of them.
    bench.state.cache.mbpoll_command = "stale";
    EXPECT_EQ(bench.frame().mbpoll_command, "stale");
    // Raising the revision is what stands for a poll here: the status is newer, but neither the
    // profile nor the map has changed.
    bench.status.revision += 1;
    EXPECT_EQ(bench.frame().mbpoll_command, "stale");
    for (auto& c : bench.status.connections)
        if (c.profile.id == "bench") c.profile.name = "Bench renamed";
    EXPECT_NE(bench.frame().mbpoll_command, "stale");
    // The rebuild has overwritten the planted text, so it has to be planted again for the map
    // check.
    bench.state.cache.mbpoll_command = "stale";
    auto& unit = testing::fixture_unit(bench.status, "bench", 10);
    // The new map has the same content at another address, and that alone must cause a rebuild.
    // The cache therefore tells maps apart by pointer, not by comparing registers.
    unit.map = std::make_shared<const core::Map>(*unit.map);
    const DeviceViewFrame other_map = bench.frame();
    EXPECT_NE(other_map.mbpoll_command, "stale");
    EXPECT_EQ(bench.state.cache.summary.map, unit.map);  // the summary follows the new map

    // A map that did not load stands for the whole tab.
    testing::fixture_unit(bench.status, "bench", 10).map.reset();
    EXPECT_EQ(bench.frame().look, DeviceLook::MapFailed);
}

// The commands a step queued, as words.
std::vector<std::string> command_words(const std::vector<engine::EngineCommand>& commands) {
    // A command of another type becomes "other" instead of being skipped, so an unexpected one
    // still makes the comparison fail.
    std::vector<std::string> out;
    for (const engine::EngineCommand& c : commands) {
        if (const auto* connect = std::get_if<engine::cmd::Connect>(&c))
            out.push_back("Connect " + connect->conn);
        else if (const auto* retry = std::get_if<engine::cmd::RetryUnitNow>(&c))
            out.push_back("RetryUnitNow " + retry->conn + " " + std::to_string(retry->unit));
        else if (const auto* enabled = std::get_if<engine::cmd::SetUnitEnabled>(&c))
            out.push_back("SetUnitEnabled " + enabled->conn + " " + std::to_string(enabled->unit) +
                          (enabled->enabled ? " on" : " off"));
        else
            out.push_back("other");
    }
    return out;
}

TEST(DeviceViewStep, TheHeaderAndTheBannersAskForTheirActions) {
    struct Case {
        const char* what;
        DeviceViewInput in;
        std::vector<std::string> commands;
        // These requests are left as fields in the tab's state for others to pick up, unlike the
        // commands, which travel in the step's outcome.
        bool open_map, open_scan, open_bus, edit_connection;
    };
    // The polling click is a toggle: the demo unit is enabled, so the command turns it off. Retry
    // and Connect end in the same Connect command, while TryNow addresses the one unit and not the
    // link.
    const std::vector<Case> cases = {
        {"nothing", {}, {}, false, false, false, false},
        {"edit map", {.edit_map_clicked = true}, {}, true, false, false, false},
        {"scan", {.scan_clicked = true}, {}, false, true, false, false},
        {"polling", {.polling_clicked = true}, {"SetUnitEnabled bench 10 off"}, false, false, false, false},
        {"retry", {.banner = BannerAction::Retry}, {"Connect bench"}, false, false, false, false},
        {"connect", {.banner = BannerAction::Connect}, {"Connect bench"}, false, false, false, false},
        {"try now", {.banner = BannerAction::TryNow}, {"RetryUnitNow bench 10"}, false, false, false, false},
        {"bus", {.banner = BannerAction::Bus}, {}, false, false, true, false},
        {"edit connection", {.banner = BannerAction::EditConnection}, {}, false, false, false, true},
    };
    for (const Case& c : cases) {
        // A new world for each case keeps a request set by one click from showing up in the next.
        DeviceWorld w("bench", 10);
        const DeviceViewStep step = w.step(c.in);
        EXPECT_EQ(command_words(step.outcome.commands), c.commands) << c.what;
        EXPECT_EQ(w.state.open_map.has_value(), c.open_map) << c.what;
        if (c.open_map) {
            EXPECT_EQ(w.state.open_map, "cold-room-controller.korvelmap.json");
        }
        EXPECT_EQ(w.state.open_scan, c.open_scan) << c.what;
        EXPECT_EQ(w.state.open_bus, c.open_bus) << c.what;
        EXPECT_EQ(w.state.edit_connection, c.edit_connection) << c.what;
        EXPECT_FALSE(step.redraw) << c.what;
        EXPECT_FALSE(step.clipboard) << c.what;
    }
}

TEST(DeviceViewStep, CopyAsMbpollAndAnotherSubTab) {
    DeviceWorld w("bench", 10);
    // Taken before the click as the reference. If there were no command, value() would throw and
    // fail the test here.
    const std::string command = w.frame().mbpoll_command.value();
    DeviceViewStep step = w.step({.copy_clicked = true});
    EXPECT_EQ(step.clipboard, command);
    ASSERT_TRUE(step.outcome.toast.has_value());
    EXPECT_EQ(step.outcome.toast->title, "Copied as mbpoll");
    EXPECT_EQ(step.outcome.toast->body, command);

    step = w.step({.sub_tab_picked = DeviceView::Chart});
    EXPECT_EQ(w.state.sub_tab, DeviceView::Chart);
    EXPECT_TRUE(step.redraw);
    // The same pick again changes nothing, so no second redraw is asked for; the first one did
    // move the tab.
    EXPECT_FALSE(w.step({.sub_tab_picked = DeviceView::Chart}).redraw);

    // RTU over TCP: mbpoll cannot reach it, and nothing is copied.
    DeviceWorld linea("linea", 1);
    EXPECT_FALSE(linea.frame().mbpoll_command);
    step = linea.step({.copy_clicked = true});
    // The toast has to stay away together with the clipboard text, or it would announce a copy
    // that did not happen.
    EXPECT_FALSE(step.clipboard || step.outcome.toast);
}

}  // namespace
}  // namespace korvel::app
