#include "ui/kit/damage.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace korvel::ui {
namespace {

// The half of a mix that depends on the value alone: a value mixed into many hashes is spread once.
std::uint64_t dmg_spread(std::uint64_t v) {
    v *= 0x87C37B91114253D5ull;
    v = std::rotl(v, 31);
    return v * 0x4CF5AD432745937Full;
}

std::uint64_t dmg_mix_spread(std::uint64_t h, std::uint64_t spread) {
    h ^= spread;
    return std::rotl(h, 27) * 5 + 0x52DCE729;
}

std::uint64_t dmg_mix(std::uint64_t h, std::uint64_t v) {
    return dmg_mix_spread(h, dmg_spread(v));
}

// floor and ceil of a finite float limited to ±1e9 (whole numbers, so limiting first or last is alike),
// without a call where the instruction set has no rounding.
int dmg_floor(float v) {
    v = std::clamp(v, -1e9f, 1e9f);
    const int t = int(v);
    return t - int(float(t) > v);
}

int dmg_ceil(float v) {
    v = std::clamp(v, -1e9f, 1e9f);
    const int t = int(v);
    return t + int(float(t) < v);
}

// {dmg_floor(x) - 1, dmg_floor(y) - 1, dmg_ceil(x) + 1, dmg_ceil(y) + 1} of a finite point, the four at
// once.
std::array<int, 4> dmg_round_out(float x, float y) {
    using F4 = float __attribute__((vector_size(16)));
    using I4 = int __attribute__((vector_size(16)));
    F4 v{x, y, x, y};
    const F4 lo{-1e9f, -1e9f, -1e9f, -1e9f}, hi{1e9f, 1e9f, 1e9f, 1e9f};
    v = v < lo ? lo : v;
    v = hi < v ? hi : v;
    const I4 t = __builtin_convertvector(v, I4);
    const F4 back = __builtin_convertvector(t, F4);
    // Comparisons give -1 where true: the floors step down where truncation went up, the ceilings up
    // where it went down.
    const I4 down = (back > v) & I4{-1, -1, 0, 0};
    const I4 up = (back < v) & I4{0, 0, -1, -1};
    const I4 r = t + down - up + I4{-1, -1, 1, 1};
    std::array<int, 4> out;
    std::memcpy(out.data(), &r, sizeof r);
    return out;
}

template <typename T>
std::uint64_t dmg_bits(T v) {
    static_assert(sizeof(T) <= 8);
    std::uint64_t out = 0;
    std::memcpy(&out, &v, sizeof(T));
    return out;
}

PixelBox dmg_intersect(const PixelBox& a, const PixelBox& b) {
    return PixelBox{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

std::uint64_t dmg_box_hash(const PixelBox& b) {
    return dmg_mix(dmg_mix(0xB0C5, (std::uint64_t(std::uint32_t(b.x0)) << 32) | std::uint32_t(b.y0)),
                   (std::uint64_t(std::uint32_t(b.x1)) << 32) | std::uint32_t(b.y1));
}

// The scissor box of the renderer for a clip rectangle, in its own bottom-up numbers.
struct DmgGlBox {
    int x, y, w, h;
    bool operator==(const DmgGlBox&) const = default;
};

bool dmg_gl_scissor(const ImDrawData& data, const ImVec4& clip, int fb_h, DmgGlBox& out) {
    const ImVec2 off = data.DisplayPos;
    const ImVec2 scale = data.FramebufferScale;
    const ImVec2 cmin((clip.x - off.x) * scale.x, (clip.y - off.y) * scale.y);
    const ImVec2 cmax((clip.z - off.x) * scale.x, (clip.w - off.y) * scale.y);
    if (!(cmax.x > cmin.x) || !(cmax.y > cmin.y)) return false;
    const float limit = 1e9f;  // what no drawable reaches; beyond it a conversion to int is undefined
    if (!(std::fabs(cmin.x) < limit && std::fabs(cmin.y) < limit && std::fabs(cmax.x) < limit &&
          std::fabs(cmax.y) < limit))
        return false;
    out = DmgGlBox{int(cmin.x), int(float(fb_h) - cmax.y), int(cmax.x - cmin.x), int(cmax.y - cmin.y)};
    return true;
}

// The pixels a triangle may touch, limited to `scissor`, from its corners' positions when one of
// them is not a finite number of pixels: what is finite of its box, or else the whole scissor.
[[gnu::noinline]] PixelBox dmg_triangle_box(const ImDrawData& data, float to_px_x, float to_px_y,
                                            const PixelBox& scissor, std::array<ImVec2, 3> corner) {
    const ImVec2 a = corner[0], b = corner[1], c = corner[2];
    const float minx = (std::min({a.x, b.x, c.x}) - data.DisplayPos.x) * to_px_x;
    const float maxx = (std::max({a.x, b.x, c.x}) - data.DisplayPos.x) * to_px_x;
    const float miny = (std::min({a.y, b.y, c.y}) - data.DisplayPos.y) * to_px_y;
    const float maxy = (std::max({a.y, b.y, c.y}) - data.DisplayPos.y) * to_px_y;
    if (!(std::isfinite(minx) && std::isfinite(maxx) && std::isfinite(miny) && std::isfinite(maxy)))
        return scissor;
    return intersect(
        scissor, PixelBox{dmg_floor(minx) - 1, dmg_floor(miny) - 1, dmg_ceil(maxx) + 1, dmg_ceil(maxy) + 1});
}

// Tile rectangles in tile units.
void dmg_vertical_merge(std::vector<PixelBox>& runs) {
    // `runs` come row by row, left to right; a run continues a box of the row above with its columns.
    std::vector<PixelBox> out;
    for (const PixelBox& r : runs) {
        bool joined = false;
        for (PixelBox& b : out)
            if (b.y1 == r.y0 && b.x0 == r.x0 && b.x1 == r.x1) {
                b.y1 = r.y1;
                joined = true;
                break;
            }
        if (!joined) out.push_back(r);
    }
    runs.swap(out);
}

PixelBox dmg_union(const PixelBox& a, const PixelBox& b) {
    return PixelBox{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool dmg_overlap(const PixelBox& a, const PixelBox& b) {
    return !intersect(a, b).empty();
}

// Joins boxes until none overlap another.
void dmg_make_disjoint(std::vector<PixelBox>& boxes) {
    for (bool again = true; again;) {
        again = false;
        for (std::size_t i = 0; i < boxes.size() && !again; ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                if (dmg_overlap(boxes[i], boxes[j])) {
                    boxes[i] = dmg_union(boxes[i], boxes[j]);
                    boxes.erase(boxes.begin() + std::ptrdiff_t(j));
                    again = true;
                    break;
                }
    }
}

bool dmg_same_command(const ImDrawCmd& a, const ImDrawCmd& b) {
    return std::memcmp(&a.ClipRect, &b.ClipRect, sizeof a.ClipRect) == 0 && a.TextureId == b.TextureId &&
           a.VtxOffset == b.VtxOffset && a.IdxOffset == b.IdxOffset && a.ElemCount == b.ElemCount &&
           a.UserCallback == b.UserCallback && a.UserCallbackData == b.UserCallbackData;
}

// Whether `list` holds what `kept` was copied from: the same vertices and indices bit for bit, and
// the same commands.
template <typename Kept>
bool dmg_list_equals(const ImDrawList& list, const Kept& kept) {
    const auto same_bytes = [](const auto& now, const auto& then) {
        return std::size_t(now.Size) == then.size() &&
               (then.empty() || std::memcmp(now.Data, then.data(), then.size() * sizeof then[0]) == 0);
    };
    if (!same_bytes(list.VtxBuffer, kept.vertices) || !same_bytes(list.IdxBuffer, kept.indices) ||
        std::size_t(list.CmdBuffer.Size) != kept.commands.size())
        return false;
    for (std::size_t i = 0; i < kept.commands.size(); ++i)
        if (!dmg_same_command(list.CmdBuffer[int(i)], kept.commands[i])) return false;
    return true;
}

}  // namespace

PixelBox intersect(const PixelBox& a, const PixelBox& b) {
    return dmg_intersect(a, b);
}

PixelBox framebuffer_of(const ImDrawData& data) {
    const float w = data.DisplaySize.x * data.FramebufferScale.x;
    const float h = data.DisplaySize.y * data.FramebufferScale.y;
    if (!(w > 0 && h > 0 && w < 1e9f && h < 1e9f)) return PixelBox{};
    return PixelBox{0, 0, int(w), int(h)};
}

PixelBox scissor_of(const ImDrawData& data, const ImDrawCmd& cmd) {
    const PixelBox fb = framebuffer_of(data);
    DmgGlBox gl{};
    if (fb.empty() || !dmg_gl_scissor(data, cmd.ClipRect, fb.y1, gl)) return PixelBox{};
    const PixelBox box{gl.x, fb.y1 - gl.y - gl.h, gl.x + gl.w, fb.y1 - gl.y};
    return intersect(box, fb);
}

long long Damage::pixels(int width, int height) const {
    if (everything) return (long long)std::max(width, 0) * std::max(height, 0);
    long long n = 0;
    for (const PixelBox& r : rects) n += r.area();
    return n;
}

std::vector<PixelBox> merge_tiles(const std::vector<std::uint8_t>& damaged, int columns, int rows,
                                  std::size_t max_rects) {
    std::vector<PixelBox> boxes;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns;) {
            if (!damaged[std::size_t(y) * std::size_t(columns) + std::size_t(x)]) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < columns && damaged[std::size_t(y) * std::size_t(columns) + std::size_t(x)]) ++x;
            boxes.push_back(PixelBox{from, y, x, y + 1});
        }
    if (boxes.empty()) return boxes;
    dmg_vertical_merge(boxes);
    if (boxes.size() > 32) {
        // Scattered damage: one span a row keeps the pairing below cheap.
        std::vector<PixelBox> spans;
        for (const PixelBox& b : boxes)
            for (int y = b.y0; y < b.y1; ++y) {
                auto it = std::find_if(spans.begin(), spans.end(), [y](const PixelBox& s) { return s.y0 == y; });
                if (it == spans.end())
                    spans.push_back(PixelBox{b.x0, y, b.x1, y + 1});
                else
                    *it = dmg_union(*it, PixelBox{b.x0, y, b.x1, y + 1});
            }
        std::sort(spans.begin(), spans.end(), [](const PixelBox& a, const PixelBox& b) { return a.y0 < b.y0; });
        dmg_vertical_merge(spans);
        boxes.swap(spans);
    }
    max_rects = std::max<std::size_t>(max_rects, 1);
    while (boxes.size() > max_rects) {
        // Join the pair whose joint box adds the fewest tiles that are not damaged.
        std::size_t bi = 0, bj = 1;
        long long best = -1;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                const long long extra = dmg_union(boxes[i], boxes[j]).area() - boxes[i].area() - boxes[j].area();
                if (best < 0 || extra < best) {
                    best = extra;
                    bi = i;
                    bj = j;
                }
            }
        boxes[bi] = dmg_union(boxes[bi], boxes[bj]);
        boxes.erase(boxes.begin() + std::ptrdiff_t(bj));
        dmg_make_disjoint(boxes);
    }
    return boxes;
}

Damage DamageTracker::track(const ImDrawData& data, const FrameTarget& target) {
    Damage damage;
    const PixelBox fb = framebuffer_of(data);
    // Only pixels of both the renderer's framebuffer and the drawable can be seen.
    const PixelBox view = intersect(fb, PixelBox{0, 0, target.width, target.height});

    std::uint64_t globals = 0x6A09E667F3BCC908ull;
    for (float f : {data.DisplayPos.x, data.DisplayPos.y, data.DisplaySize.x, data.DisplaySize.y,
                    data.FramebufferScale.x, data.FramebufferScale.y, target.clear[0], target.clear[1],
                    target.clear[2], target.clear[3]})
        globals = dmg_mix(globals, dmg_bits(f));
    globals = dmg_mix(globals, (std::uint64_t(std::uint32_t(target.width)) << 32) | std::uint32_t(target.height));

    const int columns = view.empty() ? 0 : (view.x1 + kTile - 1) / kTile;
    const int rows = view.empty() ? 0 : (view.y1 + kTile - 1) / kTile;
    const std::size_t count = std::size_t(columns) * std::size_t(rows);
    next_.assign(count, 0xCBF29CE484222325ull);
    bool whole = !valid_ || globals != globals_ || tiles_.size() != count || settle_ > 0;
    // A window system may give the GL its new size only after a frame: the one after a change of the
    // drawable is drawn whole as well.
    if (settle_ > 0) --settle_;
    if (seen_ && globals != globals_) settle_ = std::max(settle_, 1);
    bool readable = true;  // false when the frame has pixels its numbers do not describe

    // Kept shares hold for the tiles and the mapping to pixels they were made with.
    if (globals != globals_ || tiles_.size() != count) lists_.clear();
    const std::size_t list_count = std::size_t(std::max(data.CmdListsCount, 0));
    if (lists_.size() > list_count) lists_.resize(list_count);

    const float to_px_x = data.DisplaySize.x > 0 ? float(fb.x1) / data.DisplaySize.x : 0.0f;
    const float to_px_y = data.DisplaySize.y > 0 ? float(fb.y1) / data.DisplaySize.y : 0.0f;
    const ImVec2 origin = data.DisplayPos;
    std::vector<VertexInfo>& info = vertices_;
    where_.resize(count);
    where_stamp_.resize(count);
    share_.resize(count);
    share_stamp_.resize(count);
    for (int li = 0; li < data.CmdListsCount && count > 0; ++li) {
        const ImDrawList& list = *data.CmdLists[li];
        if (std::size_t(li) < lists_.size() && dmg_list_equals(list, lists_[std::size_t(li)])) {
            const ListShares& kept = lists_[std::size_t(li)];
            for (const auto& [t, share] : kept.tiles) next_[t] = dmg_mix(next_[t], share);
            readable = readable && kept.readable;
            continue;
        }
        if (std::size_t(li) >= lists_.size()) lists_.resize(std::size_t(li) + 1);
        ListShares& shares = lists_[std::size_t(li)];
        shares.vertices.assign(list.VtxBuffer.begin(), list.VtxBuffer.end());
        shares.indices.assign(list.IdxBuffer.begin(), list.IdxBuffer.end());
        shares.commands.assign(list.CmdBuffer.begin(), list.CmdBuffer.end());
        shares.tiles.clear();
        shares.readable = true;
        if (++list_stamp_ == 0) {
            std::fill(share_stamp_.begin(), share_stamp_.end(), 0u);
            list_stamp_ = 1;
        }
        const std::uint32_t list_stamp = list_stamp_;
        // Mixes a triangle into the list's share of tile `t`.
        const auto add = [&](std::size_t t, std::uint64_t v) {
            if (share_stamp_[t] != list_stamp) {
                share_stamp_[t] = list_stamp;
                share_[t] = 0x9E3779B97F4A7C15ull;
                shares.tiles.emplace_back(std::uint32_t(t), 0);
            }
            share_[t] = dmg_mix(share_[t], v);
        };
        const ImDrawVert* verts = list.VtxBuffer.Data;
        const std::size_t vertices = std::size_t(list.VtxBuffer.Size);
        if (info.size() < vertices) info.resize(vertices);
        for (std::size_t v = 0; v < vertices; ++v) {
            const ImDrawVert& vert = verts[v];
            VertexInfo& out = info[v];
            std::uint64_t h = dmg_mix(dmg_bits(vert.pos.x) << 32 | dmg_bits(vert.pos.y), dmg_bits(vert.col));
            out.spread = dmg_spread(dmg_mix(h, dmg_bits(vert.uv.x) << 32 | dmg_bits(vert.uv.y)));
            const float x = (vert.pos.x - origin.x) * to_px_x;
            const float y = (vert.pos.y - origin.y) * to_px_y;
            // v - v is 0 for a finite v only.
            if ((x - x) + (y - y) == 0.0f) {
                out.box = dmg_round_out(x, y);
            } else {
                out.box[0] = kNotFinite;
            }
        }
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback != nullptr) {
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState) shares.readable = false;
                continue;
            }
            if (cmd.ElemCount == 0) continue;
            if (std::size_t(cmd.IdxOffset) + cmd.ElemCount > std::size_t(list.IdxBuffer.Size)) {
                shares.readable = false;
                continue;
            }
            const PixelBox scissor = intersect(scissor_of(data, cmd), view);
            if (scissor.empty()) continue;
            // The tiles of the command's scissor are cut by it only at its edges; a cut tile's share is
            // hashed once a command, when a triangle first reaches it.
            if (++stamp_ == 0) {
                std::fill(where_stamp_.begin(), where_stamp_.end(), 0u);
                stamp_ = 1;
            }
            const std::uint32_t stamp = stamp_;
            const std::uint64_t texture =
                dmg_mix(0x7E87, std::uint64_t(reinterpret_cast<std::uintptr_t>(cmd.TextureId)));
            const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
            for (unsigned int e = 0; e + 2 < cmd.ElemCount; e += 3) {
                const std::size_t i0 = std::size_t(idx[e]) + cmd.VtxOffset;
                const std::size_t i1 = std::size_t(idx[e + 1]) + cmd.VtxOffset;
                const std::size_t i2 = std::size_t(idx[e + 2]) + cmd.VtxOffset;
                if (std::max({i0, i1, i2}) >= vertices) {
                    shares.readable = false;
                    break;
                }
                const VertexInfo &p = info[i0], &q = info[i1], &r = info[i2];
                PixelBox box = scissor;
                // A triangle lights only pixels whose centres it covers, inside its bounding box; one
                // pixel more on each side allows for the rasteriser's rounding of positions. The bounds
                // of the corners give the box: rounding down or up keeps their order.
                if (const int x0 = std::min({p.box[0], q.box[0], r.box[0]}); x0 != kNotFinite) {
                    box.x0 = std::max(box.x0, x0);
                    box.y0 = std::max(box.y0, std::min({p.box[1], q.box[1], r.box[1]}));
                    box.x1 = std::min(box.x1, std::max({p.box[2], q.box[2], r.box[2]}));
                    box.y1 = std::min(box.y1, std::max({p.box[3], q.box[3], r.box[3]}));
                } else {
                    box = dmg_triangle_box(data, to_px_x, to_px_y, scissor,
                                           {verts[i0].pos, verts[i1].pos, verts[i2].pos});
                }
                if (box.empty()) continue;
                const std::uint64_t tri =
                    dmg_mix_spread(dmg_mix_spread(dmg_mix_spread(texture, p.spread), q.spread), r.spread);
                // The box lies in the view, so its numbers are not negative.
                const int tx0 = int(unsigned(box.x0) / kTile), tx1 = int(unsigned(box.x1 - 1) / kTile);
                const int ty0 = int(unsigned(box.y0) / kTile), ty1 = int(unsigned(box.y1 - 1) / kTile);
                // What of the scissor lies in a tile decides which of its pixels are drawn.
                const auto where = [&](std::size_t t, int tx, int ty) {
                    if (where_stamp_[t] != stamp) {
                        const PixelBox tile{tx * kTile, ty * kTile, (tx + 1) * kTile, (ty + 1) * kTile};
                        const PixelBox cut = dmg_intersect(scissor, tile);
                        where_[t] = cut == tile ? 0x5CA1AB1Eull : dmg_box_hash(cut);
                        where_stamp_[t] = stamp;
                    }
                    return where_[t];
                };
                if (tx0 == tx1 && ty0 == ty1) {
                    const std::size_t t = std::size_t(ty0) * std::size_t(columns) + std::size_t(tx0);
                    add(t, tri ^ where(t, tx0, ty0));
                    continue;
                }
                for (int ty = ty0; ty <= ty1; ++ty)
                    for (int tx = tx0; tx <= tx1; ++tx) {
                        const std::size_t t = std::size_t(ty) * std::size_t(columns) + std::size_t(tx);
                        add(t, tri ^ where(t, tx, ty));
                    }
            }
        }
        for (auto& [t, share] : shares.tiles) {
            share = share_[t];
            next_[t] = dmg_mix(next_[t], share);
        }
        readable = readable && shares.readable;
    }

    if (!whole) {
        damaged_.assign(count, 0);
        bool any = false;
        for (std::size_t t = 0; t < count; ++t)
            if (tiles_[t] != next_[t]) {
                damaged_[t] = 1;
                any = true;
            }
        if (any) {
            damage.rects = merge_tiles(damaged_, columns, rows, kMaxRects);
            for (PixelBox& r : damage.rects)
                r = intersect(PixelBox{r.x0 * kTile, r.y0 * kTile, r.x1 * kTile, r.y1 * kTile}, view);
            std::erase_if(damage.rects, [](const PixelBox& r) { return r.empty(); });
            if (damage.rects.size() == 1 && damage.rects[0] == view) {
                damage.rects.clear();
                whole = true;
            }
        }
    }
    if (!readable) whole = true;
    damage.everything = whole;
    if (whole) damage.rects.clear();
    tiles_.swap(next_);
    globals_ = globals;
    seen_ = true;
    // What a callback drew is in no tile: the frame after it is drawn whole.
    valid_ = readable;
    return damage;
}

