/*
 * Runs Dear ImGui's text editor inside fields whose look the kit paints itself. The framed fields
 * go through text_field, which allocates the rect, asks a callback for the EditorSpec, calls
 * run_editor and paints the frame last but beneath, as its look depends on whether the editor is
 * active. Plain, multiline and cell fields call run_editor directly and have no frame. All share
 * one FieldsState per kit: shortcuts must add to its key mask before the fields are drawn, and an
 * end-of-frame hook clears the mask and wipes the text of a password no longer edited.
 */
#include "ui/kit/text_field.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "korvel/core/wipe.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/toolkit_keys.hpp"

namespace korvel::ui {
namespace {

// The halo's radius is the frame's plus the growth, 6 + 2, so both curves share their corner
// centres.
constexpr float kFrameRadius = 6, kHaloRadius = 8, kHaloGrow = 2;
constexpr float kPrimaryHalo = 0.3f, kDangerHalo = 0.25f;
constexpr float kFormInsetX = 10, kInsetY = 1;
// The glyph's x is its centre: 15 with size 14 spans 8 to 22, which leaves 6 px before the text at
// 28.
constexpr float kSearchInsetLeft = 28, kSearchInsetRight = 8, kSearchGlyphX = 15, kSearchGlyphSize = 14;
constexpr float kSearchFieldHeight = 28;
constexpr float kFieldCaptionX = 10, kCaptionGap = 8, kCompactRightInset = 8;
// The editor keeps this much room after the text when deciding to scroll.
constexpr float kEditorScrollSlack = 2;

// The kit-wide state of the text fields, kept under one key.
constexpr WidgetId kFieldsKey = 0x74786666u;

// The parts live for different times: the mask for one frame, the focus request until the field it
// names picks it up, and the password owner until its field is no longer drawn or edited, or
// another editor takes the buffers.
struct FieldsState {
    FieldKeyMask mask;
    std::optional<WidgetId> focus_request;
    // The password field that owns the toolkit's editing buffers, and whether it was drawn this frame.
    std::optional<ImGuiID> password_owner;
    bool password_drawn = false;
};

// Wipes the whole capacity, not just the current size, because characters of an earlier, longer
// text can remain past the end. The resize to 0 keeps the allocation for the next edit.
template <typename T>
void zero_vector(ImVector<T>& v) {
    core::wipe_bytes(v.Data, std::size_t(v.Capacity) * sizeof(T));
    v.resize(0);
}

// Forgets everything the toolkit's editor holds of the text it last edited, the undo record included.
void wipe_editor_state(ImGuiInputTextState& s) {
    zero_vector(s.TextW);
    zero_vector(s.TextA);
    zero_vector(s.InitialTextA);
    // The undo record keeps removed characters inside this structure itself, so clearing the text
    // buffers alone would leave them behind.
    core::wipe_bytes(&s.Stb, sizeof s.Stb);
    s.CurLenW = s.CurLenA = 0;
    s.TextAIsValid = false;
    // Without its id the state belongs to no editor, so the emptied buffers are not taken up again
    // as a field's text.
    s.ID = 0;
}

// Makes the editor `id` of the window being drawn edit from this frame on, as a click into it would:
// it starts from the caller's text and takes this frame's typing. The toolkit's own focus request
// starts editing a frame or two later and drops the typing of the frame it starts in.
void start_editing(FieldsState& fields, ImGuiID id) {
    ImGuiContext& g = *GImGui;
    // The toolkit has a single editing state for all its editors. A password still in it is wiped
    // before the next editor moves in; if the same password field is starting again, run_editor
    // records it as owner after the draw.
    if (fields.password_owner) {
        wipe_editor_state(g.InputTextState);
        fields.password_owner.reset();
    }
    // A state of another shape under this id makes the editor take the caller's text afresh.
    g.InputTextState.ID = id;
    // A single-line editor expects 1 here, so 0 is the mismatch that forces the reload.
    g.InputTextState.Stb.single_line = 0;
    ImGui::SetActiveID(id, g.CurrentWindow);
    ImGui::SetFocusID(id, g.CurrentWindow);
}

// Runs once the fields of the frame are drawn. The order matters: ownership is checked against the
// state's present id before anything is wiped.
void end_of_frame(Kit& kit) {
    FieldsState& s = kit.memory().get<FieldsState>(kFieldsKey);
    s.mask = FieldKeyMask{};
    ImGuiContext& g = *GImGui;
    // The state carries another id by now, so the ownership is dropped without a wipe, which would
    // erase the text of the editor that holds it.
    if (s.password_owner && g.InputTextState.ID != *s.password_owner) s.password_owner.reset();
    // Not drawn, or no longer edited: its text leaves the toolkit.
    if (s.password_owner && (!s.password_drawn || g.ActiveId != *s.password_owner)) {
        wipe_editor_state(g.InputTextState);
        s.password_owner.reset();
    }
    // Has to be set anew by run_editor in the next frame; a field that is not drawn then loses its
    // ownership.
    s.password_drawn = false;
}

// Every use of the state outside the hook comes through here, so the cleanup is registered
// whenever there may be something to clean. The hook reads the memory directly and so does not
// register itself again.
FieldsState& fields_state(Kit& kit) {
    kit.at_end_of_frame(kFieldsKey, [&kit] { end_of_frame(kit); });
    return kit.memory().get<FieldsState>(kFieldsKey);
}

// While a field is drawn: the masked keys up, the masked modifiers released and, when asked, no typed
// characters; all restored afterwards.
class MaskedInput {
  public:
    // Holds a reference to the mask, which therefore has to outlive this object; run_editor keeps
    // its copy in an enclosing scope.
    explicit MaskedInput(const FieldKeyMask& mask) : io_(ImGui::GetIO()), mask_(mask) {
        for (int k : mask_.keys)
            if (k >= 0 && k < int(IM_ARRAYSIZE(io_.KeysDown))) {
                saved_.push_back(Saved{k, io_.KeysDown[k], io_.KeysDownDuration[k]});
                // The toolkit reads presses from the held time.
                io_.KeysDown[k] = false;
                // Negative means the key is up. A 0 would read as a press made in this very frame.
                io_.KeysDownDuration[k] = -1.0f;
            }
        mods_[0] = io_.KeyCtrl, mods_[1] = io_.KeyShift, mods_[2] = io_.KeyAlt, mods_[3] = io_.KeySuper;
        key_mods_ = io_.KeyMods;
        // The toolkit holds modifiers twice, as flags and as bits in KeyMods, and expects both to
        // agree, so they are cleared in pairs.
        if (mask_.ctrl) io_.KeyCtrl = false, io_.KeyMods &= ~ImGuiKeyModFlags_Ctrl;
        if (mask_.shift) io_.KeyShift = false, io_.KeyMods &= ~ImGuiKeyModFlags_Shift;
        if (mask_.alt) io_.KeyAlt = false, io_.KeyMods &= ~ImGuiKeyModFlags_Alt;
        if (mask_.super) io_.KeySuper = false, io_.KeyMods &= ~ImGuiKeyModFlags_Super;
        // Swapping with the empty vector hides the typed characters without copying them; the
        // destructor swaps them back.
        if (mask_.drop_text) chars_.swap(io_.InputQueueCharacters);
    }
    ~MaskedInput() {
        for (const Saved& s : saved_) io_.KeysDown[s.key] = s.down, io_.KeysDownDuration[s.key] = s.duration;
        io_.KeyCtrl = mods_[0], io_.KeyShift = mods_[1], io_.KeyAlt = mods_[2], io_.KeySuper = mods_[3];
        io_.KeyMods = key_mods_;
        if (mask_.drop_text) chars_.swap(io_.InputQueueCharacters);
    }
    // A copy would write the saved input back a second time, at whatever moment it was destroyed.
    MaskedInput(const MaskedInput&) = delete;
    MaskedInput& operator=(const MaskedInput&) = delete;

