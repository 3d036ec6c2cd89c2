/*
 * Checks how settings JSON is read, written and stored, and which window sizes count as usable.
 * The reading tests run tables of texts through parse_settings and compare either the whole
 * Settings value or the exact error with its line and column. The writing tests compare
 * render_settings output byte for byte, then go through a temporary folder with
 * write_settings_file and load_settings_file. One test looks for a failed save in the log, so it
 * installs a logger and turns the process-wide log level off again at its end.
 */
#include "model/saved/settings.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "model/desktop/logging.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using core::AddressNotation;
using testing::slurp;
using testing::spit;
using testing::TempDir;

Settings light_only() {
    Settings s;
    s.dark = false;
    return s;
}

TEST(SettingsRead, AcceptedForms) {
    struct Case {
        const char* text;
        Settings want;
    };
    Settings window_1000;
    window_1000.window = WindowState{1000, 700, std::nullopt, std::nullopt, true};
    Settings full;
    full.dark = false;
    full.notation = AddressNotation::Modicon;
    full.polling = false;
    full.sidebar_width = 250.5f;
    full.inspector_width = 400;
    full.window = WindowState{1280, 800, 10, -20, false};
    Settings one_based;
    one_based.notation = AddressNotation::OneBased;
    // An array gives the fields by position: dark, notation, polling, sidebar_width,
    // inspector_width, window. It may stop early, so [false] sets dark and leaves the rest at
    // their defaults. Unknown keys are skipped with whatever they nest, a null window means no
    // window, and a notation may also be an object with its name as key and null as value.
    const Case cases[] = {
        {"{}", Settings{}},
        {" \n{\"dark\": false}\r\n\t", light_only()},
        {R"({"window": {"width": 1000, "height": 700, "maximized": true}})", window_1000},
        {"[false]", light_only()},
        {"[]", Settings{}},
        {R"({"future": {"a": [1, 2, {"b": null}]}, "dark": false, "other": "x"})", light_only()},
        {R"({"dark": false, "notation": "modicon", "polling": false, "sidebar_width": 250.5,
             "inspector_width": 400.0, "window": {"width": 1280.0, "height": 800.0, "x": 10, "y": -20,
             "maximized": false}})",
         full},
        {R"([false, "modicon", false, 250.5, 400, [1280, 800, 10, -20, false]])", full},
        {R"({"window": null, "notation": {"one_based": null}})", one_based},
        {R"({"window": {"width": 1000, "height": 700, "x": null, "y": null, "maximized": true}})",
         window_1000},
    };
    for (const auto& c : cases) {
        auto r = parse_settings(c.text);
        // The message is built only when the assertion fails, so error() is not asked of a
        // successful result.
        ASSERT_TRUE(r) << c.text << " -> " << r.error();
        EXPECT_EQ(*r, c.want) << c.text;
    }
}

