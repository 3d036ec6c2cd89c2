// Text fields: the frame's looks, the editor's placement, typing, focus, password masking and the
// clearing of the editor's copy of a password, and keys a shortcut took.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "korvel/core/wipe.hpp"
#include "model/chrome/shortcuts.hpp"
#include "ui/kit/controls.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/text_field.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

using testing::kInf;

using testing::fills_at;
using testing::strokes_at;

// Moves each edge outward by the given amount, so the size grows by twice that. Grown by 2, a
// field's rect is the rect of its halo: 10, 20, 100, 32 becomes 8, 18, 104, 36.
Rect grown(const Rect& r, float by) {
    return Rect{r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

// The clipboard of the test's GUI context.
struct Clipboard {
    std::string text;
    // Needs a current GUI context, so it is built after the harness. The context keeps a pointer
    // to this object, which must therefore stay where it is while the clipboard is in use.
    Clipboard() {
        ImGuiIO& io = ImGui::GetIO();
        io.ClipboardUserData = this;
        // The toolkit takes plain function pointers, so the lambdas capture nothing and find the
        // object through the user data.
        io.SetClipboardTextFn = [](void* user, const char* t) { static_cast<Clipboard*>(user)->text = t; };
        io.GetClipboardTextFn = [](void* user) { return static_cast<Clipboard*>(user)->text.c_str(); };
    }
};

// A chord with Ctrl held, as the toolkit sees it.
void ctrl_key(KitHarness& h, ImGuiKey k) {
    ImGui::GetIO().KeyCtrl = true;
    h.key(k);
    // Released at once, so that text typed later is not taken for a chord.
    ImGui::GetIO().KeyCtrl = false;
}

// The glyph quads the toolkit drew inside `area` in the last frame: four vertices in a row forming an
// axis-aligned rectangle textured from the font atlas (not from its white pixel).
struct Glyphs {
    // The three lists run in parallel, one entry a glyph: its left edge, its right edge and the
    // atlas position of its first corner.
    std::vector<float> left, right;
    std::vector<ImVec2> uv;
};
Glyphs glyphs_in(const Rect& area) {
    Glyphs out;
    const ImDrawData* dd = ImGui::GetDrawData();
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    for (int l = 0; l < dd->CmdListsCount; ++l) {
        const ImDrawList* list = dd->CmdLists[l];
        // Fewer than four vertices left cannot form a quad, and an empty list ends the loop at
        // once.
        for (int i = 0; i + 3 < list->VtxBuffer.Size;) {
            const ImDrawVert* v = &list->VtxBuffer[i];
            const bool textured = !(v[0].uv.x == white.x && v[0].uv.y == white.y);
            // The corners run clockwise from the top left: the first two share a y, the next two
            // an x, and so on round. The last two conditions reject quads that are empty or
            // flipped.
            const bool quad = v[0].pos.y == v[1].pos.y && v[1].pos.x == v[2].pos.x &&
                              v[2].pos.y == v[3].pos.y && v[3].pos.x == v[0].pos.x &&
                              v[0].uv.y == v[1].uv.y && v[1].uv.x == v[2].uv.x && v[0].pos.x < v[1].pos.x &&
                              v[0].pos.y < v[2].pos.y;
            if (!textured || !quad) {
                // Other shapes may have a vertex count that is not a multiple of four, so the
                // search moves on by one vertex until it meets the next quad.
                ++i;
                continue;
            }
            // The step comes before the area test: its continue would otherwise look at the same
            // quad forever.
            i += 4;
            // The whole glyph must lie inside the area, with one pixel of slack on each side.
            if (v[0].pos.x < area.x - 1 || v[2].pos.x > area.x + area.width + 1 || v[0].pos.y < area.y - 1 ||
                v[2].pos.y > area.y + area.height + 1)
                continue;
            out.left.push_back(v[0].pos.x);
            out.right.push_back(v[2].pos.x);
            out.uv.push_back(v[0].uv);
        }
    }
    return out;
}

TEST(TextFieldFrame, LooksByState) {
    // primary x 0.3 in the dark theme, premultiplied.
    EXPECT_EQ(text_field_frame_look(dark_theme, true, false).halo, (Color32{16, 35, 72, 77}));
    for (const ThemeColors* t : {&dark_theme, &light_theme}) {
        SCOPED_TRACE(t->dark);
        const Color32 p = t->primary, d = t->danger;
        // Without focus there is no halo; the outline alone tells an ordinary field from one in
        // error.
        EXPECT_EQ(text_field_frame_look(*t, false, false), (TextFieldFrameLook{t->outline, std::nullopt}));
        const TextFieldFrameLook active = text_field_frame_look(*t, true, false);
        EXPECT_EQ(active.outline, p);
        ASSERT_TRUE(active.halo);
        // 255 * 0.3 is 76.5, rounded to 77. The colour channels are scaled by the same factor,
        // hence the tolerance of half a step.
        EXPECT_EQ(active.halo->a, 77);
        EXPECT_NEAR(active.halo->r, p.r * 0.3, 0.5);
        EXPECT_EQ(text_field_frame_look(*t, false, true), (TextFieldFrameLook{d, std::nullopt}));
        const TextFieldFrameLook error_active = text_field_frame_look(*t, true, true);
        EXPECT_EQ(error_active.outline, d);
        ASSERT_TRUE(error_active.halo);
        // The error halo is fainter than the normal one: 255 * 0.25 is 63.75, rounded to 64.
        EXPECT_EQ(error_active.halo->a, 64);
        EXPECT_NEAR(error_active.halo->g, d.g * 0.25, 0.5);
    }
}

TEST(TextFieldGeometry, WidthsAndEditorAreas) {
    // An infinite or NaN width means "take what is available", here 300; a finite width is used as
    // given.
    EXPECT_FLOAT_EQ(text_field_width(kInf, 300), 300);
    EXPECT_FLOAT_EQ(text_field_width(std::nanf(""), 300), 300);
    EXPECT_FLOAT_EQ(text_field_width(92, 300), 92);
    // The editor is inset by 10 at the left and right and by 1 at the top and bottom: 200 - 20 =
    // 180 and 32 - 2 = 30.
    EXPECT_EQ(form_editor_rect(Rect{10, 20, 200, 32}), (Rect{20, 21, 180, 30}));
    // Caption 30 wide: from 10 + 10 + 30 + 8 to the right edge − 8.
    EXPECT_EQ(compact_editor_rect(Rect{10, 20, 120, 30}, 30), (Rect{58, 21, 64, 28}));
    EXPECT_FLOAT_EQ(right_aligned_padding(64, 20), 44);
    // Text wider than its area gets no padding, where 64 - 80 would give -16.
    EXPECT_FLOAT_EQ(right_aligned_padding(64, 80), 0);
    EXPECT_EQ(text_field_halo_rect(Rect{10, 20, 100, 32}), (Rect{8, 18, 104, 36}));
}

// One form field whose settings a test can change between frames. The text and the last response
// live here, outside the draw call, so they carry over from frame to frame.
struct FormScene {
    std::string text;
    std::string placeholder = "Host";
    float width = kInf;
    bool password = false;
    bool error = false;
    bool shown = true;
    bool monospace = false;
    Response r;
    int changes = 0;
    void draw(Ui& ui) {
        // A hidden field is not submitted at all, and the response keeps the values of the last
        // frame that drew it.
        if (!shown) return;
        Ui col = ui.child(Rect{40, 40, 400, 300}, Flow::TopDown, 1);
        r = form_text_field(col, text, placeholder, monospace, width, password, error);
        // Counts the frames that reported a change, not the characters typed.
        if (r.changed) ++changes;
    }
};

TEST(FormTextField, IdleFocusedAndTypedInBothThemes) {
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        // The theme is set before the harness is built, so its first frame already uses it.
        set_dark_mode(theme->dark);
        SCOPED_TRACE(theme->dark ? "dark" : "light");
        KitHarness h;
        FormScene s;
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frame();
        const Rect r = h.require("Host").rect;
        EXPECT_EQ(r, (Rect{40, 40, 400, 32}));  // the available width
        ASSERT_EQ(fills_at(h, r).size(), 1u);
        EXPECT_EQ(fills_at(h, r)[0].color, theme->fill_input);
        EXPECT_FLOAT_EQ(fills_at(h, r)[0].radius, 6);
        ASSERT_EQ(strokes_at(h, r).size(), 1u);
        EXPECT_EQ(strokes_at(h, r)[0].color, theme->outline);
        // No fill at the grown rect means no halo while the field is idle.
        EXPECT_TRUE(fills_at(h, grown(r, 2)).empty());
        EXPECT_FALSE(s.r.has_focus);
        // The placeholder is the editor's: its glyphs sit in the editor area, from its left edge.
        const Glyphs hint = glyphs_in(form_editor_rect(r));
        // Four glyphs for the four letters of "Host". The tolerance below leaves room for the
        // blank space a glyph has at its side.
        ASSERT_EQ(hint.left.size(), 4u);
        EXPECT_NEAR(hint.left[0], r.x + 10, 1.5);

        h.click("Host");
        EXPECT_TRUE(s.r.has_focus);
        EXPECT_EQ(strokes_at(h, r).at(0).color, theme->primary);
        const auto halo = fills_at(h, grown(r, 2));
        ASSERT_EQ(halo.size(), 1u);
        EXPECT_EQ(halo[0].color, *text_field_frame_look(*theme, true, false).halo);
        // The halo reaches 2 beyond the frame, so its corner radius is 6 + 2.
        EXPECT_FLOAT_EQ(halo[0].radius, 8);
        // The pointer is still over the field after the click, so the text cursor shows.
        EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_TextInput);

        h.type("plc-1");
        EXPECT_EQ(s.text, "plc-1");
        EXPECT_TRUE(s.r.changed);
        // The change is reported only in the frame where the text arrived; a frame without input
        // clears it.
        h.frame();
        EXPECT_FALSE(s.r.changed);
        // Five glyphs for "plc-1" and none besides, so the placeholder is gone.
        EXPECT_EQ(glyphs_in(form_editor_rect(r)).left.size(), 5u);

        // A click elsewhere ends the edit: the idle look again.
        h.move_to(Point{900, 800});
        h.press();
        h.release();
        EXPECT_FALSE(s.r.has_focus);
        EXPECT_EQ(strokes_at(h, r).at(0).color, theme->outline);
        // The five characters count as one change, and losing the focus adds none.
        EXPECT_EQ(s.changes, 1);
    }
    // Other tests here compare with the dark theme without setting it, so it is put back.
    set_dark_mode(true);
}