  private:
    ImGuiIO& io_;
    const FieldKeyMask& mask_;
    struct Saved {
        int key;
        bool down;
        float duration;
    };
    std::vector<Saved> saved_;
    bool mods_[4] = {};
    ImGuiKeyModFlags key_mods_ = 0;
    ImVector<ImWchar> chars_;
};

// What run_editor needs to know of a field. The area is in screen coordinates, the hint is a view
// whose text must last through the call, and the font has to be set, as recording measures the
// text with it.
struct EditorSpec {
    Rect area;
    ImFont* font = nullptr;
    std::string_view hint;
    bool password = false;
    bool right_aligned = false;
    bool enabled = true;
    FieldFocus focus;
    // Taking the focus puts the cursor after the text, as a click there would (else it is at the start).
    bool cursor_at_end = false;
    // Lines of text over the whole area, scrolled inside it; the hint is painted by the kit.
    bool multiline = false;
    // The text's colour, when not the theme's text colour.
    std::optional<Color32> text_color;
};

// Both values describe the state after the editor was drawn, so typing or a change of focus in
// this frame is already in them.
struct EditorResult {
    bool changed = false;
    bool active = false;
};

// Hands what the editor shows to the kit's recording, for tests that read what was drawn: its text (a
// password's mask), or the hint in its place. `pad` is the editor's inset of the text in `spec.area`.
void note_editor_text(Ui& ui, const EditorSpec& spec, const std::string& text, float font_size, Point pad) {
    // A multiline field's hint is left out here because multiline_text_field paints it itself,
    // after the editor has run.
    const bool hinted = text.empty() && !spec.multiline;
    std::string stars;
    // One star per character, not per byte: UTF-8 continuation bytes have the top bits 10 and are
    // skipped, so "é" with its two bytes gives one star.
    if (spec.password)
        for (const char c : text)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) stars += '*';
    // The hint comes first in the choice, so an empty password field records its hint and not an
    // empty mask.
    const std::string_view shown = hinted ? spec.hint : spec.password ? std::string_view(stars) : text;
    if (shown.empty()) return;
    const ImVec2 size =
        spec.font->CalcTextSizeA(font_size, FLT_MAX, 0, shown.data(), shown.data() + shown.size());
    PaintOp op;
    op.kind = PaintKind::EditorText;
    op.color = hinted ? ui.theme().text_faint : spec.text_color.value_or(ui.theme().text);
    op.opacity = spec.enabled ? 1.0f : ImGui::GetStyle().DisabledAlpha;
    op.packed = to_im_color(op.color, op.opacity);
    op.a = Point{spec.area.x + pad.x, spec.area.y + pad.y};
    op.rect = Rect{op.a.x, op.a.y, size.x, size.y};
    // The editor can scroll a long text within its area, so the box keeps the text's full width
    // and the clip limits it to the part in the field.
    op.clip = intersect(ui.painter().clip(), spec.area);
    op.font = spec.font;
    op.font_size = font_size;
    op.text = std::string(shown);
    op.list = ImGui::GetWindowDrawList();
    ui.kit().note(std::move(op));
}

// Works in a fixed order: settle the focus, build the key mask, push the style, draw the editor
// with the masked input, then undo the style and note password ownership. The focus comes first
// because an editor started here should already take this frame's typing.
EditorResult run_editor(Ui& ui, WidgetId id, std::string& text, const EditorSpec& spec) {
    Kit& kit = ui.kit();
    FieldsState& state = fields_state(kit);
    const ThemeColors& theme = ui.theme();

    // Every editor has the same label, so the field's id on the stack is what tells them apart.
    // The id computed next equals the one the toolkit derives, as long as both happen under this
    // push.
    ImGui::PushID(int(id));
    const ImGuiID editor = ImGui::GetID("##edit");
    bool editing = GImGui->ActiveId == editor;
    bool select_all = false;
    if (spec.focus.tab_order && spec.enabled) {
        kit.focus().add(id);
        if (editing) {
            // Tab is the kit's here, not the toolkit's own order of its text editors.
            GImGui->ActiveIdUsingKeyInputMask |= ImU64(1) << ImGuiKey_Tab;
            if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab))) {
                // The kit chooses the neighbour, backwards with Shift held. The toolkit's editor
                // is then released so that this field does not keep the keyboard.
                kit.focus().tab_from(id, ImGui::GetIO().KeyShift);
                ImGui::ClearActiveID();
                editing = false;
            } else {
                // Editing may have begun with a click, which the kit's focus order learns of here.
                kit.focus().set_focus(id);
            }
        } else if (kit.focus().arrived_by_tab(id)) {
            // As a tab into any text editor does, the whole text is selected.
            start_editing(state, editor);
            select_all = true;
        }
    }
    // Set only where the editor is started by `take`, so the cursor is moved to the end on that
    // one frame and stays where the user puts it afterwards.
    bool started = false;
    if (spec.focus.take && !editing && spec.enabled) {
        start_editing(state, editor);
        started = true;
    } else if (state.focus_request == id) {
        // Applies to the next item submitted, so it has to stand before the editor. The request is
        // cleared at once, or the field would grab the keyboard again in each frame.
        ImGui::SetKeyboardFocusHere();
        state.focus_request.reset();
    }
    // A copy, because the Enter keys added below concern this field alone and the shared mask
    // serves the others too.
    FieldKeyMask mask = state.mask;
    // Enter ends the editing in a single-line editor; with both Enter keys hidden from it, the
    // editor stays active.
    if (spec.focus.keep_on_enter && editing)
        for (const ImGuiKey k : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter})
            if (const int i = ImGui::GetKeyIndex(k); i >= 0) mask.keys.push_back(i);
    // The font is pushed before its size is read, as the size returned is that of the current
    // font.
    ImGui::PushFont(spec.font);
    const float font_size = ImGui::GetFontSize();
    float width = spec.area.width;
    float pad_x = 0;
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_None;
    if (spec.password) flags |= ImGuiInputTextFlags_Password;
    if (select_all) flags |= ImGuiInputTextFlags_AutoSelectAll;
    // The left padding moves the text to the right edge. In an area 100 wide, a text of 60 gets a
    // padding of 40 and ends at 100, in an editor made 102 wide. A text of 120 gets no padding,
    // and the editor keeps the area's width and scrolls as usual.
    if (spec.right_aligned) {
        const float text_w = text_width(spec.font, font_size, text);
        pad_x = right_aligned_padding(spec.area.width, text_w);
        if (text_w <= spec.area.width) {
            // The editor counts its padding on both sides; the extra width keeps the text's end on
            // the area's right edge, and text that fits never scrolls.
            width += kEditorScrollSlack;
            flags |= ImGuiInputTextFlags_NoHorizontalScroll;
            // An offset left over from when the text was too long would still push it to the left.
            if (ImGuiInputTextState* st = ImGui::GetInputTextState(editor)) st->ScrollX = 0;
        }
    }
    // Centres a single line: an area 26 high with a font of 14 gets 6 above the text. Multiline
    // text starts at the top.
    const float pad_y = spec.multiline ? 0.0f : std::max(0.0f, 0.5f * (spec.area.height - font_size));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(pad_x, pad_y));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
    // The toolkit's own frame is made invisible, background and border alike, so that the kit's
    // frame or the caller's surface shows through.
    const ImU32 clear = 0;
    ImGui::PushStyleColor(ImGuiCol_FrameBg, clear);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, clear);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, clear);
    ImGui::PushStyleColor(ImGuiCol_Text, to_im_color(spec.text_color.value_or(theme.text)));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, to_im_color(theme.text_faint));
    if (!spec.enabled) ImGui::BeginDisabled();

    ImGui::SetCursorScreenPos(ImVec2(spec.area.x, spec.area.y));
    ImGui::SetNextItemWidth(width);
    EditorResult out;
    {
        // This scope ends the masking right after the editor is drawn; the code below and the next
        // widgets see the real input again.
        MaskedInput masked(mask);
        // The editor's child window must not paint a background of its own over the caller's panel.
        if (spec.multiline) ImGui::PushStyleColor(ImGuiCol_ChildBg, clear);
        if (spec.multiline)
            out.changed =
                ImGui::InputTextMultiline("##edit", &text, ImVec2(width, spec.area.height), flags);
        else
            out.changed = spec.hint.empty()
                          ? ImGui::InputText("##edit", &text, flags)
                          : ImGui::InputTextWithHint("##edit", std::string(spec.hint).c_str(), &text, flags);
        if (spec.multiline) ImGui::PopStyleColor();
    }
    out.active = ImGui::IsItemActive() || GImGui->ActiveId == editor;
    if (kit.recording()) note_editor_text(ui, spec, text, font_size, Point{pad_x, pad_y});
    // Done after the draw, since it is the draw that loads the text into the state. The cursor
    // counts decoded characters, hence CurLenW and not the byte length; setting both selection
    // ends to it leaves nothing selected.
    if (started && spec.cursor_at_end)
        if (ImGuiInputTextState* st = ImGui::GetInputTextState(editor)) {
            st->Stb.cursor = st->Stb.select_start = st->Stb.select_end = st->CurLenW;
            st->CursorFollow = true;
        }

    if (!spec.enabled) ImGui::EndDisabled();
    // These counts have to match the five colours and three variables pushed above; the multiline
    // background was already popped.
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(3);
    ImGui::PopFont();
    ImGui::PopID();

    // Checked after the draw, when the state's id shows whether this field now holds the buffers.
    if (spec.password && GImGui->InputTextState.ID == editor) {
        state.password_owner = editor;
        // A field that switches from masked to plain text while it is edited remains the owner, so
        // its text still counts as a password's when the editing ends.
        state.password_drawn = true;
    } else if (state.password_owner == editor) {
        state.password_drawn = true;
    }
    return out;
}

