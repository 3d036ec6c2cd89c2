/*
 * Checks how environment texts become a startup tab, device presets and the first view state of a
 * tab. The parsers run over tables of raw values, where an empty optional means the variable is
 * not set. read_device_presets is then driven through a lookup over a static map, which is
 * assigned or cleared before each read because it outlives the test. The view-state test uses real
 * process variables instead, under a guard that puts the old values back.
 */
#include "model/workbench/device_presets.hpp"

#include <stdlib.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/texts/sample_image.hpp"
#include "model/workbench/workspace.hpp"

namespace korvel::app {
namespace {

using Value = std::optional<std::string_view>;

// The text before the first colon picks the kind and the text after it supplies the numbers or the
// file name. Anything behind a further colon is ignored, so map:pump.korvelmap.json:extra keeps
// only the file name. An index may carry one plus sign and has to fit 64 bits:
// 18446744073709551615 is taken, one more gives no tab.
TEST(StartupTab, KorvelAppTabValues) {
    struct Case {
        const char* value;
        std::optional<Tab> want;
    };
    // A device needs a connection index and a unit that fits a byte: 0:255 passes, while 0:256 and
    // a lone 2 give nothing. A map needs its colon, though the name behind it may be empty. Kind
    // names are matched with case, so Bus:1 fails.
    const Case cases[] = {
        {"map", std::nullopt},
        {"map:", Tab{std::nullopt, tab_kind::Map{""}}},
        {"map:pump.korvelmap.json:extra", Tab{std::nullopt, tab_kind::Map{"pump.korvelmap.json"}}},
        {"bus:+2", Tab{2, tab_kind::Bus{}}},
        {"bus:-1", std::nullopt},
        {"bus:", std::nullopt},
        {"bus:2x", std::nullopt},
        {"bus:++2", std::nullopt},
        {"bus: 2", std::nullopt},
        {"bus:18446744073709551615", Tab{std::size_t(18446744073709551615ull), tab_kind::Bus{}}},
        {"bus:18446744073709551616", std::nullopt},
        {"traffic:0", Tab{0, tab_kind::Traffic{}}},
        {"scan:1", Tab{1, tab_kind::Scan{}}},
        {"sim:3", Tab{3, tab_kind::Simulator{}}},
        {"device:2", std::nullopt},
        {"device:0:256", std::nullopt},
        {"device:0:255", Tab{0, tab_kind::Device{255}}},
        {"device:1:+7:x", Tab{1, tab_kind::Device{7}}},
        {"decoder:x", Tab{std::nullopt, tab_kind::Decoder{}}},
        {"recordings", Tab{std::nullopt, tab_kind::Recordings{}}},
        {"Bus:1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(tab_from_env(c.value), c.want) << c.value;
}

// Unset and unrecognised give different results: a missing variable leaves the view unset, while a
// present text that matches no name, even an empty one, selects Registers. Case and surrounding
// spaces count, so "Chart" and "chart " both fall back.
TEST(DevicePresets, View) {
    struct Case {
        Value value;
        std::optional<DeviceView> sub_tab;
    };
    using enum DeviceView;
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt}, {"chart", Chart},         {"traffic", Traffic},
        {"block", BlockWrite},        {"registers", Registers}, {"Chart", Registers},
        {"chart ", Registers},        {" block", Registers},    {"", Registers},
        {"BLOCK", Registers},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_device_view_preset(c.value), c.sub_tab) << (c.value ? *c.value : "(unset)");
}

// Takes decimal digits with at most one leading plus; leading zeros do no harm, so 007 gives 7.
// Spaces, a minus, a hex prefix or a number beyond 64 bits yield no selection at all, not a
// clamped or partial number.
TEST(DevicePresets, Selection) {
    struct Case {
        Value value;
        std::optional<std::uint64_t> index;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {"7", 7},
        {"+7", 7},
        {"0", 0},
        {"007", 7},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt},  // one past the 64-bit range
        {"99999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"7 ", std::nullopt},
        {" 7", std::nullopt},
        {"++7", std::nullopt},
        {"7a", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_device_selection_preset(c.value), c.index) << (c.value ? *c.value : "(unset)");
}

// The text is read as a number and not compared as a string, so 1, +1 and 01 all give Open.
// Numbers other than 1 and 2 in the table, and texts that are no number, give None.
TEST(DevicePresets, WritePreset) {
    struct Case {
        Value value;
        WritePreset preset;
    };
    using enum WritePreset;
    const std::vector<Case> cases = {
        {std::nullopt, None},
        {"1", Open},
        {"+1", Open},
        {"01", Open},
        {"2", OpenAsSent},
        {"+2", OpenAsSent},
        {"5", None},
        {"+5", None},
        {"255", None},
        {"256", None},
        {"-1", None},
        {"+", None},
        {"", None},
        {"1 ", None},
        {"1000", None},
        {"0", None},
        {"99999999999999999999999", None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_device_write_preset(c.value), c.preset) << (c.value ? *c.value : "(unset)");
}

// Here the text itself is compared, unlike the numeric presets: 01 opens the write preset but
// leaves this one false.
TEST(DevicePresets, BlockExtraOnlyForExactlyOne) {
    EXPECT_TRUE(parse_block_extra_preset("1"));
    for (Value v : {Value{}, Value{"true"}, Value{"01"}, Value{" 1"}, Value{"1 "}, Value{""}, Value{"0"}})
        EXPECT_FALSE(parse_block_extra_preset(v)) << (v ? *v : "(unset)");
}

// A fixed environment for read_device_presets.
std::map<std::string, std::string>& fake_env() {
    // The map is static because fake_lookup is a plain function and cannot carry captured state.
    static std::map<std::string, std::string> env;
    return env;
}
std::optional<std::string> fake_lookup(const char* name) {
    const auto it = fake_env().find(name);
    // A name missing from the map is reported as unset, which the view parser treats differently
    // from an empty text.
    if (it == fake_env().end()) return std::nullopt;
    return it->second;
}

TEST(DevicePresets, ReadsAllFourAndTreatsBadUtf8AsUnset) {
    fake_env() = {{kDeviceViewVar, "block"},
                  {kDeviceSelVar, "+12"},
                  {kDeviceWriteVar, "6"},
                  {kDeviceBlockExtraVar, "1"}};
    // Each field follows its own parser: +12 selects 12, and 6 is a valid number without a write
    // preset, so it becomes None.
    EXPECT_EQ(read_device_presets(fake_lookup),
              (DevicePresets{DeviceView::BlockWrite, 12, WritePreset::None, true}));

    // Not valid UTF-8: unset, so the view stays unset instead of falling back to Registers.
    fake_env() = {{kDeviceViewVar, "chart\xFF"}, {kDeviceSelVar, "\xC3"}};
    // The byte FF never occurs in UTF-8, and C3 needs a second byte that is missing here. The two
    // variables left out of the map read as unset too.
    EXPECT_EQ(read_device_presets(fake_lookup),
              (DevicePresets{std::nullopt, std::nullopt, WritePreset::None, false}));

    fake_env().clear();
    EXPECT_EQ(read_device_presets(fake_lookup), DevicePresets{});
}

// Sets variables for one test and restores what was there.
class EnvGuard {
  public:
    void set(const char* name, const char* value) {
        // Only the first change of a name records the old value. A second set of the same name
        // would otherwise save the value this test wrote, and the destructor would restore that.
        if (!saved_.count(name)) {
            const char* old = getenv(name);
            // The text is copied before setenv runs, because the pointer from getenv may not stay
            // valid once the variable is changed.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        setenv(name, value, 1);
    }
    ~EnvGuard() {
        for (const auto& [name, value] : saved_) {
            // A variable that was absent is removed again and not set to an empty text, since the
            // presets tell the two apart.
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

  private:
    // Holds one entry per changed name; an empty optional marks a variable that did not exist
    // before.
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(FirstViewState, DeviceTabReadsThePresetsEachTime) {
    const Tab device{0, tab_kind::Device{5}};
    {
        EnvGuard env;
        env.set(kDeviceViewVar, "traffic");
        env.set(kDeviceSelVar, "+7");
        env.set(kDeviceWriteVar, "+2");
        env.set(kDeviceBlockExtraVar, "1");
        const auto s = std::get<DeviceViewState>(init_tab_view_state(device, "plc"));
        EXPECT_EQ(s.connection, "plc");
        // The unit comes from the tab, 5 here, while the connection id is the second argument of
        // the call.
        EXPECT_EQ(s.unit, 5);
        EXPECT_EQ(s.sub_tab, DeviceView::Traffic);
        EXPECT_EQ(s.selection, 7u);
        // A selection taken from the environment also asks the view to bring it into sight. In the
        // second half -1 is rejected, and both the selection and the request stay unset.
        EXPECT_TRUE(s.reveal_selection);
        EXPECT_EQ(s.write_preset, WritePreset::OpenAsSent);
        EXPECT_TRUE(s.block_write.extra_block);
        EXPECT_FALSE(s.traffic.has_value());

        // The variables change while the tab stays the same, so presets remembered from the first
        // call would fail the checks below. Each new value is one its parser turns down: the view
        // falls back to Registers and the others to their unset results.
        env.set(kDeviceViewVar, "Chart");
        env.set(kDeviceSelVar, "-1");
        env.set(kDeviceWriteVar, "256");
        env.set(kDeviceBlockExtraVar, "01");
        const auto t = std::get<DeviceViewState>(init_tab_view_state(device, "plc"));
        EXPECT_EQ(t.sub_tab, DeviceView::Registers);
        EXPECT_EQ(t.selection, std::nullopt);
        EXPECT_FALSE(t.reveal_selection);
        EXPECT_EQ(t.write_preset, WritePreset::None);
        EXPECT_FALSE(t.block_write.extra_block);
    }
}

// Each tab kind yields its own alternative of the view state; std::get throws if another one was
// built. The numeric fields of a scan start as filled-in text, so the range reads 1 to 247 before
// anything is typed.
TEST(FirstViewState, DefaultsByKind) {
    const auto scan = std::get<ScanViewState>(init_tab_view_state(Tab{1, tab_kind::Scan{}}, "line"));
    EXPECT_EQ(scan.connection, "line");
    EXPECT_EQ(scan.from_text, "1");
    EXPECT_EQ(scan.to_text, "247");
    EXPECT_EQ(scan.timeout_text, "50");
    EXPECT_EQ(scan.step_text, "10");
    EXPECT_TRUE(scan.exceptions_count);
    EXPECT_EQ(scan.mode, ScanMode::UnitIds);
    // A new view starts with no request waiting to be carried out; a single one already set makes
    // the whole condition true.
    EXPECT_FALSE(scan.pending_add_device || scan.pending_open_unit || scan.edit_connection);

    const auto bus = std::get<BusViewState>(init_tab_view_state(Tab{1, tab_kind::Bus{}}, "line"));
    EXPECT_EQ(bus.connection, "line");
    EXPECT_FALSE(bus.open_unit || bus.edit_connection);

    const auto traffic = std::get<TrafficViewState>(init_tab_view_state(Tab{1, tab_kind::Traffic{}}, "line"));
    EXPECT_EQ(traffic.connection, "line");
    EXPECT_FALSE(traffic.pending_decoder || traffic.edit_connection);

    const auto decoder =
        std::get<DecoderViewState>(init_tab_view_state(Tab{std::nullopt, tab_kind::Decoder{}}, "dropped"));
    // A decoder tab starts with the sample image in its Blob form. The expected text comes from
    // the same function, so the check follows any change to the sample.
    EXPECT_EQ(decoder.paste_text, sample_register_image(SampleImageForm::Blob));
    EXPECT_EQ(decoder.first_text, "0");
}

}  // namespace
}  // namespace korvel::app