TEST(FormTextField, GivenWidthAndTheErrorLook) {
    KitHarness h;
    FormScene s;
    s.width = 92;
    s.error = true;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    const Rect r = h.require("Host").rect;
    // The given width wins over the 400 that the column has to offer.
    EXPECT_FLOAT_EQ(r.width, 92);
    // Red without focus, and a red halo instead of the blue one with it.
    EXPECT_EQ(strokes_at(h, r).at(0).color, dark_theme.danger);
    EXPECT_TRUE(fills_at(h, grown(r, 2)).empty());
    h.click("Host");
    ASSERT_TRUE(s.r.has_focus);
    EXPECT_EQ(strokes_at(h, r).at(0).color, dark_theme.danger);
    EXPECT_EQ(fills_at(h, grown(r, 2)).at(0).color, *text_field_frame_look(dark_theme, true, true).halo);
}

TEST(FormTextField, ADisabledAreaFadesTheFieldAndTakesNoTyping) {
    KitHarness h;
    std::string text = "502";
    Response r;
    h.scene([&](Ui& ui) {
        Ui area = ui.child(Rect{40, 40, 400, 300}, Flow::TopDown, 1);
        // The area is disabled before the field is made in it, so the field inherits the state.
        area.set_enabled(false);
        r = form_text_field(area, text, "Port", true, 120);
    });
    h.frame();
    h.click("Port");
    h.type("9");
    EXPECT_EQ(text, "502");
    EXPECT_FALSE(r.has_focus);
    const Rect field = h.require("Port").rect;
    // The frame must fade by the toolkit's own factor for disabled items.
    EXPECT_FLOAT_EQ(fills_at(h, field).at(0).opacity, ImGui::GetStyle().DisabledAlpha);
}