Galley caption_galley(std::string_view caption, Color32 color) {
    return layout_text(text_job(caption, text_style::caption, color));
}

// The shared steps of both fields: allocate, keep the frame's slot, run the editor, paint the frame.
Response text_field(Ui& ui, std::string& text, float width, float height, std::string_view label,
                    const std::function<EditorSpec(const Rect&)>& editor_for, bool error,
                    const std::function<void(const Rect&)>& before_editor = {}) {
    const float w = text_field_width(width, ui.available_width());
    const WidgetId id = ui.auto_id();
    Response r = ui.allocate(Size{w, height}, id, Sense::Hover, true, label);
    Painter& p = ui.painter();
    OpacityGuard fade(p, ui.enabled() ? 1.0f : ImGui::GetStyle().DisabledAlpha);
    // Has to exist before anything of the field is drawn. What follows lands in its upper channel,
    // which lets the frame be painted last and still lie under the text.
    ShapeSlot slot(ImGui::GetWindowDrawList());
    // Captions and glyphs are drawn into the upper channel as well, or the frame's fill would
    // cover them.
    if (before_editor) before_editor(r.rect);
    EditorSpec spec = editor_for(r.rect);
    spec.enabled = ui.enabled();
    const EditorResult e = run_editor(ui, id, text, spec);
    r.changed = e.changed;
    r.has_focus = e.active;
    // Only the painting depends on visibility; the editor has run by now, so a field scrolled out
    // of sight keeps its editing state.
    if (ui.is_visible(r.rect)) paint_text_field_frame(p, slot, r.rect, ui.theme(), e.active, error);
    return r;
}

}  // namespace