DamageClip::DamageClip(ImDrawData& data, const std::vector<PixelBox>& rects) : data_(data) {
    const PixelBox fb = framebuffer_of(data);
    saved_.resize(std::size_t(std::max(data.CmdListsCount, 0)));
    // The cut scissors, turned back into clip rectangles the renderer maps onto exactly those pixels.
    std::vector<ImVector<ImDrawCmd>> cut(saved_.size());
    for (int li = 0; li < data.CmdListsCount && exact_; ++li) {
        const ImDrawList& list = *data.CmdLists[li];
        ImVector<ImDrawCmd>& out = cut[std::size_t(li)];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback != nullptr) {
                out.push_back(cmd);
                continue;
            }
            if (cmd.ElemCount == 0) continue;
            const PixelBox scissor = scissor_of(data, cmd);
            for (const PixelBox& r : rects) {
                const PixelBox box = intersect(scissor, r);
                if (box.empty()) continue;
                ImDrawCmd c = cmd;
                c.ClipRect = ImVec4(float(box.x0) / data.FramebufferScale.x + data.DisplayPos.x,
                                    float(box.y0) / data.FramebufferScale.y + data.DisplayPos.y,
                                    float(box.x1) / data.FramebufferScale.x + data.DisplayPos.x,
                                    float(box.y1) / data.FramebufferScale.y + data.DisplayPos.y);
                DmgGlBox got{};
                const DmgGlBox want{box.x0, fb.y1 - box.y1, box.x1 - box.x0, box.y1 - box.y0};
                if (!dmg_gl_scissor(data, c.ClipRect, fb.y1, got) || !(got == want)) {
                    exact_ = false;
                    break;
                }
                out.push_back(c);
            }
            if (!exact_) break;
        }
    }
    if (!exact_) {
        saved_.clear();
        return;
    }
    for (int li = 0; li < data.CmdListsCount; ++li) {
        saved_[std::size_t(li)].swap(data.CmdLists[li]->CmdBuffer);
        data.CmdLists[li]->CmdBuffer.swap(cut[std::size_t(li)]);
    }
}

DamageClip::~DamageClip() {
    for (std::size_t li = 0; li < saved_.size(); ++li) data_.CmdLists[li]->CmdBuffer.swap(saved_[li]);
}

}  // namespace korvel::ui
