#include "ui/kit/font_cache.hpp"

#include <fcntl.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace korvel::ui {

namespace {

constexpr char kFontCacheMagic[8] = {'K', 'V', 'A', 'T', 'L', 'A', 'S', '2'};

// magic, key, the sizes of the metrics and of the texture, the checksum of both; they follow.
constexpr std::size_t kFontCacheHeader = sizeof kFontCacheMagic + 4 * sizeof(std::uint64_t);

// Many times the program's own atlas (about 7 MB): a larger file is not one of ours and is not read.
constexpr std::uint64_t kMaxFontAtlasImage = std::uint64_t(128) << 20;

// The toolkit keeps a glyph's index in 16 bits with one value reserved, and adds a tab glyph.
constexpr int kMaxFontGlyphs = 0xFFFF - 2;

// A fast 64-bit hash, eight bytes a step: the fonts are megabytes and are hashed at every start.
struct FontCacheHash {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    void mix(std::uint64_t w) {
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, b + i, 8);
            mix(w);
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, b + i, n - i);
        mix(tail ^ (std::uint64_t(n) << 56));
    }
    template <typename T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
};

int font_cache_font_index(const ImFontAtlas& atlas, const ImFont* font) {
    for (int i = 0; i < atlas.Fonts.Size; ++i)
        if (atlas.Fonts[i] == font) return i;
    return -1;
}

// Everything the builder reads, in the order the fonts were added, and the bytes of every distinct
// font file once.
std::uint64_t font_cache_key(const ImFontAtlas& atlas) {
    FontCacheHash k;
    k.value(IMGUI_VERSION_NUM);
    k.value(sizeof(ImFontGlyph));
    k.value(sizeof(ImWchar));
    k.value(atlas.Flags);
    k.value(atlas.TexDesiredWidth);
    k.value(atlas.TexGlyphPadding);
    k.value(atlas.Fonts.Size);
    k.value(atlas.ConfigData.Size);
    std::vector<const void*> hashed;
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
        k.value(font_cache_font_index(atlas, c.DstFont));
        for (const ImWchar* r = c.GlyphRanges; r != nullptr && *r != 0; ++r) k.value(*r);
        k.value(ImWchar(0));
        k.value(c.FontDataSize);
        bool seen = false;
        for (const void* p : hashed) seen = seen || p == c.FontData;
        if (!seen && c.FontData != nullptr && c.FontDataSize > 0) {
            k.bytes(c.FontData, std::size_t(c.FontDataSize));
            hashed.push_back(c.FontData);
        }
    }
    return k.h;
}

// Reads values one after the other out of a payload already in memory.
class FontCacheReader {
  public:
    FontCacheReader(const unsigned char* p, std::size_t n) : p_(p), left_(n) {}
    bool read(void* out, std::size_t n) {
        if (left_ < n) return false;
        if (n > 0) std::memcpy(out, p_, n);
        p_ += n;
        left_ -= n;
        return true;
    }
    template <typename T>
    bool value(T& v) {
        return read(&v, sizeof v);
    }
    bool done() const { return left_ == 0; }

  private:
    const unsigned char* p_;
    std::size_t left_;
};

struct FontCacheFd {
    int fd = -1;
    ~FontCacheFd() {
        if (fd >= 0) ::close(fd);
    }
};

struct FontCacheFree {
    void operator()(unsigned char* p) const { IM_FREE(p); }
};

// Reads exactly `n` bytes at `at`; a file that ends sooner or would make the reader wait fails.
bool font_cache_read(int fd, void* out, std::size_t n, off_t at) {
    auto* p = static_cast<char*>(out);
    while (n > 0) {
        const ssize_t got = ::pread(fd, p, n, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got, at += got, n -= std::size_t(got);
    }
    return true;
}

// Memory for a texture of megabytes: asked for in huge pages where the system gives them, since taking
// it a small page at a time costs more than reading the file.
unsigned char* font_cache_texture_memory(std::size_t n) {
    auto* p = static_cast<unsigned char*>(IM_ALLOC(n));
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kPage = std::uintptr_t(2) << 20;
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kPage - 1);
    if (p != nullptr && to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
    return p;
}

}  // namespace

std::optional<std::filesystem::path> font_cache_file() {
    std::filesystem::path folder;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (xdg != nullptr && std::filesystem::path(xdg).is_absolute())
        folder = std::filesystem::path(xdg) / "korvel";
    else if (home != nullptr && std::filesystem::path(home).is_absolute())
        folder = std::filesystem::path(home) / ".cache" / "korvel";
    else
        return std::nullopt;
    return folder / "font-atlas.bin";
}

