#include "ui/kit/fonts.hpp"

#include <imgui.h>

#include <array>
#include <cassert>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "ui/kit/lucide_icons.hpp"

extern const unsigned char font_inter_regular[];
extern const std::size_t font_inter_regular_size;
extern const unsigned char font_inter_medium[];
extern const std::size_t font_inter_medium_size;
extern const unsigned char font_inter_semibold[];
extern const std::size_t font_inter_semibold_size;
extern const unsigned char font_jetbrains_mono_regular[];
extern const std::size_t font_jetbrains_mono_regular_size;
extern const unsigned char font_jetbrains_mono_medium[];
extern const std::size_t font_jetbrains_mono_medium_size;
extern const unsigned char font_lucide[];
extern const std::size_t font_lucide_size;

namespace korvel::ui {
namespace {

// Text faces carry Latin, Greek (µ, Ω), the punctuation and symbol blocks that names and units use
// ("‰", "℃", "≤", "→") and nothing else; every glyph costs start-up time in the atlas build. The ranges
// stop below the private-use area: Inter has glyphs there that would hide the icons.
const ImWchar text_ranges[] = {
    0x0020, 0x024F,  // Latin
    0x0370, 0x03FF,  // Greek
    0x2000, 0x206F,  // punctuation: dashes, quotes, "…", "‰"
    0x20A0, 0x20CF,  // currency
    0x2100, 0x214F,  // letter-like symbols
    0x2190, 0x21FF,  // arrows
    0x2200, 0x22FF,  // mathematical operators
    0x23CE, 0x23CE,  // "⏎", the Return key on key badges
    0xFFFD, 0xFFFD,  // the replacement glyph
    0,
};

ImVector<ImWchar>& icon_ranges() {
    static ImVector<ImWchar> ranges = [] {
        ImVector<ImWchar> r;
        ImFontGlyphRangesBuilder b;
        for (char32_t cp : icon::used_code_points) b.AddChar(ImWchar(cp));
        b.BuildRanges(&r);
        return r;
    }();
    return ranges;
}

constexpr std::string_view kInterRegular = "Inter-Regular";
constexpr std::string_view kInterMedium = "Inter-Medium";
constexpr std::string_view kInterSemiBold = "Inter-SemiBold";
constexpr std::string_view kMonoRegular = "JetBrainsMono-Regular";
constexpr std::string_view kMonoMedium = "JetBrainsMono-Medium";
constexpr std::string_view kLucide = "lucide";

const std::array<std::string_view, 2> fam_proportional{kInterRegular, kLucide};
const std::array<std::string_view, 3> fam_inter_medium{kInterMedium, kInterRegular, kLucide};
const std::array<std::string_view, 3> fam_inter_semibold{kInterSemiBold, kInterRegular, kLucide};
const std::array<std::string_view, 2> fam_monospace{kMonoRegular, kInterRegular};
const std::array<std::string_view, 3> fam_mono_medium{kMonoMedium, kMonoRegular, kInterRegular};
const std::array<std::string_view, 1> fam_icons{kLucide};

// The sizes each family is baked at: the text styles and the sizes the views draw with. A size joins
// this table when a view starts to use it; every face baked costs start-up time.
std::span<const float> baked_sizes(Family f) {
    static const float prop[] = {8.5f, 9.5f, 10.5f, 11, 12, 13, 14};
    static const float medium[] = {10, 10.5f, 11, 12, 13};
    static const float semibold[] = {7.5f, 9, 11, 12, 13, 15, 22};
    static const float mono[] = {10.5f, 11, 11.5f, 12, 12.5f};
    static const float mono_medium[] = {10, 10.5f, 11, 12, 12.5f, 14};
    static const float icons[] = {12, 14, 16, 28};
    switch (f) {
        case Family::Proportional:
            return prop;
        case Family::InterSemibold:
            return semibold;
        case Family::Monospace:
            return mono;
        case Family::Icons:
            return icons;
        case Family::InterMedium:
            return medium;
        case Family::MonoMedium:
            return mono_medium;
    }
    return {};
}

const FontData* find_font(std::string_view name) {
    for (const FontData& f : embedded_fonts())
        if (f.name == name) return &f;
    return nullptr;
}

// Sizes are keyed in quarter points.
int size_key(float size) {
    return int(std::lround(size * 4.0f));
}
std::map<std::pair<Family, int>, ImFont*> g_fonts;
float g_pixels_per_point = 0;

}  // namespace

std::optional<Family> family_by_name(std::string_view name) {
    if (name == "inter-medium") return Family::InterMedium;
    if (name == "inter-semibold") return Family::InterSemibold;
    if (name == "mono-medium") return Family::MonoMedium;
    if (name == "icons") return Family::Icons;
    return std::nullopt;
}

std::span<const FontData> embedded_fonts() {
    static const FontData fonts[] = {
        {kInterRegular, font_inter_regular, font_inter_regular_size},
        {kInterMedium, font_inter_medium, font_inter_medium_size},
        {kInterSemiBold, font_inter_semibold, font_inter_semibold_size},
        {kMonoRegular, font_jetbrains_mono_regular, font_jetbrains_mono_regular_size},
        {kMonoMedium, font_jetbrains_mono_medium, font_jetbrains_mono_medium_size},
        {kLucide, font_lucide, font_lucide_size},
    };
    return fonts;
}

std::span<const std::string_view> family_fonts(Family family) {
    switch (family) {
        case Family::Proportional:
            return fam_proportional;
        case Family::InterMedium:
            return fam_inter_medium;
        case Family::InterSemibold:
            return fam_inter_semibold;
        case Family::Monospace:
            return fam_monospace;
        case Family::MonoMedium:
            return fam_mono_medium;
        case Family::Icons:
            return fam_icons;
    }
    return {};
}

void register_fonts(ImFontAtlas& atlas, float pixels_per_point) {
    g_fonts.clear();
    g_pixels_per_point = pixels_per_point;
    const ImWchar* icons = icon_ranges().Data;
    for (Family fam : {Family::Proportional, Family::InterMedium, Family::InterSemibold, Family::Monospace,
                       Family::MonoMedium, Family::Icons}) {
        for (float size : baked_sizes(fam)) {
            const float px = size * pixels_per_point;
            ImFont* base = nullptr;
            for (std::string_view name : family_fonts(fam)) {
                const FontData* data = find_font(name);
                if (data == nullptr) continue;
                ImFontConfig cfg;
                cfg.FontDataOwnedByAtlas = false;  // static bytes: the atlas must not free them
                cfg.MergeMode = base != nullptr;
                const bool is_icon = name == kLucide;
                if (is_icon) {
                    cfg.PixelSnapH = true;
                    cfg.GlyphMinAdvanceX = px;
                    cfg.GlyphOffset = ImVec2(0, std::round(px * 0.12f));
                }
                ImFont* f =
                    atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(data->bytes), int(data->size), px,
                                               &cfg, is_icon ? icons : text_ranges);
                if (base == nullptr) base = f;
            }
            if (base != nullptr) {
                base->Scale = 1.0f / pixels_per_point;
                g_fonts[{fam, size_key(size)}] = base;
            }
        }
    }
    if (ImGui::GetCurrentContext() != nullptr && &atlas == ImGui::GetIO().Fonts)
        ImGui::GetIO().FontDefault = font(text_style::body);
}

