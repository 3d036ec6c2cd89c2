#pragma once
// The window's single transient message, as the model asks for it: whoever shows a toast stores a new
// record, and the window takes it from there when it next draws its toast, replacing the one it shows.
// Drawing and ageing it belong to the interface.
#include <cstdint>
#include <string>

#include "vocab/types.hpp"

namespace korvel::app {

inline constexpr Glyph toast_icon_default = Glyph::CircleCheck;
// Every failure toast carries this icon, whatever icon it was raised with.
inline constexpr Glyph toast_icon_failed = Glyph::CircleX;

// Done: what was asked for happened (its icon in the colour of success); Warning: it happened short of
// what was asked (its icon in the warning colour); Failed: it did not happen (the error icon and colour).
enum class ToastKind : std::uint8_t { Done, Warning, Failed };

struct Toast {
    std::string title;
    std::string body;
    Glyph icon = toast_icon_default;
    ToastKind kind = ToastKind::Done;
    bool operator==(const Toast&) const = default;
};

// A toast with the default icon.
Toast make_toast(std::string title, std::string body);

// The colour of a toast's icon: Success, Warning or Danger.
inline Tone toast_tone(ToastKind k) {
    return k == ToastKind::Failed ? Tone::Danger : k == ToastKind::Warning ? Tone::Warning : Tone::Success;
}

// The icon a toast is drawn with: the error icon for a failure, else its own.
inline Glyph toast_glyph(const Toast& t) {
    return t.kind == ToastKind::Failed ? toast_icon_failed : t.icon;
}

}  // namespace korvel::app
