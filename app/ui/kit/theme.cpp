/*
 * Keeps one dark-mode flag that picks between two constant colour tables, and turns those tables
 * into the toolkit's own style records. `install_styles` builds and scales a dark and a light
 * record; from then on `set_dark_mode` copies the matching one over the live style, while before
 * that it only moves the flag. Theme colours are stored premultiplied but the toolkit takes
 * straight alpha, so they go through `v4` on the way there. The mixing and scaling functions are
 * plain arithmetic on their arguments and touch none of the shared state.
 */
#include "ui/kit/theme.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace korvel::ui {
namespace {

// Takes 0xRRGGBB; the casts keep the low 8 bits of each shift, so 0x3574F0 gives 0x35, 0x74, 0xF0.
constexpr Color32 rgb(std::uint32_t v) {
    return Color32::rgb(std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v));
}
// Stored (premultiplied) channels with their alpha.
constexpr Color32 pm(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return Color32{r, g, b, a};
}

bool g_dark = true;
ImGuiStyle g_dark_style;
ImGuiStyle g_light_style;
bool g_styles_built = false;

ImVec4 v4(Color32 c) {
    // Nothing can be divided back out of alpha 0, so it returns early. Otherwise the channels are
    // divided by alpha: stored (18, 8, 8, 20) becomes 0.9, 0.4, 0.4 at alpha 0.078.
    if (c.a == 0) return ImVec4(0, 0, 0, 0);
    const float a = float(c.a) / 255.0f;
    return ImVec4(float(c.r) / 255.0f / a, float(c.g) / 255.0f / a, float(c.b) / 255.0f / a, a);
}

}  // namespace

// Filled by position: the values must follow the field order of `ThemeColors`, and a field added
// there needs its value at the same place in both tables.
const ThemeColors dark_theme{
    rgb(0x1E1F22), rgb(0x2B2D30),    rgb(0x2B2D30),    rgb(0x1A1B1E),
    rgb(0x393B40), rgb(0x2F3135),    rgb(0x393B40),    rgb(0x26282C),
    rgb(0x2E436E), rgb(0x25324A),    rgb(0x1E1F22),    rgb(0x4E5157),
    rgb(0xDFE1E5), rgb(0xB4B8BF),    rgb(0x959AA2),    rgb(0x3574F0),
    rgb(0x4682FA), rgb(0x6B9BFA),    rgb(0xFFFFFF),    rgb(0x5FB865),
    rgb(0xE2B45C), rgb(0xE5675F),    rgb(0xC77DBB),    rgb(0x6AAB73),
    rgb(0x2AACB8), rgb(0xCF8E6D),    rgb(0x56A8F5),    rgb(0x8C8F96),
    rgb(0x7A7E85), rgb(0x3987E5),    rgb(0xD95926),    rgb(0x199E70),
    rgb(0x8B6FE0), pm(0, 0, 0, 102), pm(18, 8, 8, 20), ShadowSpec{0, 12, 48, 0, pm(0, 0, 0, 128)},
    true};

const ThemeColors light_theme{
    rgb(0xFFFFFF), rgb(0xF7F8FA),    rgb(0xFFFFFF),    rgb(0xE4E6EB),
    rgb(0xE4E6EB), rgb(0xEFF0F3),    rgb(0xE9EBEF),    rgb(0xF4F6FA),
    rgb(0xD5E1FF), rgb(0xE8EEFD),    rgb(0xFFFFFF),    rgb(0xC9CCD6),
    rgb(0x1E1F22), rgb(0x4F5361),    rgb(0x6B6F7C),    rgb(0x3574F0),
    rgb(0x2A63D6), rgb(0x2A63D6),    rgb(0xFFFFFF),    rgb(0x3F8F46),
    rgb(0xA36B00), rgb(0xC9372C),    rgb(0x871094),    rgb(0x067D17),
    rgb(0x1750EB), rgb(0x0033B3),    rgb(0x00627A),    rgb(0x6E7180),
    rgb(0x8C8C8C), rgb(0x2A78D6),    rgb(0xEB6834),    rgb(0x1BAF7A),
    rgb(0x7B61D1), pm(9, 9, 10, 77), pm(16, 4, 4, 20), ShadowSpec{0, 12, 48, 0, pm(4, 4, 6, 46)},
    false};