TEST(FormTextField, FocusRequestTakesTheKeyboardWithoutAClick) {
    KitHarness h;
    FormScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    // The field's id comes from its response, so one frame has to run before the focus can be
    // requested.
    request_text_focus(h.kit(), s.r.id);
    h.frames(2);
    ASSERT_TRUE(s.r.has_focus);
    h.type("10.0.0.5");
    EXPECT_EQ(s.text, "10.0.0.5");
}

TEST(FormTextField, PasswordShowsMasksReturnsTheTextAndCopiesNothing) {
    KitHarness h;
    Clipboard clip;
    FormScene s;
    s.password = true;
    s.placeholder = "Password";
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    h.click("Password");
    h.type("hunter2");
    h.frame();
    EXPECT_EQ(s.text, "hunter2");  // the caller gets the real text
    const Rect editor = form_editor_rect(h.require("Password").rect);
    const Glyphs g = glyphs_in(editor);
    // The count is asserted first, because the loop over the glyphs would pass if there were none.
    ASSERT_EQ(g.uv.size(), 7u);
    // A glyph is recognised by its place in the font atlas: matching the asterisk's corner shows
    // that a mask was drawn and not a letter of the password.
    const ImFontGlyph* star = font(Family::Proportional, 13)->FindGlyph('*');
    for (const ImVec2& uv : g.uv) {
        EXPECT_FLOAT_EQ(uv.x, star->U0);
        EXPECT_FLOAT_EQ(uv.y, star->V0);
    }

    ctrl_key(h, ImGuiKey_A);
    ctrl_key(h, ImGuiKey_C);
    EXPECT_EQ(clip.text, "");
    ctrl_key(h, ImGuiKey_X);
    EXPECT_EQ(clip.text, "");
    // Cutting must not delete either: the text is still whole after Ctrl+X.
    EXPECT_EQ(s.text, "hunter2");

    // The same keys copy from a plain field: the test would see a copy.
    s.password = false;
    // One frame runs with the field as plain text before the keys arrive.
    h.frame();
    ctrl_key(h, ImGuiKey_A);
    ctrl_key(h, ImGuiKey_C);
    EXPECT_EQ(clip.text, "hunter2");
}

