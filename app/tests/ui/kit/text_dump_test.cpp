// The texts of a shown frame as the program writes them for scripts: which recorded texts count as
// seen, the document's form, and a file that a reader never finds half written.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"
#include "ui/kit/text_dump.hpp"
#include "ui/kit/text_field.hpp"
#include "ui/kit/theme.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using nlohmann::json;
using testing::kInf;

// A colour as the dump gives it: straight alpha.
Color32 straight(Color32 c) {
    // Packing takes out the premultiplication; the shifts then pick each channel back out, and the
    // casts drop the bits above it. A premultiplied 40 20 10 at alpha 80 (hex) comes back as 80 40
    // 20 with the same alpha.
    const std::uint32_t p = to_im_color(c);
    return Color32{std::uint8_t(p >> IM_COL32_R_SHIFT), std::uint8_t(p >> IM_COL32_G_SHIFT),
                   std::uint8_t(p >> IM_COL32_B_SHIFT), std::uint8_t(p >> IM_COL32_A_SHIFT)};
}

// Builds a text op by hand. The default clip of 1000 by 1000 leaves the rects of these tests
// uncut, and the op belongs to no draw list until a test sets one.
PaintOp text_op(std::string text, Rect rect, Color32 c, float opacity = 1,
                Rect clip = Rect{0, 0, 1000, 1000}) {
    PaintOp op;
    op.kind = PaintKind::Text;
    op.text = std::move(text);
    op.rect = rect;
    op.color = c;
    op.opacity = opacity;
    // The packed colour must agree with the colour and opacity set above, so an opacity of 0 shows
    // in both fields.
    op.packed = to_im_color(c, opacity);
    op.clip = clip;
    return op;
}

// Binary mode keeps line ends as written, so contents compare byte for byte. A file that cannot be
// opened reads as an empty string.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Seven ops go in and four texts come out, in the order they were recorded. Editor text counts
// like any other text; a fill does not.
TEST(TextDump, KeepsTheTextsAPersonCanSee) {
    const Color32 grey = Color32::rgb(0xDF, 0xE1, 0xE5);
    // Half of the colour's alpha, premultiplied as the interface keeps colours.
    const Color32 half{0x40, 0x20, 0x10, 0x80};
    PaintOp fill = text_op("", Rect{0, 0, 10, 10}, grey);
    fill.kind = PaintKind::Fill;
    PaintOp editor = text_op("10.0.0.5", Rect{5, 5, 50, 16}, grey);
    editor.kind = PaintKind::EditorText;
    // "clipped away" starts at y 200, below a clip that ends at 150. "half out" covers x 90 to 130
    // and y 140 to 157, so a 10 by 10 corner stays inside its clip, and that is enough to count as
    // seen.
    const std::vector<PaintOp> ops = {
        text_op("Bench", Rect{60, 141.5f, 38, 17}, grey),
        fill,
        text_op("clipped away", Rect{60, 200, 40, 17}, grey, 1, Rect{0, 0, 100, 150}),
        text_op("half out", Rect{90, 140, 40, 17}, grey, 1, Rect{0, 0, 100, 150}),
        text_op("faded out", Rect{0, 0, 40, 17}, grey, 0),
        text_op("half alpha", Rect{0, 20, 40, 17}, half),
        editor,
    };
    const std::vector<TextRun> seen = visible_texts(ops, 1);
    // A text partly clipped keeps its whole rect: "half out" is still 40 by 17. For the half-alpha
    // text, red is 0x40 * 255 / 0x80 = 127.5, which rounds to 0x80.
    const std::vector<TextRun> want = {
        {"Bench", Rect{60, 141.5f, 38, 17}, Color32{0xDF, 0xE1, 0xE5, 0xFF}},
        {"half out", Rect{90, 140, 40, 17}, Color32{0xDF, 0xE1, 0xE5, 0xFF}},
        {"half alpha", Rect{0, 20, 40, 17}, Color32{0x80, 0x40, 0x20, 0x80}},  // straight alpha
        {"10.0.0.5", Rect{5, 5, 50, 16}, Color32{0xDF, 0xE1, 0xE5, 0xFF}},
    };
    EXPECT_EQ(seen, want);
    // In window pixels at two pixels a point.
    EXPECT_EQ(visible_texts(std::vector<PaintOp>{ops[0]}, 2).at(0).rect, (Rect{120, 283, 76, 34}));
}

