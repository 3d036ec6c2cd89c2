#pragma once
// The window's single transient message, as a plain record. Drawing and ageing it belong to the
// widget kit; whoever shows a toast stores a new record, which replaces the one shown.
#include <optional>
#include <string>
#include <string_view>

namespace korvel::app {

// The default toast glyph, U+E226.
inline constexpr std::string_view toast_icon_default = "\xEE\x88\xA6";

struct Toast {
    std::optional<double> paused_since;  // toolkit seconds at which the pointer came over the toast
    std::string title;
    std::string body;
    std::string icon{toast_icon_default};
    double created = 0;  // toolkit seconds, moved forward by the time spent paused
    bool operator==(const Toast&) const = default;
};

// A toast made at toolkit time `now` with the default icon.
Toast make_toast(double now, std::string title, std::string body);

}  // namespace korvel::app