// ---- Frame ----

TextFieldFrameLook text_field_frame_look(const ThemeColors& theme, bool active, bool error) {
    // An error outranks the focus: the outline is the danger colour either way, and the focus only
    // adds the halo.
    if (error)
        return {theme.danger, active ? std::optional(scale_color(theme.danger, kDangerHalo)) : std::nullopt};
    if (active) return {theme.primary, scale_color(theme.primary, kPrimaryHalo)};
    return {theme.outline, std::nullopt};
}

// A field of 200 by 28 at the origin gets a halo from -2, -2 with a size of 204 by 32.
Rect text_field_halo_rect(const Rect& f) {
    return Rect{f.x - kHaloGrow, f.y - kHaloGrow, f.width + 2 * kHaloGrow, f.height + 2 * kHaloGrow};
}

// Starts in channel 1, so ordinary drawing goes above without further calls.
ShapeSlot::ShapeSlot(ImDrawList* list) : list_(list), splitter_(new ImDrawListSplitter) {
    splitter_->Split(list_, 2);
    splitter_->SetCurrentChannel(list_, 1);
}

ShapeSlot::~ShapeSlot() {
    // Joins channel 0 before channel 1, which is what puts shapes painted late under earlier
    // content. The list stays split until then.
    splitter_->Merge(list_);
    delete splitter_;
}

