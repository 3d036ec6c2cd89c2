#include "ui/kit/font_cache.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <sys/stat.h>

#include <cmath>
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
    EXPECT_EQ(baked.source, FontSource::cache);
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
    EXPECT_EQ(baked.source, FontSource::rasterised);
    EXPECT_TRUE(baked.image == image);
    ImFontAtlas reference;
    register_fonts(reference);
    testing::fill_font_atlas(reference);
    expect_same_atlas(reference, atlas);
    ASSERT_TRUE(write_font_atlas(file, baked.image));
    ImFontAtlas again;
    register_fonts(again);
    EXPECT_EQ(bake_fonts(again, file).source, FontSource::cache);
}

// Only a regular file of a plausible size is read: anything else at the cache's name is refused at
// once, without waiting for a writer or reading without end.
TEST(FontCache, OnlyARegularFileIsRead) {
    TempDir dir;
    const std::string image = built_image();
    const auto fifo = dir.path() / "fifo.bin";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto link_to_fifo = dir.path() / "link-to-fifo.bin";
    std::filesystem::create_symlink(fifo, link_to_fifo);
    const auto folder = dir.path() / "folder.bin";
    std::filesystem::create_directory(folder);
    // The atlas's own bytes followed by a gigabyte of holes: the size alone refuses it.
    const auto huge = dir.path() / "huge.bin";
    spit(huge, image);
    std::filesystem::resize_file(huge, std::uintmax_t(1) << 30);
    const auto good = dir.path() / "good.bin";
    ASSERT_TRUE(write_font_atlas(good, image));
    const auto link_to_good = dir.path() / "link-to-good.bin";
    std::filesystem::create_symlink(good, link_to_good);
    struct Case {
        std::filesystem::path file;
        bool read;
    };
    const Case cases[] = {
        {fifo, false}, {link_to_fifo, false},        {folder, false}, {"/dev/zero", false},
        {huge, false}, {dir.path() / "none", false}, {good, true},    {link_to_good, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        ImFontAtlas atlas;
        register_fonts(atlas);
        EXPECT_EQ(load_font_atlas(atlas, c.file), c.read);
        EXPECT_EQ(atlas.IsBuilt(), c.read);
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// The atlas built into the program comes first; the file only when that one does not fit.
TEST(FontCache, TheBuiltInAtlasComesBeforeTheFile) {
    TempDir dir;
    const std::string image = built_image();
    const auto file = dir.path() / "font-atlas.bin";
    ASSERT_TRUE(write_font_atlas(file, image));
    std::string damaged = image;
    damaged[image.size() / 2] = char(damaged[image.size() / 2] ^ 0x01);
    struct Case {
        const char* what;
        std::string built_in;
        FontSource source;
    };
    const Case cases[] = {
        {"built in", image, FontSource::built_in},
        {"damaged", damaged, FontSource::cache},
        {"cut short", image.substr(0, image.size() - 1), FontSource::cache},
        {"none", "", FontSource::cache},
    };
    ImFontAtlas reference;
    register_fonts(reference);
    testing::fill_font_atlas(reference);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImFontAtlas atlas;
        register_fonts(atlas);
        const BakedFonts baked = bake_fonts(atlas, file, c.built_in);
        EXPECT_EQ(baked.source, c.source);
        EXPECT_TRUE(baked.image.empty());
        expect_same_atlas(reference, atlas);
    }
}

// A whole, well-keyed file whose values point outside what they index is refused: the checksum finds
// damage, not a file made that way.
TEST(FontCache, ValuesOutOfRangeAreRefused) {
    struct Case {
        const char* what;
        void (*spoil)(ImFontAtlas&);
    };
    const Case cases[] = {
        {"rectangle past the right edge",
         [](ImFontAtlas& a) { a.CustomRects[0].X = static_cast<unsigned short>(a.TexWidth - 1); }},
        {"rectangle past the bottom",
         [](ImFontAtlas& a) { a.CustomRects[1].Y = static_cast<unsigned short>(a.TexHeight - 1); }},
        {"code point past the toolkit's range",
         [](ImFontAtlas& a) { a.Fonts[0]->Glyphs[0].Codepoint = 0x10000; }},
        {"no glyphs", [](ImFontAtlas& a) { a.Fonts[1]->Glyphs.clear(); }},
        {"advance not a number", [](ImFontAtlas& a) { a.Fonts[0]->Glyphs[3].AdvanceX = std::nanf(""); }},
        {"ascent infinite", [](ImFontAtlas& a) { a.Fonts[2]->Ascent = INFINITY; }},
        {"more sources than configs", [](ImFontAtlas& a) { a.Fonts[0]->ConfigDataCount = 100; }},
        {"negative sources", [](ImFontAtlas& a) { a.Fonts[0]->ConfigDataCount = -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImFontAtlas made;
        register_fonts(made);
        testing::fill_font_atlas(made);
        c.spoil(made);
        const std::string image = font_atlas_image(made);
        ASSERT_FALSE(image.empty());
        ImFontAtlas atlas;
        register_fonts(atlas);
        EXPECT_FALSE(load_font_atlas_image(atlas, image));
        EXPECT_FALSE(atlas.IsBuilt());
    }
    // The same atlas unspoiled is taken.
    ImFontAtlas made;
    register_fonts(made);
    testing::fill_font_atlas(made);
    ImFontAtlas atlas;
    register_fonts(atlas);
    EXPECT_TRUE(load_font_atlas_image(atlas, font_atlas_image(made)));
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
    EXPECT_EQ(baked.source, FontSource::rasterised);
    EXPECT_TRUE(atlas.IsBuilt());
    EXPECT_NE(font(text_style::body)->FindGlyphNoFallback('A'), nullptr);
    EXPECT_FALSE(write_font_atlas(file, baked.image));
    // Without any cache file the atlas is baked and nothing is kept.
    ImFontAtlas plain;
    register_fonts(plain);
    const BakedFonts no_cache = bake_fonts(plain, std::nullopt);
    EXPECT_EQ(no_cache.source, FontSource::rasterised);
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
