#include "ui/kit/theme.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <filesystem>

#include "ui/application/workbench_app.hpp"
#include "ui/support/gui_fixture.hpp"

namespace korvel::ui {
namespace {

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

TEST(Theme, ScaleColor) {
    EXPECT_EQ(scale_color(Color32{100, 51, 255, 255}, 0.5f), (Color32{50, 26, 128, 128}));
    EXPECT_EQ(scale_color(Color32{100, 51, 255, 255}, 0.0f), (Color32{0, 0, 0, 0}));
    EXPECT_EQ(scale_color(Color32{100, 51, 255, 255}, 1.0f), (Color32{100, 51, 255, 255}));
}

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
    EXPECT_EQ(dark_theme.fill_base, Color32::rgb(0x1E, 0x1F, 0x22));
    EXPECT_EQ(light_theme.fill_base, Color32::rgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(dark_theme.primary, light_theme.primary);
    EXPECT_EQ(dark_theme.text_on_primary, light_theme.text_on_primary);
    EXPECT_EQ(dark_theme.scrim, (Color32{0, 0, 0, 102}));
    EXPECT_EQ(light_theme.shadow.color, (Color32{4, 4, 6, 46}));
    EXPECT_EQ(dark_theme.shadow.offset_y, 12);
    EXPECT_EQ(dark_theme.shadow.blur, 48);
    EXPECT_TRUE(dark_theme.dark);
    EXPECT_FALSE(light_theme.dark);
    EXPECT_EQ(series_color(dark_theme, 4), dark_theme.series_1);
    EXPECT_EQ(series_color(dark_theme, 5), dark_theme.series_2);
}

TEST(Theme, SwitchingFlipsTheToolkitStyle) {
    testing::HeadlessGui gui;
    set_dark_mode(true);
    const ImVec4 dark_bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    EXPECT_NEAR(dark_bg.x, 30.0f / 255.0f, 1e-4f);
    EXPECT_EQ(&current_theme(), &dark_theme);
    set_dark_mode(false);
    EXPECT_NEAR(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, 1.0f, 1e-4f);
    EXPECT_EQ(&current_theme(), &light_theme);
    EXPECT_EQ(ImGui::GetStyle().WindowRounding, 10.0f);
    EXPECT_EQ(ImGui::GetStyle().PopupRounding, 8.0f);
    set_dark_mode(true);
}

TEST(FixtureRoot, CreatedPrivateOrReplacedWhenNotOurs) {
    const auto tmp = std::filesystem::temp_directory_path() / fmt::format("korvel-root-test-{}", ::getpid());
    std::filesystem::remove_all(tmp);
    std::filesystem::create_directories(tmp);
    const auto root = make_fixture_root(tmp, 42);
    EXPECT_EQ(root, tmp / "korvel-app-fixture-42");
    struct stat st {};
    ASSERT_EQ(::lstat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // An existing directory of ours is used again.
    EXPECT_EQ(make_fixture_root(tmp, 42), root);
    // A link in its place is not followed: a fresh folder with the same prefix.
    std::filesystem::create_directory_symlink(root, tmp / "korvel-app-fixture-43");
    const auto other = make_fixture_root(tmp, 43);
    EXPECT_NE(other, tmp / "korvel-app-fixture-43");
    EXPECT_EQ(other.filename().string().rfind("korvel-app-fixture-43-", 0), 0u);
    ASSERT_EQ(::lstat(other.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::filesystem::remove_all(tmp);
}

}  // namespace
}  // namespace korvel::ui
