/*
 * Checks the font tables, the glyphs and sizes that end up in the ImGui atlas, and the file cache
 * that replaces rasterising. Table lookups need no context, glyph and size checks run inside a
 * headless one, and the last tests fill bare atlases themselves. A bare atlas goes through
 * register_fonts first, then is either built by a GetTexData call or filled by load_font_atlas.
 * The registration is shared state: font() resolves into the atlas registered last, so the order
 * in which atlases are registered decides what a later lookup returns.
 */
#include "ui/kit/fonts.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/support/font_atlas_cache.hpp"
#include "ui/support/gui_fixture.hpp"

namespace korvel::ui {
namespace {

TEST(Fonts, EmbeddedFilesAreRegisteredByName) {
    const auto fonts = embedded_fonts();
    // A hard assertion, because the check of the last name indexes entry 5.
    ASSERT_EQ(fonts.size(), 6u);
    // The size floor catches an embedded file that came out empty or as a stub, and the name tells
    // which one.
    for (const FontData& f : fonts) EXPECT_GT(f.size, 10000u) << f.name;
    EXPECT_EQ(fonts[5].name, "lucide");
}

// The order in each list matters: the first face is the preferred one and the later ones fill in
// characters it lacks. Both monospace families leave out the icon face, which is why icons in
// monospace text come out as the replacement glyph.
TEST(Fonts, FamiliesAndTheirFallbacks) {
    using V = std::vector<std::string_view>;
    // The begin and end iterators come from two separate calls, so family_fonts has to return a
    // view of the same lasting storage for a given family.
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
    // Lookup by name is case-sensitive, and an unknown name gives nullopt rather than a default
    // family.
    EXPECT_EQ(family_by_name("Icons"), std::nullopt);
}

// The sizes are compared exactly. This works for fractions such as 12.5 and 7.5 because they have
// exact float representations.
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
    // Stops here if the size is missing, since the lookups below would then say nothing about the
    // icon merge.
    ASSERT_TRUE(font_baked(Family::Proportional, 13));
    ImFont* f = font(Family::Proportional, 13);
    // "<triangle-alert> Load problems": the icon is a glyph of its own, the words are Inter's.
    const ImFontGlyph* icon_glyph = f->FindGlyphNoFallback(0xE193);
    // The lookup without fallback returns null for a missing character. FindGlyph would hand back
    // the fallback glyph instead and hide the gap.
    ASSERT_NE(icon_glyph, nullptr);
    EXPECT_EQ(icon_glyph->Codepoint, 0xE193u);
    EXPECT_TRUE(icon_glyph->Visible);
    const ImFontGlyph* a = f->FindGlyphNoFallback('L');
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->Visible);
    // Every generated icon constant is in the atlas.
    for (char32_t cp : icon::used_code_points)
        EXPECT_NE(f->FindGlyphNoFallback(ImWchar(cp)), nullptr) << std::uint32_t(cp);
    // The constants are UTF-8 text for use inside strings, while the atlas is asked by code point:
    // U+E193 splits into the bits 1110, 000110 and 010011, giving the bytes EE 86 93.
    EXPECT_EQ(icon::triangle_alert, "\xEE\x86\x93");
    EXPECT_EQ(icon::circle_check, "\xEE\x88\xA6");
}

TEST(Fonts, IconInMonospaceTextShowsTheReplacementGlyph) {
    testing::HeadlessGui gui;
    ImFont* f = font(Family::Monospace, 12.5f);
    // Monospace has no icon face among its fallbacks, so the strict lookup finds nothing and the
    // ordinary one has to land on U+FFFD, not on a blank or a null pointer.
    EXPECT_EQ(f->FindGlyphNoFallback(0xE193), nullptr);
    const ImFontGlyph* g = f->FindGlyph(0xE193);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Codepoint, 0xFFFDu);
    // A plain digit is really present, so the missing icon is not the sign of an empty font.
    EXPECT_NE(f->FindGlyphNoFallback('0'), nullptr);
}

TEST(Fonts, TheSizesInUseAreBakedAndNoOthers) {
    testing::HeadlessGui gui;
    // Every named style.
    namespace ts = text_style;
    // A style added to text_style has to be added here by hand, as nothing enumerates the styles.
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
    // The negative checks are samples of sizes outside the set. They guard against font_baked
    // answering true for a family merely because other sizes of it exist.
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
    // The bus panel's figure values.
    EXPECT_TRUE(font_baked(Family::MonoMedium, 13));
    EXPECT_FALSE(font_baked(Family::MonoMedium, 15));
    // The register name in the write review's title.
    EXPECT_TRUE(font_baked(Family::MonoMedium, 14));
    EXPECT_TRUE(font_baked(Family::Monospace, 11));
    // Monospace is baked at 12.5, so this also shows that a near size does not count as a match.
    EXPECT_FALSE(font_baked(Family::Monospace, 13));
    // Text drawn without pushing a font takes the body style.
    EXPECT_EQ(ImGui::GetIO().FontDefault, font(text_style::body));
}