// Stays in force until above() is called; drawing meant to be on top would otherwise end up under
// the content.
void ShapeSlot::beneath() {
    splitter_->SetCurrentChannel(list_, 0);
}

void ShapeSlot::above() {
    splitter_->SetCurrentChannel(list_, 1);
}

void paint_text_field_frame(Painter& painter, const Rect& r, const ThemeColors& theme, bool active,
                            bool error) {
    const TextFieldFrameLook look = text_field_frame_look(theme, active, error);
    // The halo is a filled shape, not a ring, so it has to come before the field's fill, which
    // covers its middle.
    if (look.halo) painter.fill(text_field_halo_rect(r), *look.halo, kHaloRadius);
    painter.fill(r, theme.fill_input, kFrameRadius);
    painter.stroke(r, look.outline, kFrameRadius, 1.0f);
}

void paint_text_field_frame(Painter& painter, ShapeSlot& slot, const Rect& r, const ThemeColors& theme,
                            bool active, bool error) {
    const TextFieldFrameLook look = text_field_frame_look(theme, active, error);
    slot.beneath();
    if (look.halo) painter.fill(text_field_halo_rect(r), *look.halo, kHaloRadius);
    painter.fill(r, theme.fill_input, kFrameRadius);
    // The outline is drawn on top so that the editor's text does not cover it, and the slot is
    // left in its usual channel.
    slot.above();
    painter.stroke(r, look.outline, kFrameRadius, 1.0f);
}

