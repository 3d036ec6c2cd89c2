#include "ui/kit/font_cache.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/support/font_atlas_cache.hpp"

namespace korvel::ui {
namespace {

using app::testing::slurp;
using app::testing::spit;
using app::testing::TempDir;

// The program's atlas, built: taken from this build's test cache, so no test pays for a rasterisation
// it does not check.
std::string built_image() {
    ImFontAtlas atlas;
    register_fonts(atlas);
    testing::fill_font_atlas(atlas);
    return font_atlas_image(atlas);
}

// Whether two built atlases draw the same: texture, rectangles and every font's glyphs and metrics.
void expect_same_atlas(const ImFontAtlas& a, const ImFontAtlas& b) {
    ASSERT_TRUE(b.IsBuilt());
    ASSERT_EQ(a.TexWidth, b.TexWidth);
    ASSERT_EQ(a.TexHeight, b.TexHeight);
    EXPECT_EQ(
        std::memcmp(a.TexPixelsAlpha8, b.TexPixelsAlpha8, std::size_t(a.TexWidth) * std::size_t(a.TexHeight)),
        0);
    EXPECT_EQ(std::memcmp(a.TexUvLines, b.TexUvLines, sizeof a.TexUvLines), 0);
    EXPECT_EQ(a.TexUvWhitePixel.x, b.TexUvWhitePixel.x);
    EXPECT_EQ(a.TexUvWhitePixel.y, b.TexUvWhitePixel.y);
    ASSERT_EQ(a.Fonts.Size, b.Fonts.Size);
    for (int i = 0; i < a.Fonts.Size; ++i) {
        const ImFont& fa = *a.Fonts[i];
        const ImFont& fb = *b.Fonts[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(fa.FontSize, fb.FontSize);
        EXPECT_EQ(fa.Ascent, fb.Ascent);
        EXPECT_EQ(fa.Descent, fb.Descent);
        ASSERT_EQ(fa.Glyphs.Size, fb.Glyphs.Size);
        EXPECT_EQ(
            std::memcmp(fa.Glyphs.Data, fb.Glyphs.Data, sizeof(ImFontGlyph) * std::size_t(fa.Glyphs.Size)),
            0);
        EXPECT_EQ(fa.IndexAdvanceX.Size, fb.IndexAdvanceX.Size);
    }
}

std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    return out;
}

TEST(FontCache, AKeptAtlasIsReadBackAsBuilt) {
    TempDir dir;
    const auto file = dir.path() / "cache" / "korvel" / "font-atlas.bin";
    const std::string image = built_image();
    ASSERT_FALSE(image.empty());
    // The folder is made; nothing but the file is left in it.
    ASSERT_TRUE(write_font_atlas(file, image));
    EXPECT_EQ(entries(file.parent_path()), std::vector<std::string>{"font-atlas.bin"});
    EXPECT_EQ(slurp(file), image);
    // A second write replaces the file whole.
    ASSERT_TRUE(write_font_atlas(file, image));
    EXPECT_EQ(entries(file.parent_path()), std::vector<std::string>{"font-atlas.bin"});

    ImFontAtlas reference;
    register_fonts(reference);
    testing::fill_font_atlas(reference);
    ImFontAtlas atlas;
    register_fonts(atlas);
    const BakedFonts baked = bake_fonts(atlas, file);
    EXPECT_TRUE(baked.from_cache);
    EXPECT_TRUE(baked.image.empty());  // nothing to write back
    expect_same_atlas(reference, atlas);
    EXPECT_NE(font(text_style::body)->FindGlyphNoFallback('A'), nullptr);
}

// The key covers the fonts' bytes and their sizes: other fonts or sizes never take the kept atlas.
TEST(FontCache, OtherFontsOrSizesMissTheKey) {
    TempDir dir;
    const auto file = dir.path() / "font-atlas.bin";
    ASSERT_TRUE(write_font_atlas(file, built_image()));
    {
        ImFontAtlas atlas;
        register_fonts(atlas, 2.0f);
        EXPECT_FALSE(load_font_atlas(atlas, file));
        EXPECT_FALSE(atlas.IsBuilt());
    }
    {
        // One byte of one font file differs: same sizes, same length, other contents.
        ImFontAtlas atlas;
        register_fonts(atlas);
        ImFontConfig& cfg = atlas.ConfigData[0];
        std::vector<unsigned char> bytes(static_cast<const unsigned char*>(cfg.FontData),
                                         static_cast<const unsigned char*>(cfg.FontData) + cfg.FontDataSize);
        bytes[bytes.size() / 2] ^= 0x40;
        void* const embedded = cfg.FontData;
        cfg.FontData = bytes.data();
        EXPECT_FALSE(load_font_atlas(atlas, file));
        EXPECT_FALSE(atlas.IsBuilt());
        cfg.FontData = embedded;
        // The embedded fonts themselves still take it.
        EXPECT_TRUE(load_font_atlas(atlas, file));
    }
}

// A damaged file is refused whatever part the damage is in, and the atlas is baked anew: the same
// atlas, and the bytes to put in the damaged file's place.
TEST(FontCache, ADamagedFileIsBakedAnew) {
    TempDir dir;
    const std::string image = built_image();
    struct Case {
        const char* what;
        std::size_t at;
    };
    const Case cases[] = {
        {"magic", 0}, {"sizes", 16}, {"checksum", 32}, {"metrics", 48}, {"texture", image.size() - 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = image;
        damaged[c.at] = char(damaged[c.at] ^ 0x10);
        const auto file = dir.path() / (std::string(c.what) + ".bin");
        spit(file, damaged);
        ImFontAtlas atlas;
        register_fonts(atlas);
        EXPECT_FALSE(load_font_atlas(atlas, file));
    }
    const auto file = dir.path() / "texture.bin";
    ImFontAtlas atlas;
    register_fonts(atlas);
    const BakedFonts baked = bake_fonts(atlas, file);
    EXPECT_FALSE(baked.from_cache);
    EXPECT_TRUE(baked.image == image);
    ImFontAtlas reference;
    register_fonts(reference);
    testing::fill_font_atlas(reference);
    expect_same_atlas(reference, atlas);
    ASSERT_TRUE(write_font_atlas(file, baked.image));
    ImFontAtlas again;
    register_fonts(again);
    EXPECT_TRUE(bake_fonts(again, file).from_cache);
}

// A cache folder that cannot be made costs the write, not the fonts.
TEST(FontCache, AnUnwritableFolderStillGivesFonts) {
    TempDir dir;
    spit(dir.path() / "not-a-folder", "x");
    const auto file = dir.path() / "not-a-folder" / "korvel" / "font-atlas.bin";
    EXPECT_FALSE(write_font_atlas(file, built_image()));
    EXPECT_FALSE(write_font_atlas(dir.path() / "empty.bin", ""));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"not-a-folder"});

