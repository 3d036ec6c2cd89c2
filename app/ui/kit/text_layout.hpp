#pragma once
// Text layout: a job of styled sections is broken into rows of glyph runs with their positions, so that
// measuring, wrapping, eliding and painting all agree on one result. Pure: only the fonts are needed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/kit/fonts.hpp"
#include "vocab/types.hpp"

struct ImFont;
struct ImFontAtlas;

namespace korvel::ui {

// One run of text in a single style.
struct TextSection {
    std::string text;  // UTF-8; '\n' starts a new row
    ImFont* font = nullptr;
    float size = 13.0f;  // points
    Color32 color;
    float leading_space = 0.0f;  // px before the section; like a blank, dropped where a row wraps there
    bool underline = false;
    std::optional<Color32> underline_color;  // the underline's colour when it is not the text's
    bool operator==(const TextSection&) const = default;
};

enum class TextBreak {
    Words,     // between words; a word wider than a row is cut after its last "/" or "\\" that fits, else
               // between characters
    Anywhere,  // between any two characters
};

enum class TextAlign { Left, Center, Right };

struct TextJob {
    std::vector<TextSection> sections;
    std::optional<float> wrap_width;        // none: rows end only at line breaks
    int max_rows = 0;                       // 0 (or less): no limit
    std::string overflow = "\xE2\x80\xA6";  // ends the last row when text is left over
    TextBreak break_mode = TextBreak::Words;
    std::optional<float> row_height;  // every row this tall, the text centred in it
    TextAlign align = TextAlign::Left;
    bool operator==(const TextJob&) const = default;
};

// Consecutive characters of one section on one row.
struct GlyphRun {
    std::size_t section = 0;
    std::size_t begin = 0;  // byte range in the section's text
    std::size_t end = 0;
    float x = 0.0f;  // from the galley's left edge, alignment included
    float width = 0.0f;
    bool overflow = false;  // the job's overflow text in the section's style, not a byte range
};

struct GalleyRow {
    std::vector<GlyphRun> runs;
    float x = 0.0f;      // where the row's content starts (the alignment offset)
    float width = 0.0f;  // of the content, blanks at the ends excluded
    float top = 0.0f;
    float height = 0.0f;
    float baseline = 0.0f;  // from the row's top
};

struct Galley {
    TextJob job;  // the laid-out job, so the galley can be painted on its own
    std::vector<GalleyRow> rows;
    // Left-aligned: the widest row; centred or right-aligned: the width the rows were aligned in
    // (the wrap width, or the widest row when it is wider or there is none).
    float width = 0.0f;
    float height = 0.0f;
    bool elided = false;  // rows were dropped and the last one ends with the overflow text

    // The text a run shows.
    std::string_view text(const GlyphRun& run) const;
};

// The advance of one code point in a section's style.
using GlyphAdvance = std::function<float(const TextSection&, char32_t)>;

// A section in a family's baked face.
TextSection text_section(std::string_view text, Family family, float size, Color32 color,
                         float leading_space = 0.0f);
TextSection text_section(std::string_view text, TextStyleFont face, Color32 color,
                         float leading_space = 0.0f);
// A job of one section; its rows wrap at `wrap_width` when one is given.
TextJob text_job(std::string_view text, Family family, float size, Color32 color,
                 std::optional<float> wrap_width = std::nullopt);
TextJob text_job(std::string_view text, TextStyleFont style, Color32 color,
                 std::optional<float> wrap_width = std::nullopt);
// Makes the job one left-aligned row of at most `limit` px, cut between any two characters with "…".
void cut_to_one_line(TextJob& job, float limit);
// `text` laid out on one row, cut with "…" at `limit` px when one is given (a negative limit is 0),
// for painters that place text themselves; `label` (label.hpp) places and paints it as an item.
Galley one_line(std::string_view text, TextStyleFont style, Color32 color,
                std::optional<float> limit = std::nullopt);
// The same for a job of several sections.
Galley one_line(TextJob job, std::optional<float> limit = std::nullopt);

// Lays the job out with its sections' fonts (glyph advances scaled to each section's size).
Galley layout_text(const TextJob& job);
// The same with another measure (sections without a font get their row height from their size).
Galley layout_text(const TextJob& job, const GlyphAdvance& advance);

// Layouts kept from one frame to the next, so that a text drawn again unchanged is not laid out again.
// A kept layout is given only for an equal job: the same sections (text, font, size, colour, leading
// space, underline) and the same wrap width, row limit, overflow, break mode, row height and alignment.
// A layout not asked for in the last frame or this one is dropped when a frame begins, and all of them
// when the fonts' glyphs may have changed. At most `limit` layouts are kept; past it a job is laid out
// and not kept. Layouts are measured with the sections' fonts, as `layout_text(job)` does.
class TextLayoutCache {
  public:
    static constexpr std::size_t default_limit = 4096;

