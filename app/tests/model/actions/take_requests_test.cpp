/*
 * Checks which requests `take_view_requests` pulls out of a tab's view state, in what order, and
 * that reading them empties the slots. A test sets flags and optionals on a view state, copies it
 * into the `TabViewState` variant and calls `take`, which turns each returned request into a word
 * through `describe`. One vector of strings then checks content, order and connection together.
 * The variant holds a copy, so what was cleared shows in `s`, not in the local the test filled.
 */
#include "model/actions/take_requests.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

// One short word per request, so that the expected order reads at a glance.
std::string describe(const ViewRequest& r) {
    struct Describe {
        std::string operator()(const view_request::OpenTab& o) const {
            const std::string conn = o.tab.connection ? std::to_string(*o.tab.connection) : "-";
            // The cases follow the position of each alternative in the tab kind variant.
            // Reordering that variant still compiles but gives wrong words here, or makes
            // `std::get` throw for the device and map cases. Index 5 has no word and reads as
            // "tab?".
            switch (o.tab.kind.index()) {
                case 0:
                    return "device" + std::to_string(std::get<tab_kind::Device>(o.tab.kind).unit) + "@" +
                           conn;
                case 1:
                    return "bus@" + conn;
                case 2:
                    return "traffic@" + conn;
                case 3:
                    return "scan@" + conn;
                case 4:
                    return "simulator@" + conn;
                case 6:
                    return "map:" + std::get<tab_kind::Map>(o.tab.kind).file + "@" + conn;
                default:
                    return "tab?";
            }
        }
        std::string operator()(const view_request::EditConnection& e) const {
            return "edit@" + (e.conn ? std::to_string(*e.conn) : "-");
        }
        std::string operator()(const view_request::AddDevice& a) const {
            return "add" + std::to_string(a.unit) + ":" + a.map_file + "@" +
                   (a.conn ? std::to_string(*a.conn) : "-");
        }
        std::string operator()(const view_request::OpenInDecoder& d) const { return "decode:" + d.text; }
    };
    return std::visit(Describe{}, r);
}

// Takes the state by reference because taking changes it: a second call on the same state shows
// what the first one left.
std::vector<std::string> take(TabViewState& state, std::optional<std::size_t> conn) {
    std::vector<std::string> out;
    for (const ViewRequest& r : take_view_requests(state, conn)) out.push_back(describe(r));
    return out;
}

using Words = std::vector<std::string>;

TEST(TakeViewRequests, BusTrafficScanInOrder) {
    BusViewState bus;
    bus.edit_connection = true;
    bus.open_unit = 4;
    TabViewState s = bus;
    // The order comes from the taking code, not from the order of the assignments above: edit was
    // set first and still comes last.
    EXPECT_EQ(take(s, 2), (Words{"device4@2", "edit@2"}));

    TrafficViewState traffic;
    traffic.edit_connection = true;
    traffic.pending_decoder = DecoderHandOff{"0A 03"};
    s = traffic;
    // A decoder request carries text and no connection, so its word has no "@" part.
    EXPECT_EQ(take(s, 1), (Words{"decode:0A 03", "edit@1"}));

    ScanViewState scan;
    scan.edit_connection = true;
    scan.pending_open_unit = 9;
    scan.pending_add_device = ScanAddDevice{"pump.korvelmap.json", 12};
    s = scan;
    EXPECT_EQ(take(s, 0), (Words{"add12:pump.korvelmap.json@0", "device9@0", "edit@0"}));
}

TEST(TakeViewRequests, DeviceOrderAndTheTrafficSubView) {
    DeviceViewState device;
    device.edit_connection = true;
    device.open_simulator = true;
    device.open_scan = true;
    device.open_bus = true;
    device.open_traffic = true;
    device.open_map = "cold.korvelmap.json";
    device.traffic = TrafficViewState{};
    device.traffic->edit_connection = true;
    device.traffic->pending_decoder = DecoderHandOff{"FF48"};
    TabViewState s = device;
    // The traffic sub-view's two requests come before the device's own. Both edit requests stay,
    // one from each level, and are not merged. The map opens with no connection although 3 was
    // passed, hence "@-".
    EXPECT_EQ(take(s, 3), (Words{"decode:FF48", "edit@3", "map:cold.korvelmap.json@-", "traffic@3", "bus@3",
                                 "scan@3", "simulator@3", "edit@3"}));

    // Open Traffic before edit connection when both come in one frame.
    DeviceViewState two;
    two.edit_connection = true;
    two.open_traffic = true;
    s = two;
    EXPECT_EQ(take(s, 0), (Words{"traffic@0", "edit@0"}));
}

TEST(TakeViewRequests, SlotsAreClearedAsTheyAreRead) {
    ScanViewState scan;
    scan.edit_connection = true;
    scan.pending_open_unit = 9;
    scan.pending_add_device = ScanAddDevice{"m", 1};
    TabViewState s = scan;
    EXPECT_EQ(take(s, 0).size(), 3u);
    EXPECT_TRUE(take(s, 0).empty());
    // Refers to the state inside `s`; the local `scan` still has its three slots set.
    const auto& after = std::get<ScanViewState>(s);
    EXPECT_FALSE(after.edit_connection || after.pending_open_unit || after.pending_add_device);

    DeviceViewState device;
    device.traffic = TrafficViewState{};
    device.traffic->pending_decoder = DecoderHandOff{"01"};
    device.open_bus = true;
    s = device;
    EXPECT_EQ(take(s, 0).size(), 2u);
    EXPECT_TRUE(take(s, 0).empty());
    EXPECT_TRUE(std::get<DeviceViewState>(s).traffic.has_value());  // the sub-view's state stays
}

TEST(TakeViewRequests, NothingSetNothingTaken) {
    // Loops by value because the elements of the braced list are const, while taking needs a state
    // it can change.
    for (TabViewState s : {TabViewState{BusViewState{}}, TabViewState{TrafficViewState{}},
                           TabViewState{ScanViewState{}}, TabViewState{DeviceViewState{}},
                           TabViewState{SimViewState{}}, TabViewState{DecoderViewState{}},
                           TabViewState{MapEditorState{}}, TabViewState{RecordingsViewState{}}})
        EXPECT_TRUE(take_view_requests(s, 0).empty()) << s.index();
}

TEST(TakeViewRequests, TabWithoutConnectionPassesNone) {
    BusViewState bus;
    bus.edit_connection = true;
    bus.open_unit = 2;
    TabViewState s = bus;
    // Without a connection the requests still come out, with "-" in place of the index.
    EXPECT_EQ(take(s, std::nullopt), (Words{"device2@-", "edit@-"}));
}

}  // namespace
}  // namespace korvel::app