// What the toolkit's editing state holds: every byte of its buffers, capacity included.
bool editor_state_holds(std::string_view secret) {
    // The toolkit has one such state per context, shared by its text inputs, so what one field
    // leaves there outlives that field.
    const ImGuiInputTextState& st = GImGui->InputTextState;
    // Reads up to the capacity, not the size, because bytes past the end of the current text may
    // still hold an earlier one.
    const std::string a(st.TextA.Data, st.TextA.Data + st.TextA.Capacity);
    const std::string init(st.InitialTextA.Data, st.InitialTextA.Data + st.InitialTextA.Capacity);
    std::string w;
    // The wide characters are narrowed to one byte each, which is enough to find a secret in plain
    // ASCII.
    for (int i = 0; i < st.TextW.Capacity; ++i) w.push_back(char(st.TextW.Data[i]));
    return a.find(secret) != std::string::npos || init.find(secret) != std::string::npos ||
           w.find(secret) != std::string::npos;
}

// Stricter than a search for one secret: each byte of the three buffers must be zero. Buffers with
// no capacity pass.
bool editor_state_zeroed() {
    const ImGuiInputTextState& st = GImGui->InputTextState;
    for (int i = 0; i < st.TextA.Capacity; ++i)
        if (st.TextA.Data[i] != 0) return false;
    for (int i = 0; i < st.InitialTextA.Capacity; ++i)
        if (st.InitialTextA.Data[i] != 0) return false;
    for (int i = 0; i < st.TextW.Capacity; ++i)
        if (st.TextW.Data[i] != 0) return false;
    // An id of 0 ties the state to no field, and an undo point of 0 leaves no edit to undo.
    return st.ID == 0 && st.CurLenA == 0 && st.Stb.undostate.undo_point == 0;
}