bool fonts_registered_in(const ImFontAtlas& atlas, float pixels_per_point) {
    if (g_fonts.empty() || g_pixels_per_point != pixels_per_point) return false;
    // Every registered font is one of this atlas's; the pointers are compared, never followed, since
    // the registry may still name the fonts of an atlas that is gone.
    for (const auto& entry : g_fonts)
        if (!atlas.Fonts.contains(entry.second)) return false;
    return true;
}

void use_fonts(float pixels_per_point) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    if (!fonts_registered_in(atlas, pixels_per_point)) register_fonts(atlas, pixels_per_point);
    ImGui::GetIO().FontDefault = font(text_style::body);
}

bool font_baked(Family family, float size) {
    return g_fonts.count({family, size_key(size)}) != 0;
}

ImFont* font(Family family, float size) {
    const auto it = g_fonts.find({family, size_key(size)});
    if (it != g_fonts.end()) return it->second;
    assert(false && "font size not baked");
    // Release builds: the nearest baked size of the family.
    ImFont* best = nullptr;
    int best_d = 1 << 30;
    for (const auto& [key, f] : g_fonts) {
        if (key.first != family) continue;
        const int d = std::abs(key.second - size_key(size));
        if (d < best_d) best_d = d, best = f;
    }
    return best;
}

ImFont* font(TextStyleFont style) {
    return font(style.family, style.size);
}

float text_width(const ImFont* font, float size, std::string_view text) {
    return font->CalcTextSizeA(size, 1e9f, 0, text.data(), text.data() + text.size()).x;
}

}  // namespace korvel::ui
