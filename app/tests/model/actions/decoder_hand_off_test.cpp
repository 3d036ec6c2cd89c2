// A frame handed to the decoder from the Traffic tab or from a recording: the decoder reads it with the
// map of the frame's unit, from the register its request began at.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "korvel/core/frame.hpp"
#include "korvel/core/map_json.hpp"
#include "model/actions/action_fixture.hpp"
#include "model/actions/requests.hpp"
#include "model/actions/take_requests.hpp"
#include "model/views/decoder/decoder_hand_off.hpp"
#include "model/views/decoder/decoder_view.hpp"
#include "model/views/recordings/recordings_view.hpp"
#include "model/views/traffic/traffic_step.hpp"

namespace korvel::app {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

// The boiler's registers lie from 100; the cold-room map, the decoder's own choice, has others from 0.
constexpr const char* kHandOffBoilerMap =
    R"({"title": "Boiler", "registers": [)"
    R"({"address": 100, "name": "flow", "type": "uint16"},)"
    R"({"address": 101, "name": "pressure", "type": "float32", "unit": "bar"},)"
    R"({"address": 103, "name": "burner", "type": "uint16"}]})";
// Its one register has another name, type and address than the boiler's, so rows called flow,
// pressure and burner can't appear if the decoder stays on this map.
constexpr const char* kHandOffColdRoomMap =
    R"({"title": "Cold room", "registers": [{"address": 0, "name": "air", "type": "int16"}]})";
constexpr const char* kHandOffBoilerFile = "boiler.korvelmap.json";

// Returns shared ownership because one parsed map is held both by the store's map_files and, in
// the traffic test, by the unit's status.
std::shared_ptr<const core::Map> hand_off_map(const char* json) {
    auto parsed = core::map_from_json(json);
    EXPECT_TRUE(parsed.ok());
    return std::make_shared<const core::Map>(parsed.value());
}

// FC03 of unit 7 from register 100, four registers: flow 42, pressure 2.5 bar, burner 1.
const Bytes kHandOffRequestPdu = {0x03, 0x00, 0x64, 0x00, 0x04};
// After function 03 and byte count 8 come four big-endian registers: 0x002A is 42 at 100, 0x4020
// 0x0000 is the float32 2.5 spread over 101 and 102, and 0x0001 is 1 at 103.
const Bytes kHandOffReplyPdu = {0x03, 0x08, 0x00, 0x2A, 0x40, 0x20, 0x00, 0x00, 0x00, 0x01};

// Both routes into the decoder share this fixture: each test produces a view state with a pending
// hand-off, decoded() carries it into the decoder tab, and expect_the_boilers_values() checks the
// rows that come out.
class DecoderHandOffTest : public ActionTest {
  protected:
    DecoderHandOffTest() {
        // Drops whatever the base fixture put there, so the two maps below are the full choice the
        // decoder has.
        store.map_files.clear();
        store.map_files[kHandOffBoilerFile] = hand_off_map(kHandOffBoilerMap);
        // Stored under the decoder's default name, so the decoder starts on the wrong map and the
        // test passes only when the hand-off switches it to the boiler's.
        store.map_files[std::string(kDecoderDefaultMap)] = hand_off_map(kHandOffColdRoomMap);
    }

    // What the decoder tab shows after the view's hand-off went the way of a frame's requests.
    DecoderFrame decoded(TabViewState view, core::AddressNotation notation) {
        // Goes through the same take and apply functions as other view requests; the test never
        // writes to the decoder's state itself.
        apply_view_requests(ctx, take_view_requests(view, 0));
        // The decoder tab belongs to no connection, hence the nullopt. at() throws if applying the
        // requests opened no such tab.
        auto& decoder = std::get<DecoderViewState>(app.tab_views.at(Tab{std::nullopt, tab_kind::Decoder{}}));
        // Two passes are needed: a handed-over first register is only text until decoder_step
        // reads it as typed input. The frame built before the step feeds it, and the one built
        // afterwards shows the result.
        DecoderFrame frame = decoder_frame(decoder, store.map_files, notation);
        decoder_step(decoder, frame, {}, notation);
        return decoder_frame(decoder, store.map_files, notation);
    }

