/*
 * Feeds hand-built ImGui draw data to the damage tracker and checks which 64 px tiles it reports
 * as changed. A tracker remembers the frame it was last given, so the tests first track one frame
 * as a baseline and then compare the next with it; the result is either the whole drawable or a
 * few rectangles. The helpers build frames of one or two draw lists without a renderer or an ImGui
 * context. The later tests cover the steps around the tracker: merging tiles into rectangles,
 * working out a command's scissor in pixels, and cutting the commands to the damage for as long as
 * a clip object lives.
 */
#include "ui/kit/damage.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <limits>
#include <string>

namespace korvel::ui {
namespace {

// Does nothing, since it is never called here. Its presence in a command is enough: what a
// callback would draw cannot be read from the list.
void damage_test_callback(const ImDrawList*, const ImDrawCmd*) {}

// Adds a quad over [x0, x1) × [y0, y1) to `list` as a command of its own.
void add_quad(ImDrawList& list, float x0, float y0, float x1, float y1,
              ImU32 col = IM_COL32(200, 200, 200, 255), ImVec4 clip = ImVec4(0, 0, 640, 480)) {
    ImDrawCmd cmd;
    cmd.ClipRect = clip;
    // An invented texture id. No texture is looked up, so a value that can be compared is enough.
    cmd.TextureId = reinterpret_cast<ImTextureID>(std::uintptr_t(1));
    // Both offsets are taken before anything is pushed. The indices below can then count from 0
    // for every quad, as ImGui adds the command's vertex offset to them.
    cmd.VtxOffset = unsigned(list.VtxBuffer.Size);
    cmd.IdxOffset = unsigned(list.IdxBuffer.Size);
    cmd.ElemCount = 6;
    for (int i = 0; i < 4; ++i) {
        ImDrawVert v{};
        // Bit 0 of the index picks the x and bit 1 the y, which gives top left, top right, bottom
        // left, bottom right. The triangles 0-1-2 and 1-3-2 share the diagonal between corners 1
        // and 2.
        v.pos = ImVec2((i & 1) ? x1 : x0, (i >> 1) ? y1 : y0);
        v.uv = ImVec2(0.5f, 0.5f);
        v.col = col;
        list.VtxBuffer.push_back(v);
    }
    for (ImDrawIdx i : {0, 1, 2, 1, 3, 2}) list.IdxBuffer.push_back(i);
    list.CmdBuffer.push_back(cmd);
}

// Makes `data` a 640×480 display drawing the first `count` of `lists`; the target it is drawn into.
FrameTarget display_of(ImDrawData& data, ImDrawList** lists, int count) {
    // The draw data keeps a pointer to the caller's array, so the array and the lists must live as
    // long as it does. At a scale of 1, ImGui coordinates equal pixels.
    data.Valid = true;
    data.CmdListsCount = count;
    data.CmdLists = lists;
    data.DisplaySize = ImVec2(640, 480);
    data.FramebufferScale = ImVec2(1, 1);
    return FrameTarget{640, 480, {0.1f, 0.1f, 0.1f, 1}};
}

// A frame of one draw list in a 640×480 display: quads, each its own command clipped to the display.
struct Frame {
    Frame() : list(nullptr) {
        lists[0] = &list;
        target = display_of(data, lists, 1);
    }
    // The draw data points at the array in this object, and that at the list beside it. A copy
    // would go on pointing into the frame it was copied from.
    Frame(const Frame&) = delete;
    // Adds a quad over [x0, x1) × [y0, y1) as a command of its own.
    void quad(float x0, float y0, float x1, float y1, ImU32 col = IM_COL32(200, 200, 200, 255),
              ImVec4 clip = ImVec4(0, 0, 640, 480)) {
        add_quad(list, x0, y0, x1, y1, col, clip);
    }
    ImDrawList list;
    ImDrawList* lists[1]{};
    ImDrawData data;
    FrameTarget target;
};

// Two quads: one in the first tile, one in the tile at (320, 256).
void two_quads(Frame& f) {
    // The order is relied on below: vertices 0 to 3 and command 0 belong to this quad, vertices 4
    // to 7 and command 1 to the next.
    f.quad(10, 10, 30, 30);
    f.quad(330, 270, 350, 290);
}

struct DamageCase {
    std::string name;
    std::function<void(Frame&)> draw;  // the second frame, after two_quads
    // When this is set the tracker lists no rectangles, so such cases expect an empty list.
    bool everything;
    std::vector<PixelBox> rects;
};

TEST(DamageTracker, DamagesOnlyTheTilesWhosePixelsCanChange) {
    const PixelBox first_tile{0, 0, 64, 64};
    const PixelBox second_tile{320, 256, 384, 320};
    const DamageCase cases[] = {
        {"same frame", two_quads, false, {}},
        {"a colour in the first tile",
         [](Frame& f) {
             two_quads(f);
             f.list.VtxBuffer[1].col = IM_COL32(200, 200, 201, 255);
         },
         false,
         {first_tile}},
        {"a uv in the second tile",
         [](Frame& f) {
             two_quads(f);
             // Vertex 6 is the third corner of the second quad. One changed corner is enough to
             // damage the tile.
             f.list.VtxBuffer[6].uv.x = 0.25f;
         },
         false,
         {second_tile}},
        {"a quad moved into the next tile",
         [](Frame& f) {
             // The old place must be repainted as well as the new one. x = 74 lies in the second
             // tile, so both tiles are damaged and joined into one rectangle 128 px wide.
             f.quad(74, 10, 94, 30);
             f.quad(330, 270, 350, 290);
         },
         false,
         {PixelBox{0, 0, 128, 64}}},
        {"a row appears", [](Frame& f) {
             two_quads(f);
             // x from 10 to 600 touches tiles 0 to 9, and y from 400 to 420 stays in the row that
             // starts at 384, so the damage is one strip of 640 × 64.
             f.quad(10, 400, 600, 420);
         },
         false, {PixelBox{0, 384, 640, 448}}},
        {"the draw order of two overlapping quads",
         [](Frame& f) {
             // A half transparent quad now lies under the second one. The first quad moves to
             // another command and other vertex offsets without looking different, so its tile
             // must stay undamaged.
             f.quad(330, 270, 350, 290, IM_COL32(0, 0, 0, 128));
             f.quad(10, 10, 30, 30);
             f.quad(330, 270, 350, 290);
         },
         false,
         {second_tile}},
        {"a texture",
         [](Frame& f) {
             two_quads(f);
             f.list.CmdBuffer[0].TextureId = reinterpret_cast<ImTextureID>(std::uintptr_t(2));
         },
         false,
         {first_tile}},
        {"a change clipped away",
         [](Frame& f) {
             f.quad(10, 10, 30, 30);
             f.quad(330, 270, 350, 290);
             // The quad starts at 100 and its clip ends at 50, so no pixel of it can show and the
             // added command must not count.
             f.quad(100, 100, 120, 120, IM_COL32(1, 2, 3, 255), ImVec4(0, 0, 50, 50));
         },
         false,
         {}},
        {"a clip rectangle that cuts a quad",
         [](Frame& f) {
             f.quad(10, 10, 30, 30, IM_COL32(200, 200, 200, 255), ImVec4(0, 0, 20, 480));
             f.quad(330, 270, 350, 290);
         },
         false,
         {first_tile}},
        {"the clear colour",
         [](Frame& f) {
             two_quads(f);
             // The clear colour shows wherever nothing is drawn, so there is no tile that can be
             // kept.
             f.target.clear[2] = 0.5f;
         },
         true,
         {}},
        {"the drawable size",
         [](Frame& f) {
             two_quads(f);
             f.target.width = 700;
         },
         true,
         {}},
        {"the display size",
         [](Frame& f) {
             two_quads(f);
             f.data.DisplaySize.y = 400;
         },
         true,
         {}},
        {"the framebuffer scale",
         [](Frame& f) {
             two_quads(f);
             f.data.FramebufferScale = ImVec2(2, 2);
         },
         true,
         {}},
        {"a user callback",
         [](Frame& f) {
             two_quads(f);
             f.list.AddCallback(damage_test_callback, nullptr);
         },
         true,
         {}},
        {"everything changes",
         [](Frame& f) {
             two_quads(f);
             // A nearly transparent quad over the whole display touches every tile. That is
             // reported as everything, not as one rectangle of full size.
             f.quad(0, 0, 640, 480, IM_COL32(0, 0, 0, 10));
         },
         true,
         {}},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        DamageTracker tracker;
        Frame before;
        two_quads(before);
        // A new tracker has nothing to compare with, so its first frame is whole. It also sets the
        // baseline for the frame below.
        EXPECT_TRUE(tracker.track(before.data, before.target).everything);
        // This frame has buffers of its own, so the unchanged case can only pass if contents are
        // compared and not addresses.
        Frame after;
        c.draw(after);
        const Damage d = tracker.track(after.data, after.target);
        EXPECT_EQ(d.everything, c.everything);
        EXPECT_EQ(d.rects, c.rects);
        EXPECT_EQ(d.none(), !c.everything && c.rects.empty());
    }
}

TEST(DamageTracker, InvalidatingOrACallbackDrawsTheNextFrameWhole) {
    DamageTracker tracker;
    Frame f;
    two_quads(f);
    tracker.track(f.data, f.target);
    EXPECT_TRUE(tracker.track(f.data, f.target).none());
    // Invalidating owes two whole frames, not one. settling() stays true until the second has been
    // tracked, and only then can an equal frame come out as no damage.
    tracker.invalidate();
    EXPECT_TRUE(tracker.settling());
    EXPECT_TRUE(tracker.track(f.data, f.target).everything);
    EXPECT_TRUE(tracker.settling());
    EXPECT_TRUE(tracker.track(f.data, f.target).everything);
    EXPECT_FALSE(tracker.settling());
    EXPECT_TRUE(tracker.track(f.data, f.target).none());

    Frame with_callback;
    two_quads(with_callback);
    // The quads come first because AddCallback looks at the list's last command, and a list built
    // by hand starts without one.
    with_callback.list.AddCallback(damage_test_callback, nullptr);
    EXPECT_TRUE(tracker.track(with_callback.data, with_callback.target).everything);
    // What the callback drew is gone in the next frame, wherever it was.
    EXPECT_TRUE(tracker.track(f.data, f.target).everything);
    EXPECT_TRUE(tracker.track(f.data, f.target).none());
}

TEST(DamageTracker, TheFrameAfterAResizeIsDrawnWholeToo) {
    DamageTracker tracker;
    Frame f;
    two_quads(f);
    tracker.track(f.data, f.target);
    Frame g;
    // The drawable and the display change together, as in a real resize. The first frame at the
    // new size and the one after it are both whole.
    g.target.width = g.target.height = 500;
    g.data.DisplaySize = ImVec2(500, 500);
    two_quads(g);
    EXPECT_TRUE(tracker.track(g.data, g.target).everything);
    EXPECT_TRUE(tracker.settling());  // owed even if nothing else changes
    EXPECT_TRUE(tracker.track(g.data, g.target).everything);
    EXPECT_FALSE(tracker.settling());
    EXPECT_TRUE(tracker.track(g.data, g.target).none());
    // The window system's resize event invalidates the screen before the frame of the new size, which
    // may still come at the old one: the frames stay whole until one is drawn at the settled size.
    tracker.invalidate();
    EXPECT_TRUE(tracker.track(g.data, g.target).everything);
    // Going back to the old size is a resize again, so the count of owed frames starts over: three
    // whole frames follow the invalidation here, where two would do at a steady size.
    EXPECT_TRUE(tracker.track(f.data, f.target).everything);
    EXPECT_TRUE(tracker.track(f.data, f.target).everything);
    EXPECT_TRUE(tracker.track(f.data, f.target).none());
}

TEST(DamageTracker, DamageStaysInsideTheDrawable) {
    DamageTracker tracker;
    Frame f;
    f.target.width = 630;  // the last column of tiles is cut
    two_quads(f);
    tracker.track(f.data, f.target);
    Frame g;
    g.target.width = 630;
    two_quads(g);
    g.quad(600, 10, 639, 30);
    const Damage d = tracker.track(g.data, g.target);
    ASSERT_EQ(d.rects.size(), 1u);
    // The quad lies in the tile column from 576 to 640, which the drawable cuts at 630. That
    // leaves 54 of the 64 columns, hence 54 × 64 pixels.
    EXPECT_EQ(d.rects[0], (PixelBox{576, 0, 630, 64}));
    EXPECT_EQ(d.pixels(630, 480), 54 * 64);
}

TEST(DamageTracker, EachCommandsScissorDecidesItsOwnTiles) {
    // Two commands cut the same tile with scissors of their own; only the second one's changes.
    const auto draw = [](Frame& f, float second_clip) {
        f.quad(10, 10, 30, 30, IM_COL32(200, 200, 200, 255), ImVec4(0, 0, 20, 480));
        // The second quad spans 12 to 28, so moving its clip from 25 to 26 uncovers one more
        // column of it. Neither quad's vertices change, and the first command stays equal, so the
        // difference lies in this scissor alone.
        f.quad(12, 12, 28, 28, IM_COL32(90, 90, 90, 255), ImVec4(0, 0, second_clip, 480));
    };
    DamageTracker tracker;
    Frame f;
    draw(f, 25);
    tracker.track(f.data, f.target);
    EXPECT_TRUE(tracker.track(f.data, f.target).none());
    Frame g;
    draw(g, 26);
    const Damage d = tracker.track(g.data, g.target);
    EXPECT_EQ(d.rects, (std::vector<PixelBox>{{0, 0, 64, 64}}));
}

TEST(DamageTracker, ATriangleWithACornerAtNoFinitePlaceMayDrawAnywhereInItsScissor) {
    const auto draw = [](Frame& f, ImU32 col) {
        two_quads(f);
        f.quad(10, 10, 30, 30, col, ImVec4(0, 0, 200, 100));
        // Moves the last corner of the third quad to infinity. Its second triangle then has no
        // usable bounds, and its scissor is the one limit left on where it may draw.
        f.list.VtxBuffer.back().pos.x = std::numeric_limits<float>::infinity();
    };
    DamageTracker tracker;
    Frame f;
    draw(f, IM_COL32(1, 2, 3, 255));
    tracker.track(f.data, f.target);
    Frame g;
    draw(g, IM_COL32(1, 2, 4, 255));
    const Damage d = tracker.track(g.data, g.target);
    EXPECT_FALSE(d.everything);
    // The scissor of 200 × 100 reaches into four columns and two rows of tiles, so 256 × 128 is
    // damaged. The rest of the display is still left alone.
    EXPECT_EQ(d.rects, (std::vector<PixelBox>{{0, 0, 256, 128}}));
}

// Two lists in a 640×480 display, as two windows: a quad in the first tile, and one in the tile at
// (320, 256) that a change can move, recolour or cut.
struct TwoLists {
    TwoLists() {
        // The array order is the drawing order: the front list is painted over the back one.
        lists[0] = &back;
        lists[1] = &front;
        target = display_of(data, lists, 2);
        add_quad(back, 10, 10, 30, 30);
        add_quad(front, 330, 270, 350, 290);
    }
    TwoLists(const TwoLists&) = delete;
    ImDrawList back{nullptr};
    ImDrawList front{nullptr};
    ImDrawList* lists[2]{};
    ImDrawData data;
    FrameTarget target;
};

TEST(DamageTracker, AListDrawnAgainUnchangedKeepsItsTilesAndAChangedOneIsReadAgain) {
    const PixelBox first_tile{0, 0, 64, 64};
    const PixelBox second_tile{320, 256, 384, 320};
    struct Case {
        std::string name;
        std::function<void(TwoLists&)> change;
        std::vector<PixelBox> rects;
    };
    const auto texture = [](std::uintptr_t id) { return reinterpret_cast<ImTextureID>(id); };
    // Some of the changes need working out. Setting index 5 to 0 turns the triangle 1-3-2 into
    // 1-3-0. ClipRect.w is the bottom edge, so 280 cuts the quad from 270 to 290 in half. An
    // ElemCount of 3 drops the second triangle. The added quad at y 300 to 310 lies in the tile
    // row from 256 to 320.
    const Case cases[] = {
        {"nothing", [](TwoLists&) {}, {}},
        {"a position", [](TwoLists& f) { f.front.VtxBuffer[3].pos.x = 351; }, {second_tile}},
        {"a uv", [](TwoLists& f) { f.front.VtxBuffer[0].uv.y = 0.25f; }, {second_tile}},
        {"a colour",
         [](TwoLists& f) { f.front.VtxBuffer[2].col = IM_COL32(200, 200, 201, 255); },
         {second_tile}},
        {"an index", [](TwoLists& f) { f.front.IdxBuffer[5] = 0; }, {second_tile}},
        {"the clip rectangle", [](TwoLists& f) { f.front.CmdBuffer[0].ClipRect.w = 280; }, {second_tile}},
        {"the texture", [&](TwoLists& f) { f.front.CmdBuffer[0].TextureId = texture(2); }, {second_tile}},
        {"the count of indices", [](TwoLists& f) { f.front.CmdBuffer[0].ElemCount = 3; }, {second_tile}},
        {"the first list's colour",
         [](TwoLists& f) { f.back.VtxBuffer[0].col = IM_COL32(1, 2, 3, 255); },
         {first_tile}},
        {"a command more, in a tile of its own",
         [](TwoLists& f) { add_quad(f.front, 10, 300, 30, 310); },
         {PixelBox{0, 256, 64, 320}}},
        {"the lists in the other order, where they do not overlap",
         [](TwoLists& f) { std::swap(f.lists[0], f.lists[1]); },
         {}},
        {"the second list gone", [](TwoLists& f) { f.data.CmdListsCount = 1; }, {second_tile}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DamageTracker tracker;
        TwoLists first;
        tracker.track(first.data, first.target);
        // The lists are tracked twice before the change, so the changed frame also follows one in
        // which nothing had to be repainted.
        ASSERT_TRUE(tracker.track(first.data, first.target).none());
        TwoLists changed;
        c.change(changed);
        const Damage d = tracker.track(changed.data, changed.target);
        EXPECT_FALSE(d.everything);
        EXPECT_EQ(d.rects, c.rects);
        // Back to the first frame: the same tiles change back, and then nothing.
        EXPECT_EQ(tracker.track(first.data, first.target).rects, c.rects);
        EXPECT_TRUE(tracker.track(first.data, first.target).none());
    }
}

TEST(DamageTracker, ListsDrawnInAnotherOrderDamageWhereTheyOverlap) {
    // Puts a quad from the back list around the front list's quad, both within the tile at (320,
    // 256). Which of them is on top then decides the pixels.
    const auto overlapping = [](TwoLists& f) { add_quad(f.back, 320, 260, 360, 300); };
    DamageTracker tracker;
    TwoLists f;
    overlapping(f);
    tracker.track(f.data, f.target);
    TwoLists g;
    overlapping(g);
    // Swaps the entries in the array that the draw data points to. The lists keep their contents,
    // so the order is the only difference.
    std::swap(g.lists[0], g.lists[1]);
    EXPECT_EQ(tracker.track(g.data, g.target).rects, (std::vector<PixelBox>{{320, 256, 384, 320}}));
}

TEST(DamageTracker, KeptTilesOfAListFollowTheDrawableAndTheCallbacks) {
    DamageTracker tracker;
    TwoLists f;
    tracker.track(f.data, f.target);
    EXPECT_TRUE(tracker.track(f.data, f.target).none());
    // A new clear colour or scale changes every tile; the lists' kept tiles are made again for it.
    TwoLists g;
    g.target.clear[0] = 0.2f;
    EXPECT_TRUE(tracker.track(g.data, g.target).everything);
    EXPECT_TRUE(tracker.track(g.data, g.target).everything);
    EXPECT_TRUE(tracker.track(g.data, g.target).none());
    TwoLists moved;
    // The clear colour has to match the frame before, or this one would be whole for that reason
    // and say nothing about the list.
    moved.target.clear[0] = 0.2f;
    // One corner goes up from 270 to 200, which stretches its triangle into the tile row from 192
    // to 256. Damage covers that row and the old one, 192 to 320.
    moved.front.VtxBuffer[0].pos.y = 200;
    EXPECT_EQ(tracker.track(moved.data, moved.target).rects, (std::vector<PixelBox>{{320, 192, 384, 320}}));
    // A list that calls back is unreadable every time it is drawn, kept or not.
    TwoLists with_callback;
    with_callback.target.clear[0] = 0.2f;
    with_callback.back.AddCallback(damage_test_callback, nullptr);
    EXPECT_TRUE(tracker.track(with_callback.data, with_callback.target).everything);
    EXPECT_TRUE(tracker.track(with_callback.data, with_callback.target).everything);
    // The callback is gone, but what it may have drawn is still on the screen, so one more whole
    // frame is due before the tiles can be compared again.
    EXPECT_TRUE(tracker.track(g.data, g.target).everything);
    EXPECT_TRUE(tracker.track(g.data, g.target).none());
}

TEST(MergeTiles, CoversEveryDamagedTileWithFewDisjointRectangles) {
    struct MergeCase {
        std::string name;
        int columns, rows;
        // Tile positions as column and row. An empty list stands for the checkerboard, which the
        // loop below fills in.
        std::vector<std::pair<int, int>> damaged;
        std::size_t expected;  // rectangles
    };
    const MergeCase cases[] = {
        {"one tile", 8, 6, {{3, 2}}, 1},
        {"a block", 8, 6, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}, 1},
        {"two apart", 8, 6, {{0, 0}, {7, 5}}, 2},
        {"a column of value cells", 8, 6, {{5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}}, 1},
        {"scattered", 8, 6, {{0, 0}, {2, 1}, {4, 2}, {6, 3}, {1, 4}, {3, 5}, {7, 0}, {5, 5}}, 4},
        {"a checkerboard", 25, 16, {}, 4},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> damaged(std::size_t(c.columns * c.rows), 0);
        for (auto [x, y] : c.damaged) damaged[std::size_t(y * c.columns + x)] = 1;
        if (c.damaged.empty())
            for (int y = 0; y < c.rows; ++y)
                for (int x = (y & 1); x < c.columns; x += 2) damaged[std::size_t(y * c.columns + x)] = 1;
        // The rectangles come back in tiles, not pixels. With 4 as the last argument, the 8
        // scattered tiles and the 200 of the checkerboard both end up in 4 rectangles.
        const std::vector<PixelBox> rects = merge_tiles(damaged, c.columns, c.rows, 4);
        EXPECT_EQ(rects.size(), c.expected);
        // Overlap matters because commands are drawn once for each rectangle they meet: a
        // translucent quad would be blended twice where two rectangles overlap.
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j) EXPECT_TRUE(intersect(rects[i], rects[j]).empty());
        // Checks one direction only. A rectangle may also cover undamaged tiles, which is the
        // price of having so few.
        for (int y = 0; y < c.rows; ++y)
            for (int x = 0; x < c.columns; ++x) {
                if (!damaged[std::size_t(y * c.columns + x)]) continue;
                bool covered = false;
                for (const PixelBox& r : rects) covered |= x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                EXPECT_TRUE(covered) << x << "," << y;
            }
    }
    EXPECT_TRUE(merge_tiles(std::vector<std::uint8_t>(12, 0), 4, 3, 4).empty());
}

TEST(ScissorOf, FollowsTheRenderersTruncation) {
    Frame f;
    ImDrawCmd cmd;
    // The height is truncated as well, int(10.5) = 10, so counting from the top the box covers
    // rows 11 to 21 and columns 0 to 9. Rounding the edges outwards would give another box.
    cmd.ClipRect = ImVec4(0.5f, 10.25f, 10.4f, 20.75f);
    // The renderer's box starts at int(0.5) and is int(9.9) wide; bottom-up y is int(480 - 20.75).
    EXPECT_EQ(scissor_of(f.data, cmd), (PixelBox{0, 480 - 459 - 10, 9, 480 - 459}));
    // A clip rectangle reaching past the display on every side is cut to it, so the box never
    // leaves the drawable.
    cmd.ClipRect = ImVec4(-20, -20, 1000, 1000);
    EXPECT_EQ(scissor_of(f.data, cmd), (PixelBox{0, 0, 640, 480}));
    cmd.ClipRect = ImVec4(30, 30, 30, 40);
    EXPECT_TRUE(scissor_of(f.data, cmd).empty());
}

TEST(DamageClip, CutsCommandsToTheRectanglesAndPutsThemBack) {
    Frame f;
    f.quad(10, 10, 30, 30);
    // The fractional clip truncates to columns 0 to 400 and rows 0 to 300. It holds the first
    // rectangle whole but cuts the second at row 300.
    f.quad(330, 270, 350, 290, IM_COL32(1, 1, 1, 255), ImVec4(0.5f, 0, 400.5f, 300));
    f.quad(500, 400, 520, 420);
    f.list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    // A copy to compare with later, since the clip rewrites the list's own command buffer while it
    // lives.
    const ImVector<ImDrawCmd> original = f.list.CmdBuffer;
    const std::vector<PixelBox> rects{{0, 0, 64, 64}, {320, 256, 384, 320}};
    {
        DamageClip clip(f.data, rects);
        ASSERT_TRUE(clip.exact());
        // Each command once per rectangle its scissor meets, in draw order; the reset kept.
        ASSERT_EQ(f.list.CmdBuffer.Size, 7);
        // Two entries for each of the three quads, so i / 2 below finds the source command. The
        // first quad is repeated for the second rectangle although it lies outside it: the scissor
        // is what counts, not the vertices. The reset makes the seventh command, and the empty one
        // AddCallback opens after it is dropped.
        const PixelBox expected[] = {rects[0], rects[1], rects[0], {320, 256, 384, 300}, rects[0], rects[1]};
        for (int i = 0; i < 6; ++i) {
            // Read back through scissor_of, because the clip rectangle that was written must still
            // give the exact pixel box after the renderer's truncation.
            EXPECT_EQ(scissor_of(f.data, f.list.CmdBuffer[i]), expected[i]) << i;
            EXPECT_EQ(f.list.CmdBuffer[i].VtxOffset, original[i / 2].VtxOffset) << i;
        }
        EXPECT_EQ(f.list.CmdBuffer[6].UserCallback, ImDrawCallback_ResetRenderState);
    }
    {
        // A rectangle none of the scissors meets leaves nothing to draw.
        Frame g;
        g.quad(10, 10, 30, 30, IM_COL32(1, 1, 1, 255), ImVec4(0, 0, 40, 40));
        DamageClip clip(g.data, {PixelBox{64, 64, 128, 128}});
        EXPECT_TRUE(clip.exact());
        EXPECT_EQ(g.list.CmdBuffer.Size, 0);
    }
    // The clip went out of scope at the end of its block, and its destructor has put the commands
    // back. Count, clip and element count must be as before, so the same draw data can be used
    // again.
    ASSERT_EQ(f.list.CmdBuffer.Size, original.Size);
    for (int i = 0; i < original.Size; ++i) {
        EXPECT_EQ(f.list.CmdBuffer[i].ClipRect.x, original[i].ClipRect.x);
        EXPECT_EQ(f.list.CmdBuffer[i].ElemCount, original[i].ElemCount);
    }
}

}  // namespace
}  // namespace korvel::ui
