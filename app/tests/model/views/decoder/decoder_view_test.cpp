// The decoder tab's steps without a frame: the map it picks, the first-register field across
// notations, the example pastes, the result kept until its inputs change, and the header's forms.
#include "model/views/decoder/decoder_view.hpp"

#include <gtest/gtest.h>

#include "korvel/core/sample_maps.hpp"

namespace korvel::app {
namespace {

using core::AddressNotation;

// The map files and the tab state a frame reads, with the state made the same way as a new tab's.
// One file holds a string instead of a map, which is how a file that failed to load is kept. Its
// name sorts before the cold-room one, so index 0 is the broken map.
struct DecoderViewWorld {
    MapFiles maps;
    DecoderViewState state =
        std::get<DecoderViewState>(init_tab_view_state(Tab{std::nullopt, tab_kind::Decoder{}}, ""));

    DecoderViewWorld() {
        maps.emplace("a-first.korvelmap.json", std::string("not a map"));
        maps.emplace(std::string(kDecoderDefaultMap), std::make_shared<const core::Map>(core::sample_map_cold_room()));
    }
    // One frame: what it shows, then its step with `input`. The result of what the frame showed.
    const DecoderResult* frame(AddressNotation n = AddressNotation::Protocol, const DecoderInput& input = {}) {
        // The frame is taken before the step and handed to it, so the input acts on what was
        // shown. A changed input therefore shows in the result of the next call, not of this one.
        const DecoderFrame f = decoder_frame(state, maps, n);
        decoder_step(state, f, input, n);
        return f.result;
    }
    // Skips the step, so the state's fields keep their values; tests use it to look at a frame
    // without moving on.
    DecoderFrame shown(AddressNotation n = AddressNotation::Protocol) const { return decoder_frame(state, maps, n); }
};

TEST(DecoderView, ANewTabDecodesTheDemoAgainstTheColdRoomMap) {
    DecoderViewWorld w;
    const DecoderFrame f = w.shown();
    EXPECT_EQ(f.fields.map_file, kDecoderDefaultMap);
    EXPECT_EQ(f.map_names[f.map_index], kDecoderDefaultMap);
    ASSERT_NE(f.result, nullptr);
    EXPECT_EQ(f.result->rows.size(), 18u);
    EXPECT_TRUE(f.result->notes.empty());
    EXPECT_EQ(f.source, "map cold-room-controller.korvelmap.json \u00b7 first register 0");
    EXPECT_EQ(f.map_line, "Cold-room controller \u00b7 18 registers");
    EXPECT_EQ(f.first_warning, std::nullopt);
    // The frame falls back to the cold-room name in its own fields. The name reaches the state
    // with the step, even when the input is empty.
    EXPECT_EQ(w.state.map_file, "") << "reading a frame changes nothing";
    w.frame();
    EXPECT_EQ(w.state.map_file, kDecoderDefaultMap);
}

TEST(DecoderView, MapChoice) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // besides the broken "a-first" map
        std::string chosen;
        std::string shown;
        bool loaded;
    };
    // The order of choice: the chosen name if it is listed, else the cold-room map, else the first
    // name. A listed map that failed to load still wins, because it is looked up by name and not
    // by whether it loaded.
    const Case cases[] = {
        {"listed, though it failed to load", {std::string(kDecoderDefaultMap)}, "a-first.korvelmap.json",
         "a-first.korvelmap.json", false},
        {"gone: the cold-room map", {std::string(kDecoderDefaultMap)}, "gone.korvelmap.json",
         std::string(kDecoderDefaultMap), true},
        {"gone, no cold-room map: the first name", {}, "gone.korvelmap.json", "a-first.korvelmap.json", false},
    };
    for (const Case& c : cases) {
        DecoderViewWorld w;
        // Taken out first so that each case's file list decides whether the cold-room map exists.
        w.maps.erase(std::string(kDecoderDefaultMap));
        for (const std::string& file : c.files)
            w.maps.emplace(file, std::make_shared<const core::Map>(core::sample_map_cold_room()));
        w.state.map_file = c.chosen;
        const DecoderFrame f = w.shown();
        EXPECT_EQ(f.fields.map_file, c.shown) << c.what;
        EXPECT_EQ(f.map != nullptr, c.loaded) << c.what;
        // Without a loaded map there is no result, so a caller has to check both pointers.
        EXPECT_EQ(f.result != nullptr, c.loaded) << c.what;
    }
    DecoderViewWorld empty;
    empty.maps.clear();
    empty.state.map_file = "gone.korvelmap.json";
    const DecoderFrame none = empty.shown();
    EXPECT_EQ(none.fields.map_file, "");
    // With no files the index is still 0, so it must not be used to look up a name before checking
    // that there is one.
    EXPECT_EQ(none.map_index, 0u);
    EXPECT_EQ(none.map, nullptr);
    empty.frame();
    EXPECT_EQ(empty.state.map_file, "");

