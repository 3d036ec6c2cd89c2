#include "ui/kit/fonts.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/kit/lucide_icons.hpp"
#include "ui/support/gui_fixture.hpp"

namespace korvel::ui {
namespace {

TEST(Fonts, EmbeddedFilesAreRegisteredByName) {
    const auto fonts = embedded_fonts();
    ASSERT_EQ(fonts.size(), 6u);
    for (const FontData& f : fonts) EXPECT_GT(f.size, 10000u) << f.name;
    EXPECT_EQ(fonts[5].name, "lucide");
}

TEST(Fonts, FamiliesAndTheirFallbacks) {
    using V = std::vector<std::string_view>;
    auto list = [](Family f) { return V(family_fonts(f).begin(), family_fonts(f).end()); };
    EXPECT_EQ(list(Family::Proportional), (V{"Inter-Regular", "lucide"}));
    EXPECT_EQ(list(Family::InterMedium), (V{"Inter-Medium", "Inter-Regular", "lucide"}));
    EXPECT_EQ(list(Family::InterSemibold), (V{"Inter-SemiBold", "Inter-Regular", "lucide"}));
    EXPECT_EQ(list(Family::Monospace), (V{"JetBrainsMono-Regular", "Inter-Regular"}));
    EXPECT_EQ(list(Family::MonoMedium),
              (V{"JetBrainsMono-Medium", "JetBrainsMono-Regular", "Inter-Regular"}));
    EXPECT_EQ(list(Family::Icons), (V{"lucide"}));
    EXPECT_EQ(family_by_name("inter-semibold"), Family::InterSemibold);
    EXPECT_EQ(family_by_name("icons"), Family::Icons);
    EXPECT_EQ(family_by_name("Icons"), std::nullopt);
}

TEST(Fonts, TextStyles) {
    EXPECT_EQ(text_style::small, (TextStyleFont{Family::Proportional, 11}));
    EXPECT_EQ(text_style::body, (TextStyleFont{Family::Proportional, 13}));
    EXPECT_EQ(text_style::heading, (TextStyleFont{Family::InterSemibold, 15}));
    EXPECT_EQ(text_style::monospace, (TextStyleFont{Family::Monospace, 12.5f}));
    // The type scale's chips and notes.
    EXPECT_EQ(text_style::chip_compact, (TextStyleFont{Family::InterSemibold, 7.5f}));
    EXPECT_EQ(text_style::chip, (TextStyleFont{Family::InterSemibold, 9}));
    EXPECT_EQ(text_style::note, (TextStyleFont{Family::Proportional, 12}));
}

TEST(Fonts, IconInProportionalTextComesFromTheIconFont) {
    testing::HeadlessGui gui;
    ASSERT_TRUE(font_baked(Family::Proportional, 13));
    ImFont* f = font(Family::Proportional, 13);
    // "<triangle-alert> Load problems": the icon is a glyph of its own, the words are Inter's.
    const ImFontGlyph* icon_glyph = f->FindGlyphNoFallback(0xE193);
    ASSERT_NE(icon_glyph, nullptr);
    EXPECT_EQ(icon_glyph->Codepoint, 0xE193u);
    EXPECT_TRUE(icon_glyph->Visible);
    const ImFontGlyph* a = f->FindGlyphNoFallback('L');
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->Visible);
    // Every generated icon constant is in the atlas.
    for (char32_t cp : icon::used_code_points)
        EXPECT_NE(f->FindGlyphNoFallback(ImWchar(cp)), nullptr) << std::uint32_t(cp);
    EXPECT_EQ(icon::triangle_alert, "\xEE\x86\x93");
    EXPECT_EQ(icon::circle_check, "\xEE\x88\xA6");
}

TEST(Fonts, IconInMonospaceTextShowsTheReplacementGlyph) {
    testing::HeadlessGui gui;
    ImFont* f = font(Family::Monospace, 12.5f);
    EXPECT_EQ(f->FindGlyphNoFallback(0xE193), nullptr);
    const ImFontGlyph* g = f->FindGlyph(0xE193);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Codepoint, 0xFFFDu);
    EXPECT_NE(f->FindGlyphNoFallback('0'), nullptr);
}

