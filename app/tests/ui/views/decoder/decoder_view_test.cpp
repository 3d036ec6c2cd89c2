// The Decoder tab in frames: a frame typed into the paste editor decoded, the first register and the
// map changed, the example buttons, the empty states, and the header's forms by width.
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>

#include <fmt/format.h>

#include "korvel/core/frame.hpp"
#include "korvel/core/sample_maps.hpp"
#include "model/views/decoder/decoder_view.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/table_layout.hpp"
#include "ui/support/view_world.hpp"
#include "ui/views/decoder/decoder_view.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

constexpr std::string_view kDecoderHint = "Paste hex: blob, RTU or TCP frame";

struct DecoderWorld {
    testing::Views views;
    app::DecoderViewState state =
        std::get<app::DecoderViewState>(app::init_tab_view_state(app::Tab{std::nullopt, app::tab_kind::Decoder{}}, ""));
    core::AddressNotation notation = core::AddressNotation::Protocol;

    DecoderWorld() {
        for (auto& [file, map] : core::sample_maps())
            views.store.map_files.emplace(file, std::make_shared<const core::Map>(std::move(map)));
    }
    void draw(Ui& ui) {
        ViewContext ctx = views.context();
        ctx.notation = notation;
        show_decoder(ui, ctx, state);
    }
    const app::DecoderResult& result() const { return *app::decoder_result(state); }
};

bool decoder_shows(const KitHarness& h, std::string_view text) {
    return !h.texts(text).empty();
}

// A text that starts so, maybe cut with "…" where room ran out.
bool decoder_shows_start(const KitHarness& h, std::string_view start) {
    for (const PaintOp& op : h.ops_of(PaintKind::Text))
        if (op.text.starts_with(start)) return true;
    return false;
}

// Clicks into a field, selects its text and types over it.
void decoder_retype(KitHarness& h, std::string_view label, std::string_view text) {
    h.click(label);
    ImGui::GetIO().KeyCtrl = true;
    h.key(ImGuiKey_A);
    ImGui::GetIO().KeyCtrl = false;
    h.type(text);
}

TEST(DecoderViewFrames, ANewTabShowsTheDemoDecoded) {
    DecoderWorld w;
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    EXPECT_TRUE(decoder_shows(h, "positional blob \u00b7 80 hex chars = 20 registers"));
    EXPECT_TRUE(decoder_shows(h, "map cold-room-controller.korvelmap.json \u00b7 first register 0"));
    EXPECT_TRUE(decoder_shows(h, "Cold-room controller \u00b7 18 registers"));
    EXPECT_TRUE(decoder_shows(h, "temp_room"));
    EXPECT_TRUE(decoder_shows(h, "-18.4"));
    EXPECT_TRUE(decoder_shows(h, "invalid \u00b7 sentinel 32767"));
    for (std::string_view b : {"TCP frame", "RTU frame", "MQTT blob"}) EXPECT_NE(h.item(b), nullptr) << b;
    // An unchanged paste is not decoded again.
    const app::DecoderCache* before = w.state.cache.cache.get();
    h.frames(3);
    EXPECT_EQ(w.state.cache.cache.get(), before);
}

TEST(DecoderViewFrames, AFrameTypedIntoTheEditorIsDecoded) {
    DecoderWorld w;
    w.state.paste_text.clear();
    ++w.state.paste_revision;
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    EXPECT_TRUE(decoder_shows(h, "Paste hex"));
    const std::vector<std::uint8_t> frame = core::build_rtu_frame(10, std::vector<std::uint8_t>{0x03, 0x04, 0xFF, 0x48, 0xFF, 0x06});
    h.click(kDecoderHint);
    h.type(core::format_hex_bytes(frame));
    h.frame();
    EXPECT_EQ(w.state.paste_text, core::format_hex_bytes(frame));
    EXPECT_TRUE(decoder_shows(h, "RTU response frame \u00b7 unit 10 \u00b7 FC03 \u00b7 2 registers \u00b7 CRC ok"));
    EXPECT_EQ(w.result().rows[1].value_text, "-25.0");
    EXPECT_TRUE(decoder_shows(h, "-25.0"));
    EXPECT_TRUE(decoder_shows(h, "not in blob"));
    // A stray character: the message as an error summary and no table.
    h.type("?");
    h.frame();
    EXPECT_TRUE(w.result().rows.empty());
    EXPECT_EQ(w.result().severity, app::Severity::Error);
    EXPECT_FALSE(decoder_shows(h, "temp_room"));
}