    explicit TextLayoutCache(std::size_t limit = default_limit) : limit_(limit) {}

    // The galley of `job`: the kept one when there is one for an equal job, otherwise laid out now.
    // The galley stays valid for as long as the caller holds it.
    std::shared_ptr<const Galley> layout(const TextJob& job);

    // A new frame drawn with the fonts of `atlas` (none: the fonts are taken as unchanged).
    void begin_frame(const ImFontAtlas* atlas);
    void clear() {
        kept_.clear();
        asked_ = 0;
        ++generation_;
    }
    // Moves whenever the kept layouts are dropped together (the fonts changed, or `clear`): a caller that
    // keeps galleys of its own lays them out again when it moved.
    std::uint64_t generation() const { return generation_; }

    std::size_t size() const { return kept_.size(); }
    // How many jobs were laid out (not found kept) so far.
    std::uint64_t laid_out() const { return laid_out_; }

  private:
    struct Kept {
        std::shared_ptr<const Galley> galley;
        std::uint64_t frame = 0;  // the last frame that asked for it
    };
    // What a layout reads of one font, and where: building the atlas again replaces the tables.
    struct FontMark {
        const void* font = nullptr;
        const void* glyphs = nullptr;
        int glyph_count = 0;
        const void* advances = nullptr;
        int advance_count = 0;
        float fallback_advance = 0, size = 0, ascent = 0;
        bool operator==(const FontMark&) const = default;
    };
    static FontMark mark_of(const ImFont& font);
    // Whether the atlas's fonts are the ones the kept layouts were made with.
    bool same_fonts(const ImFontAtlas& atlas) const;

    // Keyed by the job's hash; the job itself is compared before a layout is given out.
    std::unordered_map<std::uint64_t, Kept> kept_;
    std::size_t limit_;
    std::uint64_t frame_ = 0;
    std::size_t asked_ = 0;  // kept layouts asked for in frame `frame_`
    const ImFontAtlas* atlas_ = nullptr;
    std::vector<FontMark> fonts_;
    std::uint64_t laid_out_ = 0;
    std::uint64_t generation_ = 0;
};

// `one_line` through `cache`: a text drawn again unchanged is not laid out again.
std::shared_ptr<const Galley> one_line(TextLayoutCache& cache, std::string_view text, TextStyleFont style,
                                       Color32 color, std::optional<float> limit = std::nullopt);
std::shared_ptr<const Galley> one_line(TextLayoutCache& cache, TextJob job,
                                       std::optional<float> limit = std::nullopt);

// The galley with every section in `color` (a laid-out text painted in another state's colour).
Galley recoloured(Galley g, Color32 color);
// The same kept in `cache`, for a text painted so every frame: not copied each time.
std::shared_ptr<const Galley> recoloured(TextLayoutCache& cache, const Galley& g, Color32 color);

// The height of a section's text above its baseline (its size when it has no font).
float section_ascent(const TextSection& s);

}  // namespace korvel::ui
