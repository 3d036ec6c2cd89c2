/*
 * Turns a text job (styled sections plus wrap, row and alignment settings) into a galley of placed
 * rows and runs, and keeps recent galleys for reuse. Layout flattens the sections into one glyph
 * list, breaks it into rows, cuts the last row for the overflow text when rows run out, then
 * places runs, baselines and rows. Runs are byte ranges into the job copied into the galley, so
 * the two belong together. The cache finds galleys by a hash of the job; `begin_frame` starts each
 * frame before its layouts, ageing entries and clearing them when the fonts change.
 */
#include "ui/kit/text_layout.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "ui/kit/utf8.hpp"

namespace korvel::ui {
namespace {

constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();

enum class GlyphKind : std::uint8_t { Char, Blank, Lead, Newline };

// One code point of the job (or a section's leading space), with its advance.
struct CharGlyph {
    // Index into the job's sections; glyphs keep it because one row can mix several sections.
    std::size_t section;
    std::size_t begin, end;  // bytes in the section's text; empty for a leading space
    float advance;
    GlyphKind kind;
};

// A section's leading space counts as a blank, so a row can break before such a section. Sections
// that meet without any blank form one word.
bool is_blank(GlyphKind k) {
    return k == GlyphKind::Blank || k == GlyphKind::Lead;
}

// Advances are scaled from the font's own size to the section's: a glyph 7 wide in a 14 px font is
// 10 wide at size 20. A carriage return has no width, and a code point above ImGui's maximum
// becomes the invalid character, because the cast to `ImWchar` could otherwise cut it to an
// unrelated one.
float font_advance(const TextSection& s, char32_t c) {
    if (s.font == nullptr || s.font->FontSize <= 0.0f || c == U'\r') return 0.0f;
    if (c > IM_UNICODE_CODEPOINT_MAX) c = IM_UNICODE_CODEPOINT_INVALID;
    return s.font->GetCharAdvance(static_cast<ImWchar>(c)) * (s.size / s.font->FontSize);
}

std::vector<CharGlyph> glyphs_of(const TextJob& job, const GlyphAdvance& advance) {
    std::vector<CharGlyph> out;
    for (std::size_t s = 0; s < job.sections.size(); ++s) {
        const TextSection& sec = job.sections[s];
        if (sec.leading_space > 0.0f) out.push_back({s, 0, 0, sec.leading_space, GlyphKind::Lead});
        const std::string_view text = sec.text;
        std::size_t i = 0;
        while (i < text.size()) {
            const std::size_t b = i;
            const char32_t c = next_code_point(text, i);
            // Only the plain space becomes a blank. Tabs and no-break spaces are ordinary
            // characters, so rows do not break at them.
            if (c == U'\n')
                out.push_back({s, b, i, 0.0f, GlyphKind::Newline});
            else
                out.push_back({s, b, i, advance(sec, c), c == U' ' ? GlyphKind::Blank : GlyphKind::Char});
        }
    }
    return out;
}

// The glyphs [begin, end) of one row.
struct Span {
    // Indices into the glyph list, not bytes.
    std::size_t begin, end;
};

// A 64-bit hash of a job's parts, a word at a time.
struct LayoutHash {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    void mix(std::uint64_t w) {
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        // Folds the high half into the low one, so that later words are mixed with all of the
        // state.
        h ^= h >> 32;
    }
    void text(std::string_view s) {
        mix(std::hash<std::string_view>{}(s));
        mix(s.size());
    }
    void number(float f) {
        if (f == 0.0f) f = 0.0f;  // -0 and 0 are equal jobs
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        mix(bits);
    }
    void number(std::optional<float> f) {
        // Presence goes in first, so that an absent value and a present 0 give different input.
        mix(f.has_value());
        if (f) number(*f);
    }
    void colour(Color32 c) {
        mix(std::uint64_t(c.r) | std::uint64_t(c.g) << 8 | std::uint64_t(c.b) << 16 |
            std::uint64_t(c.a) << 24);
    }
    void pointer(const void* p) { mix(reinterpret_cast<std::uintptr_t>(p)); }
};

// Equal jobs must give equal hashes. A field left out here would not return a wrong galley, since
// `layout` compares whole jobs, but jobs differing only in it would keep pushing each other out of
// the cache.
std::uint64_t layout_job_hash(const TextJob& job) {
    LayoutHash k;
    k.mix(job.sections.size());
    for (const TextSection& s : job.sections) {
        k.text(s.text);
        // The font counts by address only; a font rebuilt at the same address is noticed by
        // `same_fonts` instead.
        k.pointer(s.font);
        k.number(s.size);
        k.colour(s.color);
        k.number(s.leading_space);
        k.mix(s.underline);
        k.mix(s.underline_color.has_value());
        if (s.underline_color) k.colour(*s.underline_color);
    }
    k.number(job.wrap_width);
    k.mix(std::uint64_t(std::int64_t(job.max_rows)));
    k.text(job.overflow);
    k.mix(std::uint64_t(job.break_mode));
    k.number(job.row_height);
    k.mix(std::uint64_t(job.align));
    return k.h;
}

}  // namespace

std::shared_ptr<const Galley> TextLayoutCache::layout(const TextJob& job) {
    const std::uint64_t key = layout_job_hash(job);
    const auto it = kept_.find(key);
    if (it != kept_.end() && it->second.galley->job == job) {
        // `asked_` counts each kept entry once per frame, so it must be tested before the entry's
        // frame is updated.
        if (it->second.frame != frame_) ++asked_;
        it->second.frame = frame_;
        return it->second.galley;
    }
    ++laid_out_;
    auto galley = std::make_shared<const Galley>(layout_text(job));
    // Another job of the same hash gives way: the last one asked for is the one kept.
    if (it != kept_.end()) {
        if (it->second.frame != frame_) ++asked_;
        it->second = Kept{galley, frame_};
    } else if (kept_.size() < limit_) {
        // At the limit a new layout is returned but not kept, so asking for it again lays it out
        // again until `begin_frame` frees room.
        kept_.emplace(key, Kept{galley, frame_});
        ++asked_;
    }
    return galley;
}

// The glyph and advance tables are marked by address and size along with the metrics, so a font
// refilled in place still counts as changed.
TextLayoutCache::FontMark TextLayoutCache::mark_of(const ImFont& f) {
    return FontMark{&f,
                    f.Glyphs.Data,
                    f.Glyphs.Size,
                    f.IndexAdvanceX.Data,
                    f.IndexAdvanceX.Size,
                    f.FallbackAdvanceX,
                    f.FontSize,
                    f.Ascent};
}

bool TextLayoutCache::same_fonts(const ImFontAtlas& atlas) const {
    // The count is compared first, which keeps the index below within the atlas's fonts.
    if (&atlas != atlas_ || fonts_.size() != std::size_t(atlas.Fonts.Size)) return false;
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        if (!(mark_of(*atlas.Fonts[int(i)]) == fonts_[i])) return false;
    return true;
}

// An entry last asked for in frame 5 survives the start of frame 6 and goes at the start of frame
// 7. A null atlas skips the font check but still ages the entries.
void TextLayoutCache::begin_frame(const ImFontAtlas* atlas) {
    ++frame_;
    if (atlas != nullptr && !same_fonts(*atlas)) {
        // Kept positions were measured with the old fonts, so none of them can be reused.
        clear();
        atlas_ = atlas;
        fonts_.clear();
        for (const ImFont* f : atlas->Fonts) fonts_.push_back(mark_of(*f));
    }
    // When the last frame asked for every kept layout, none is due to go: the walk is spared.
    if (asked_ != kept_.size())
        std::erase_if(kept_, [&](const auto& entry) { return entry.second.frame + 1 < frame_; });
    asked_ = 0;
}

float section_ascent(const TextSection& s) {
    // Without a usable font the whole size lies above the baseline, which also avoids dividing by
    // zero.
    if (s.font == nullptr || s.font->FontSize <= 0.0f) return s.size;
    return s.font->Ascent * (s.size / s.font->FontSize);
}

// The view points into this galley's job and lasts only as long as that text does. A run that does
// not fit its section gives an empty view; testing `begin` against `end` first keeps the length
// from wrapping around.
std::string_view Galley::text(const GlyphRun& run) const {
    if (run.overflow) return job.overflow;
    if (run.section >= job.sections.size()) return {};
    const std::string_view t = job.sections[run.section].text;
    if (run.begin > run.end || run.end > t.size()) return {};
    return t.substr(run.begin, run.end - run.begin);
}

TextSection text_section(std::string_view text, Family family, float size, Color32 color,
                         float leading_space) {
    TextSection s;
    s.text = std::string(text);
    s.font = font(family, size);
    s.size = size;
    s.color = color;
    s.leading_space = leading_space;
    return s;
}

TextSection text_section(std::string_view text, TextStyleFont face, Color32 color, float leading_space) {
    return text_section(text, face.family, face.size, color, leading_space);
}

TextJob text_job(std::string_view text, Family family, float size, Color32 color,
                 std::optional<float> wrap_width) {
    TextJob job;
    job.sections.push_back(text_section(text, family, size, color));
    job.wrap_width = wrap_width;
    return job;
}

TextJob text_job(std::string_view text, TextStyleFont style, Color32 color, std::optional<float> wrap_width) {
    return text_job(text, style.family, style.size, color, wrap_width);
}

Galley one_line(std::string_view text, TextStyleFont style, Color32 color, std::optional<float> limit) {
    return one_line(text_job(text, style, color), limit);
}

// Colour does not affect positions, so the rows stay as they are and only the job's sections
// change. An underline's own colour is left alone.
Galley recoloured(Galley g, Color32 color) {
    for (TextSection& s : g.job.sections) s.color = color;
    return g;
}

// Colour is part of the cache key, so each new colour costs one full layout, and later frames
// reuse it.
std::shared_ptr<const Galley> recoloured(TextLayoutCache& cache, const Galley& g, Color32 color) {
    TextJob job = g.job;
    for (TextSection& s : job.sections) s.color = color;
    return cache.layout(job);
}

Galley one_line(TextJob job, std::optional<float> limit) {
    // A negative or NaN limit becomes 0. Without a limit the job keeps its own wrap width and row
    // count, so a newline still starts another row.
    if (limit) cut_to_one_line(job, std::max(0.0f, *limit));
    return layout_text(job);
}

std::shared_ptr<const Galley> one_line(TextLayoutCache& cache, std::string_view text, TextStyleFont style,
                                       Color32 color, std::optional<float> limit) {
    return one_line(cache, text_job(text, style, color), limit);
}

std::shared_ptr<const Galley> one_line(TextLayoutCache& cache, TextJob job, std::optional<float> limit) {
    if (limit) cut_to_one_line(job, std::max(0.0f, *limit));
    return cache.layout(job);
}

void cut_to_one_line(TextJob& job, float limit) {
    job.wrap_width = limit;
    job.max_rows = 1;
    // Breaking anywhere fills the width before the overflow text. With 10 px glyphs, a 10 px
    // overflow text and a limit of 50, "ab cdef" keeps "ab c"; breaking at words would keep only
    // "ab".
    job.break_mode = TextBreak::Anywhere;
    // Left alignment makes the galley's width that of its text instead of the limit.
    job.align = TextAlign::Left;
}

Galley layout_text(const TextJob& job) {
    return layout_text(job, font_advance);
}

Galley layout_text(const TextJob& job, const GlyphAdvance& advance) {
    Galley g;
    g.job = job;
    // No sections means no rows, whereas a section with empty text still gets one empty row with a
    // height.
    if (job.sections.empty()) return g;

    const std::vector<CharGlyph> glyphs = glyphs_of(job, advance);
    const std::size_t n = glyphs.size();
    // A NaN wrap width means no wrapping, the same as none given.
    const bool wrap = job.wrap_width.has_value() && !std::isnan(*job.wrap_width);
    const float limit = wrap ? *job.wrap_width : std::numeric_limits<float>::infinity();
    const bool words = job.break_mode == TextBreak::Words;

    // Breaking into rows: each row takes at least one character, so a narrow width cannot stall it.
    std::vector<Span> spans;
    std::size_t i = 0;
    do {
        // Reached only while glyphs remain, so text that exactly fills the allowed rows is not
        // elided. A `max_rows` of 0 or less sets no limit.
        if (job.max_rows > 0 && spans.size() == std::size_t(job.max_rows)) {
            g.elided = true;
            break;
        }
        float x = 0.0f;
        std::size_t j = i;
        std::size_t content_end = i;  // after the row's last character that is not blank
        std::size_t break_at = npos;  // the start of the last blank run after some content
        std::size_t word_start = i;
        std::size_t after_separator = npos;  // after the last "/" or "\\" of the word that ends the row
        std::size_t row_end = npos, resume = npos;
        while (true) {
            if (j == n) {
                resume = n;
                break;
            }
            const CharGlyph& gl = glyphs[j];
            if (gl.kind == GlyphKind::Newline) {
                // The newline is consumed and belongs to no row. A newline at the very end of the
                // text adds no empty row after it.
                resume = j + 1;
                break;
            }
            if (is_blank(gl.kind)) {
                // Blanks never push a row over: the ones at a row's end are dropped.
                if (content_end > i && content_end == j) break_at = j;
                x += gl.advance;
                ++j;
                continue;
            }
            if (j == i || is_blank(glyphs[j - 1].kind)) {
                word_start = j;
                after_separator = npos;
            }
            // A row that fits exactly is kept; only going past the limit breaks it.
            if (content_end > i && x + gl.advance > limit) {
                if (words && break_at != npos) {
                    // With 10 px glyphs and a limit of 50, "ab  cd" overflows at "d": the row ends
                    // after "ab", and the next starts at "c" with both blanks dropped.
                    row_end = break_at;
                    resume = word_start;
                } else if (words && after_separator != npos && after_separator > i) {
                    // A path wider than a row breaks after a separator, never inside a name.
                    row_end = after_separator;
                    resume = after_separator;
                } else {
                    // A word with no earlier break point is split where it overflows: "abcdef" at
                    // a limit of 30 gives "abc" and "def".
                    row_end = content_end;
                    resume = j;
                }
                break;
            }
            x += gl.advance;
            const std::string_view piece = std::string_view(job.sections[gl.section].text).substr(gl.begin, gl.end - gl.begin);
            content_end = ++j;
            if (piece == "/" || piece == "\\") after_separator = j;
        }
        // The row ended without overflowing, so only its trailing blanks are dropped; a row of
        // blanks alone becomes empty.
        if (row_end == npos) row_end = content_end;
        spans.push_back({i, row_end});
        i = resume;
    } while (i < n);

    float top = 0.0f;
    for (std::size_t r = 0; r < spans.size(); ++r) {
        const Span sp = spans[r];
        GalleyRow row;
        // Positions summed from the row's start, as the toolkit measures a string.
        std::vector<float> xs(sp.end - sp.begin + 1, 0.0f);
        // Entry k is the left edge of glyph k and the extra last entry the row's right end:
        // advances 8, 4, 8 give 0, 8, 12, 20.
        for (std::size_t k = sp.begin; k < sp.end; ++k)
            xs[k - sp.begin + 1] = xs[k - sp.begin] + glyphs[k].advance;

        std::size_t end = sp.end;
        std::optional<std::size_t> ell_section;
        float ell_x = 0.0f, ell_end = 0.0f;
        if (g.elided && r + 1 == spans.size()) {
            // The overflow text takes the style of the row's last glyph before the cut, even if
            // that glyph is then removed.
            const std::size_t s = end > sp.begin ? glyphs[end - 1].section
                                  : sp.begin < n ? glyphs[sp.begin].section
                                                 : job.sections.size() - 1;
            std::vector<float> ell;
            std::size_t k = 0;
            while (k < job.overflow.size())
                ell.push_back(advance(job.sections[s], next_code_point(job.overflow, k)));
            // With 10 px glyphs, a 10 px overflow text and a limit of 50, "abcde" would end at 60,
            // so "e" goes. If the overflow text alone is too wide, it stays and passes the limit.
            auto end_with_overflow = [&](std::size_t e) {
                float t = xs[e - sp.begin];
                for (float a : ell) t += a;
                return t;
            };
            // Whole code points come off the end until the overflow text fits after them.
            while (end > sp.begin && end_with_overflow(end) > limit) --end;
            ell_section = s;
            ell_x = xs[end - sp.begin];
            ell_end = end_with_overflow(end);
        }

        // Runs: consecutive characters of one section; a leading space only moves the pen.
        for (std::size_t k = sp.begin; k < end; ++k) {
            const CharGlyph& gl = glyphs[k];
            if (gl.kind == GlyphKind::Lead) continue;
            const float gx = xs[k - sp.begin];
            if (!row.runs.empty()) {
                GlyphRun& last = row.runs.back();
                // A run grows only while the section is the same and its bytes continue, so that
                // one byte range describes it.
                if (last.section == gl.section && last.end == gl.begin && k > sp.begin &&
                    glyphs[k - 1].kind != GlyphKind::Lead) {
                    last.end = gl.end;
                    last.width = xs[k - sp.begin + 1] - last.x;
                    continue;
                }
            }
            row.runs.push_back({gl.section, gl.begin, gl.end, gx, xs[k - sp.begin + 1] - gx, false});
        }
        row.width = xs[end - sp.begin];
        if (ell_section) {
            // This run's bytes stay 0 to 0; its flag makes `Galley::text` return the job's
            // overflow text.
            if (!job.overflow.empty()) row.runs.push_back({*ell_section, 0, 0, ell_x, ell_end - ell_x, true});
            row.width = ell_end;
        }

        // Row metrics from the styles on it (or the style where an empty row stands).
        float ascent = 0.0f, descent = 0.0f;
        bool any = false;
        // Ascent and descent are maximised separately so that mixed styles share a baseline: sizes
        // 12 (ascent 8) and 14 (ascent 11) need 11 + 4 = 15.
        auto take = [&](std::size_t s) {
            const TextSection& sec = job.sections[s];
            const float a = section_ascent(sec);
            ascent = std::max(ascent, a);
            descent = std::max(descent, sec.size - a);
            any = true;
        };
        for (std::size_t k = sp.begin; k < end; ++k) take(glyphs[k].section);
        if (ell_section) take(*ell_section);
        if (!any) take(sp.begin < n ? glyphs[sp.begin].section : job.sections.size() - 1);
        const float natural = ascent + descent;
        row.height = job.row_height ? *job.row_height : natural;
        // The baseline is measured from the row's top, with spare height split evenly: ascent 12
        // and natural height 16 in a 24 px row put it at 16.
        row.baseline = ascent + (row.height - natural) * 0.5f;
        row.top = top;
        top += row.height;
        g.rows.push_back(std::move(row));
    }

    float widest = 0.0f;
    for (const GalleyRow& row : g.rows) widest = std::max(widest, row.width);
    // The box is never narrower than the widest row, so alignment cannot give a negative offset.
    const float box = wrap && std::isfinite(limit) && limit > widest ? limit : widest;
    if (job.align != TextAlign::Left) {
        const float k = job.align == TextAlign::Center ? 0.5f : 1.0f;
        for (GalleyRow& row : g.rows) {
            // In a box of 100, a row 60 wide starts at 20 when centred and at 40 when
            // right-aligned.
            row.x = (box - row.width) * k;
            // Run positions include the row's offset from here on; adding `row.x` to them again
            // would shift the text twice.
            for (GlyphRun& run : row.runs) run.x += row.x;
        }
    }
    g.width = job.align == TextAlign::Left ? widest : box;
    g.height = top;
    return g;
}

}  // namespace korvel::ui
