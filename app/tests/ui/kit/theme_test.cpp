/*
 * Checks colour mixing, the two palettes, the toolkit style built from them and, apart from the
 * theme, the creation of the fixture root directory. The colour tests work on plain values and
 * compare them with channels worked out by hand or listed in a table. Only the switching test
 * needs a live GUI, since set_dark_mode writes to the toolkit's current style and also selects the
 * theme that current_theme returns. The directory test works on the real file system, inside a
 * temporary folder that it removes again.
 */
#include "ui/kit/theme.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <filesystem>
#include <iterator>

#include "ui/application/workbench_app.hpp"
#include "ui/support/gui_fixture.hpp"

namespace korvel::ui {
namespace {

// The factor is the share of the first colour: 1 gives a and 0 gives b, the reverse of the usual
// lerp order.
TEST(Theme, LerpColor) {
    const Color32 a = Color32::rgb(0xE5, 0x67, 0x5F), b = Color32::rgb(0x1E, 0x1F, 0x22);
    EXPECT_EQ(lerp_color(a, b, 1.0f), a);
    EXPECT_EQ(lerp_color(a, b, 0.0f), b);
    // 9 % of the danger accent over the base: opaque.
    const Color32 m = lerp_color(a, b, 0.09f);
    EXPECT_EQ(m.a, 255);
    EXPECT_EQ(m.r, 0x30);  // 229·0.09 + 30·0.91 = 47.91 → 48
    // An alpha that rounds to 0 gives the fully transparent colour.
    EXPECT_EQ(lerp_color(Color32{200, 100, 50, 1}, Color32{10, 10, 10, 0}, 0.4f), (Color32{0, 0, 0, 0}));
    // Translucent mixes are premultiplied: channel 255 at alpha 128.
    EXPECT_EQ(lerp_color(Color32{255, 255, 255, 128}, Color32{255, 255, 255, 128}, 0.5f),
              (Color32{128, 128, 128, 128}));
}

// All four channels are scaled, alpha included, and halves round up: 51·0.5 = 25.5 gives 26, and
// 255·0.5 = 127.5 gives 128.
TEST(Theme, ScaleColor) {
    EXPECT_EQ(scale_color(Color32{100, 51, 255, 255}, 0.5f), (Color32{50, 26, 128, 128}));
    EXPECT_EQ(scale_color(Color32{100, 51, 255, 255}, 0.0f), (Color32{0, 0, 0, 0}));
    EXPECT_EQ(scale_color(Color32{100, 51, 255, 255}, 1.0f), (Color32{100, 51, 255, 255}));
}

using testing::hex;

// Every colour of both themes as the palette's table gives it; translucent ones by their stored
// (premultiplied) channels and alpha.
TEST(Theme, EveryColourOfBothPalettes) {
    const struct {
        const char* name;
        // A pointer to member lets one row read the same field from both themes.
        Color32 ThemeColors::*field;
        Color32 dark, light;
    } palette[] = {
        {"fill_base", &ThemeColors::fill_base, hex(0x1E1F22), hex(0xFFFFFF)},
        {"fill_panel", &ThemeColors::fill_panel, hex(0x2B2D30), hex(0xF7F8FA)},
        {"fill_card", &ThemeColors::fill_card, hex(0x2B2D30), hex(0xFFFFFF)},
        {"fill_chrome", &ThemeColors::fill_chrome, hex(0x1A1B1E), hex(0xE4E6EB)},
        {"fill_popup", &ThemeColors::fill_popup, hex(0x393B40), hex(0xE4E6EB)},
        {"fill_subtle", &ThemeColors::fill_subtle, hex(0x2F3135), hex(0xEFF0F3)},
        {"fill_hover", &ThemeColors::fill_hover, hex(0x393B40), hex(0xE9EBEF)},
        {"fill_sunken", &ThemeColors::fill_sunken, hex(0x26282C), hex(0xF4F6FA)},
        {"fill_selected", &ThemeColors::fill_selected, hex(0x2E436E), hex(0xD5E1FF)},
        {"fill_highlight", &ThemeColors::fill_highlight, hex(0x25324A), hex(0xE8EEFD)},
        {"fill_input", &ThemeColors::fill_input, hex(0x1E1F22), hex(0xFFFFFF)},
        {"outline", &ThemeColors::outline, hex(0x4E5157), hex(0xC9CCD6)},
        {"text", &ThemeColors::text, hex(0xDFE1E5), hex(0x1E1F22)},
        {"text_muted", &ThemeColors::text_muted, hex(0xB4B8BF), hex(0x4F5361)},
        {"text_faint", &ThemeColors::text_faint, hex(0x959AA2), hex(0x6B6F7C)},
        {"primary", &ThemeColors::primary, hex(0x3574F0), hex(0x3574F0)},
        {"primary_hover", &ThemeColors::primary_hover, hex(0x4682FA), hex(0x2A63D6)},
        {"link", &ThemeColors::link, hex(0x6B9BFA), hex(0x2A63D6)},
        {"text_on_primary", &ThemeColors::text_on_primary, hex(0xFFFFFF), hex(0xFFFFFF)},
        {"success", &ThemeColors::success, hex(0x5FB865), hex(0x3F8F46)},
        {"warning", &ThemeColors::warning, hex(0xE2B45C), hex(0xA36B00)},
        {"danger", &ThemeColors::danger, hex(0xE5675F), hex(0xC9372C)},
        {"accent_value", &ThemeColors::accent_value, hex(0xC77DBB), hex(0x871094)},
        {"code_string", &ThemeColors::code_string, hex(0x6AAB73), hex(0x067D17)},
        {"code_number", &ThemeColors::code_number, hex(0x2AACB8), hex(0x1750EB)},
        {"code_keyword", &ThemeColors::code_keyword, hex(0xCF8E6D), hex(0x0033B3)},
        {"code_name", &ThemeColors::code_name, hex(0x56A8F5), hex(0x00627A)},
        {"code_dim", &ThemeColors::code_dim, hex(0x8C8F96), hex(0x6E7180)},
        {"code_comment", &ThemeColors::code_comment, hex(0x7A7E85), hex(0x8C8C8C)},
        {"series_1", &ThemeColors::series_1, hex(0x3987E5), hex(0x2A78D6)},
        {"series_2", &ThemeColors::series_2, hex(0xD95926), hex(0xEB6834)},
        {"series_3", &ThemeColors::series_3, hex(0x199E70), hex(0x1BAF7A)},
        {"series_4", &ThemeColors::series_4, hex(0x8B6FE0), hex(0x7B61D1)},
        {"scrim", &ThemeColors::scrim, Color32{0, 0, 0, 102}, Color32{9, 9, 10, 77}},
        // The live-plant confirmation's box: `danger` at alpha 20, as its own Part gives it.
        {"fill_danger", &ThemeColors::fill_danger, Color32{18, 8, 8, 20}, Color32{16, 4, 4, 20}},
    };
    for (const auto& c : palette) {
        EXPECT_EQ(dark_theme.*c.field, c.dark) << c.name;
        EXPECT_EQ(light_theme.*c.field, c.light) << c.name;
    }
    // Every colour field of the record, each once: the record is its colours, its shadow and the dark
    // flag (padded to the shadow's alignment).
    EXPECT_EQ(sizeof(ThemeColors), sizeof(palette) / sizeof(palette[0]) * sizeof(Color32) +
                                       sizeof(ShadowSpec) + alignof(ShadowSpec));
    // The size check counts rows only. A field listed twice could hide another one left out, so
    // every pair of rows must name different fields.
    for (std::size_t i = 0; i < std::size(palette); ++i)
        for (std::size_t j = i + 1; j < std::size(palette); ++j)
            EXPECT_NE(palette[i].field, palette[j].field) << palette[i].name << " " << palette[j].name;
    EXPECT_EQ(dark_theme.shadow.color, (Color32{0, 0, 0, 128}));
    EXPECT_EQ(light_theme.shadow.color, (Color32{4, 4, 6, 46}));
}

// Ties each listed tone to a field of the theme passed in, in both themes, so a tone that read
// from a fixed palette would fail in one of them.
TEST(Theme, EveryToneHasItsPaletteColour) {
    for (const ThemeColors* t : {&dark_theme, &light_theme}) {
        const struct {
            Tone tone;
            Color32 color;
        } tones[] = {
            {Tone::Text, t->text},
            {Tone::Muted, t->text_muted},
            {Tone::Faint, t->text_faint},
            {Tone::Number, t->code_number},
            {Tone::Keyword, t->code_keyword},
            {Tone::Name, t->code_name},
            {Tone::String, t->code_string},
            {Tone::Link, t->link},
            {Tone::Success, t->success},
            {Tone::Warning, t->warning},
            {Tone::Danger, t->danger},
            {Tone::Series4, t->series_4},
        };
        for (const auto& c : tones) EXPECT_EQ(tone_color(*t, c.tone), c.color) << int(c.tone);
    }
}

TEST(Theme, Palettes) {
    EXPECT_EQ(dark_theme.shadow.offset_y, 12);
    EXPECT_EQ(dark_theme.shadow.blur, 48);
    EXPECT_TRUE(dark_theme.dark);
    EXPECT_FALSE(light_theme.dark);
    // Series indices count from 0 and wrap around after the four series colours, so 4 gives the
    // first colour again and 5 the second.
    EXPECT_EQ(series_color(dark_theme, 4), dark_theme.series_1);
    EXPECT_EQ(series_color(dark_theme, 5), dark_theme.series_2);
}

// The style is a local object handed to build_toolkit_style, so this test needs no GUI context.
// The border is stored as floats and is turned back into a packed 8-bit colour to compare it
// exactly.
TEST(Theme, ToolkitWindowsAreBorderedInThePopupHairline) {
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        ImGuiStyle style;
        build_toolkit_style(style, *theme);
        EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_Border]),
                  to_im_color(theme->fill_popup));
        EXPECT_EQ(style.WindowBorderSize, 1.0f);
    }
}