TEST(Fonts, TextFacesCarryTheSymbolsOfTextsNamesAndUnits) {
    testing::HeadlessGui gui;
    // The symbols are looked up without fallback, because a character the atlas lacks would
    // otherwise be answered with the fallback glyph and pass.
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
    // Registration must work with no current ImGui context, so it may touch nothing but the atlas
    // passed in.
    register_fonts(atlas);
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels is what makes ImGui rasterise an atlas that is not built yet; the
    // returned pointer and size are not needed.
    atlas.GetTexDataAsRGBA32(&px, &w, &h);
    ImFont* body = font(text_style::body);
    const int count = atlas.Fonts.Size;
    // The scale is part of the match: the same atlas counts as registered for 1.0, the default of
    // register_fonts, but not for 2.0.
    EXPECT_TRUE(fonts_registered_in(atlas, 1.0f));
    EXPECT_FALSE(fonts_registered_in(atlas, 2.0f));

    // A context given an atlas from outside shares it without owning it, so destroying the context
    // below leaves the atlas usable for the later checks.
    ImGuiContext* ctx = ImGui::CreateContext(&atlas);
    use_fonts(1.0f);
    EXPECT_EQ(atlas.Fonts.Size, count);  // nothing registered twice
    // The same pointer as before the context existed, so fonts handed out earlier stay valid.
    EXPECT_EQ(font(text_style::body), body);
    EXPECT_EQ(ImGui::GetIO().FontDefault, body);
    // Adding a font would have invalidated the texture, so a built atlas confirms that use_fonts
    // left it alone.
    EXPECT_TRUE(atlas.IsBuilt());
    ImGui::DestroyContext(ctx);

    // A context with an atlas of its own gets the fonts registered into it.
    testing::HeadlessGui gui;
    // The registration has moved to the headless context's atlas. The first one still holds its
    // fonts but no longer counts as registered.
    EXPECT_FALSE(fonts_registered_in(atlas, 1.0f));
    EXPECT_TRUE(fonts_registered_in(*ImGui::GetIO().Fonts, 1.0f));
    ImFontAtlas empty;
    EXPECT_FALSE(fonts_registered_in(empty, 1.0f));
}

// Rasterises the kit's fonts into `atlas` with the toolkit's builder, then keeps the result in `file`.
bool build_and_save(ImFontAtlas& atlas, const std::filesystem::path& file) {
    // The order is fixed: fonts first, then the pixel request that triggers the build, then
    // saving, which needs the finished glyphs and texture.
    register_fonts(atlas);
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsAlpha8(&px, &w, &h);
    return testing::save_font_atlas(atlas, file);
}