// The reference is to one of the two constants, so one held across `set_dark_mode` keeps showing
// the old theme.
const ThemeColors& current_theme() {
    return g_dark ? dark_theme : light_theme;
}
bool dark_mode() {
    return g_dark;
}

void set_dark_mode(bool dark) {
    g_dark = dark;
    // The live style exists only with a current context. The whole record is overwritten, so
    // changes made directly to the live style are lost at each switch.
    if (g_styles_built && ImGui::GetCurrentContext() != nullptr)
        ImGui::GetStyle() = dark ? g_dark_style : g_light_style;
}

void install_styles(float pixels_per_point) {
    build_toolkit_style(g_dark_style, dark_theme);
    build_toolkit_style(g_light_style, light_theme);
    // `ScaleAllSizes` multiplies the sizes already in the record. Both were just rebuilt from
    // unscaled values, so calling this again with another scale does not compound.
    if (pixels_per_point != 1.0f) {
        g_dark_style.ScaleAllSizes(pixels_per_point);
        g_light_style.ScaleAllSizes(pixels_per_point);
    }
    // Must be set before the call below, which otherwise would leave the live style untouched.
    g_styles_built = true;
    set_dark_mode(g_dark);
}

Color32 series_color(const ThemeColors& theme, std::size_t series) {
    switch (series % 4) {
        case 0:
            return theme.series_1;
        case 1:
            return theme.series_2;
        case 2:
            return theme.series_3;
        default:
            return theme.series_4;
    }
}

Color32 lerp_color(Color32 a, Color32 b, float t) {
    auto mix = [t](std::uint8_t x, std::uint8_t y) {
        // `t` is the weight of `a`: 1 gives `a`, 0 gives `b`.
        const float v = std::round(float(x) * t + float(y) * (1.0f - t));  // halves away from zero
        return int(std::clamp(v, 0.0f, 255.0f));
    };
    const int r = mix(a.r, b.r), g = mix(a.g, b.g), bl = mix(a.b, b.b), al = mix(a.a, b.a);
    if (al == 0) return Color32{0, 0, 0, 0};
    if (al == 255) return Color32{std::uint8_t(r), std::uint8_t(g), std::uint8_t(bl), 255};
    auto mul = [al](int x) {
        // Divides by 255 with rounding, in integers only: for x = 200 and alpha 128, p = 25600,
        // then 25728 + 100 = 25828, and the final shift gives 100.
        const int p = x * al;
        return std::uint8_t((p + 128 + ((p + 128) >> 8)) >> 8);
    };
    return Color32{mul(r), mul(g), mul(bl), std::uint8_t(al)};
}