TEST(Theme, SwitchingFlipsTheToolkitStyle) {
    // GetStyle reads from the current context, so the GUI must exist before the first switch.
    testing::HeadlessGui gui;
    set_dark_mode(true);
    // Taken as a copy; a reference would follow the style when it is switched to light below.
    const ImVec4 dark_bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    // The red channel of the dark base fill, 0x1E, is 30 of 255; for the light theme 0xFF gives
    // 1.0.
    EXPECT_NEAR(dark_bg.x, 30.0f / 255.0f, 1e-4f);
    // Compares addresses: current_theme must return the theme object itself and not a copy with
    // the same colours.
    EXPECT_EQ(&current_theme(), &dark_theme);
    set_dark_mode(false);
    EXPECT_NEAR(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, 1.0f, 1e-4f);
    EXPECT_EQ(&current_theme(), &light_theme);
    EXPECT_EQ(ImGui::GetStyle().WindowRounding, 10.0f);
    EXPECT_EQ(ImGui::GetStyle().PopupRounding, 8.0f);
    // Leaves dark mode selected, as the selected theme is not held by an object of this test.
    set_dark_mode(true);
}

TEST(FixtureRoot, CreatedPrivateOrReplacedWhenNotOurs) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    // What an earlier run with the same id left there is removed before the folder is made.
    const auto tmp = std::filesystem::temp_directory_path() / fmt::format("korvel-root-test-{}", ::getpid());
    std::filesystem::remove_all(tmp);
    std::filesystem::create_directories(tmp);
    const auto root = make_fixture_root(tmp, 42);
    EXPECT_EQ(root, tmp / "korvel-app-fixture-42");
    struct stat st {};
    // lstat describes the entry itself, where stat would follow a link and describe its target.
    ASSERT_EQ(::lstat(root.c_str(), &st), 0);
    // The mask leaves the permission bits only; 0700 gives access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // An existing directory of ours is used again.
    EXPECT_EQ(make_fixture_root(tmp, 42), root);
    // A link in its place is not followed: a fresh folder with the same prefix.
    std::filesystem::create_directory_symlink(root, tmp / "korvel-app-fixture-43");
    // The name for 43 is now a link to the folder made for 42. It must be refused even though its
    // target is a folder that was accepted under its own name.
    const auto other = make_fixture_root(tmp, 43);
    EXPECT_NE(other, tmp / "korvel-app-fixture-43");
    // The new name is the usual one with a dash and a further part, so it can still be recognised
    // by its prefix.
    EXPECT_EQ(other.filename().string().rfind("korvel-app-fixture-43-", 0), 0u);
    ASSERT_EQ(::lstat(other.c_str(), &st), 0);
    // Since lstat does not follow links, this also shows that the result is a real directory.
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // remove_all deletes the link itself and does not go through it, so the folder it points to is
    // removed under its own name.
    std::filesystem::remove_all(tmp);
}

}  // namespace
}  // namespace korvel::ui