// The headless tests take their atlas from a cache made once per build: what it gives back must be
// exactly what the builder makes.
TEST(FontAtlasCache, RestoresWhatTheBuilderMakes) {
    app::testing::TempDir dir;
    const auto file = dir.path() / "fonts.atlas";
    ImFontAtlas built;
    ASSERT_TRUE(build_and_save(built, file));
    const int w = built.TexWidth;
    const int h = built.TexHeight;

    ImFontAtlas restored;
    // The fonts are registered but not rasterised; loading fills in the results for this existing
    // set.
    register_fonts(restored);
    ASSERT_TRUE(testing::load_font_atlas(restored, file));
    // Checked before anything asks for pixels, since a GetTexData call would quietly build the
    // atlas and make a failed restore look right.
    ASSERT_TRUE(restored.IsBuilt());
    // Equal dimensions are required before the comparison below, which reads width times height
    // bytes from both textures, one byte per pixel.
    ASSERT_EQ(restored.TexWidth, built.TexWidth);
    ASSERT_EQ(restored.TexHeight, built.TexHeight);
    EXPECT_EQ(std::memcmp(restored.TexPixelsAlpha8, built.TexPixelsAlpha8, std::size_t(w) * std::size_t(h)), 0);
    EXPECT_EQ(restored.TexUvScale.x, built.TexUvScale.x);
    EXPECT_EQ(restored.TexUvScale.y, built.TexUvScale.y);
    EXPECT_EQ(restored.TexUvWhitePixel.x, built.TexUvWhitePixel.x);
    EXPECT_EQ(restored.TexUvWhitePixel.y, built.TexUvWhitePixel.y);
    EXPECT_EQ(std::memcmp(restored.TexUvLines, built.TexUvLines, sizeof built.TexUvLines), 0);
    ASSERT_EQ(restored.CustomRects.Size, built.CustomRects.Size);
    // X and Y are the places the packer chose, so they are results of the build and have to come
    // from the file.
    for (int i = 0; i < built.CustomRects.Size; ++i) {
        EXPECT_EQ(restored.CustomRects[i].X, built.CustomRects[i].X);
        EXPECT_EQ(restored.CustomRects[i].Y, built.CustomRects[i].Y);
    }
    ASSERT_EQ(restored.Fonts.Size, built.Fonts.Size);
    for (int i = 0; i < built.Fonts.Size; ++i) {
        const ImFont& a = *built.Fonts[i];
        const ImFont& b = *restored.Fonts[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(b.FontSize, a.FontSize);
        EXPECT_EQ(b.Scale, a.Scale);
        EXPECT_EQ(b.Ascent, a.Ascent);
        EXPECT_EQ(b.Descent, a.Descent);
        EXPECT_EQ(b.ConfigDataCount, a.ConfigDataCount);
        EXPECT_EQ(b.MetricsTotalSurface, a.MetricsTotalSurface);
        // Must hold before the glyph arrays are compared, as the byte count is taken from the
        // built font alone.
        ASSERT_EQ(b.Glyphs.Size, a.Glyphs.Size);
        EXPECT_EQ(std::memcmp(b.Glyphs.Data, a.Glyphs.Data, sizeof(ImFontGlyph) * std::size_t(a.Glyphs.Size)), 0);
        EXPECT_EQ(std::vector<float>(b.IndexAdvanceX.begin(), b.IndexAdvanceX.end()),
                  std::vector<float>(a.IndexAdvanceX.begin(), a.IndexAdvanceX.end()));
        EXPECT_EQ(std::vector<ImWchar>(b.IndexLookup.begin(), b.IndexLookup.end()),
                  std::vector<ImWchar>(a.IndexLookup.begin(), a.IndexLookup.end()));
        EXPECT_EQ(b.FallbackChar, a.FallbackChar);
        EXPECT_EQ(b.FallbackAdvanceX, a.FallbackAdvanceX);
        // Each pointer refers to its own font's glyph array, so the addresses differ; the distance
        // from the start of the array is what has to agree.
        EXPECT_EQ(b.FallbackGlyph - b.Glyphs.Data, a.FallbackGlyph - a.Glyphs.Data);
        EXPECT_EQ(b.EllipsisChar, a.EllipsisChar);
        EXPECT_EQ(b.DotChar, a.DotChar);
        // The bitmap marks which blocks of 4096 code points contain glyphs, and ImGui uses it to
        // skip unused ranges.
        EXPECT_EQ(std::memcmp(b.Used4kPagesMap, a.Used4kPagesMap, sizeof a.Used4kPagesMap), 0);
    }
}

// A cache made from other fonts or options, or a damaged one, is refused, and the atlas is built as usual.
TEST(FontAtlasCache, AnythingElseIsBuiltAsUsual) {
    app::testing::TempDir dir;
    const auto file = dir.path() / "fonts.atlas";
    {
        // The scope drops the atlas once its file is written, leaving only the bytes on disk for
        // the cases.
        ImFontAtlas built;
        ASSERT_TRUE(build_and_save(built, file));
    }
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto write = [&](const std::filesystem::path& p, const std::string& b) {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete when its path is returned.
        std::ofstream(p, std::ios::binary).write(b.data(), std::streamsize(b.size()));
        return p;
    };
    std::string other_key = bytes;
    // Flips a single bit and keeps the length, so this case cannot be refused for its size as the
    // cut and lengthened ones could.
    other_key[8] = char(other_key[8] ^ 1);
    struct Case {
        const char* what;
        std::filesystem::path path;
        float pixels_per_point;
    };
    // The first case uses the intact file but registers the fonts at scale 2, while the file was
    // made at the default of 1.
    const Case cases[] = {
        {"other sizes", file, 2.0f},
        {"no file", dir.path() / "missing.atlas", 1.0f},
        {"cut short", write(dir.path() / "short.atlas", bytes.substr(0, bytes.size() / 2)), 1.0f},
        {"trailing bytes", write(dir.path() / "long.atlas", bytes + "x"), 1.0f},
        {"other key", write(dir.path() / "key.atlas", other_key), 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImFontAtlas atlas;
        register_fonts(atlas, c.pixels_per_point);
        EXPECT_FALSE(testing::load_font_atlas(atlas, c.path));
        // A refused file must leave the atlas unbuilt, or the pixel request below would skip the
        // build and hand out partial data.
        EXPECT_FALSE(atlas.IsBuilt());
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        atlas.GetTexDataAsAlpha8(&px, &w, &h);
        EXPECT_TRUE(atlas.IsBuilt());
        // font() resolves into this iteration's atlas because it was registered last, so the glyph
        // comes from the fresh build.
        EXPECT_NE(font(text_style::body)->FindGlyphNoFallback('A'), nullptr);
    }
}

}  // namespace
}  // namespace korvel::ui