TEST(FormTextField, PasswordLeavesNoCopyInTheEditorWhenItClosesOrLosesTheFocus) {
    // The two ways an edit ends: the field is no longer drawn, or it is still drawn but a click
    // elsewhere takes its focus.
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "closed" : "focus lost");
        KitHarness h;
        FormScene s;
        s.password = true;
        // The field starts with text in it, so the editor has initial contents to hold besides
        // what is typed. "old" plus "-hunter2", less the last character, gives "old-hunter".
        s.text = "old";
        s.placeholder = "Password";
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frame();
        h.click("Password");
        h.type("-hunter2");
        h.key(ImGuiKey_Backspace);  // the undo record keeps what was deleted
        h.frame();
        ASSERT_EQ(s.text, "old-hunter");
        // Proves that the search can find the secret while the field is being edited; without this
        // the checks after the wipe would mean little.
        ASSERT_TRUE(editor_state_holds("hunter"));
        if (close) {
            s.shown = false;
            // The field is not drawn in this frame, so the wipe has to happen without a call for
            // the field itself.
            h.frame();
        } else {
            h.move_to(Point{900, 800});
            h.press();
            h.release();
            EXPECT_FALSE(s.r.has_focus);
        }
        EXPECT_FALSE(editor_state_holds("hunter"));
        EXPECT_TRUE(editor_state_zeroed());
        // The owner clears its own copy.
        core::wipe_string(s.text);
        EXPECT_TRUE(s.text.empty());
    }
}

TEST(FormTextField, PlainFieldKeepsItsEditorState) {
    KitHarness h;
    FormScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    h.click("Host");
    h.type("plc-7");
    // Closed in the same way as the password field above, so the two tests differ in the kind of
    // field.
    s.shown = false;
    h.frame();
    EXPECT_TRUE(editor_state_holds("plc-7"));  // only passwords are wiped
}

TEST(CompactTextField, CaptionThenRightAlignedMonospaceText) {
    KitHarness h;
    std::string text = "40001";
    Response r;
    h.scene([&](Ui& ui) {
        Ui col = ui.child(Rect{40, 40, 400, 300}, Flow::TopDown, 1);
        r = compact_text_field(col, "first", text, 92);
    });
    h.frame();
    const Rect field = h.require("first").rect;
    EXPECT_EQ(field, (Rect{40, 40, 92, 30}));
    const PaintOp caption = h.texts("first").at(0);
    // The column starts at x 40 and the caption is inset by 10.
    EXPECT_FLOAT_EQ(caption.a.x, 50);
    EXPECT_EQ(caption.color, dark_theme.text_faint);
    EXPECT_FLOAT_EQ(caption.font_size, 11);
    // Where the editor starts depends on the measured width of the caption, so the area is taken
    // from what was drawn.
    const Rect editor = compact_editor_rect(field, caption.rect.width);
    // Finds the right edge of the last glyph and compares it with the editor's right edge. The
    // exact count comes first, so missing or extra glyphs cannot hide behind a good alignment.
    auto check_right = [&](std::size_t chars) {
        const Glyphs g = glyphs_in(editor);
        ASSERT_EQ(g.right.size(), chars);
        float right = 0;
        for (float x : g.right) right = std::max(right, x);
        EXPECT_NEAR(right, editor.x + editor.width, 2.0);
    };
    check_right(5);
    EXPECT_EQ(strokes_at(h, field).at(0).color, dark_theme.outline);

    h.click("first");
    ASSERT_TRUE(r.has_focus);
    // Selecting everything makes the next character replace "40001" instead of adding to it.
    ctrl_key(h, ImGuiKey_A);
    h.type("7");
    h.frame();
    EXPECT_EQ(text, "7");
    check_right(1);
    h.type("12");
    // "12" lands after the "7", and the text must be aligned afresh for its new length.
    h.frame();
    EXPECT_EQ(text, "712");
    check_right(3);
}

TEST(SearchTextField, GlyphThenEditorPastIt) {
    // 28 goes to the glyph on the left and 8 to the margin on the right: 200 - 28 - 8 = 164.
    EXPECT_EQ(search_editor_rect(Rect{10, 20, 200, 28}), (Rect{38, 21, 164, 26}));
    // A field too narrow for both would get 20 - 36 = -16, so the width stops at 0.
    EXPECT_EQ(search_editor_rect(Rect{10, 20, 20, 28}), (Rect{38, 21, 0, 26}));
    KitHarness h;
    std::string text;
    Response r;
    h.scene([&](Ui& ui) {
        Ui col = ui.child(Rect{40, 40, 400, 300}, Flow::TopDown, 1);
        r = search_text_field(col, text, "Find", kInf);
    });
    h.frame();
    const Rect field = h.require("Find").rect;
    EXPECT_EQ(field, (Rect{40, 40, 400, 28}));
    const auto icons = h.texts(std::string(icon::search));
    ASSERT_EQ(icons.size(), 1u);
    // The glyph is centred 15 from the field's left edge: 40 + 15 = 55.
    EXPECT_NEAR(icons[0].rect.x + icons[0].rect.width / 2, 55, 1);
    EXPECT_EQ(icons[0].color, dark_theme.text_faint);
    EXPECT_EQ(glyphs_in(search_editor_rect(field)).left.size(), 4u);  // the placeholder, past the glyph
    h.click("Find");
    h.type("ab");
    h.frame();
    EXPECT_EQ(text, "ab");
    EXPECT_TRUE(r.has_focus);
}