    // Expects the same three rows whichever tab the frame came from and whichever notation is in
    // use; first_address is the plain protocol address 100 in both.
    static void expect_the_boilers_values(const DecoderFrame& frame) {
        EXPECT_EQ(frame.fields.map_file, kHandOffBoilerFile);
        EXPECT_EQ(frame.fields.first_address, 100);
        ASSERT_NE(frame.result, nullptr);
        // The map's entries take 1 + 2 + 1 = 4 registers, just what the reply carries from 100, so
        // a length note would mean that the decoder began elsewhere or used another map.
        for (const DecoderNote& note : frame.result->notes)
            EXPECT_EQ(note.text.find("Length mismatch"), std::string::npos) << note.text;
        // The indexing below needs three rows. A failed ASSERT leaves only this helper, and the
        // calling test goes on.
        ASSERT_EQ(frame.result->rows.size(), 3u);
        EXPECT_EQ(frame.result->rows[0].name, "flow");
        EXPECT_EQ(frame.result->rows[0].value_text, "42");
        EXPECT_EQ(frame.result->rows[1].name, "pressure");
        EXPECT_EQ(frame.result->rows[1].value_text, "2.5");
        EXPECT_EQ(frame.result->rows[2].name, "burner");
        EXPECT_EQ(frame.result->rows[2].value_text, "1");
    }
};

TEST_F(DecoderHandOffTest, FromTheTrafficTabTheUnitsMapFromTheRequestsFirstRegister) {
    // The first register travels as text in the current notation, so writing and reading it must
    // agree in both notations.
    for (const auto notation : {core::AddressNotation::Protocol, core::AddressNotation::Modicon}) {
        engine::SharedState status;
        engine::ConnStatus conn;
        conn.profile.id = "plant";
        conn.profile.transport = engine::TcpTransport{"10.0.0.5", 502, std::nullopt};
        engine::UnitStatus unit;
        unit.unit = 7;
        unit.map_file = kHandOffBoilerFile;
        // map_files holds a variant; std::get throws if the entry is not a parsed map, which would
        // mean the fixture went wrong.
        unit.map = std::get<std::shared_ptr<const core::Map>>(store.map_files.at(kHandOffBoilerFile));
        conn.units.push_back(unit);
        engine::FrameRecord f;
        f.request = core::build_tcp_frame(9, 7, kHandOffRequestPdu);
        f.reply = core::build_tcp_frame(9, 7, kHandOffReplyPdu);
        // This sequence number is what selected_frame refers to below; the two must match for the
        // frame to be shown.
        f.seq = 1;
        f.unit = 7;
        f.function = 3;
        conn.frames.push(f);
        status.connections.push_back(std::move(conn));

        TrafficViewState traffic{"plant"};
        traffic.selected_frame = 1;
        const TrafficFrame shown = traffic_frame(traffic, status, "plant", std::nullopt, notation);
        TrafficInput input;
        // Stands for the user's click. traffic_step only leaves a pending hand-off in the view
        // state; nothing reaches the decoder until decoded() applies it.
        input.open_in_decoder = true;
        traffic_step(traffic, shown, input, {}, {});
        ASSERT_TRUE(traffic.pending_decoder.has_value());
        // Modicon numbers holding registers from 40001, so protocol address 100 becomes 40001 +
        // 100 = 40101.
        EXPECT_EQ(traffic.pending_decoder->first_register,
                  notation == core::AddressNotation::Modicon ? "40101" : "100");
        // The view state is moved away here, so checks on pending_decoder have to come before. The
        // notation must be the one used above, or 40101 would not be read back as 100.
        expect_the_boilers_values(decoded(std::move(traffic), notation));
    }
}

TEST_F(DecoderHandOffTest, FromARecordingTheSavedUnitsMapFromTheRequestOnTheLineBefore) {
    engine::ConnectionProfile plant = tcp_profile("plant", "Plant");
    engine::DeviceProfile boiler;
    boiler.unit = 7;
    boiler.name = "Boiler";
    boiler.map_file = kHandOffBoilerFile;
    plant.devices = {boiler};
    set_profiles({plant});
    // The RX line alone doesn't say where its registers start, as a read reply holds only a byte
    // count and data. The start has to come from the TX line of the same unit and function before
    // it.
    const std::string log = "2025-03-07T08:05:30.000Z TX unit=7 fc=03 " +
                            hex_string(core::build_rtu_frame(7, kHandOffRequestPdu)) +
                            "\n2025-03-07T08:05:30.020Z RX unit=7 fc=03 " +
                            hex_string(core::build_rtu_frame(7, kHandOffReplyPdu)) + " ok\n";
    const auto logged = pick_logged_decoder_frame(log);
    ASSERT_TRUE(logged.has_value());
    RecordingsViewState recordings;
    // Left empty, with no live connection in it, so the map's name can come only from the saved
    // profile "plant" in the store.
    engine::SharedState status;
    recordings.pending_decoder = logged_decoder_hand_off(*logged, std::string("plant"), status, store);
    EXPECT_EQ(recordings.pending_decoder->first_register, "100");
    expect_the_boilers_values(decoded(std::move(recordings), core::AddressNotation::Protocol));
}

TEST(DecoderHandOff, WhatTheRequestAndTheUnitGive) {
    struct Case {
        const char* what;
        Bytes request_pdu;
        std::string_view map_file;
        core::AddressNotation notation;
        std::optional<std::string> first;
        std::optional<std::string> map;
    };
    // In the first case the address bytes 0x01 0x00 give 256. The cut request ends in the middle
    // of its address and so yields no register, and coils are bits, not registers. An empty map
    // name becomes nullopt, which leaves the decoder's own map in place.
    const Case cases[] = {
        {"holding registers", {0x03, 0x01, 0x00, 0x00, 0x02}, "m.json", core::AddressNotation::Protocol, "256",
         "m.json"},
        {"input registers, in Modicon numbering", {0x04, 0x00, 0x0A, 0x00, 0x01}, "", core::AddressNotation::Modicon,
         "40011", std::nullopt},
        {"a write starts nowhere to decode", {0x06, 0x00, 0x0A, 0x00, 0x01}, "m.json",
         core::AddressNotation::Protocol, std::nullopt, "m.json"},
        {"coils", {0x01, 0x00, 0x0A, 0x00, 0x08}, "", core::AddressNotation::Protocol, std::nullopt, std::nullopt},
        {"a cut request", {0x03, 0x00}, "", core::AddressNotation::Protocol, std::nullopt, std::nullopt},
        {"no request", {}, "", core::AddressNotation::Protocol, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // The text is unrelated to the request on purpose: it must pass through unchanged whatever
        // the request holds.
        const DecoderHandOff h = decoder_hand_off("01 03", c.request_pdu, c.map_file, c.notation);
        EXPECT_EQ(h.text, "01 03") << c.what;
        EXPECT_EQ(h.first_register, c.first) << c.what;
        EXPECT_EQ(h.map_file, c.map) << c.what;
    }
}

}  // namespace
}  // namespace korvel::app