// ---- Geometry ----

float text_field_width(float given, float available) {
    // An infinite width, or one that is not a number, stands for all the room there is.
    return std::isfinite(given) ? given : available;
}

// A field of 200 by 28 leaves 180 by 26 for the editor; one too small for the insets gives 0, not
// a negative size.
Rect form_editor_rect(const Rect& f) {
    return Rect{f.x + kFormInsetX, f.y + kInsetY, std::max(0.0f, f.width - 2 * kFormInsetX),
                std::max(0.0f, f.height - 2 * kInsetY)};
}

Rect search_editor_rect(const Rect& f) {
    return Rect{f.x + kSearchInsetLeft, f.y + kInsetY,
                std::max(0.0f, f.width - kSearchInsetLeft - kSearchInsetRight),
                std::max(0.0f, f.height - 2 * kInsetY)};
}

Rect compact_editor_rect(const Rect& f, float caption_width) {
    // With a caption 40 wide in a field of 200 at x 0, the editor runs from 58 to 192 and is 134
    // wide.
    const float left = f.x + kFieldCaptionX + caption_width + kCaptionGap;
    const float right = f.x + f.width - kCompactRightInset;
    return Rect{left, f.y + kInsetY, std::max(0.0f, right - left), std::max(0.0f, f.height - 2 * kInsetY)};
}

float right_aligned_padding(float editor_width, float text_width) {
    // A text wider than the editor gets 0, so its start is not pushed out to the left.
    return std::max(0.0f, editor_width - text_width);
}

// ---- Fields ----

bool take_enter_key(Kit& kit) {
    // Unlike MaskedInput, this change is not undone afterwards: widgets drawn later in the frame
    // do not see the press either. Code that wants Enter for itself has to call it before they
    // ask.
    ImGuiIO& io = ImGui::GetIO();
    bool taken = false;
    for (const ImGuiKey k : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter}) {
        const int i = ImGui::GetKeyIndex(k);
        if (i < 0 || !ImGui::IsKeyPressed(i)) continue;
        // Held for a moment already: no query of this frame sees a fresh press, and the key's repeat
        // timing goes on from there.
        io.KeysDownDuration[i] = FLT_MIN;
        taken = true;
    }
    // The kit's focus keeps its own note of Enter, which has to go too, or a focused widget could
    // still react to it.
    if (taken) kit.focus().drop_enter();
    return taken;
}