// ---- Keys a shortcut took ----

KeyPress press(Key k, bool ctrl, bool shift = false, bool alt = false) {
    KeyPress p;
    p.key = k;
    p.ctrl = ctrl;
    p.shift = shift;
    p.alt = alt;
    return p;
}

TEST(FieldKeyMask, TheTableTakesNoKeyATextFieldEditsWith) {
    // Home/End and the editing chords belong to the field: no shortcut takes them.
    std::vector<KeyPress> presses{press(Key::Home, false),       press(Key::End, false),
                                  press(Key::Home, false, true), press(Key::ArrowLeft, false),
                                  press(Key::ArrowRight, false), press(Key::Other, true),
                                  press(Key::K, false),          press(Key::Digit1, false),
                                  press(Key::Enter, false),      press(Key::Escape, false)};
    // Takes the list by reference and marks the presses it uses as consumed, so each press can be
    // checked afterwards.
    const app::ShortcutHits hits = app::take_shortcuts(presses);
    EXPECT_EQ(hits, app::ShortcutHits{});
    for (const KeyPress& p : presses) EXPECT_FALSE(p.consumed);
    testing::HeadlessGui gui;
    // Presses that nobody consumed hide nothing from the field, so the mask stays empty.
    EXPECT_EQ(field_key_mask(presses), FieldKeyMask{});
}

// A switch above a text field, so that a key meant for one can be seen to reach the other. The
// switch comes first and is what Tab reaches first.
struct MaskScene {
    FormScene field;
    bool on = false;
    int flips = 0;
    void draw(Ui& ui) {
        Ui col = ui.child(Rect{40, 40, 400, 300}, Flow::TopDown, 1);
        if (toggle_switch(col, on, "Live plant", "").changed) ++flips;
        field.r = form_text_field(col, field.text, field.placeholder, false, kInf);
    }
};

TEST(FieldKeyMask, AChordTheTableTookIsNotTypedIntoTheFocusedField) {
    KitHarness h;
    MaskScene s;
    s.field.text = "ab";
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    h.click("Host");
    ASSERT_TRUE(s.field.r.has_focus);
    ImGuiIO& io = ImGui::GetIO();
    // Ctrl+Alt+1: the layout chord; the window system may still deliver its "1".
    auto chord = [&] {
        // Both modifiers stay down while the character arrives, and are released so that later
        // typing is plain.
        io.KeyCtrl = io.KeyAlt = true;
        h.type("1");
        io.KeyCtrl = io.KeyAlt = false;
    };
    std::vector<KeyPress> presses{press(Key::Digit1, true, false, true)};
    const app::ShortcutHits hits = app::take_shortcuts(presses);
    ASSERT_EQ(hits.layout, 1);
    ASSERT_TRUE(presses[0].consumed);
    // The mask is built from the consumed marks, so the shortcuts must be taken first, and it must
    // be set before the frame that brings the character.
    mask_taken_keys(h.kit(), presses);
    EXPECT_TRUE(taken_keys_mask(h.kit()).drop_text);
    chord();
    EXPECT_EQ(s.field.text, "ab");
    EXPECT_EQ(taken_keys_mask(h.kit()), FieldKeyMask{});  // for one frame only
    // The mask is gone by now, so ordinary typing reaches the field again.
    h.type("c");
    EXPECT_EQ(s.field.text, "abc");
    // Unmasked, the toolkit types it: Ctrl+Alt is how some layouts type characters.
    chord();
    EXPECT_EQ(s.field.text, "abc1");
}