std::string font_atlas_image(const ImFontAtlas& atlas) {
    if (atlas.TexPixelsAlpha8 == nullptr || atlas.TexWidth <= 0 || atlas.TexHeight <= 0) return {};
    // The payload: the texture's size, the packed rectangles and the fonts, then the texture.
    std::string meta;
    auto put = [&](const void* p, std::size_t n) { meta.append(static_cast<const char*>(p), n); };
    put(&atlas.TexWidth, sizeof atlas.TexWidth);
    put(&atlas.TexHeight, sizeof atlas.TexHeight);
    put(&atlas.CustomRects.Size, sizeof atlas.CustomRects.Size);
    for (const auto& r : atlas.CustomRects) {
        put(&r.X, sizeof r.X);
        put(&r.Y, sizeof r.Y);
    }
    for (const ImFont* f : atlas.Fonts) {
        put(&f->Ascent, sizeof f->Ascent);
        put(&f->Descent, sizeof f->Descent);
        put(&f->MetricsTotalSurface, sizeof f->MetricsTotalSurface);
        put(&f->ConfigDataCount, sizeof f->ConfigDataCount);
        put(&f->Glyphs.Size, sizeof f->Glyphs.Size);
        put(f->Glyphs.Data, sizeof(ImFontGlyph) * std::size_t(f->Glyphs.Size));
    }
    const std::size_t pixel_count = std::size_t(atlas.TexWidth) * std::size_t(atlas.TexHeight);
    return font_atlas_image(
        atlas, meta, std::string_view(reinterpret_cast<const char*>(atlas.TexPixelsAlpha8), pixel_count));
}

std::string font_atlas_image(const ImFontAtlas& atlas, std::string_view meta, std::string_view pixels) {
    FontCacheHash sum;
    sum.bytes(meta.data(), meta.size());
    sum.bytes(pixels.data(), pixels.size());
    const std::uint64_t key = font_cache_key(atlas);
    const std::uint64_t sizes[2] = {meta.size(), pixels.size()};
    std::string out(kFontCacheMagic, sizeof kFontCacheMagic);
    out.reserve(kFontCacheHeader + meta.size() + pixels.size());
    out.append(reinterpret_cast<const char*>(&key), sizeof key);
    out.append(reinterpret_cast<const char*>(sizes), sizeof sizes);
    out.append(reinterpret_cast<const char*>(&sum.h), sizeof sum.h);
    out += meta;
    out += pixels;
    return out;
}

bool write_font_atlas(const std::filesystem::path& file, std::string_view image) {
    if (image.empty() || !file.has_parent_path()) return false;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return false;
    // A name of this process and call: two programs starting at once write files of their own.
    static std::atomic<unsigned> calls{0};
    std::filesystem::path temp = file;
    temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(calls.fetch_add(1));
    bool ok = false;
    {
        FontCacheFd f{::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)};
        if (f.fd < 0) return false;
        ok = true;
        for (std::size_t done = 0; ok && done < image.size();) {
            const ssize_t n = ::write(f.fd, image.data() + done, image.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                ok = false;
            else
                done += std::size_t(n);
        }
        ok = ok && ::fsync(f.fd) == 0;
    }
    if (ok) {
        std::filesystem::rename(temp, file, ec);
        ok = !ec;
    }
    if (!ok) std::filesystem::remove(temp, ec);
    return ok;
}