namespace {

// The dialog field, its editor stopping `trailing` px short of the field's right end.
Response form_field(Ui& ui, std::string& text, std::string_view placeholder, bool monospace, float width,
                    bool password, bool error, FieldFocus focus, float trailing) {
    return text_field(
        ui, text, width, kFormFieldHeight, placeholder,
        [&](const Rect& field) {
            EditorSpec s;
            s.area = form_editor_rect(field);
            // Only the editor gets shorter, the frame still spans the whole field: at a width of
            // 200 with 30 trailing, the editor is 150 wide. At least 1 px remains however much is
            // reserved.
            s.area.width = std::max(1.0f, s.area.width - trailing);
            s.font = font(monospace ? text_style::monospace : text_style::body);
            s.hint = placeholder;
            s.password = password;
            s.focus = focus;
            return s;
        },
        error);
}

}  // namespace

Response form_text_field(Ui& ui, std::string& text, std::string_view placeholder, bool monospace, float width,
                         bool password, bool error, FieldFocus focus) {
    return form_field(ui, text, placeholder, monospace, width, password, error, focus, 0);
}

Response form_text_field_with_end(Ui& ui, std::string& text, std::string_view placeholder, float width,
                                  float trailing, bool error, FieldFocus focus) {
    return form_field(ui, text, placeholder, false, width, false, error, focus, trailing);
}

Response compact_text_field(Ui& ui, std::string_view caption, std::string& text, float width) {
    // Laid out before the field because its width decides where the editor starts. The callbacks
    // hold it by reference, which works as text_field calls them before it returns.
    const Galley cap = caption_galley(caption, ui.theme().text_faint);
    return text_field(
        ui, text, width, kCompactFieldHeight, caption,
        [&](const Rect& field) {
            EditorSpec s;
            s.area = compact_editor_rect(field, cap.width);
            s.font = font(text_style::monospace);
            s.right_aligned = true;
            return s;
        },
        false,
        [&](const Rect& field) {
            if (ui.is_visible(field))
                paint_galley(ui.painter(), cap,
                             Point{field.x + kFieldCaptionX,
                                   std::round(field.y + 0.5f * (field.height - cap.height))});
        });
}

Response search_text_field(Ui& ui, std::string& text, std::string_view placeholder, float width) {
    return text_field(
        ui, text, width, kSearchFieldHeight, placeholder,
        [&](const Rect& field) {
            EditorSpec s;
            s.area = search_editor_rect(field);
            s.font = font(text_style::body);
            s.hint = placeholder;
            return s;
        },
        false,
        [&](const Rect& field) {
            if (!ui.is_visible(field)) return;
            const float cx = field.x + kSearchGlyphX, cy = field.y + field.height / 2;
            paint_glyph(ui.painter(), Point{cx, cy}, kSearchGlyphSize, ui.theme().text_faint, icon::search);
        });
}

Response plain_text_field(Ui& ui, std::string& text, std::string_view hint, TextStyleFont style, float width,
                          float height, FieldFocus focus) {
    // Sizes are kept at 1 px or more, so a zero or negative request still gives the editor a
    // usable area.
    const float w = std::max(1.0f, text_field_width(width, ui.available_width()));
    const WidgetId id = ui.auto_id();
    Response r = ui.allocate(Size{w, std::max(1.0f, height)}, id, Sense::Hover, true, hint);
    EditorSpec spec;
    spec.area = r.rect;
    spec.font = font(style);
    spec.hint = hint;
    spec.enabled = ui.enabled();
    spec.focus = focus;
    const EditorResult e = run_editor(ui, id, text, spec);
    r.changed = e.changed;
    r.has_focus = e.active;
    return r;
}

