// The decoder tab's steps without a frame: the map it picks, the first-register field across
// notations, the example pastes, the result kept until its inputs change, and the header's forms.
#include "model/views/decoder/decoder_view.hpp"

#include <gtest/gtest.h>

#include "korvel/core/sample_maps.hpp"

namespace korvel::app {
namespace {

using core::AddressNotation;

struct DecoderViewWorld {
    MapFiles maps;
    DecoderViewState state =
        std::get<DecoderViewState>(init_tab_view_state(Tab{std::nullopt, tab_kind::Decoder{}}, ""));

    DecoderViewWorld() {
        maps.emplace("a-first.korvelmap.json", std::string("not a map"));
        maps.emplace(std::string(kDecoderDefaultMap), std::make_shared<const core::Map>(core::sample_map_cold_room()));
    }
    // A frame's steps that run before the header and after the paste editor.
    const DecoderResult* frame(AddressNotation n = AddressNotation::Protocol) {
        decoder_keep_map(state, decoder_map_names(maps));
        decoder_sync_notation(state, n);
        decoder_refresh(state, decoder_selected_map(state, maps), n);
        return decoder_result(state);
    }
};

TEST(DecoderView, ANewTabDecodesTheDemoAgainstTheColdRoomMap) {
    DecoderViewWorld w;
    const DecoderResult* r = w.frame();
    EXPECT_EQ(w.state.map_file, kDecoderDefaultMap);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->rows.size(), 18u);
    EXPECT_TRUE(r->notes.empty());
    EXPECT_EQ(decoder_source_text(w.state, AddressNotation::Protocol),
              "map cold-room-controller.korvelmap.json \u00b7 first register 0");
}

TEST(DecoderView, MapChoice) {
    DecoderViewWorld w;
    w.state.map_file = "a-first.korvelmap.json";
    decoder_keep_map(w.state, decoder_map_names(w.maps));
    EXPECT_EQ(w.state.map_file, "a-first.korvelmap.json");  // listed, though it failed to load
    EXPECT_EQ(decoder_selected_map(w.state, w.maps), nullptr);

    w.state.map_file = "gone.korvelmap.json";
    decoder_keep_map(w.state, decoder_map_names(w.maps));
    EXPECT_EQ(w.state.map_file, kDecoderDefaultMap);

    w.maps.erase(std::string(kDecoderDefaultMap));
    decoder_keep_map(w.state, decoder_map_names(w.maps));
    EXPECT_EQ(w.state.map_file, "a-first.korvelmap.json");  // the first name

    w.maps.clear();
    decoder_keep_map(w.state, decoder_map_names(w.maps));
    EXPECT_EQ(w.state.map_file, "");
    EXPECT_EQ(decoder_selected_map(w.state, w.maps), nullptr);
}

TEST(DecoderView, FirstRegisterAcrossNotations) {
    DecoderViewWorld w;
    w.frame(AddressNotation::Modicon);
    EXPECT_EQ(w.state.first_text, "40001");
    EXPECT_EQ(w.frame(AddressNotation::Modicon)->rows[0].address_text, "40001");
    w.frame(AddressNotation::Protocol);
    EXPECT_EQ(w.state.first_text, "0");

    struct Case {
        const char* text;
        AddressNotation notation;
        std::uint16_t address;
        bool invalid;
    };
    const Case cases[] = {
        {"12", AddressNotation::Protocol, 12, false},
        {"30001", AddressNotation::Modicon, 12, true},  // the last valid address stays in use
        {"  ", AddressNotation::Modicon, 0, false},     // blank: address 0, no warning
        {"40011", AddressNotation::Modicon, 10, false},
        {"0", AddressNotation::OneBased, 10, true},
    };
    for (const Case& c : cases) {
        w.state.first_text = c.text;
        decoder_first_edited(w.state, c.notation);
        EXPECT_EQ(w.state.first_address, c.address) << c.text;
        EXPECT_EQ(w.state.first_invalid, c.invalid) << c.text;
    }
    // An invalid text is not rewritten when the notation changes.
    w.frame(AddressNotation::Protocol);
    EXPECT_EQ(w.state.first_text, "0");
    EXPECT_EQ(decoder_first_warning(w.state), "\u201c0\u201d is not an address in this notation.");
    EXPECT_EQ(w.frame(AddressNotation::Protocol)->rows[0].status, RowStatus(row_status::Outside{"before first"}));
}

TEST(DecoderView, ExamplesResetTheFirstRegisterAndPickTheColdRoomMap) {
    DecoderViewWorld w;
    w.frame();
    w.state.map_file = "a-first.korvelmap.json";
    w.state.first_text = "x";
    decoder_first_edited(w.state, AddressNotation::OneBased);
    const std::uint64_t before = w.state.paste_revision;
    decoder_load_example(w.state, SampleImageForm::RtuFrame, decoder_map_names(w.maps), AddressNotation::OneBased);
    EXPECT_EQ(w.state.paste_text, sample_register_image(SampleImageForm::RtuFrame));
    EXPECT_EQ(w.state.paste_revision, before + 1);
    EXPECT_EQ(w.state.first_text, "1");
    EXPECT_FALSE(w.state.first_invalid);
    EXPECT_EQ(w.state.map_file, kDecoderDefaultMap);

    // Without the cold-room map in the folder the selection stays.
    w.maps.erase(std::string(kDecoderDefaultMap));
    w.state.map_file = "a-first.korvelmap.json";
    decoder_load_example(w.state, SampleImageForm::Blob, decoder_map_names(w.maps), AddressNotation::Protocol);
    EXPECT_EQ(w.state.map_file, "a-first.korvelmap.json");
}

TEST(DecoderView, TheResultIsRebuiltOnlyWhenItsInputsChange) {
    DecoderViewWorld w;
    decoder_keep_map(w.state, decoder_map_names(w.maps));
    const auto map = decoder_selected_map(w.state, w.maps);
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(decoder_refresh(w.state, map, AddressNotation::Protocol));
    EXPECT_FALSE(decoder_refresh(w.state, map, AddressNotation::Protocol));

    w.state.paste_text = "0001";
    decoder_paste_edited(w.state);
    EXPECT_TRUE(decoder_refresh(w.state, map, AddressNotation::Protocol));
    EXPECT_EQ(decoder_result(w.state)->rows[1].status, RowStatus(row_status::Outside{"not in blob"}));

    EXPECT_TRUE(decoder_refresh(w.state, map, AddressNotation::OneBased));
    w.state.first_address = 3;
    EXPECT_TRUE(decoder_refresh(w.state, map, AddressNotation::OneBased));
    // A map reloaded from disk is another map, though equal.
    const auto reloaded = std::make_shared<const core::Map>(*map);
    EXPECT_TRUE(decoder_refresh(w.state, reloaded, AddressNotation::OneBased));
    EXPECT_FALSE(decoder_refresh(w.state, reloaded, AddressNotation::OneBased));

    // A copied state starts without the result and builds its own.
    DecoderViewState copy = w.state;
    EXPECT_EQ(decoder_result(copy), nullptr);
    EXPECT_TRUE(decoder_refresh(copy, reloaded, AddressNotation::OneBased));
}

TEST(DecoderView, TheApplicationsFirstRegisterIsReadLikeAnEdit) {
    DecoderViewWorld w;
    w.state.first_text = "40003";
    w.state.first_text_replaced = true;
    decoder_first_edited(w.state, AddressNotation::Modicon);
    EXPECT_EQ(w.state.first_address, 2);
    EXPECT_FALSE(w.state.first_text_replaced);
}

TEST(DecoderView, HeaderForms) {
    struct Case {
        float room, labelled;
        DecoderHeaderLayout layout;
    };
    const Case cases[] = {
        {800, 300, {}},
        {697, 300, {false, 46, 0, 280, true, true}},
        {490, 300, {false, 46, 0, 280, true, true}},
        {489, 300, {false, 46, 0, 180, true, true}},
        {390, 300, {false, 46, 0, 180, true, true}},
        {389, 300, {true, 40, 36, 280, false, false}},
        {250, 300, {true, 40, 36, 150, true, false}},
        {120, 300, {true, 40, 36, 80, true, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(decoder_header_layout(c.room, c.labelled), c.layout) << c.room;
    EXPECT_EQ(decoder_map_line(core::sample_map_cold_room()), "Cold-room controller \u00b7 18 registers");
}

}  // namespace
}  // namespace korvel::app