TEST(SettingsRead, FloatsTakeTheNearest32BitValue) {
    // 1e39 is above the largest finite float, about 3.4e38, so it becomes infinity instead of an
    // error.
    auto r = parse_settings(R"({"sidebar_width": 0.1, "inspector_width": 1e39})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->sidebar_width, 0.1f);
    EXPECT_TRUE(std::isinf(r->inspector_width));
    // A window with an infinite width still parses; window_size_usable is what turns it down.
    auto w = parse_settings(R"({"window": [1e39, 700, null, null, false]})");
    ASSERT_TRUE(w);
    EXPECT_FALSE(window_size_usable(*w->window));
}

TEST(SettingsRead, ErrorsWithPositions) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Columns count from 1. The missing field is noticed at the inner closing brace, column 41,
    // and the duplicate at the closing quote of the second key, column 21. Unlike the outer array,
    // a window array must have all five elements, and a seventh outer element counts as trailing
    // characters.
    const Case cases[] = {
        {R"({"window": {"width": 1000, "height": 700}})", "missing field `maximized` at line 1 column 41"},
        {R"({"dark": true, "dark": false})", "duplicate field `dark` at line 1 column 21"},
        {"{}\n{}", "trailing characters at line 2 column 1"},
        {"{} x", "trailing characters at line 1 column 4"},
        {R"({"sidebar_width": null})", "invalid type: null, expected f32 at line 1 column 22"},
        {R"({"dark": 1})", "invalid type: integer `1`, expected a boolean at line 1 column 10"},
        {R"({"polling": "yes"})", "invalid type: string \"yes\", expected a boolean at line 1 column 17"},
        {R"({"notation": "Modicon"})",
         "unknown variant `Modicon`, expected one of `protocol`, `one_based`, `modicon` at line 1 column 22"},
        {R"({"notation": 2})", "expected value at line 1 column 14"},
        {R"({"notation": {}})", "expected value at line 1 column 15"},
        {R"({"notation": {"modicon": 1}})", "invalid type: integer `1`, expected unit at line 1 column 26"},
        {R"({"notation": {"modicon": null, "protocol": null}})", "expected value at line 1 column 29"},
        {R"({"window": [1000, 700, null, null]})",
         "invalid length 4, expected struct WindowState with 5 elements at line 1 column 34"},
        {R"({"window": 5})", "invalid type: integer `5`, expected struct WindowState at line 1 column 12"},
        {R"("dark")", "invalid type: string \"dark\", expected struct Settings at line 1 column 6"},
        {"[true, \"protocol\", true, 300, 380, null, 1]", "trailing characters at line 1 column 42"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{\"dark\": tru}", "expected ident at line 1 column 13"},
        {"{\"dark\": true,}", "trailing comma at line 1 column 15"},
        {"{\"dark\" true}", "expected `:` at line 1 column 9"},
        {"{\"dark\": true", "EOF while parsing an object at line 1 column 13"},
    };
    for (const auto& c : cases) {
        auto r = parse_settings(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

TEST(SettingsFile, MissingOrBadFileGivesTheErrorText) {
    TempDir dir;
    EXPECT_EQ(load_settings_file(dir / "settings.json").error(), "No such file or directory (os error 2)");
    // The byte 0xff cannot occur in UTF-8, so the file is refused for its encoding, not for its
    // JSON.
    spit(dir / "settings.json", "{\"dark\": \"\xff\"}");
    EXPECT_EQ(load_settings_file(dir / "settings.json").error(), "stream did not contain valid UTF-8");
}

TEST(SettingsWrite, DefaultsWithoutWindowByteForByte) {
    // Whole floats keep a .0, an absent window is written as null rather than left out, and no
    // newline follows the last brace.
    EXPECT_EQ(render_settings(Settings{}),
              "{\n"
              "  \"dark\": true,\n"
              "  \"notation\": \"protocol\",\n"
              "  \"polling\": true,\n"
              "  \"sidebar_width\": 300.0,\n"
              "  \"inspector_width\": 380.0,\n"
              "  \"window\": null\n"
              "}");
}

TEST(SettingsWrite, WindowAndFloatForms) {
    Settings s;
    s.dark = false;
    s.notation = AddressNotation::OneBased;
    // 0.1f must come out as 0.1, not as the longer digits of the same value held in a double. NaN
    // has no JSON form and becomes null.
    s.sidebar_width = 0.1f;
    s.inspector_width = std::numeric_limits<float>::quiet_NaN();
    s.window = WindowState{1280.5f, 800, std::nullopt, -3, true};
    EXPECT_EQ(render_settings(s),
              "{\n"
              "  \"dark\": false,\n"
              "  \"notation\": \"one_based\",\n"
              "  \"polling\": true,\n"
              "  \"sidebar_width\": 0.1,\n"
              "  \"inspector_width\": null,\n"
              "  \"window\": {\n"
              "    \"width\": 1280.5,\n"
              "    \"height\": 800.0,\n"
              "    \"x\": null,\n"
              "    \"y\": -3.0,\n"
              "    \"maximized\": true\n"
              "  }\n"
              "}");
    // A width written as null cannot be read back: the whole file falls back to the defaults.
    EXPECT_FALSE(parse_settings(render_settings(s)));
}

TEST(SettingsWrite, RoundTripThroughTheFile) {
    TempDir dir;
    Settings s;
    s.notation = AddressNotation::Modicon;
    s.window = WindowState{1440, 900, 12, 34, false};
    // Writing takes the folder and adds the file name itself, while loading takes the full path.
    ASSERT_TRUE(write_settings_file(dir.path(), s));
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.json.tmp"));
    auto back = load_settings_file(dir / "settings.json");
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, s);
}

TEST(SettingsWrite, FailedSaveIsLoggedAsWarn) {
    TempDir dir;
    install_logger(std::make_unique<FileLogger>(dir / "logs"));
    std::filesystem::create_directory(dir / "logs");
    set_max_level(LevelFilter::Debug);
    // The save does not create a missing folder, so the write fails and the log line shows it.
    save_settings_to(dir / "missing-folder", Settings{});
    std::string log = slurp(dir / "logs" / "korvel-app.log");
    EXPECT_NE(log.find(" WARN  store: settings not saved: No such file or directory (os error 2)\n"),
              std::string::npos)
        << log;
    set_max_level(LevelFilter::Off);
}

TEST(WindowSize, KeptOnlyWithinTheBounds) {
    struct Case {
        float w, h;
        bool usable;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Both bounds are inclusive: 900 by 600 and 16384 by 16384 pass, while 899.9 or 599 on one
    // side fails. Ordered comparisons with NaN are false, so the check has to ask whether a size
    // is inside the bounds; asking whether it is outside would let NaN through.
    const Case cases[] = {
        {1280, 800, true},    {900, 600, true},   {16384, 16384, true},
        {899.9f, 800, false}, {1280, 599, false}, {16385, 800, false},
        {1280, 16385, false}, {inf, 800, false},  {std::nanf(""), 800, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window_size_usable(WindowState{c.w, c.h, std::nullopt, std::nullopt, false}), c.usable)
            << c.w << "x" << c.h;
    }
}

}  // namespace
}  // namespace korvel::app