Color32 scale_color(Color32 c, float alpha) {
    const auto ch = [alpha](std::uint8_t v) {
        // Alpha is scaled along with the colour channels, which keeps the result premultiplied.
        // The clamp comes before the cast because a float outside 0 to 255 does not convert to a
        // byte reliably.
        return std::uint8_t(std::clamp(std::round(float(v) * alpha), 0.0f, 255.0f));
    };
    return Color32{ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

std::uint32_t to_im_color(Color32 c, float opacity) {
    ImVec4 v = v4(c);
    // Only alpha takes the opacity, since `v4` has already made the colour straight.
    v.w *= std::clamp(opacity, 0.0f, 1.0f);
    return ImGui::ColorConvertFloat4ToU32(v);
}

void build_toolkit_style(ImGuiStyle& style, const ThemeColors& t) {
    // Starts from the toolkit's defaults, so nothing from an earlier build or scaling survives.
    // The base colours then cover the entries not assigned below, and therefore have to come
    // first.
    style = ImGuiStyle();
    if (t.dark)
        ImGui::StyleColorsDark(&style);
    else
        ImGui::StyleColorsLight(&style);
    ImVec4* c = style.Colors;
    const ImVec4 transparent(0, 0, 0, 0);
    // Widget looks: inactive, hovered, active.
    c[ImGuiCol_FrameBg] = v4(t.fill_input);
    c[ImGuiCol_FrameBgHovered] = v4(t.fill_hover);
    c[ImGuiCol_FrameBgActive] = v4(t.fill_hover);
    // A button at rest shows whatever lies behind it; hovered and pressed share one fill.
    c[ImGuiCol_Button] = transparent;
    c[ImGuiCol_ButtonHovered] = v4(t.fill_hover);
    c[ImGuiCol_ButtonActive] = v4(t.fill_hover);
    c[ImGuiCol_Header] = v4(t.fill_selected);
    c[ImGuiCol_HeaderHovered] = v4(t.fill_hover);
    c[ImGuiCol_HeaderActive] = v4(t.fill_hover);
    // The kit draws its widgets' outlines itself; the toolkit's border is its windows'.
    c[ImGuiCol_Border] = v4(t.fill_popup);
    c[ImGuiCol_BorderShadow] = transparent;
    c[ImGuiCol_Text] = v4(t.text);
    c[ImGuiCol_TextDisabled] = v4(t.text_faint);
    c[ImGuiCol_CheckMark] = v4(t.primary);
    c[ImGuiCol_SliderGrab] = v4(t.primary);
    c[ImGuiCol_SliderGrabActive] = v4(t.primary);
    c[ImGuiCol_NavHighlight] = v4(t.primary);
    c[ImGuiCol_ResizeGripActive] = v4(t.primary);
    c[ImGuiCol_SeparatorActive] = v4(t.primary);
    // Surfaces.
    c[ImGuiCol_WindowBg] = v4(t.fill_base);
    c[ImGuiCol_ChildBg] = transparent;
    c[ImGuiCol_PopupBg] = v4(t.fill_card);
    c[ImGuiCol_MenuBarBg] = v4(t.fill_panel);
    c[ImGuiCol_TitleBg] = v4(t.fill_panel);
    c[ImGuiCol_TitleBgActive] = v4(t.fill_panel);
    c[ImGuiCol_TitleBgCollapsed] = v4(t.fill_panel);
    c[ImGuiCol_Separator] = v4(t.fill_popup);
    c[ImGuiCol_TextSelectedBg] = v4(t.fill_selected);
    c[ImGuiCol_TableRowBgAlt] = v4(t.fill_sunken);
    c[ImGuiCol_TableHeaderBg] = v4(t.fill_panel);
    // The dark scrim, stored as black at 102, arrives here as black at alpha 0.4.
    c[ImGuiCol_ModalWindowDimBg] = v4(t.scrim);
    c[ImGuiCol_ScrollbarBg] = transparent;
    // Sizes for a scale of 1; `install_styles` scales them after this returns.
    style.WindowRounding = 10.0f;
    style.PopupRounding = 8.0f;
    style.ChildRounding = 4.0f;
    style.FrameRounding = 6.0f;
    style.GrabRounding = 6.0f;
    style.WindowBorderSize = 1.0f;
    style.PopupBorderSize = 1.0f;
    style.FrameBorderSize = 1.0f;
    style.WindowPadding = ImVec2(0, 0);
    style.AntiAliasedLines = true;
    style.AntiAliasedFill = true;
}

Color32 background_tint(const ThemeColors& theme, Color32 accent, float share) {
    // The accent goes first because `share` is its weight: at 0.09, an accent channel of 95 over a
    // base of 30 gives 8.55 + 27.3, rounded to 36.
    return lerp_color(accent, theme.fill_base, share);
}

Color32 tone_color(const ThemeColors& t, Tone tone) {
    switch (tone) {
        case Tone::Text:
            return t.text;
        case Tone::Muted:
            return t.text_muted;
        case Tone::Faint:
            return t.text_faint;
        case Tone::Number:
            return t.code_number;
        case Tone::Keyword:
            return t.code_keyword;
        case Tone::Name:
            return t.code_name;
        case Tone::String:
            return t.code_string;
        case Tone::Link:
            return t.link;
        case Tone::Success:
            return t.success;
        case Tone::Warning:
            return t.warning;
        case Tone::Danger:
            return t.danger;
        case Tone::Series4:
            return t.series_4;
    }
    // A tone without a case above is shown as ordinary text.
    return t.text;
}

}  // namespace korvel::ui
