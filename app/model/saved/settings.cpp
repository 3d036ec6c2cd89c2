/*
 * Turns the interface settings into JSON text and back, and moves that text to and from
 * settings.json. Reading runs one TextSource through read_record, which hands each field's index
 * to a callback that stores the value; the nested window record works the same way on the same
 * source. Writing builds the text by hand in the order of the field tables. A failed read yields
 * only an error text, so the choice of fallback settings stays with the caller.
 */
#include "model/saved/settings.hpp"

#include <cmath>

#include <fmt/format.h>

#include "korvel/core/log.hpp"
#include "korvel/core/text.hpp"
#include "model/saved/json_text.hpp"

namespace korvel::app {

namespace {

using json_text::FieldSpec;
using json_text::TextSource;

// The position of a name here is the index that the switch in parse_settings receives, so 3 means
// sidebar_width. Reordering the names without the cases would store values in the wrong members.
constexpr FieldSpec kSettingsFields[] = {
    {"dark"}, {"notation"}, {"polling"}, {"sidebar_width"}, {"inspector_width"}, {"window"},
};

// Indexed like the table above, by the switch in read_window; the count also appears in its "5
// elements" text.
constexpr FieldSpec kWindowFields[] = {
    {"width", true, true}, {"height", true, true},    {"x", false, true},
    {"y", false, true},    {"maximized", true, true},
};

// An empty result has two meanings, a null in the text or a failed read, and only ok tells them
// apart.
std::optional<float> optional_f32(TextSource& s, bool& ok) {
    ok = true;
    if (json_text::text_take_null(s)) return std::nullopt;
    auto f = json_text::text_f32(s);
    ok = f.has_value();
    return f;
}

// Fills a local record and copies it to out only once the whole object has been read, so a failure
// leaves out as it was. A null succeeds and clears it.
bool read_window(TextSource& s, std::optional<WindowState>& out) {
    if (json_text::text_take_null(s)) {
        out.reset();
        return true;
    }
    // A false from text_take_null can also mean that the source has failed, so that is ruled out
    // before a record is expected.
    if (!s.ok()) return false;
    WindowState w;
    std::vector<bool> seen;
    auto field = [&](std::size_t i) -> bool {
        bool ok = true;
        switch (i) {
            case 0: {
                auto f = json_text::text_f32(s);
                if (f) w.width = *f;
                return f.has_value();
            }
            case 1: {
                auto f = json_text::text_f32(s);
                if (f) w.height = *f;
                return f.has_value();
            }
            case 2:
                w.x = optional_f32(s, ok);
                return ok;
            case 3:
                w.y = optional_f32(s, ok);
                return ok;
            default: {
                auto b = json_text::text_bool(s);
                if (b) w.maximized = *b;
                return b.has_value();
            }
        }
    };
    if (!json_text::read_record(s, "struct WindowState", "struct WindowState with 5 elements", kWindowFields,
                                field, seen)) {
        return false;
    }
    out = w;
    return true;
}

// A float as the shortest text that reads back as the same 32-bit value, whole numbers with ".0";
// null when it is not finite.
std::string float_json(float f) {
    // JSON has no form for infinities or NaN. For x and y, the null reads back as an absent
    // position.
    if (!std::isfinite(f)) return "null";
    std::string t = core::fmt_f32(f);
    if (t.find('.') == std::string::npos) t += ".0";
    return t;
}

std::string optional_float_json(const std::optional<float>& f) {
    return f ? float_json(*f) : "null";
}

}  // namespace

core::Result<Settings, std::string> parse_settings(std::string_view text) {
    TextSource s(text);
    Settings out;
    std::vector<bool> seen;
    auto field = [&](std::size_t i) -> bool {
        switch (i) {
            case 0: {
                auto b = json_text::text_bool(s);
                if (b) out.dark = *b;
                return b.has_value();
            }
            case 1: {
                auto n = json_text::text_notation(s);
                if (n) out.notation = *n;
                return n.has_value();
            }
            case 2: {
                auto b = json_text::text_bool(s);
                if (b) out.polling = *b;
                return b.has_value();
            }
            case 3: {
                auto f = json_text::text_f32(s);
                if (f) out.sidebar_width = *f;
                return f.has_value();
            }
            case 4: {
                auto f = json_text::text_f32(s);
                if (f) out.inspector_width = *f;
                return f.has_value();
            }
            default:
                return read_window(s, out.window);
        }
    };
    // The order matters: finish runs only after a complete record, and either failure is reported
    // through the source's own error text. The partly filled out is then dropped.
    if (!json_text::read_record(s, "struct Settings", "struct Settings with 6 elements", kSettingsFields,
                                field, seen) ||
        !s.reader().finish()) {
        return core::err(s.error_text());
    }
    return out;
}

// The I/O error's code is lost here, which is why load_store_without_maps examines the path again
// to tell a missing file from an unreadable one.
core::Result<Settings, std::string> load_settings_file(const std::filesystem::path& path) {
    auto text = read_utf8_file(path, kSettingsFileLimit);
    if (!text) return core::err(text.error().text);
    return parse_settings(*text);
}

std::string render_settings(const Settings& st) {
    std::string out = "{\n";
    out += fmt::format("  \"dark\": {},\n", st.dark ? "true" : "false");
    out += fmt::format("  \"notation\": \"{}\",\n", core::fmt_address_notation(st.notation));
    out += fmt::format("  \"polling\": {},\n", st.polling ? "true" : "false");
    out += fmt::format("  \"sidebar_width\": {},\n", float_json(st.sidebar_width));
    out += fmt::format("  \"inspector_width\": {},\n", float_json(st.inspector_width));
    // The window is the last member, so neither branch ends with a comma; a member added after it
    // would need one in both.
    if (!st.window) {
        out += "  \"window\": null\n";
    } else {
        const WindowState& w = *st.window;
        out += "  \"window\": {\n";
        out += fmt::format("    \"width\": {},\n", float_json(w.width));
        out += fmt::format("    \"height\": {},\n", float_json(w.height));
        out += fmt::format("    \"x\": {},\n", optional_float_json(w.x));
        out += fmt::format("    \"y\": {},\n", optional_float_json(w.y));
        out += fmt::format("    \"maximized\": {}\n", w.maximized ? "true" : "false");
        out += "  }\n";
    }
    out += "}";
    return out;
}

// Replaces whatever the file held. Keeping an unreadable file is done beforehand, by
// save_settings.
IoResult write_settings_file(const std::filesystem::path& config_folder, const Settings& settings) {
    return write_file_atomic(config_folder / "settings.json", render_settings(settings), kPrivateFileMode);
}

void save_settings_to(const std::filesystem::path& config_folder, const Settings& settings) {
    auto r = write_settings_file(config_folder, settings);
    if (!r) core::logf(core::Level::Warn, "store", "settings not saved: {}", r.error().text);
}

// The limits are inclusive: 900 by 600 passes, 899.5 by 600 does not, and neither does a default
// WindowState of 0 by 0. parse_settings does not apply this check, so a loaded window can still
// fail it. The position is not considered.
bool window_size_usable(const WindowState& w) {
    return std::isfinite(w.width) && std::isfinite(w.height) && w.width >= 900 && w.width <= 16384 &&
           w.height >= 600 && w.height <= 16384;
}

}  // namespace korvel::app