TEST(Fonts, TheSizesInUseAreBakedAndNoOthers) {
    testing::HeadlessGui gui;
    // Every named style.
    namespace ts = text_style;
    for (TextStyleFont s : {ts::small,
                            ts::note,
                            ts::body,
                            ts::key_badge,
                            ts::badge,
                            ts::caption,
                            ts::note_medium,
                            ts::body_medium,
                            ts::chip_compact,
                            ts::chip,
                            ts::small_semibold,
                            ts::note_semibold,
                            ts::title,
                            ts::heading,
                            ts::mono_caption,
                            ts::mono_small,
                            ts::mono_note,
                            ts::monospace,
                            ts::pane_number,
                            ts::mono_note_medium,
                            ts::monospace_medium,
                            ts::icon_small,
                            ts::icon,
                            ts::icon_large,
                            ts::icon_empty_state})
        EXPECT_TRUE(font_baked(s.family, s.size)) << int(s.family) << " " << s.size;
    EXPECT_TRUE(font_baked(Family::Proportional, 12));
    // The kit's buttons, tips, chips, notices and empty states.
    for (float s : {12.0f, 14.0f, 16.0f, 28.0f}) EXPECT_TRUE(font_baked(Family::Icons, s)) << s;
    // Key badges of the layout picker, and the pane numbers.
    for (float s : {10.0f, 10.5f, 11.0f, 12.0f, 13.0f}) EXPECT_TRUE(font_baked(Family::InterMedium, s)) << s;
    EXPECT_TRUE(font_baked(Family::MonoMedium, 10));
    for (float s : {7.5f, 9.0f, 12.0f, 13.0f}) EXPECT_TRUE(font_baked(Family::InterSemibold, s)) << s;
    EXPECT_FALSE(font_baked(Family::Icons, 17));
    EXPECT_FALSE(font_baked(Family::InterMedium, 9));
    // The grids' header subtitles and typed cells.
    EXPECT_TRUE(font_baked(Family::Monospace, 10.5f));
    EXPECT_TRUE(font_baked(Family::MonoMedium, 12.5f));
    // The explorer's unit pills, the welcome title and the palette's query.
    EXPECT_TRUE(font_baked(Family::MonoMedium, 10.5f));
    EXPECT_TRUE(font_baked(Family::InterSemibold, 22));
    EXPECT_TRUE(font_baked(Family::Proportional, 14));
    // The register inspector's small notes, byte-order cells and bit names.
    for (float s : {8.5f, 9.5f}) EXPECT_TRUE(font_baked(Family::Proportional, s)) << s;
    EXPECT_TRUE(font_baked(Family::Monospace, 11.5f));
    for (float s : {11.0f, 12.0f}) EXPECT_TRUE(font_baked(Family::MonoMedium, s)) << s;
    EXPECT_FALSE(font_baked(Family::MonoMedium, 13));
    // The register name in the write review's title.
    EXPECT_TRUE(font_baked(Family::MonoMedium, 14));
    EXPECT_TRUE(font_baked(Family::Monospace, 11));
    EXPECT_FALSE(font_baked(Family::Monospace, 13));
    EXPECT_EQ(ImGui::GetIO().FontDefault, font(text_style::body));
}

TEST(Fonts, TextFacesCarryTheSymbolsOfTextsNamesAndUnits) {
    testing::HeadlessGui gui;
    ImFont* f = font(text_style::body);
    // The program's own texts: "…", "–", "—", "→", "−", "·", "×", "µ", "Ω", "ș"; and what names and register
    // units carry: "‰", "℃", "≤", "±"; and the Return key "⏎" of key badges.
    for (ImWchar c : {0x2026, 0x2013, 0x2014, 0x2192, 0x2212, 0x00B7, 0x00D7, 0x00B5, 0x03A9, 0x0219, 0x2030,
                      0x2103, 0x2264, 0x00B1, 0x23CE})
        EXPECT_NE(f->FindGlyphNoFallback(c), nullptr) << std::hex << int(c);
    // Box drawing stays out of the atlas.
    EXPECT_EQ(f->FindGlyphNoFallback(0x2500), nullptr);
}

TEST(Fonts, AnAtlasFilledAheadIsUsedAsItIs) {
    // Filled without a context, as on the worker thread that runs while the window opens.
    ImFontAtlas atlas;
    register_fonts(atlas);
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsRGBA32(&px, &w, &h);
    ImFont* body = font(text_style::body);
    const int count = atlas.Fonts.Size;
    EXPECT_TRUE(fonts_registered_in(atlas, 1.0f));
    EXPECT_FALSE(fonts_registered_in(atlas, 2.0f));

    ImGuiContext* ctx = ImGui::CreateContext(&atlas);
    use_fonts(1.0f);
    EXPECT_EQ(atlas.Fonts.Size, count);  // nothing registered twice
    EXPECT_EQ(font(text_style::body), body);
    EXPECT_EQ(ImGui::GetIO().FontDefault, body);
    EXPECT_TRUE(atlas.IsBuilt());
    ImGui::DestroyContext(ctx);

    // A context with an atlas of its own gets the fonts registered into it.
    testing::HeadlessGui gui;
    EXPECT_FALSE(fonts_registered_in(atlas, 1.0f));
    EXPECT_TRUE(fonts_registered_in(*ImGui::GetIO().Fonts, 1.0f));
    ImFontAtlas empty;
    EXPECT_FALSE(fonts_registered_in(empty, 1.0f));
}

}  // namespace
}  // namespace korvel::ui