bool load_font_atlas_image(ImFontAtlas& atlas, std::string_view image) {
    if (atlas.TexPixelsAlpha8 != nullptr || atlas.Fonts.empty()) return false;
    if (image.size() < kFontCacheHeader || image.size() > kMaxFontAtlasImage) return false;
    const auto* header = reinterpret_cast<const unsigned char*>(image.data());
    if (std::memcmp(header, kFontCacheMagic, sizeof kFontCacheMagic) != 0) return false;
    std::uint64_t key = 0, meta_size = 0, pixel_count = 0, sum = 0;
    std::memcpy(&key, header + 8, 8);
    std::memcpy(&meta_size, header + 16, 8);
    std::memcpy(&pixel_count, header + 24, 8);
    std::memcpy(&sum, header + 32, 8);
    if (meta_size > image.size() || pixel_count > image.size() ||
        std::uint64_t(image.size()) != kFontCacheHeader + meta_size + pixel_count)
        return false;
    if (key != font_cache_key(atlas)) return false;
    const unsigned char* meta = header + kFontCacheHeader;
    const unsigned char* texture = meta + meta_size;
    FontCacheHash check;
    check.bytes(meta, std::size_t(meta_size));
    check.bytes(texture, std::size_t(pixel_count));
    if (check.h != sum) return false;

    // The checksum finds damage, not intent: every value that indexes memory is checked against what it
    // indexes before the atlas takes it.
    FontCacheReader in(meta, std::size_t(meta_size));
    int width = 0, height = 0, rects = 0;
    if (!in.value(width) || !in.value(height) || !in.value(rects)) return false;
    if (width <= 0 || height <= 0 || width > 16384 || height > 65536 ||
        std::uint64_t(width) * std::uint64_t(height) != pixel_count)
        return false;
    // Each config's font, by index, and how many configs feed each font.
    std::vector<int> config_font;
    std::vector<int> font_configs(std::size_t(atlas.Fonts.Size), 0);
    for (const ImFontConfig& cfg : atlas.ConfigData) {
        const int i = font_cache_font_index(atlas, cfg.DstFont);
        if (i < 0) return false;
        config_font.push_back(i);
        ++font_configs[std::size_t(i)];
    }

    // The rectangles the builder packs besides the glyphs (cursors, white pixel, lines): the builder
    // draws into them, so each lies wholly inside the texture.
    ImFontAtlasBuildInit(&atlas);
    if (rects != atlas.CustomRects.Size) return false;
    std::vector<unsigned short> places(std::size_t(rects) * 2);
    for (auto& p : places)
        if (!in.value(p)) return false;
    for (int i = 0; i < rects; ++i) {
        const ImFontAtlasCustomRect& r = atlas.CustomRects[i];
        if (int(places[std::size_t(i) * 2]) + int(r.Width) > width ||
            int(places[std::size_t(i) * 2 + 1]) + int(r.Height) > height)
            return false;
    }
    struct FontOut {
        float ascent = 0, descent = 0;
        int surface = 0;
        short sources = 0;
        std::vector<ImFontGlyph> glyphs;
    };
    std::vector<FontOut> fonts(std::size_t(atlas.Fonts.Size));
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        FontOut& f = fonts[i];
        int count = 0;
        if (!in.value(f.ascent) || !in.value(f.descent) || !in.value(f.surface) || !in.value(f.sources) ||
            !in.value(count))
            return false;
        if (!std::isfinite(f.ascent) || !std::isfinite(f.descent) || f.sources < 0 ||
            f.sources > font_configs[i])
            return false;
        // At least the fallback glyph, and room for the tab glyph the lookup table adds.
        if (count < 1 || count > kMaxFontGlyphs) return false;
        f.glyphs.resize(std::size_t(count));
        if (!in.read(f.glyphs.data(), sizeof(ImFontGlyph) * f.glyphs.size())) return false;
        for (const ImFontGlyph& g : f.glyphs) {
            // The lookup table is indexed by code point.
            if (g.Codepoint > IM_UNICODE_CODEPOINT_MAX) return false;
            for (float v : {g.AdvanceX, g.X0, g.Y0, g.X1, g.Y1, g.U0, g.V0, g.U1, g.V1})
                if (!std::isfinite(v)) return false;
        }
    }
    if (!in.done()) return false;
    std::unique_ptr<unsigned char, FontCacheFree> pixels(font_cache_texture_memory(std::size_t(pixel_count)));
    if (pixels == nullptr) return false;
    std::memcpy(pixels.get(), texture, std::size_t(pixel_count));

    atlas.ClearTexData();
    atlas.TexWidth = width;
    atlas.TexHeight = height;
    atlas.TexUvScale = ImVec2(1.0f / float(width), 1.0f / float(height));
    for (int i = 0; i < rects; ++i) {
        atlas.CustomRects[i].X = places[std::size_t(i) * 2];
        atlas.CustomRects[i].Y = places[std::size_t(i) * 2 + 1];
    }
    atlas.TexPixelsAlpha8 = pixels.release();
    for (int c = 0; c < atlas.ConfigData.Size; ++c) {
        ImFontConfig& cfg = atlas.ConfigData[c];
        const FontOut& f = fonts[std::size_t(config_font[std::size_t(c)])];
        ImFontAtlasBuildSetupFont(&atlas, cfg.DstFont, &cfg, f.ascent, f.descent);
    }
    for (int i = 0; i < atlas.Fonts.Size; ++i) {
        ImFont& font = *atlas.Fonts[i];
        const FontOut& f = fonts[std::size_t(i)];
        font.Glyphs.resize(int(f.glyphs.size()));
        std::memcpy(font.Glyphs.Data, f.glyphs.data(), sizeof(ImFontGlyph) * f.glyphs.size());
        font.MetricsTotalSurface = f.surface;
        // The builder counts only the sources that gave the font glyphs.
        font.ConfigDataCount = f.sources;
        font.DirtyLookupTables = true;
    }
    ImFontAtlasBuildFinish(&atlas);
    return true;
}

bool load_font_atlas(ImFontAtlas& atlas, const std::filesystem::path& file) {
    if (atlas.TexPixelsAlpha8 != nullptr || atlas.Fonts.empty()) return false;
    // Only a regular file is opened: opening a FIFO waits for a writer, a device may do anything. The
    // check is made again on what was opened, in case the name changed hands in between.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FontCacheFd fd{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_size < off_t(kFontCacheHeader) || std::uint64_t(st.st_size) > kMaxFontAtlasImage) return false;
    const auto size = std::size_t(st.st_size);
    const std::unique_ptr<char[]> image(new (std::nothrow) char[size]);
    if (image == nullptr || !font_cache_read(fd.fd, image.get(), size, 0)) return false;
    return load_font_atlas_image(atlas, std::string_view(image.get(), size));
}

BakedFonts bake_fonts(ImFontAtlas& atlas, const std::optional<std::filesystem::path>& file,
                      std::string_view built_in) {
    BakedFonts out;
    if (!built_in.empty() && load_font_atlas_image(atlas, built_in)) {
        out.source = FontSource::built_in;
        return out;
    }
    if (file && load_font_atlas(atlas, *file)) {
        out.source = FontSource::cache;
        return out;
    }
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsAlpha8(&px, &w, &h);
    if (file) out.image = font_atlas_image(atlas);
    return out;
}

}  // namespace korvel::ui
