#include "ui/kit/fonts.hpp"

#include <imgui.h>

#include <array>
#include <cassert>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/utf8.hpp"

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
    static const float prop[] = {8.5f, 9.5f, 10.5f, 11, 12, 12.5f, 13, 14};
    static const float medium[] = {10, 10.5f, 11, 12, 13};
    static const float semibold[] = {7.5f, 9, 11, 12, 13, 15, 22};
    static const float mono[] = {10.5f, 11, 11.5f, 12, 12.5f};
    static const float mono_medium[] = {10, 10.5f, 11, 11.5f, 12, 12.5f, 13, 14};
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

// A glyph's ink in the font's pixels from the pen at the line's top; empty when x0 >= x1.
struct Ink {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// The measured faces. A face is known by its address and its glyph table, so a face of a new atlas at a
// freed face's address is measured anew.
struct MeasuredFace {
    const ImFontGlyph* glyphs = nullptr;
    int glyph_count = 0;
    std::unordered_map<ImWchar, Ink> ink;
};
std::map<const ImFont*, MeasuredFace> g_ink;

bool holds_pixels(const ImFontAtlas* atlas) {
    return atlas != nullptr && (atlas->TexPixelsAlpha8 != nullptr || atlas->TexPixelsRGBA32 != nullptr) &&
           atlas->TexWidth > 0 && atlas->TexHeight > 0;
}

int texel_alpha(const ImFontAtlas& atlas, int x, int y) {
    const std::size_t at = std::size_t(y) * std::size_t(atlas.TexWidth) + std::size_t(x);
    if (atlas.TexPixelsAlpha8 != nullptr) return atlas.TexPixelsAlpha8[at];
    return int((atlas.TexPixelsRGBA32[at] >> IM_COL32_A_SHIFT) & 0xFFu);
}

// The inked texels of the glyph's rect in the atlas, mapped onto its quad as the renderer maps them.
Ink measure_glyph(const ImFontAtlas& atlas, const ImFontGlyph& g) {
    if (!g.Visible) return {};
    const int tx0 = int(std::lround(g.U0 * float(atlas.TexWidth)));
    const int tx1 = int(std::lround(g.U1 * float(atlas.TexWidth)));
    const int ty0 = int(std::lround(g.V0 * float(atlas.TexHeight)));
    const int ty1 = int(std::lround(g.V1 * float(atlas.TexHeight)));
    if (tx0 < 0 || ty0 < 0 || tx1 > atlas.TexWidth || ty1 > atlas.TexHeight || tx1 <= tx0 || ty1 <= ty0) return {};
    int c0 = tx1, c1 = tx0 - 1, r0 = ty1, r1 = ty0 - 1;
    for (int y = ty0; y < ty1; ++y) {
        for (int x = tx0; x < tx1; ++x) {
            if (texel_alpha(atlas, x, y) == 0) continue;
            c0 = std::min(c0, x), c1 = std::max(c1, x);
            r0 = std::min(r0, y), r1 = std::max(r1, y);
        }
    }
    if (c1 < c0) return {};
    const float sx = (g.X1 - g.X0) / float(tx1 - tx0), sy = (g.Y1 - g.Y0) / float(ty1 - ty0);
    return Ink{g.X0 + float(c0 - tx0) * sx, g.Y0 + float(r0 - ty0) * sy, g.X0 + float(c1 + 1 - tx0) * sx,
               g.Y0 + float(r1 + 1 - ty0) * sy};
}

bool measured_as(const MeasuredFace& m, const ImFont& font) {
    return m.glyphs == font.Glyphs.Data && m.glyph_count == font.Glyphs.Size;
}

void measure_face(const ImFont& font) {
    MeasuredFace m{font.Glyphs.Data, font.Glyphs.Size, {}};
    for (const ImFontGlyph& g : font.Glyphs) m.ink[ImWchar(g.Codepoint)] = measure_glyph(*font.ContainerAtlas, g);
    g_ink[&font] = std::move(m);
}

// The face's measured glyphs; none while its atlas holds no pixels and it was never measured.
const MeasuredFace* measured(const ImFont& font) {
    const auto it = g_ink.find(&font);
    if (it != g_ink.end() && measured_as(it->second, font)) return &it->second;
    if (!holds_pixels(font.ContainerAtlas)) return nullptr;
    measure_face(font);
    for (const auto& [key, face] : g_fonts) {
        if (key.first != Family::Icons || face->ContainerAtlas != font.ContainerAtlas) continue;
        const auto known = g_ink.find(face);
        if (known == g_ink.end() || !measured_as(known->second, *face)) measure_face(*face);
    }
    return &g_ink[&font];
}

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
    g_ink.clear();
    g_pixels_per_point = pixels_per_point;
    // The texture as tall as the glyphs need, not the next power of two: a quarter less to read, upload
    // and keep before the first frame.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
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
                // Marked as the atlas's own so that it takes the static bytes without a copy of its
                // own (one per face and size, megabytes in all), then marked back below so that it
                // never frees them.
                cfg.FontDataOwnedByAtlas = true;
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
                atlas.ConfigData.back().FontDataOwnedByAtlas = false;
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

std::optional<Rect> ink_box(const ImFont* font, float size, std::string_view text) {
    if (font == nullptr || font->FontSize <= 0) return std::nullopt;
    const MeasuredFace* face = measured(*font);
    const float scale = size / font->FontSize;
    float pen = 0;
    Ink box{1e30f, 1e30f, -1e30f, -1e30f};
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = next_code_point(text, i);
        if (c == U'\n') break;  // one line
        const ImFontGlyph* g = font->FindGlyph(ImWchar(c <= 0xFFFF ? c : 0xFFFD));
        if (g == nullptr) continue;
        Ink ink{g->X0, g->Y0, g->X1, g->Y1};
        if (!g->Visible) ink = Ink{};
        if (face != nullptr) {
            const auto it = face->ink.find(ImWchar(g->Codepoint));
            if (it != face->ink.end()) ink = it->second;
        }
        if (ink.x0 < ink.x1 && ink.y0 < ink.y1) {
            box.x0 = std::min(box.x0, pen + ink.x0 * scale);
            box.y0 = std::min(box.y0, ink.y0 * scale);
            box.x1 = std::max(box.x1, pen + ink.x1 * scale);
            box.y1 = std::max(box.y1, ink.y1 * scale);
        }
        pen += g->AdvanceX * scale;
    }
    if (!(box.x0 < box.x1)) return std::nullopt;
    return Rect{box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0};
}

}  // namespace korvel::ui
