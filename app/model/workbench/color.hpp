#pragma once
// The interface's colour value, and the grey of things without a colour of their own.
#include "vocab/types.hpp"

namespace korvel::app {

// The grey of a connection without a usable colour, and of tabs that belong to no connection.
inline constexpr Color32 neutral_grey = Color32::rgb(0x6E, 0x73, 0x80);

}  // namespace korvel::app
