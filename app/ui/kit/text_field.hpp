#pragma once
// Single-line text fields over the toolkit's text editor: the 32 px field of dialogs and the 30 px
// captioned, right-aligned field of view toolbars. The kit paints the frame (background, focus halo,
// outline); the editor draws only the text, the cursor and the selection.
//
// The toolkit cannot consume keys: a key press a shortcut took before the frame would still reach an
// editing field, so the owner of the shortcuts hands the taken presses to `mask_taken_keys` and every
// field of that frame is drawn with those keys up and their characters not typed. Password fields
// leave no copy of their text in the toolkit's editing buffers once they stop being edited or drawn.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/fonts.hpp"
#include "ui/kit/kit.hpp"
#include "ui/kit/painter.hpp"
#include "ui/kit/theme.hpp"
#include "vocab/types.hpp"
#include "ui/kit/ui.hpp"

struct ImDrawList;
struct ImDrawListSplitter;

namespace korvel::ui {

// ---- Frame ----

// The frame's outline and, when focused (or its list is open), the halo beneath it.
struct TextFieldFrameLook {
    Color32 outline;
    std::optional<Color32> halo;
    bool operator==(const TextFieldFrameLook&) const = default;
};
TextFieldFrameLook text_field_frame_look(const ThemeColors& theme, bool active, bool error);
// The halo's rect: the field grown by 2 px.
Rect text_field_halo_rect(const Rect& field);

// A place in the draw order kept for shapes that must lie beneath what is drawn after it: the frame's
// background goes beneath the editor, which is drawn first because its focus decides the frame's look.
class [[nodiscard]] ShapeSlot {
  public:
    explicit ShapeSlot(ImDrawList* list);
    ~ShapeSlot();
    ShapeSlot(const ShapeSlot&) = delete;
    ShapeSlot& operator=(const ShapeSlot&) = delete;
    // Painting goes beneath (into the slot) or above (after it) until the next call.
    void beneath();
    void above();

  private:
    ImDrawList* list_;
    ImDrawListSplitter* splitter_;
};

// The halo, the input background and the outline, in that order, for frames drawn before their content.
void paint_text_field_frame(Painter& painter, const Rect& r, const ThemeColors& theme, bool active,
                            bool error);
// Fills `slot` with the halo and the input background and adds the outline on top.
void paint_text_field_frame(Painter& painter, ShapeSlot& slot, const Rect& r, const ThemeColors& theme,
                            bool active, bool error);

// ---- Geometry, pure ----

inline constexpr float kFormFieldHeight = 32;
inline constexpr float kCompactFieldHeight = 30;

// The given width, or `available` when the given one is infinite or not a number.
float text_field_width(float given, float available);
// Where the editor sits in a form field.
Rect form_editor_rect(const Rect& field);
// Where the editor sits in a search field: past the leading glyph, 28 px from the left edge.
Rect search_editor_rect(const Rect& field);
// Where the editor sits in a compact field whose caption is `caption_width` wide.
Rect compact_editor_rect(const Rect& field, float caption_width);
// The editor's left padding that puts text `text_width` wide against the right edge of an editor
// `editor_width` wide (none when the text is wider).
float right_aligned_padding(float editor_width, float text_width);

// ---- Fields ----

// How a field holds the keyboard focus. `take`: it edits from this frame on, so the next key typed is
// its own (a field drawn after the request takes it in the same frame). `keep_on_enter`: Enter does not
// end its editing; the press still reaches the frame's other readers, such as the dialog around it.
// `tab_order`: the field has its place among the kit's focusable items, so that Tab and Shift-Tab move
// from it to its neighbours in drawing order and onto it to edit it (a form whose fields sit between
// buttons, switches and chips).
struct FieldFocus {
    bool take = false;
    bool keep_on_enter = false;
    bool tab_order = false;
};

// The dialog field: `placeholder` shows while empty, `password` masks the characters (and blocks copying
// them), `error` paints the danger outline. `width` may be infinite or NaN for the available width. The
// response is the editor's: `changed` when the text changed, `has_focus` while it edits.
Response form_text_field(Ui& ui, std::string& text, std::string_view placeholder, bool monospace, float width,
                         bool password = false, bool error = false, FieldFocus focus = {});

// The dialog field in 13 pt with its rightmost `trailing` px left to a control the caller places there,
// such as a chooser's chevron: the editor stops short of it.
Response form_text_field_with_end(Ui& ui, std::string& text, std::string_view placeholder, float width,
                                  float trailing, bool error = false, FieldFocus focus = {});

// The toolbar field: a caption, then the text right-aligned in 12.5 pt monospace.
Response compact_text_field(Ui& ui, std::string_view caption, std::string& text, float width);

// A 28 px search field with a leading search glyph and a 13 pt editor showing `placeholder` while empty.
Response search_text_field(Ui& ui, std::string& text, std::string_view placeholder, float width);
// A field with no frame of its own: the editor over the whole allocated rect, `hint` in `text_faint`
// while empty. The response is the editor's, as above.
Response plain_text_field(Ui& ui, std::string& text, std::string_view hint, TextStyleFont style, float width,
                          float height, FieldFocus focus = {});

// A multi-line editor with no frame of its own, `width` (may be infinite for the available width) by
// `height`, its lines in `style` and scrolled inside it; `hint` in `text_faint` while empty. The caller
// paints the panel around it. The response is the editor's, as above.
Response multiline_text_field(Ui& ui, std::string& text, std::string_view hint, TextStyleFont style, float width,
                              float height);

// An editor with no frame of its own over `area`, placed by the caller (a table's cell), the text in
// `style` and, when `right_aligned`, against the area's right edge. `id` names it for the kit's focus
// order. Taking the focus puts the cursor after the text; the text is in `text_color` when given, else
// in the text colour. The response is the editor's, as above.
Response cell_text_field(Ui& ui, WidgetId id, std::string& text, const Rect& area, TextStyleFont style,
                         bool right_aligned, FieldFocus focus = {},
                         std::optional<Color32> text_color = std::nullopt);

// The field with this response id takes the keyboard focus in the next frame it is drawn.
void request_text_focus(Kit& kit, WidgetId field);

// Whether Enter (or the keypad's Enter) went down in this frame and nobody took it yet. Taking it hides
// the press from every later reader of the frame: the toolkit's editors and key queries and the kit's
// focus keys. A field that commits on Enter takes it so that nothing else acts on the same press.
bool take_enter_key(Kit& kit);

// ---- Keys a shortcut took ----

struct FieldKeyMask {
    std::vector<int> keys;  // toolkit key indices held up for the fields
    bool ctrl = false, shift = false, alt = false, super = false;  // modifiers released for the fields
    bool drop_text = false;  // the frame's typed characters are not the fields'
    bool operator==(const FieldKeyMask&) const = default;
};
// The mask for the presses a shortcut consumed: their named keys and modifiers; a consumed chord with
// Ctrl or Alt also types nothing (the window system may still deliver its character, e.g. "1" for
// Ctrl+Alt+1).
FieldKeyMask field_key_mask(const std::vector<KeyPress>& presses);
// Adds the consumed presses to the mask of the coming frame; it is dropped at that frame's end.
void mask_taken_keys(Kit& kit, const std::vector<KeyPress>& presses);
// The mask in force for the frame being drawn.
const FieldKeyMask& taken_keys_mask(Kit& kit);

}  // namespace korvel::ui
