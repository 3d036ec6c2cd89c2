#pragma once
// The pieces every section of the connection window is built from: a field's label and the note under
// it, the text with bold and code spans, group headings, the two-column row, callouts with a copyable
// command, and a labelled text field with its message.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/views/connection/conn_window_step.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui::conn_form {

inline constexpr float kColumnGap = 14;
inline constexpr float kLabelGap = 6;
inline constexpr float kFieldSpacingY = 16;
// The port column beside a host's, in the network endpoint and the SSH tunnel.
inline constexpr float kPortColumn = 140;

// The space between two field blocks.
inline void field_gap(Ui& ui) {
    ui.add_space(kFieldSpacingY);
}

// The form's scopes place their items without spacing: the pieces below add their own gaps, and the
// sections put 16 px between field blocks.

// The label above a control: 12 pt medium in the text colour, then 6 px.
void field_label(Ui& ui, std::string_view text);

// A text of spans marked with "**" (bold, in `marked`) and backquotes (code, in `marked`), wrapped.
TextJob marked_text_job(std::string_view text, float size, Color32 plain, Color32 marked, float wrap);

// The form's text fields stand in the kit's Tab order among its buttons, switches and chips.
inline constexpr FieldFocus kFormFieldFocus{.tab_order = true};

// The gap a note keeps from its field.
inline constexpr float kNoteGap = 6;

// The note under a field: a 12 pt glyph and the 11 pt marked text indented 17 px, in `color` or faint.
void show_field_note(Ui& ui, std::string_view glyph, std::string_view text,
                     std::optional<Color32> color = {});
// A message of the validation under its field, in the danger colour.
void error_note(Ui& ui, std::string_view text);

// A group heading inside a section, with its optional side note; the next item follows 6 px closer.
void show_form_subheading(Ui& ui, std::string_view title, std::optional<std::string_view> note = {});

// Two columns of floor((W − 14) / 2) px side by side; the row continues below the taller.
void two_columns(Ui& ui, const std::function<void(Ui&)>& left, const std::function<void(Ui&)>& right);
// Columns of given widths, `gap` apart, in one row.
void columns(Ui& ui, float left_width, float gap, float right_width, const std::function<void(Ui&)>& left,
             const std::function<void(Ui&)>& right);

// A labelled text field with its message (or hint) under it; returns the field's response.
struct TextFieldBlock {
    std::string_view label;
    std::string_view placeholder;
    bool monospace = false;
    bool password = false;
    std::optional<std::string_view> message;  // the validation's, drawn in the danger colour
    std::optional<std::string_view> hint;     // shown when there is no message
    std::optional<std::string_view> hint_glyph;
};
Response text_field_block(Ui& ui, std::string& text, const TextFieldBlock& block);

// A framed note box: the glyph, the title, the marked body, then a command with "Copy" and a footnote.
struct Callout {
    bool danger = false;
    std::string_view glyph;
    std::string_view title;
    std::string body;
    std::optional<std::string> command;
    std::optional<std::string> note;
};
// A click on the command or on "Copy" puts the command into the input as copied.
void show_form_callout(Ui& ui, const Callout& callout, app::ConnWindowInput& in);

}  // namespace korvel::ui::conn_form
