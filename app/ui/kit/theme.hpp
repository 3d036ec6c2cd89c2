#pragma once
// The two colour themes of the interface, the mix of two colours, and the toolkit style built from a
// theme. Widgets read the theme of the current dark-mode flag each time they paint.
#include <cstdint>

#include "ui/kit/shadow.hpp"
#include "vocab/types.hpp"

struct ImGuiStyle;

namespace korvel::ui {

struct ThemeColors {
    Color32 fill_base, fill_panel, fill_card, fill_chrome, fill_popup, fill_subtle, fill_hover, fill_sunken,
        fill_selected, fill_highlight, fill_input, outline, text, text_muted, text_faint, primary,
        primary_hover, link, text_on_primary, success, warning, danger, accent_value, code_string,
        code_number, code_keyword, code_name, code_dim, code_comment, series_1, series_2, series_3, series_4,
        scrim;
    Color32 fill_danger;  // `danger` at alpha 20: behind a block that asks for care before a write
    ShadowSpec shadow;
    bool dark = true;
};

extern const ThemeColors dark_theme;
extern const ThemeColors light_theme;

// The theme of the toolkit's dark-mode flag.
const ThemeColors& current_theme();
bool dark_mode();
// Flips the dark-mode flag and puts the matching prebuilt toolkit style in place.
void set_dark_mode(bool dark);
// Builds the toolkit's dark and light styles once; call with a GUI context current.
void install_styles(float pixels_per_point = 1.0f);

// The colour of what a text or mark means, in this theme.
Color32 tone_color(const ThemeColors& theme, Tone tone);

// Chart series colours, by series index modulo 4.
Color32 series_color(const ThemeColors& theme, std::size_t series);

// t parts a and 1 - t parts b, per stored channel, then taken as straight alpha and premultiplied.
Color32 lerp_color(Color32 a, Color32 b, float t);
// Each premultiplied channel times `alpha`, rounded and clamped.
Color32 scale_color(Color32 c, float alpha);
// `accent` mixed `share` into the window background: the tint behind a card or bar of that accent.
Color32 background_tint(const ThemeColors& theme, Color32 accent, float share = 0.09f);

// The toolkit's style record from a theme: its base style, sizes and colours.
void build_toolkit_style(ImGuiStyle& style, const ThemeColors& theme);

// Premultiplied colour to the toolkit's packed straight-alpha colour, with extra opacity.
std::uint32_t to_im_color(Color32 c, float opacity = 1.0f);

}  // namespace korvel::ui