TEST(FieldKeyMask, HomeTakenByTheListDoesNotMoveTheCursor) {
    KitHarness h;
    MaskScene s;
    s.field.text = "ab";
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    h.click("Host");
    ImGuiIO& io = ImGui::GetIO();
    std::vector<KeyPress> presses{press(Key::Home, false)};
    // The palette claims Home here, which marks the press as consumed; the shortcut table leaves
    // that key alone.
    ASSERT_TRUE(app::take_palette_keys(presses).keys.home);
    mask_taken_keys(h.kit(), presses);
    // The mask lasts one frame, so the key goes down in the very next one and is released before
    // anything is typed.
    io.KeysDown[ImGuiKey_Home] = true;
    h.frame();
    io.KeysDown[ImGuiKey_Home] = false;
    h.type("Z");
    // Had Home reached the field, the result would be "Zab".
    EXPECT_EQ(s.field.text, "abZ");
    // The same key untaken is the field's.
    h.key(ImGuiKey_Home);
    h.type("Y");
    EXPECT_EQ(s.field.text, "YabZ");
}

TEST(FieldKeyMask, KeysTheFieldOwnsDoNotReachTheKitsFocusedItem) {
    KitHarness h;
    MaskScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    h.key(ImGuiKey_Tab);  // the switch takes the kit's focus
    ASSERT_TRUE(h.require("Live plant").focused);
    // The switch got the kit's focus first, so there is an item that Space and Enter would flip if
    // they got past the field.
    request_text_focus(h.kit(), s.field.r.id);
    h.frames(2);
    ASSERT_TRUE(s.field.r.has_focus);
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[ImGuiKey_Space] = true;
    // A real Space arrives both as a key and as a character. The field needs the character; the
    // switch would react to the key.
    io.AddInputCharacter(' ');
    h.frame();
    io.KeysDown[ImGuiKey_Space] = false;
    h.frame();
    h.key(ImGuiKey_Enter);
    EXPECT_EQ(s.field.text, " ");
    // The count also catches a switch flipped twice, which the final value alone would not show.
    EXPECT_EQ(s.flips, 0);
    EXPECT_FALSE(s.on);
}

TEST(PlainTextField, NoFrameTakesTheFocusAndTypes) {
    KitHarness h;
    std::string text;
    Response r;
    h.scene([&](Ui& ui) {
        Ui col = ui.child(Rect{40, 40, 300, 100}, Flow::TopDown, 1);
        r = plain_text_field(col, text, "Find", text_style::body, 200, 0);
    });
    h.frame();
    const Rect field = h.require("Find").rect;
    // The height asked for is 0, the last argument, and the field still takes 1.
    EXPECT_EQ(field, (Rect{40, 40, 200, 1}));  // a size of 0 still gives the editor 1 px
    EXPECT_TRUE(fills_at(h, field).empty());
    EXPECT_TRUE(strokes_at(h, field).empty());
    request_text_focus(h.kit(), r.id);
    h.frames(2);
    h.type("ab");
    EXPECT_EQ(text, "ab");
    EXPECT_TRUE(r.has_focus);
}

TEST(TakeEnterKey, TakesThePressOnceAndHidesItFromEveryLaterReader) {
    KitHarness h;
    bool first = false, second = false, focus_before = false, query_after = false, focus_after = false;
    // The order inside the scene is the test: the kit's keys are read first, then Enter is taken
    // twice, then the toolkit and the kit are asked again within the same frame.
    h.scene([&](Ui& ui) {
        focus_before = ui.kit().focus().keys().enter;
        first = take_enter_key(ui.kit());
        second = take_enter_key(ui.kit());
        // Asks the toolkit directly, as code that knows nothing of the kit would.
        query_after = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter));
        focus_after = ui.kit().focus().keys().enter;
    });
    h.frame();
    EXPECT_FALSE(first);
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[ImGuiKey_Enter] = true;
    h.frame();
    EXPECT_TRUE(focus_before);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(query_after);
    EXPECT_FALSE(focus_after);
    // Held down, the key is no new press in the next frame.
    h.frame();
    EXPECT_FALSE(first);
    // The key is released for a frame, so the keypad press that follows stands on its own.
    io.KeysDown[ImGuiKey_Enter] = false;
    h.frame();
    io.KeysDown[ImGuiKey_KeyPadEnter] = true;
    h.frame();
    // Enter on the keypad is taken like the main one.
    EXPECT_TRUE(first);
    io.KeysDown[ImGuiKey_KeyPadEnter] = false;
    h.frame();
}

}  // namespace
}  // namespace korvel::ui
