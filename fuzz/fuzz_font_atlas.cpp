// The font atlas file, whatever bytes it holds: refused or taken, never read out of bounds, and an
// atlas it fills draws glyphs. The first byte chooses the form: odd, the bytes are the file as they
// stand; even, the next four give the length of the metrics, the rest is metrics then texture, sealed
// with the right key and checksum so that the reader gets past them to the values inside.
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "ui/kit/font_cache.hpp"

namespace {

// The toolkit's own font with a few glyphs and no cursors, for a small texture; the seeds are made for
// exactly these (their key covers them).
void register_font(ImFontAtlas& atlas) {
    static const ImWchar ranges[] = {0x20, 0x20, 0x2E, 0x3F, 0};
    atlas.Flags |= ImFontAtlasFlags_NoMouseCursors;
    atlas.TexDesiredWidth = 128;
    ImFontConfig cfg;
    cfg.SizePixels = 13.0f;
    cfg.GlyphRanges = ranges;
    atlas.AddFontDefault(&cfg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    ImFontAtlas atlas;
    register_font(atlas);
    std::string image;
    if ((data[0] & 1) != 0) {
        image = bytes;
    } else {
        if (bytes.size() < 4) return 0;
        std::uint32_t meta_size = 0;
        std::memcpy(&meta_size, bytes.data(), 4);
        const std::string_view rest = bytes.substr(4);
        const std::size_t m = meta_size < rest.size() ? meta_size : rest.size();
        image = korvel::ui::font_atlas_image(atlas, rest.substr(0, m), rest.substr(m));
    }
    if (!korvel::ui::load_font_atlas_image(atlas, image)) return 0;
    // A filled atlas is whole: every font has its lookup table and a fallback glyph, and the white
    // pixel lies inside the texture.
    for (const ImFont* font : atlas.Fonts) {
        if (font->FallbackGlyph == nullptr || font->IndexAdvanceX.empty()) std::abort();
        font->CalcTextSizeA(font->FontSize, 1000.0f, 0.0f, "Korvel \xe2\x80\xa6 0123\t?");
    }
    if (!(atlas.TexUvWhitePixel.x >= 0.0f && atlas.TexUvWhitePixel.x <= 1.0f &&
          atlas.TexUvWhitePixel.y >= 0.0f && atlas.TexUvWhitePixel.y <= 1.0f))
        std::abort();
    return 0;
}