    // A map picked from the drop-down.
    DecoderViewWorld w;
    const DecoderFrame f = w.shown();
    // The pick is an index into the names of the frame passed in, here 0 for the broken map, which
    // may be picked all the same.
    EXPECT_TRUE(decoder_step(w.state, f, DecoderInput{.map_picked = 0}, AddressNotation::Protocol));
    EXPECT_EQ(w.state.map_file, "a-first.korvelmap.json");
    // The folder has two names, so index 9 is out of range: the step reports no change and keeps
    // the map.
    EXPECT_FALSE(decoder_step(w.state, w.shown(), DecoderInput{.map_picked = 9}, AddressNotation::Protocol));
    EXPECT_EQ(w.state.map_file, "a-first.korvelmap.json");
}

TEST(DecoderView, FirstRegisterAcrossNotations) {
    DecoderViewWorld w;
    // Modicon notation writes holding address 0 as 40001. The field is the same address rewritten
    // for the notation, not a second value.
    EXPECT_EQ(w.shown(AddressNotation::Modicon).fields.first_text, "40001");
    EXPECT_EQ(w.frame(AddressNotation::Modicon)->rows[0].address_text, "40001");
    EXPECT_EQ(w.state.first_text, "40001");
    w.frame(AddressNotation::Protocol);
    EXPECT_EQ(w.state.first_text, "0");

    struct Case {
        const char* text;
        AddressNotation notation;
        std::uint16_t address;
        bool invalid;
    };
    // The cases share one state and run in order, since an invalid text keeps the address before
    // it. 40011 gives 40011 - 40001 = 10, and the one-based "0" after it is refused and leaves 10.
    const Case cases[] = {
        {"12", AddressNotation::Protocol, 12, false},
        {"30001", AddressNotation::Modicon, 12, true},  // the last valid address stays in use
        {"  ", AddressNotation::Modicon, 0, false},     // blank: address 0, no warning
        {"40011", AddressNotation::Modicon, 10, false},
        {"0", AddressNotation::OneBased, 10, true},
    };
    for (const Case& c : cases) {
        // The step reports a change for an invalid text too, because the text and its warning have
        // to be drawn.
        EXPECT_TRUE(decoder_step(w.state, w.shown(c.notation), DecoderInput{.first_text = c.text}, c.notation))
            << c.text;
        EXPECT_EQ(w.state.first_address, c.address) << c.text;
        EXPECT_EQ(w.state.first_invalid, c.invalid) << c.text;
    }
    // An invalid text is not rewritten when the notation changes.
    const DecoderFrame f = w.shown(AddressNotation::Protocol);
    // "0" would be valid in protocol notation, but it was typed as one-based. A change of notation
    // does not read the text again, so the warning stays.
    EXPECT_EQ(f.fields.first_text, "0");
    EXPECT_EQ(f.first_warning, "\u201c0\u201d is not an address in this notation.");
    // The first address in use is still 10, so the row for address 0 lies before the pasted data.
    EXPECT_EQ(f.result->rows[0].status, RowStatus(row_status::Outside{"before first"}));
}

