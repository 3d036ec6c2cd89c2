#pragma once
// What views and chrome read of this frame's input, and the little they set, without the toolkit:
// keys, modifiers, the pointer's buttons, the frame number, the clipboard and the cursor's shape.
// The pointer's position and the primary button's press are `Kit::pointer` and its neighbours.
#include <string>
#include <string_view>

#include "vocab/types.hpp"

namespace korvel::ui {

// A press of `key` in this frame; a held key repeats unless `repeat` is false. Enter counts the keypad's
// Enter too. Keys the toolkit does not report to the kit (letters, digits, F5, the backslash: the
// window's shortcuts take those before the toolkit sees them) are never pressed here.
bool key_pressed(Key key, bool repeat = true);
// Ctrl, Shift, Alt or Super is held.
bool modifier_held();
// A text field is editing: the keyboard's keys are its own, not the view's.
bool text_input_active();

// The pointer moved since the previous frame.
bool pointer_moved();
// Any of the primary, secondary or middle buttons went down in this frame; went up in it; is held.
bool any_button_pressed();
bool any_button_released();
bool any_button_down();
// The pointer is over the toolkit window being drawn or one of its child windows (not over a window
// in front of it, such as a popup).
bool pointer_on_current_window();

// Any of those buttons went down in this frame beside the toolkit window being drawn: over a window of
// the back layer other than it and its child windows, or over no window; not over a popup or a dialog
// in front. A panel that floats over the others closes on such a press.
bool button_pressed_beside_current_window();

// The number of the frame being drawn: consecutive frames have consecutive numbers.
int frame_number();

void set_clipboard_text(std::string_view text);

enum class Cursor : std::uint8_t { Arrow, Hand, Text, ResizeHorizontal, Crosshair };
// The toolkit has no crosshair: it is asked for by this number past the toolkit's own shapes, which
// the program's window maps to the system's crosshair.
inline constexpr int crosshair_cursor_shape = 9;
// The pointer's shape for this frame.
void set_cursor(Cursor cursor);

}  // namespace korvel::ui
