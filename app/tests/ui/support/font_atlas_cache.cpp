#include "ui/support/font_atlas_cache.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace korvel::ui::testing {

namespace {

constexpr char kMagic[8] = {'K', 'V', 'A', 'T', 'L', 'A', 'S', '1'};

struct Hasher {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <typename T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
};

int font_index(const ImFontAtlas& atlas, const ImFont* font) {
    for (int i = 0; i < atlas.Fonts.Size; ++i)
        if (atlas.Fonts[i] == font) return i;
    return -1;
}

// Everything the builder reads, in the order the fonts were added. The face bytes are sampled: the
// cache is made by the same build from the same embedded faces, and the sizes and samples catch a
// cache left over from other ones.
std::uint64_t atlas_key(const ImFontAtlas& atlas) {
    Hasher k;
    k.value(IMGUI_VERSION_NUM);
    k.value(atlas.Flags);
    k.value(atlas.TexDesiredWidth);
    k.value(atlas.TexGlyphPadding);
    k.value(atlas.Fonts.Size);
    k.value(atlas.ConfigData.Size);
    for (const ImFontConfig& c : atlas.ConfigData) {
        k.value(c.SizePixels);
        k.value(c.OversampleH);
        k.value(c.OversampleV);
        k.value(c.PixelSnapH);
        k.value(c.MergeMode);
        k.value(c.FontNo);
        k.value(c.GlyphExtraSpacing);
        k.value(c.GlyphOffset);
        k.value(c.GlyphMinAdvanceX);
        k.value(c.GlyphMaxAdvanceX);
        k.value(c.RasterizerMultiply);
        k.value(c.FontBuilderFlags);
        k.value(c.EllipsisChar);
        k.value(font_index(atlas, c.DstFont));
        for (const ImWchar* r = c.GlyphRanges; r != nullptr && *r != 0; ++r) k.value(*r);
        k.value(c.FontDataSize);
        const auto* data = static_cast<const unsigned char*>(c.FontData);
        for (int i = 0; data != nullptr && i < c.FontDataSize; i += 97) k.value(data[i]);
    }
    return k.h;
}

// Reads the file straight into its destinations: the texture is megabytes, and every test process
// loads it.
class Reader {
  public:
    explicit Reader(const std::filesystem::path& path) : file_(path, std::ios::binary | std::ios::ate) {
        if (file_) left_ = std::streamoff(file_.tellg());
        file_.seekg(0);
    }
    bool read(void* out, std::size_t n) {
        if (!file_ || left_ < std::streamoff(n)) return false;
        if (!file_.read(static_cast<char*>(out), std::streamsize(n))) return false;
        left_ -= std::streamoff(n);
        return true;
    }
    template <typename T>
    bool value(T& v) {
        return read(&v, sizeof v);
    }
    bool done() const { return left_ == 0; }

  private:
    std::ifstream file_;
    std::streamoff left_ = 0;
};

struct ImFree {
    void operator()(unsigned char* p) const { IM_FREE(p); }
};

}  // namespace

bool save_font_atlas(const ImFontAtlas& atlas, const std::filesystem::path& path) {
    if (atlas.TexPixelsAlpha8 == nullptr) return false;
    std::string out(kMagic, sizeof kMagic);
    auto put = [&](const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); };
    const std::uint64_t key = atlas_key(atlas);
    put(&key, sizeof key);
    put(&atlas.TexWidth, sizeof atlas.TexWidth);
    put(&atlas.TexHeight, sizeof atlas.TexHeight);
    put(&atlas.CustomRects.Size, sizeof atlas.CustomRects.Size);
    for (const auto& r : atlas.CustomRects) {
        put(&r.X, sizeof r.X);
        put(&r.Y, sizeof r.Y);
    }
    put(atlas.TexPixelsAlpha8, std::size_t(atlas.TexWidth) * std::size_t(atlas.TexHeight));
    for (const ImFont* f : atlas.Fonts) {
        put(&f->Ascent, sizeof f->Ascent);
        put(&f->Descent, sizeof f->Descent);
        put(&f->MetricsTotalSurface, sizeof f->MetricsTotalSurface);
        put(&f->ConfigDataCount, sizeof f->ConfigDataCount);
        put(&f->Glyphs.Size, sizeof f->Glyphs.Size);
        put(f->Glyphs.Data, sizeof(ImFontGlyph) * std::size_t(f->Glyphs.Size));
    }
    const auto temp = std::filesystem::path(path.string() + ".part");
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file.write(out.data(), std::streamsize(out.size()));
        if (!file.flush()) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