// The fill is at full opacity, so only the alpha of the colour passed in decides whether it can
// hide what lies under it.
PaintOp fill_op(Rect rect, Color32 c, const ImDrawList* list, Rect clip = Rect{0, 0, 1000, 1000}) {
    PaintOp op = text_op("", rect, c, 1, clip);
    op.kind = PaintKind::Fill;
    op.list = list;
    return op;
}

// A text is left out when its list is not shown, or when an opaque fill in a list further up
// covers all of its part in sight. Recording order between lists does not matter.
TEST(TextDump, TextsHiddenByAnOpaqueFillInAListAboveOrInAListNotShownAreLeftOut) {
    // Nothing is drawn into these lists, so they need no shared data; the ops only point at them.
    const ImDrawList below(nullptr), above(nullptr), unshown(nullptr);
    // The order is back to front: a fill in the second list can hide a text in the first, not the
    // reverse. The third list is left out on purpose.
    const std::vector<const ImDrawList*> lists = {&below, &above};
    const Color32 grey = Color32::rgb(0x80, 0x80, 0x80), panel = Color32::rgb(0x20, 0x20, 0x20);
    // The op is taken by value, so the list is set on a copy that goes straight into the case.
    const auto in = [](PaintOp op, const ImDrawList* list) {
        op.list = list;
        return op;
    };
    // The text spans x 100 to 140 and y 100 to 116. The usual panel, x 50 to 350 and y 50 to 250,
    // covers it whole.
    const Rect under{100, 100, 40, 16};
    struct Case {
        const char* name;
        std::vector<PaintOp> ops;
        bool seen;
    };
    // The partial covers turn on x alone. A panel from 120 leaves 100 to 120 in sight, and one
    // clipped at 110 leaves 110 to 140. When the text itself is clipped at 110, a panel ending at
    // 120 hides it, although the text's rect runs on to 140.
    const std::vector<Case> cases = {
        {"alone", {in(text_op("t", under, grey), &below)}, true},
        {"a dialog's panel in a list above",
         {in(text_op("t", under, grey), &below), fill_op(Rect{50, 50, 300, 200}, panel, &above)}, false},
        {"a list above recorded first",
         {fill_op(Rect{50, 50, 300, 200}, panel, &above), in(text_op("t", under, grey), &below)}, false},
        // A list's layers may put a fill recorded after a text beneath it (a field's frame under its text).
        {"a fill later in the same list",
         {in(text_op("t", under, grey), &below), fill_op(Rect{50, 50, 300, 200}, panel, &below)}, true},
        {"a list below recorded later",
         {in(text_op("t", under, grey), &above), fill_op(Rect{50, 50, 300, 200}, panel, &below)}, true},
        {"a scrim lets it through",
         {in(text_op("t", under, grey), &below), fill_op(Rect{0, 0, 1000, 1000}, Color32{0, 0, 0, 0x80}, &above)},
         true},
        {"half covered", {in(text_op("t", under, grey), &below), fill_op(Rect{120, 50, 300, 200}, panel, &above)},
         true},
        {"the cover clipped short of it",
         {in(text_op("t", under, grey), &below),
          fill_op(Rect{50, 50, 300, 200}, panel, &above, Rect{0, 0, 110, 1000})},
         true},
        {"the part in sight covered",
         {in(text_op("t", under, grey, 1, Rect{0, 0, 110, 1000}), &below),
          fill_op(Rect{50, 50, 70, 200}, panel, &above)},
         false},
        {"a list the frame does not show", {in(text_op("t", under, grey), &unshown)}, false},
        {"a cover in a list the frame does not show",
         {in(text_op("t", under, grey), &below), fill_op(Rect{50, 50, 300, 200}, panel, &unshown)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has one text, so the count is 1 or 0. A failed case does not stop the later
        // ones.
        EXPECT_EQ(visible_texts(c.ops, 1, lists).size(), c.seen ? 1u : 0u);
    }
}

TEST(TextDump, DocumentHoldsTheFrameItsTextsAndItems) {
    TextDumpFrame f;
    f.frame = 42;
    f.width = 1280;
    f.height = 800;
    // The first text holds a quote, a backslash, a line break, a control byte and a character
    // outside ASCII, so reading it back unchanged proves the escaping.
    f.texts = {
        {"Read \"HR\" 0\\1\nnext\x01 °C", Rect{10.25f, 20, 30.04f, 16}, Color32{0x1E, 0x9A, 0xA6, 0xFF}},
        {"-0", Rect{-0.01f, 1, 2, 3}, Color32{0, 0, 0, 0x33}}};
    f.items = {ItemRecord{7, "Write setpoint", Rect{400, 520, 120, 28}, false, true, false}};
    const std::string text = text_dump_json(f);
    // Parsing throws on malformed text, which fails the test here, before any value is looked at.
    const json doc = json::parse(text);
    EXPECT_EQ(doc["frame"], 42);
    EXPECT_EQ(doc["width"], 1280);
    EXPECT_EQ(doc["height"], 800);
    ASSERT_EQ(doc["texts"].size(), 2u);
    const json& t = doc["texts"][0];
    EXPECT_EQ(t["text"], "Read \"HR\" 0\\1\nnext\x01 °C");
    // Coordinates are rounded to one decimal: 10.25 becomes 10.3, and 30.04 becomes a plain 30.
    EXPECT_EQ(t["x"], 10.3);
    EXPECT_EQ(t["y"], 20);
    EXPECT_EQ(t["w"], 30);
    EXPECT_EQ(t["h"], 16);
    EXPECT_EQ(t["color"], "#1E9AA6");
    EXPECT_EQ(t["alpha"], 255);
    // -0.01 rounds to zero. This comparison would accept a negative zero too; the search for the
    // raw line further down is what rules out a minus sign.
    EXPECT_EQ(doc["texts"][1]["x"], 0);
    EXPECT_EQ(doc["texts"][1]["alpha"], 0x33);
    // The whole object is compared, so an extra key, such as the record's id 7, would fail.
    EXPECT_EQ(
        doc["items"][0],
        (json{
            {"label", "Write setpoint"}, {"x", 400}, {"y", 520}, {"w", 120}, {"h", 28}, {"enabled", false}}));
    // One text or item a line, so that a person can read it and grep finds a text with its rect.
    EXPECT_NE(
        text.find("\n  {\"text\": \"-0\", \"x\": 0, \"y\": 1, \"w\": 2, \"h\": 3, \"color\": \"#000000\", "
                  "\"alpha\": 51}"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  {\"label\": \"Write setpoint\""), std::string::npos) << text;

    // A frame with nothing in it still says which frame it is.
    const json empty = json::parse(text_dump_json(TextDumpFrame{3, 900, 600, {}, {}}));
    // Empty lists are written as empty arrays, so a script can loop over them without testing
    // whether the keys exist.
    EXPECT_EQ(empty, (json{{"frame", 3},
                           {"width", 900},
                           {"height", 600},
                           {"texts", json::array()},
                           {"items", json::array()}}));
}

TEST(TextDump, FileIsReplacedWholeAndNothingIsLeftBeside) {
    app::testing::TempDir dir;
    const std::filesystem::path file = dir.path() / "texts.json";
    // The first call creates the file and the next ones replace it. The empty content at the end
    // shows that no bytes of the longer text stay behind.
    ASSERT_TRUE(replace_file(file, "first\n"));
    ASSERT_TRUE(replace_file(file, "second, longer\n"));
    EXPECT_EQ(read_file(file), "second, longer\n");
    ASSERT_TRUE(replace_file(file, ""));
    EXPECT_EQ(read_file(file), "");
    // One entry in the folder means that no temporary file stayed beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // A folder that is not there: false, and no file.
    EXPECT_FALSE(replace_file(dir.path() / "missing" / "texts.json", "x"));
    // A failed write must not create the parent folder either.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));

    // The program's writer tells of its first failure and goes on.
    TextDump lost(dir.path() / "missing" / "texts.json");
    ::testing::internal::CaptureStderr();
    lost.write(1, 10, 10, {}, {}, 1, {});
    lost.write(2, 10, 10, {}, {}, 1, {});
    // Both writes fail, yet the whole captured output must equal one message, so a second one
    // would break the match.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: cannot write the text dump " + (dir.path() / "missing" / "texts.json").string() + "\n");
}

TEST(TextDump, WriterKeepsTheLabelledItemsInSightInWindowPixels) {
    app::testing::TempDir dir;
    TextDump dump(dir.path() / "texts.json");
    // Only the first item qualifies. The second has an empty label; the third lies at y 900 and
    // its last flag says it is out of sight.
    const std::vector<ItemRecord> items = {
        ItemRecord{1, "Pause", Rect{10, 20, 28, 28}, true, true, false, true},
        ItemRecord{2, "", Rect{0, 0, 5, 5}, true, true, false, true},
        ItemRecord{3, "Scrolled away", Rect{0, 900, 50, 20}, true, true, false, false},
    };
    // At a scale of 2 the button's 10, 20, 28, 28 is written as 20, 40, 56, 56.
    dump.write(5, 200, 100, {}, items, 2, {});
    const json doc = json::parse(read_file(dir.path() / "texts.json"));
    EXPECT_EQ(doc["frame"], 5);
    EXPECT_EQ(doc["items"],
              json::parse(R"([{"label": "Pause", "x": 20, "y": 40, "w": 56, "h": 56, "enabled": true}])"));
}

TEST(TextDump, AReaderNeverSeesAHalfWrittenFrame) {
    app::testing::TempDir dir;
    const std::filesystem::path file = dir.path() / "texts.json";
    TextDump dump(file);
    const Color32 grey = Color32::rgb(0xDF, 0xE1, 0xE5);
    // Frames of very different lengths, so that a torn read would show.
    std::vector<PaintOp> many;
    // The rows end at y 415, inside the default clip, so all 400 are seen and reach the file.
    for (int i = 0; i < 400; ++i)
        many.push_back(text_op("row " + std::to_string(i), Rect{0, float(i), 40, 16}, grey));
    // Frame 0 is written before the thread starts, so the reader's first read finds a file.
    dump.write(0, 10, 10, {}, {}, 1, {});
    constexpr int kFrames = 200;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Odd frames carry all the rows and even frames none, so the file keeps switching between
        // long and short.
        for (int n = 1; n <= kFrames; ++n)
            dump.write(n, 10, 10, n % 2 ? std::span<const PaintOp>(many) : std::span<const PaintOp>(), {}, 1, {});
        done = true;
    });
    int reads = 0;
    long long last = -1;
    // The second condition makes sure of at least one read even if the writer finishes first.
    while (!done || reads == 0) {
        // With false as the last argument, malformed text gives a discarded value instead of an
        // exception.
        const json doc = json::parse(read_file(file), nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << "read " << reads;
        const long long frame = doc["frame"];
        // Reading the same frame twice, or skipping some, is fine; going back to an older one is
        // not.
        EXPECT_GE(frame, last);
        // The frame number and the number of texts must match, which also catches a document that
        // parses but mixes two frames.
        EXPECT_EQ(doc["texts"].size(), frame % 2 ? many.size() : 0u) << "frame " << frame;
        last = frame;
        ++reads;
    }
    writer.join();
    // After the join no write is pending, so the file must hold the last frame.
    EXPECT_EQ(json::parse(read_file(file))["frame"], kFrames);
}

TEST(TextDump, AFieldsEditorTextIsRecordedAsDrawn) {
    testing::KitHarness h;
    std::string host, secret = "hunter2";
    h.scene([&](Ui& ui) {
        Ui col = ui.child(Rect{40, 40, 400, 300}, Flow::TopDown, 1);
        form_text_field(col, host, "Host", false, kInf);
        form_text_field(col, secret, "Password", false, kInf, true);
    });
    h.frame();
    // The filter lets the real password through as well, so a leak would show up in the results
    // instead of being dropped.
    const auto editor_texts = [&] {
        std::vector<TextRun> out;
        for (const TextRun& t : visible_texts(h.ops(), 1))
            if (t.text == "Host" || t.text == "10.0.0.5" || t.text.find('*') == 0 || t.text == secret)
                out.push_back(t);
        return out;
    };
    // Empty, the field shows its placeholder, faint; a password shows its mask, never itself.
    std::vector<TextRun> seen = editor_texts();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "Host");
    // The theme keeps colours premultiplied, so they are converted to the dump's form before
    // comparing.
    EXPECT_EQ(seen[0].color, straight(current_theme().text_faint));
    EXPECT_EQ(seen[1].text, "*******");
    const Rect field = h.require("Host").rect;
    EXPECT_NEAR(seen[0].rect.x, form_editor_rect(field).x, 0.5);
    EXPECT_GT(seen[0].rect.y, field.y);
    EXPECT_LT(seen[0].rect.y + seen[0].rect.height, field.y + field.height);

    h.click("Host");
    h.type("10.0.0.5");
    h.frame();
    seen = editor_texts();
    // Still two texts: the filter accepts the placeholder too, so this count shows that the typed
    // address took its place.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "10.0.0.5");
    EXPECT_EQ(seen[0].color, straight(current_theme().text));
}

}  // namespace
}  // namespace korvel::ui
