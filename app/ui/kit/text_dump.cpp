/*
 * Turns a frame's paint operations and item records into one JSON document on disk.
 * TextDump::write drives it: texts pass through visible_texts, items are filtered in place, both
 * are scaled to window pixels, and the formatted string goes to replace_file. Visibility is judged
 * in the unscaled coordinates of the recording; scaling comes last, for the runs that are kept.
 * Between frames only the path and the failure flag persist.
 */
#include "ui/kit/text_dump.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace korvel::ui {
namespace {

// At 1.5 pixels per point, a box at x 40 with width 38 becomes x 60 with width 57.
Rect dump_pixels(const Rect& r, float s) {
    return Rect{r.x * s, r.y * s, r.width * s, r.height * s};
}

// A number with at most one decimal, without a trailing ".0".
void put_json_number(std::string& out, float v) {
    char buf[32];
    // Rounding comes before formatting so that tiny negatives can be caught: -0.04 rounds to
    // negative zero, which compares equal to 0 and is printed as 0. 141.46 gives 141.5, and 60.04
    // gives 60.0, then 60.
    const double tenths = std::round(double(v) * 10.0) / 10.0;
    std::snprintf(buf, sizeof buf, "%.1f", tenths == 0 ? 0.0 : tenths);  // no "-0.0"
    std::string_view s(buf);
    if (s.ends_with(".0")) s.remove_suffix(2);
    out += s;
}

void put_json_string(std::string& out, std::string_view s) {
    out += '"';
    for (const char ch : s) {
        // Compared as unsigned: where char is signed, the bytes of a multi-byte UTF-8 character
        // would be negative and be escaped as control characters. As it is, they pass through
        // unchanged.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
            out += buf;
        } else {
            out += ch;
        }
    }
    out += '"';
}

void put_json_rect(std::string& out, const Rect& r) {
    out += ", \"x\": ";
    put_json_number(out, r.x);
    out += ", \"y\": ";
    put_json_number(out, r.y);
    out += ", \"w\": ";
    put_json_number(out, r.width);
    out += ", \"h\": ";
    put_json_number(out, r.height);
}

}  // namespace

std::vector<TextRun> visible_texts(std::span<const PaintOp> ops, float pixels_per_point,
                                   std::span<const ImDrawList* const> lists) {
    // Where an operation's list lies in the frame's stacking, bottom first; -1 for a list the frame does
    // not show.
    const auto layer = [&](const PaintOp& op) -> long {
        // Without lists every operation shares layer 0, and as hiding needs a strictly higher
        // layer, nothing hides anything then.
        if (lists.empty() || op.list == nullptr) return 0;
        const auto at = std::find(lists.begin(), lists.end(), op.list);
        return at == lists.end() ? -1 : long(at - lists.begin());
    };
    struct Cover {
        long layer;
        Rect rect;
    };
    // Covers are gathered in a pass of their own, because a fill that hides a text may be recorded
    // after it. Each counts only as far as its clip lets it show.
    std::vector<Cover> covers;
    for (const PaintOp& op : ops) {
        if (op.kind != PaintKind::Fill || ((op.packed >> IM_COL32_A_SHIFT) & 0xFF) != 0xFF) continue;
        if (const long l = layer(op); l >= 0) covers.push_back(Cover{l, intersect(op.rect, op.clip)});
    }
    // One cover has to contain the whole box; two fills that hide a text only together leave it in
    // the dump.
    const auto within = [](const Rect& inner, const Rect& outer) {
        return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
               inner.y + inner.height <= outer.y + outer.height;
    };
    std::vector<TextRun> out;
    for (const PaintOp& op : ops) {
        if (op.kind != PaintKind::Text && op.kind != PaintKind::EditorText) continue;
        if (op.text.empty()) continue;
        const Rect seen = intersect(op.rect, op.clip);
        // Written as a negation so that a size that is not a number is dropped too.
        if (!(seen.width > 0 && seen.height > 0)) continue;
        // The toolkit's colour: the opacity in force applied, straight alpha.
        const Color32 c{std::uint8_t((op.packed >> IM_COL32_R_SHIFT) & 0xFF),
                        std::uint8_t((op.packed >> IM_COL32_G_SHIFT) & 0xFF),
                        std::uint8_t((op.packed >> IM_COL32_B_SHIFT) & 0xFF),
                        std::uint8_t((op.packed >> IM_COL32_A_SHIFT) & 0xFF)};
        if (c.a == 0) continue;
        const long l = layer(op);
        if (l < 0) continue;
        const bool hidden = std::any_of(covers.begin(), covers.end(), [&](const Cover& f) {
            return f.layer > l && within(seen, f.rect);
        });
        if (hidden) continue;
        // The run keeps its full box, though visibility was judged on the clipped part.
        out.push_back(TextRun{op.text, dump_pixels(op.rect, pixels_per_point), c});
    }
    return out;
}

std::string text_dump_json(const TextDumpFrame& f) {
    std::string out;
    out.reserve(128 + 120 * (f.texts.size() + f.items.size()));
    out += "{\"frame\": " + std::to_string(f.frame) + ", \"width\": " + std::to_string(f.width) +
           ", \"height\": " + std::to_string(f.height) + ",\n \"texts\": [";
    // The first entry gets no comma and later ones do, so an empty list comes out as a plain pair
    // of brackets.
    const char* sep = "\n  ";
    for (const TextRun& t : f.texts) {
        out += sep;
        out += "{\"text\": ";
        put_json_string(out, t.text);
        put_json_rect(out, t.rect);
        char colour[48];
        std::snprintf(colour, sizeof colour, ", \"color\": \"#%02X%02X%02X\", \"alpha\": %u}", t.color.r,
                      t.color.g, t.color.b, unsigned(t.color.a));
        out += colour;
        sep = ",\n  ";
    }
    out += "],\n \"items\": [";
    sep = "\n  ";
    for (const ItemRecord& it : f.items) {
        out += sep;
        out += "{\"label\": ";
        put_json_string(out, it.label);
        put_json_rect(out, it.rect);
        out += it.enabled ? ", \"enabled\": true}" : ", \"enabled\": false}";
        sep = ",\n  ";
    }
    out += "]}\n";
    return out;
}

bool replace_file(const std::filesystem::path& file, std::string_view content) {
    std::filesystem::path tmp = file;
    tmp += ".part";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    std::error_code ec;
    // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed
    // write. The close stands first in the condition so that it also runs after a short write.
    if (std::fclose(f) != 0 || !written) {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    // The temporary file is in the same directory, so the rename stays within one file system,
    // where it can replace the target in a single step.
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

void TextDump::write(long long frame, int width, int height, std::span<const PaintOp> ops,
                     std::span<const ItemRecord> items, float pixels_per_point,
                     std::span<const ImDrawList* const> lists) {
    TextDumpFrame f;
    f.frame = frame;
    f.width = width;
    f.height = height;
    f.texts = visible_texts(ops, pixels_per_point, lists);
    for (const ItemRecord& it : items) {
        if (!it.visible || it.label.empty()) continue;
        f.items.push_back(it);
        f.items.back().rect = dump_pixels(it.rect, pixels_per_point);
    }
    // Each call tries to write again, even after a failure. The flag is not reset by a success, so
    // one message is the limit for this object's lifetime.
    if (replace_file(file_, text_dump_json(f)) || failed_) return;
    failed_ = true;
    std::fprintf(stderr, "Error: cannot write the text dump %s\n", file_.c_str());
}

}  // namespace korvel::ui
