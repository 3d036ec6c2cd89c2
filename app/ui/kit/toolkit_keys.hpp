#pragma once
// The kit's inside: our keys as the toolkit's, for the kit's own sources (views read keys through
// input.hpp).
#include "vocab/types.hpp"

namespace korvel::ui {

// The toolkit's named key (an `ImGuiKey_`) for ours; -1 for keys the toolkit does not report. Enter is
// the main Enter only, not the keypad's.
int toolkit_key(Key key);

// A press of the toolkit's named key in this frame; a held key repeats unless `repeat` is false.
bool key_pressed(int toolkit_key, bool repeat = true);

}  // namespace korvel::ui