TEST(DecoderViewFrames, FirstRegisterAndNotation) {
    DecoderWorld w;
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    decoder_retype(h, "first", "2");
    h.frame();
    EXPECT_EQ(w.state.first_address, 2);
    EXPECT_EQ(w.result().rows[0].status, app::RowStatus(app::row_status::Outside{"before first"}));
    EXPECT_TRUE(decoder_shows(h, "before first"));

    decoder_retype(h, "first", "x1");
    h.frame();
    EXPECT_TRUE(decoder_shows(h, "First register:"));
    EXPECT_EQ(w.state.first_address, 2);  // the rows stay as they were
    EXPECT_TRUE(decoder_shows(h, "before first"));

    decoder_retype(h, "first", " ");
    h.frame();
    EXPECT_FALSE(decoder_shows(h, "First register:"));
    EXPECT_EQ(w.state.first_address, 0);

    // The field done with (a click beside it), the notation changes.
    h.move_to(Point{1400, 880});
    h.press();
    h.release();
    w.notation = core::AddressNotation::Modicon;
    h.frame();
    EXPECT_EQ(w.state.first_text, "40001");
    EXPECT_TRUE(decoder_shows(h, "40011\u201340012"));
    w.notation = core::AddressNotation::Protocol;
    h.frame();
    EXPECT_EQ(w.state.first_text, "0");
}

TEST(DecoderViewFrames, ExampleButtonsAndTheMapChoice) {
    DecoderWorld w;
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    decoder_retype(h, "first", "zz");
    h.frame();
    ASSERT_TRUE(w.state.first_invalid);
    h.click("RTU frame");
    h.frame();
    EXPECT_FALSE(w.state.first_invalid);
    EXPECT_FALSE(decoder_shows(h, "First register:"));
    EXPECT_TRUE(decoder_shows(h, "RTU response frame \u00b7 unit 10 \u00b7 FC03 \u00b7 20 registers \u00b7 CRC ok"));
    h.click("TCP frame");
    h.frame();
    EXPECT_TRUE(decoder_shows(h, "Modbus TCP response \u00b7 tid 42 \u00b7 unit 10 \u00b7 FC03 \u00b7 20 registers"));

    // Another map from the drop-down: the same words over its registers.
    h.click("map");
    h.frame();
    h.click(std::string(core::sample_maps()[1].first));
    h.frame();
    EXPECT_EQ(w.state.map_file, core::sample_maps()[1].first);
    EXPECT_TRUE(decoder_shows(h, fmt::format("map {} \u00b7 first register 0", w.state.map_file)));

    // A map file that did not load is listed, and shows the No map block.
    w.views.store.map_files.emplace("broken.korvelmap.json", std::string("line 1: not JSON"));
    w.state.map_file = "broken.korvelmap.json";
    h.frame();
    EXPECT_TRUE(decoder_shows(h, "No map"));
    w.views.store.map_files.clear();
    h.frame();
    EXPECT_EQ(w.state.map_file, "");
    EXPECT_TRUE(decoder_shows(h, "No map"));
    EXPECT_NE(h.item(kDecoderHint), nullptr);  // the editor stays above it
}

TEST(DecoderViewFrames, HeaderFormsByWidth) {
    struct Case {
        float width;
        bool labels;
        bool map_line;
    };
    for (const Case c : {Case{1280, true, true}, Case{600, false, true}, Case{250, false, false}}) {
        DecoderWorld w;
        KitHarness h(Size{c.width, 700});
        h.scene([&](Ui& ui) { w.draw(ui); });
        h.frames(2);
        EXPECT_EQ(decoder_shows(h, "RTU frame"), c.labels) << c.width;
        EXPECT_EQ(decoder_shows_start(h, "Cold-room"), c.map_line) << c.width;
        EXPECT_NE(h.item("RTU frame"), nullptr) << c.width;  // icon only, still a button
    }
}

// What the table is opened for (each register's name, value and status) lies in view without scrolling
// sideways at the usual window sizes and in a pane of a split; the other columns give way.
TEST(DecoderViewFrames, TheAnswerColumnsStayInViewInNarrowAreas) {
    for (const testing::TabArea& area : testing::tab_areas()) {
        DecoderWorld w;
        testing::expect_headers_in_area(area, {"name", "value", "status"}, [&](Ui& ui) { w.draw(ui); },
                                        [](const KitHarness& h) {
                                            // The value is whole, not cut to a few characters.
                                            EXPECT_TRUE(decoder_shows(h, "-18.4"));
                                        });
    }
}

}  // namespace
}  // namespace korvel::ui