    ImFontAtlas atlas;
    register_fonts(atlas);
    const BakedFonts baked = bake_fonts(atlas, file);
    EXPECT_FALSE(baked.from_cache);
    EXPECT_TRUE(atlas.IsBuilt());
    EXPECT_NE(font(text_style::body)->FindGlyphNoFallback('A'), nullptr);
    EXPECT_FALSE(write_font_atlas(file, baked.image));
    // Without any cache file the atlas is baked and nothing is kept.
    ImFontAtlas plain;
    register_fonts(plain);
    const BakedFonts no_cache = bake_fonts(plain, std::nullopt);
    EXPECT_FALSE(no_cache.from_cache);
    EXPECT_TRUE(no_cache.image.empty());
    EXPECT_TRUE(plain.IsBuilt());
}

TEST(FontCache, TheFileIsInTheUsersCacheFolder) {
    struct Case {
        const char* xdg;
        const char* home;
        std::optional<std::filesystem::path> file;
    };
    const Case cases[] = {
        {"/x/cache", "/home/ana", "/x/cache/korvel/font-atlas.bin"},
        {nullptr, "/home/ana", "/home/ana/.cache/korvel/font-atlas.bin"},
        {"relative", "/home/ana", "/home/ana/.cache/korvel/font-atlas.bin"},
        {"", "/home/ana", "/home/ana/.cache/korvel/font-atlas.bin"},
        {nullptr, nullptr, std::nullopt},
        {nullptr, "relative", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "-") + " " + (c.home ? c.home : "-"));
        app::testing::ScopedEnv xdg("XDG_CACHE_HOME", c.xdg);
        app::testing::ScopedEnv home("HOME", c.home);
        EXPECT_EQ(font_cache_file(), c.file);
    }
}

}  // namespace
}  // namespace korvel::ui