Response multiline_text_field(Ui& ui, std::string& text, std::string_view hint, TextStyleFont style,
                              float width, float height) {
    const float w = std::max(1.0f, text_field_width(width, ui.available_width()));
    const WidgetId id = ui.auto_id();
    Response r = ui.allocate(Size{w, std::max(1.0f, height)}, id, Sense::Hover, true, hint);
    EditorSpec spec;
    spec.area = r.rect;
    spec.font = font(style);
    spec.enabled = ui.enabled();
    // The hint is not handed to the editor, as the toolkit's multiline input takes none.
    spec.multiline = true;
    const EditorResult e = run_editor(ui, id, text, spec);
    r.changed = e.changed;
    r.has_focus = e.active;
    // Tested after the editor has run, so the hint goes away in the same frame as the first
    // character arrives. It wraps at the field's width.
    if (text.empty() && !hint.empty() && ui.is_visible(r.rect)) {
        const Galley g = layout_text(text_job(hint, style, ui.theme().text_faint, r.rect.width));
        // The editor runs without padding: its first line starts at the area's corner.
        paint_galley(ui.painter(), g, Point{r.rect.x, r.rect.y});
    }
    return r;
}

Response cell_text_field(Ui& ui, WidgetId id, std::string& text, const Rect& area, TextStyleFont style,
                         bool right_aligned, FieldFocus focus, std::optional<Color32> text_color) {
    // The caller supplies both place and id, so nothing is allocated in the layout. The id has to
    // stay the same from frame to frame, or the cell would lose its editing state.
    Response r = ui.interact(area, id, Sense::Hover, true);
    EditorSpec spec;
    spec.text_color = text_color;
    spec.area = area;
    spec.font = font(style);
    spec.right_aligned = right_aligned;
    spec.enabled = ui.enabled();
    spec.focus = focus;
    spec.cursor_at_end = true;
    const EditorResult e = run_editor(ui, id, text, spec);
    r.changed = e.changed;
    r.has_focus = e.active;
    return r;
}

void request_text_focus(Kit& kit, WidgetId field) {
    // Holds a single request: a later call replaces an earlier one that no field has picked up
    // yet.
    fields_state(kit).focus_request = field;
}

// ---- Keys a shortcut took ----

FieldKeyMask field_key_mask(const std::vector<KeyPress>& presses) {
    const ImGuiIO& io = ImGui::GetIO();
    FieldKeyMask m;
    for (const KeyPress& k : presses) {
        // Presses nobody took stay out of the mask, so the editor still receives them.
        if (!k.consumed) continue;
        m.ctrl = m.ctrl || k.ctrl;
        m.shift = m.shift || k.shift;
        m.alt = m.alt || k.alt;
        // A shortcut with Ctrl or Alt may also deliver a character, which must not end up in the
        // text. A taken key with only Shift leaves the typed characters alone.
        m.drop_text = m.drop_text || k.ctrl || k.alt;
        const int named = toolkit_key(k.key);
        // A key the toolkit has no name for adds only its modifiers and the dropping of text.
        if (named >= 0) {
            const int index = io.KeyMap[named];
            if (index >= 0 && std::find(m.keys.begin(), m.keys.end(), index) == m.keys.end())
                m.keys.push_back(index);
        }
    }
    return m;
}

void mask_taken_keys(Kit& kit, const std::vector<KeyPress>& presses) {
    // Adds to what earlier calls in the frame have masked and takes nothing away; end_of_frame
    // empties the mask. Fields drawn before the call have already seen the keys.
    const FieldKeyMask more = field_key_mask(presses);
    FieldKeyMask& m = fields_state(kit).mask;
    for (int k : more.keys)
        if (std::find(m.keys.begin(), m.keys.end(), k) == m.keys.end()) m.keys.push_back(k);
    m.ctrl = m.ctrl || more.ctrl;
    m.shift = m.shift || more.shift;
    m.alt = m.alt || more.alt;
    m.super = m.super || more.super;
    m.drop_text = m.drop_text || more.drop_text;
}

const FieldKeyMask& taken_keys_mask(Kit& kit) {
    // Refers to the live mask, not a copy, so it changes with later calls and is empty again after
    // the frame's end.
    return fields_state(kit).mask;
}

// ---- Secrets ----

}  // namespace korvel::ui