TEST(DecoderView, ExamplesResetTheFirstRegisterAndPickTheColdRoomMap) {
    DecoderViewWorld w;
    w.frame();
    // Starts from the broken map and an invalid first register, so the example has something to
    // reset in both.
    w.state.map_file = "a-first.korvelmap.json";
    w.frame(AddressNotation::OneBased, DecoderInput{.first_text = "x"});
    ASSERT_TRUE(w.state.first_invalid);
    const std::uint64_t before = w.state.paste_revision;
    w.frame(AddressNotation::OneBased, DecoderInput{.example = SampleImageForm::RtuFrame});
    EXPECT_EQ(w.state.paste_text, sample_register_image(SampleImageForm::RtuFrame));
    // The revision rises by one when an example replaces the text.
    EXPECT_EQ(w.state.paste_revision, before + 1);
    // The first register goes back to address 0, which one-based notation writes as "1".
    EXPECT_EQ(w.state.first_text, "1");
    EXPECT_FALSE(w.state.first_invalid);
    EXPECT_EQ(w.state.map_file, kDecoderDefaultMap);

    // Without the cold-room map in the folder the selection stays.
    w.maps.erase(std::string(kDecoderDefaultMap));
    w.state.map_file = "a-first.korvelmap.json";
    w.frame(AddressNotation::Protocol, DecoderInput{.example = SampleImageForm::Blob});
    EXPECT_EQ(w.state.map_file, "a-first.korvelmap.json");
}

TEST(DecoderView, TheResultIsRebuiltOnlyWhenItsInputsChange) {
    DecoderViewWorld w;
    // The pointers are compared, not the contents: the same pointer means that the stored result
    // was used again.
    const DecoderResult* first = w.frame();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(w.frame(), first) << "nothing changed";

    // Still the old result, as the paste is taken by the step after the frame was read.
    EXPECT_EQ(w.frame(AddressNotation::Protocol, DecoderInput{.paste_text = "0001"}), first);
    const DecoderResult* pasted = w.frame();
    EXPECT_NE(pasted, first);
    // "0001" is a single 16-bit word, so it covers address 0 and the row after it finds no data.
    EXPECT_EQ(pasted->rows[1].status, RowStatus(row_status::Outside{"not in blob"}));

    const DecoderResult* one_based = w.frame(AddressNotation::OneBased);
    EXPECT_NE(one_based, pasted) << "notation";
    w.frame(AddressNotation::OneBased, DecoderInput{.first_text = "4"});
    // The call before returned what was shown before the edit, so one more frame is needed to see
    // the moved result.
    const DecoderResult* moved = w.frame(AddressNotation::OneBased);
    EXPECT_NE(moved, one_based) << "first register";
    // A map reloaded from disk is another map, though equal.
    w.maps[std::string(kDecoderDefaultMap)] = std::make_shared<const core::Map>(core::sample_map_cold_room());
    const DecoderResult* reloaded = w.frame(AddressNotation::OneBased);
    EXPECT_NE(reloaded, moved) << "map";
    EXPECT_EQ(w.frame(AddressNotation::OneBased), reloaded);

    // A copied state starts without the result and builds its own.
    DecoderViewState copy = w.state;
    // The result belongs to one state and is not carried over by a copy; it is missing until a
    // frame of the copy builds it.
    EXPECT_EQ(decoder_result(copy), nullptr);
    EXPECT_NE(decoder_frame(copy, w.maps, AddressNotation::OneBased).result, nullptr);
}

TEST(DecoderView, TheApplicationsFirstRegisterIsReadLikeAnEdit) {
    DecoderViewWorld w;
    w.state.first_text = "40003";  // before the tab was ever drawn: no notation noted yet
    // The flag asks the next frame to read the text in that frame's notation: 40003 - 40001 = 2.
    // Without it the text would be taken for one written from the stored address.
    w.state.first_text_replaced = true;
    EXPECT_EQ(w.shown(AddressNotation::Modicon).fields.first_address, 2);
    w.frame(AddressNotation::Modicon);
    EXPECT_EQ(w.state.first_address, 2);
    EXPECT_EQ(w.state.first_text, "40003");
    // Cleared by the step, so the text is taken over once.
    EXPECT_FALSE(w.state.first_text_replaced);
}

TEST(DecoderView, HeaderForms) {
    struct Case {
        float room, labelled;
        DecoderHeaderLayout layout;
    };
    // The neighbours 490/489 and 390/389 sit on both sides of a limit. At 489 the fourth value
    // drops from 280 to 180; at 389 the first flag turns on and the value is back at 280, then
    // shrinks with the room.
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