bool load_font_atlas(ImFontAtlas& atlas, const std::filesystem::path& path) {
    if (atlas.TexPixelsAlpha8 != nullptr || atlas.Fonts.empty()) return false;
    Reader in(path);
    char magic[sizeof kMagic] = {};
    std::uint64_t key = 0;
    int width = 0, height = 0, rects = 0;
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return false;
    if (!in.value(key) || key != atlas_key(atlas)) return false;
    if (!in.value(width) || !in.value(height) || !in.value(rects)) return false;
    if (width <= 0 || height <= 0 || width > 16384 || height > 65536) return false;

    // The rectangles the builder packs besides the glyphs (cursors, white pixel, lines).
    ImFontAtlasBuildInit(&atlas);
    if (rects != atlas.CustomRects.Size) return false;
    std::vector<unsigned short> places(std::size_t(rects) * 2);
    for (auto& p : places)
        if (!in.value(p)) return false;
    const std::size_t pixel_count = std::size_t(width) * std::size_t(height);
    std::unique_ptr<unsigned char, ImFree> pixels(static_cast<unsigned char*>(IM_ALLOC(pixel_count)));
    if (!in.read(pixels.get(), pixel_count)) return false;
    struct FontOut {
        float ascent = 0, descent = 0;
        int surface = 0;
        short sources = 0;
        std::vector<ImFontGlyph> glyphs;
    };
    std::vector<FontOut> fonts(std::size_t(atlas.Fonts.Size));
    for (FontOut& f : fonts) {
        int count = 0;
        if (!in.value(f.ascent) || !in.value(f.descent) || !in.value(f.surface) || !in.value(f.sources) ||
            !in.value(count))
            return false;
        if (count < 0 || count > 0xFFFF) return false;
        f.glyphs.resize(std::size_t(count));
        if (!in.read(f.glyphs.data(), sizeof(ImFontGlyph) * f.glyphs.size())) return false;
    }
    if (!in.done()) return false;

    atlas.ClearTexData();
    atlas.TexWidth = width;
    atlas.TexHeight = height;
    atlas.TexUvScale = ImVec2(1.0f / float(width), 1.0f / float(height));
    for (int i = 0; i < rects; ++i) {
        atlas.CustomRects[i].X = places[std::size_t(i) * 2];
        atlas.CustomRects[i].Y = places[std::size_t(i) * 2 + 1];
    }
    atlas.TexPixelsAlpha8 = pixels.release();
    for (ImFontConfig& cfg : atlas.ConfigData) {
        const FontOut& f = fonts[std::size_t(font_index(atlas, cfg.DstFont))];
        ImFontAtlasBuildSetupFont(&atlas, cfg.DstFont, &cfg, f.ascent, f.descent);
    }
    for (int i = 0; i < atlas.Fonts.Size; ++i) {
        ImFont& font = *atlas.Fonts[i];
        const FontOut& f = fonts[std::size_t(i)];
        font.Glyphs.resize(int(f.glyphs.size()));
        if (!f.glyphs.empty()) std::memcpy(font.Glyphs.Data, f.glyphs.data(), sizeof(ImFontGlyph) * f.glyphs.size());
        font.MetricsTotalSurface = f.surface;
        // The builder counts only the sources that gave the font glyphs.
        font.ConfigDataCount = f.sources;
        font.DirtyLookupTables = true;
    }
    ImFontAtlasBuildFinish(&atlas);
    return true;
}

void fill_font_atlas(ImFontAtlas& atlas) {
#ifdef KORVEL_FONT_ATLAS_CACHE
    if (load_font_atlas(atlas, KORVEL_FONT_ATLAS_CACHE)) return;
#endif
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsAlpha8(&px, &w, &h);
}

}  // namespace korvel::ui::testing
