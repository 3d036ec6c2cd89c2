/*
 * Checks the traffic frame inspector at three levels: the coloured hex text from
 * frame_field_spans, the field table drawn by show_frame_fields, and the whole panel drawn by
 * show_frame_inspector. The first level is checked on the returned TextJob, which small helpers
 * flatten or split into items. The other two register a scene with a KitHarness, draw a frame and
 * then look up the texts, lines and items that the latest frame produced. Raw frames come from the
 * core builders or a byte counter, while the decoded field rows are written out by hand, so
 * drawing is tested apart from decoding.
 */
#include "ui/views/traffic/frame_inspector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "korvel/core/frame.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;
using Bytes = std::vector<std::uint8_t>;
using app::FieldCheck;
using app::FieldHexClass;
using app::FieldRow;
namespace fo = engine::frame_outcome;

// Shared by the full inspector scenes and the column test, whose limits are worked out from this
// width.
constexpr float kFiPanelWidth = 380;

// One blank-separated item of a coloured hex text, with its look.
struct FiItem {
    std::string text;
    Color32 color;
    bool underline = false;
    std::optional<Color32> underline_color;
};

// Splits each section at its blanks and gives every piece the look of its section, so a test can
// index bytes by position however the job groups them. A section boundary also ends an item, so a
// byte spread over two sections would come out as two items and upset the counts.
std::vector<FiItem> fi_items(const TextJob& job) {
    std::vector<FiItem> out;
    for (const TextSection& s : job.sections) {
        std::size_t i = 0;
        while (i < s.text.size()) {
            // When no blank is left, find returns npos and min turns it into the text's end, so
            // the last item is kept and i then passes the size and ends the loop.
            const std::size_t end = std::min(s.text.find(' ', i), s.text.size());
            // An empty piece, from a leading or doubled blank, is dropped, so blanks never shift
            // the item indices.
            if (end > i) out.push_back({s.text.substr(i, end - i), s.color, s.underline, s.underline_color});
            i = end + 1;
        }
    }
    return out;
}

// Joins the sections with nothing between them, so blanks that belong to the job itself are part
// of what the tests compare.
std::string fi_text(const TextJob& job) {
    std::string out;
    for (const TextSection& s : job.sections) out += s.text;
    return out;
}

// Gives each byte its own value, so the text shows which positions survived shortening: 20 bytes
// run from A0 to B3. This holds up to 96 bytes, after which the cast wraps round to 00. The last
// two bytes are no real CRC, as only their place matters to the colouring.
Bytes fi_counting(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(0xA0 + i);
    return b;
}

// A read of two holding registers from unit 1 at 9600 8E1, answered or not.
const Bytes kFiRequest = core::build_rtu_frame(1, Bytes{0x03, 0x00, 0x00, 0x00, 0x02});
// Nine bytes in all: the unit, a six-byte PDU and two CRC bytes. The register values 0x2A and 0x2B
// are the 42 and 43 of the reply rows.
const Bytes kFiReply = core::build_rtu_frame(1, Bytes{0x03, 0x04, 0x00, 0x2A, 0x00, 0x2B});

// The rows match kFiRequest byte for byte. The CRC travels low byte first, so the bytes C4 0B
// stand beside the value 0x0BC4.
std::vector<FieldRow> fi_request_rows() {
    return {
        {"01", "slave address", "", "1", FieldCheck::None, Tone::Number, FieldHexClass::SlaveAddress},
        {"03", "function", "", "03 \xC2\xB7 Read holding registers", FieldCheck::None, Tone::Number,
         FieldHexClass::Function},
        {"00 00", "start address", "", "0", FieldCheck::None, Tone::Number, FieldHexClass::Plain},
        {"00 02", "quantity", "", "2 registers", FieldCheck::None, Tone::Number, FieldHexClass::Plain},
        {"C4 0B", "CRC", "", "0x0BC4", FieldCheck::Passed, Tone::Success, FieldHexClass::Crc},
    };
}

// Only the last row depends on the argument. The failed variant swaps the two CRC bytes: 0E 3A
// read low byte first is 0x3A0E, which differs from the computed 0x0E3A. The result column then
// carries both values.
std::vector<FieldRow> fi_reply_rows(FieldCheck crc) {
    return {
        {"01", "slave address", "", "1", FieldCheck::None, Tone::Number, FieldHexClass::SlaveAddress},
        {"03", "function", "", "03 \xC2\xB7 Read holding registers", FieldCheck::None, Tone::Number,
         FieldHexClass::Function},
        {"04", "byte count", "", "4 = 2 registers", FieldCheck::None, Tone::Number, FieldHexClass::Plain},
        {"00 2A", "not in map", "0", "42  0x002A", FieldCheck::None, Tone::Muted, FieldHexClass::Plain},
        {"00 2B", "not in map", "1", "43  0x002B", FieldCheck::None, Tone::Muted, FieldHexClass::Plain},
        crc == FieldCheck::Passed
            ? FieldRow{"3A 0E", "CRC", "", "0x0E3A", FieldCheck::Passed, Tone::Success, FieldHexClass::Crc}
            : FieldRow{"0E 3A", "CRC", "", "received 0x3A0E \xE2\x89\xA0 computed 0x0E3A", FieldCheck::Failed,
                       Tone::Danger, FieldHexClass::Crc},
    };
}

// Builds a finished exchange with a fixed sequence number and start time, so the timing shown
// depends on the duration alone. A missing reply stays nullopt, and the outcome tells a broadcast
// that went well from a timeout.
engine::FrameRecord fi_exchange(Bytes request, std::optional<Bytes> reply, engine::FrameOutcome outcome,
                                std::uint8_t unit, std::uint64_t duration_us) {
    engine::FrameRecord f;
    f.request = std::move(request);
    f.reply = std::move(reply);
    f.outcome = std::move(outcome);
    f.unit = unit;
    // Reads the moved-to member, since the parameter has been emptied by the move. The size check
    // keeps a request of one byte or none from being indexed past its end and gives it function 0.
    f.function = f.request.size() > 1 ? f.request[1] : 0;
    f.seq = 41;
    f.start_us = 9'000'000;
    f.end_us = f.start_us + duration_us;
    return f;
}

// The inspector body of one exchange in a panel of inspector width.
struct FiScene {
    engine::FrameRecord frame;
    bool mbap = false;
    std::vector<FieldRow> request_rows;
    std::optional<std::vector<FieldRow>> reply_rows;

    // The harness keeps the callback and runs it when a frame is drawn, and the callback holds
    // this, so the scene object must stay alive and in place for as long as frames are drawn.
    // Register first, then draw: the lookups in the tests need the frame drawn at the end.
    void attach(KitHarness& h) {
        h.scene([this](Ui& ui) {
            Ui col = ui.child(Rect{0, 0, kFiPanelWidth, 880}, Flow::TopDown, 7);
            FrameInspectorInput in;
            in.frame = &frame;
            in.mbap = mbap;
            in.request_fields = request_rows;
            // The pointer separates no reply from a reply without decoded rows: nullopt gives
            // null, while an empty vector gives a pointer to an empty list.
            in.reply_fields = reply_rows ? &*reply_rows : nullptr;
            // Serial settings exist for RTU alone. One start bit, eight data bits, a parity bit
            // and a stop bit make 11 bits, so a character at 9600 baud takes about 1.146 ms, the
            // basis of the expected timings below.
            if (!mbap) in.line = core::LineSettings{9600, 8, core::Parity::Even, 1};
            in.timeout_ms = 300;
            show_frame_inspector(col, in);
        });
        h.frame();
    }
};

// The texts painted in `color` in the font of `style`, in painting order, joined by blanks: a wrapped
// paragraph as one text.
std::string fi_joined(const KitHarness& h, TextStyleFont style, Color32 color) {
    std::string out;
    for (const PaintOp& op : h.ops_of(PaintKind::Text)) {
        // Font and colour must both match exactly, so other text of the same colour in a different
        // style stays out of the paragraph.
        if (op.font != font(style) || op.color != color) continue;
        if (!out.empty()) out += ' ';
        out += op.text;
    }
    return out;
}

bool fi_painted_containing(const KitHarness& h, std::string_view part) {
    // The ops are held in a local so that begin and end belong to the same container.
    const auto ops = h.ops_of(PaintKind::Text);
    return std::any_of(ops.begin(), ops.end(),
                       [&](const PaintOp& op) { return op.text.find(part) != std::string::npos; });
}

// Pins both sides of the length limit: 14 bytes still fit whole and 20 are cut. A shortened RTU
// frame gives up middle bytes to keep its CRC in view, 12 + 2 bytes round the ellipsis, while an
// MBAP frame has no CRC and keeps its first 14.
TEST(FrameFieldSpans, ShortensLongFramesForATableCell) {
    testing::HeadlessGui gui;
    const ThemeColors& t = dark_theme;
    const Bytes reply20 = fi_counting(20);
    const struct {
        const char* name;
        Bytes bytes;
        bool shorten;
        bool mbap;
        std::string text;
    } cases[] = {
        {"an 8-byte RTU request is shown whole", kFiRequest, true, false, "01 03 00 00 00 02 C4 0B"},
        {"a 14-byte RTU frame is shown whole", fi_counting(14), true, false,
         "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD"},
        {"a 20-byte RTU reply keeps 12 bytes and its CRC", reply20, true, false,
         "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB \xE2\x80\xA6 B2 B3"},
        {"a 20-byte MBAP frame keeps 14 bytes", reply20, true, true,
         "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD \xE2\x80\xA6"},
        {"unshortened, every byte", reply20, false, false,
         "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF B0 B1 B2 B3"},
        {"no bytes, no text", Bytes{}, true, false, ""},
    };
    for (const auto& c : cases) {
        const TextJob job = frame_field_spans(c.bytes, c.shorten, c.mbap, t, 100, false);
        EXPECT_EQ(fi_text(job), c.text) << c.name;
        // With the last argument false the width of 100 must be ignored and the job stays on one
        // line. The check after the loop passes true and expects that same width back.
        EXPECT_FALSE(job.wrap_width.has_value()) << c.name;
        for (const TextSection& s : job.sections) EXPECT_EQ(s.font, font(Family::Monospace, 12.5f)) << c.name;
    }
    EXPECT_EQ(frame_field_spans(reply20, false, false, t, 100, true).wrap_width, 100.0f);
}

TEST(FrameFieldSpans, ColoursBytesByTheirPlaceInTheFrame) {
    testing::HeadlessGui gui;
    // Both themes are passed in directly, so a colour taken from the current theme instead of the
    // argument would fail for one of them.
    for (const ThemeColors* t : {&dark_theme, &light_theme}) {
        // RTU: unit, function code, body, CRC faint and underlined in the outline colour.
        const auto rtu = fi_items(frame_field_spans(fi_counting(20), true, false, *t, 0, false));
        // Shortening 20 bytes leaves 12 leading bytes, the ellipsis and two CRC bytes, 15 items.
        // The ellipsis is therefore item 12 and the CRC items 13 and 14. The assertion stops the
        // test before a shorter list is indexed.
        ASSERT_EQ(rtu.size(), 15u);
        EXPECT_EQ(rtu[0].color, t->accent_value);
        EXPECT_EQ(rtu[1].color, t->code_keyword);
        for (std::size_t i = 2; i < 12; ++i) EXPECT_EQ(rtu[i].color, t->text_muted) << i;
        for (std::size_t i = 0; i < 13; ++i) EXPECT_FALSE(rtu[i].underline) << i;
        EXPECT_EQ(rtu[12].text, "\xE2\x80\xA6");
        EXPECT_EQ(rtu[12].color, t->text_faint);
        for (std::size_t i : {13u, 14u}) {
            EXPECT_EQ(rtu[i].color, t->text_faint);
            EXPECT_TRUE(rtu[i].underline);
            EXPECT_EQ(rtu[i].underline_color, t->outline);
        }
        // The blanks between the CRC bytes are not underlined.
        const TextJob crc_job = frame_field_spans(kFiRequest, false, false, *t, 0, false);
        for (const TextSection& s : crc_job.sections)
            if (s.underline) {
                EXPECT_EQ(s.text.find(' '), std::string::npos) << s.text;
            }
        // A frame too short for a CRC has none.
        const auto tiny = fi_items(frame_field_spans(Bytes{1, 3, 5}, false, false, *t, 0, false));
        ASSERT_EQ(tiny.size(), 3u);
        EXPECT_EQ(tiny[2].color, t->text_muted);
        EXPECT_FALSE(tiny[2].underline);
        // MBAP: the header, the function code, the rest.
        const auto mbap = fi_items(frame_field_spans(fi_counting(12), false, true, *t, 0, false));
        // Twelve bytes split into seven of header, one function code and four of body, hence the
        // index ranges 0 to 6, 7, and 8 to 11.
        ASSERT_EQ(mbap.size(), 12u);
        for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(mbap[i].color, t->code_name) << i;
        EXPECT_EQ(mbap[7].color, t->code_keyword);
        for (std::size_t i = 8; i < 12; ++i) {
            EXPECT_EQ(mbap[i].color, t->text_muted) << i;
            EXPECT_FALSE(mbap[i].underline) << i;
        }
    }
}

TEST(FrameFields, CrcCheckMarks) {
    KitHarness h;
    // The scene captures this vector by reference, so assigning new rows and drawing again is
    // enough to show the failed case in the same harness.
    std::vector<FieldRow> rows = fi_reply_rows(FieldCheck::Passed);
    h.scene([&](Ui& ui) {
        Ui col = ui.child(Rect{0, 0, 640, 600}, Flow::TopDown, 3);
        show_frame_fields(col, rows);
    });
    h.frame();
    const ThemeColors& t = current_theme();
    ASSERT_EQ(h.texts(icon::check).size(), 1u);
    EXPECT_EQ(h.texts(icon::check)[0].color, t.success);
    EXPECT_TRUE(h.texts(icon::x).empty());
    EXPECT_TRUE(fi_painted_containing(h, "matches computed, low byte first"));
    // The CRC's hex is faint with an outline-coloured underline; unmapped names are faint.
    ASSERT_EQ(h.texts("3A 0E").size(), 1u);
    EXPECT_EQ(h.texts("3A 0E")[0].color, t.text_faint);
    const auto lines = h.ops_of(PaintKind::Line);
    // Exactly one line op means that the CRC is the only underlined cell and that the table draws
    // no rules of its own.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].color, t.outline);
    ASSERT_EQ(h.texts("not in map").size(), 2u);
    EXPECT_EQ(h.texts("not in map")[0].color, t.text_faint);
    ASSERT_FALSE(h.texts("slave address").empty());
    EXPECT_EQ(h.texts("slave address")[0].color, t.text_muted);
    ASSERT_FALSE(h.texts("01").empty());
    EXPECT_EQ(h.texts("01")[0].color, t.accent_value);

    rows = fi_reply_rows(FieldCheck::Failed);
    h.frame();
    ASSERT_EQ(h.texts(icon::x).size(), 1u);
    EXPECT_EQ(h.texts(icon::x)[0].color, t.danger);
    EXPECT_TRUE(h.texts(icon::check).empty());
    EXPECT_FALSE(fi_painted_containing(h, "matches computed"));
}

TEST(FrameFields, ColumnsLineUpAndStayWithinTheirLimits) {
    KitHarness h;
    std::vector<FieldRow> rows = fi_reply_rows(FieldCheck::Passed);
    // This row is oversized on purpose: 14 hex bytes and a long name push both columns to their
    // limits. The value's literal is split before the C because a hex escape takes in all hex
    // digits that follow, and C is one.
    rows.push_back({"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D", "a register with a very long name indeed",
                    "40001",
                    "1.5 \xC2\xB0"
                    "C",
                    FieldCheck::None, Tone::Number, FieldHexClass::Plain});
    h.scene([&](Ui& ui) {
        Ui col = ui.child(Rect{0, 0, kFiPanelWidth, 600}, Flow::TopDown, 3);
        show_frame_fields(col, rows);
    });
    h.frame();
    // Hex at 12 px; names after a hex column of at most 118 px; values after a name column of at most
    // 160 px, in a column of at least 60 px; long hex, names and values wrap within their columns.
    ASSERT_FALSE(h.texts("01").empty());
    ASSERT_FALSE(h.texts("slave address").empty());
    ASSERT_FALSE(h.texts("1").empty());
    const float name_x = h.texts("slave address")[0].a.x;
    const float value_x = h.texts("1")[0].a.x;
    EXPECT_FLOAT_EQ(h.texts("01")[0].a.x, 12);
    // The sum is the left inset, the widest hex column and the gap, 144 px. With the name column's
    // 160 + 14 on top, values start at 318 px at the latest.
    EXPECT_LE(name_x, 12 + 118 + 14);
    EXPECT_GT(name_x, 12 + 100);
    EXPECT_LE(value_x - name_x, 160 + 14);
    // Here the panel leaves the values less than their least width: they wrap at 60 px.
    ASSERT_GT(value_x, kFiPanelWidth - 10 - 60);
    for (const PaintOp& op : h.ops_of(PaintKind::Text)) {
        if (op.font != font(text_style::mono_note)) continue;
        if (op.color == current_theme().code_number) {
            EXPECT_FLOAT_EQ(op.a.x, value_x) << op.text;
            EXPECT_LE(op.rect.width, 60.5f) << op.text;
        }
        // Muted text also occurs at the name column, so the position picks out the hex cells.
        // Their right edge must leave the 14 px gap free, with half a pixel of tolerance.
        if (op.color == current_theme().text_muted && op.a.x < name_x) {
            EXPECT_LE(op.a.x + op.rect.width, name_x - 14 + 0.5f) << op.text;
        }
    }
    // The address sits before the name, 5 px apart.
    ASSERT_EQ(h.texts("40001").size(), 1u);
    const PaintOp address = h.texts("40001")[0];
    EXPECT_FLOAT_EQ(address.a.x, name_x);
    EXPECT_EQ(address.color, current_theme().text_faint);
}

TEST(FrameInspector, RtuExchangeWithAReply) {
    KitHarness h;
    FiScene s{fi_exchange(kFiRequest, kFiReply, fo::Ok{}, 1, 40'000), false, fi_request_rows(),
              fi_reply_rows(FieldCheck::Passed)};
    s.attach(h);
    const ThemeColors& t = current_theme();
    for (const char* heading : {"Request", "Response", "Timing"})
        EXPECT_NE(h.item(heading), nullptr) << heading;
    EXPECT_EQ(h.texts("8 bytes").size(), 1u);
    EXPECT_EQ(h.texts("9 bytes").size(), 1u);
    // The outcome: the icon alone in the outcome's colour.
    ASSERT_EQ(h.texts(icon::circle_check).size(), 1u);
    EXPECT_EQ(h.texts(icon::circle_check)[0].color, t.success);
    ASSERT_EQ(h.texts("ok").size(), 1u);
    EXPECT_EQ(h.texts("ok")[0].color, t.text);
    EXPECT_GE(h.texts("ok")[0].a.x, 12 + 12 + 5 - 0.5f);
    // Both CRCs passed: two check marks.
    EXPECT_EQ(h.texts(icon::check).size(), 2u);
    for (const char* key : {"char_time", "t3.5", "tx", "wait", "rx", "total"})
        EXPECT_NE(h.item(key), nullptr) << key;
    EXPECT_EQ(h.item("waited"), nullptr);
    // The silent interval of 3.5 characters is 3.5 × 11 / 9600 s, about 4.010 ms.
    EXPECT_TRUE(fi_painted_containing(h, "4.010 ms"));
    EXPECT_TRUE(fi_painted_containing(h, "3.5 chars"));
    // Top to bottom: outcome, request, response, timing.
    EXPECT_LT(h.texts("ok")[0].a.y, h.require("Request").rect.y);
    EXPECT_LT(h.require("Request").rect.y, h.require("Response").rect.y);
    EXPECT_LT(h.require("Response").rect.y, h.require("Timing").rect.y);
    EXPECT_LT(h.require("Timing").rect.y, h.require("char_time").rect.y);
}

TEST(FrameInspector, BroadcastWriteHasNoResponseSection) {
    KitHarness h;
    const Bytes write = core::build_rtu_frame(0, Bytes{0x06, 0x00, 0x10, 0x00, 0x05});
    // Without a reply but with outcome Ok, the panel must explain the silence as a broadcast and
    // not as a failure. The request rows are empty, yet the Request heading is still expected.
    FiScene s{fi_exchange(write, std::nullopt, fo::Ok{}, 0, 12'000), false, {}, std::nullopt};
    s.attach(h);
    const ThemeColors& t = current_theme();
    EXPECT_EQ(h.item("Response"), nullptr);
    EXPECT_NE(h.item("Request"), nullptr);
    // The note may wrap into several text ops, so it is compared through fi_joined.
    EXPECT_EQ(fi_joined(h, text_style::note, t.text_muted), "Broadcast: no unit replies to unit 0.");
    ASSERT_EQ(h.texts(icon::send).size(), 1u);
    EXPECT_EQ(h.texts(icon::send)[0].color, t.text_faint);
    EXPECT_EQ(h.texts("broadcast").size(), 1u);
    EXPECT_NE(h.item("wait"), nullptr);
    EXPECT_EQ(h.item("waited"), nullptr);
}

TEST(FrameInspector, TimedOutExchange) {
    KitHarness h;
    FiScene s{fi_exchange(kFiRequest, std::nullopt, fo::Timeout{}, 1, 300'412), false, {}, std::nullopt};
    s.attach(h);
    const ThemeColors& t = current_theme();
    EXPECT_EQ(h.item("Response"), nullptr);
    EXPECT_EQ(fi_joined(h, text_style::note, t.text_muted),
              "No reply within 300 ms. The bus stayed reserved for this unit the whole time.");
    ASSERT_EQ(h.texts(icon::timer).size(), 1u);
    EXPECT_EQ(h.texts(icon::timer)[0].color, t.danger);
    EXPECT_EQ(h.texts("timeout").size(), 1u);
    EXPECT_NE(h.item("waited"), nullptr);
    EXPECT_EQ(h.item("wait"), nullptr);
    // The request's eight characters take about 9.167 ms to send. Taking that from the 300.412 ms
    // total leaves roughly 291 ms of waiting, shown under the key waited in place of wait.
    EXPECT_TRUE(fi_painted_containing(h, "291 ms timeout"));
    EXPECT_TRUE(fi_painted_containing(h, "bus held"));
    EXPECT_TRUE(fi_painted_containing(h, "no reply"));
}

TEST(FrameInspector, ModbusTcpShowsNoLineTiming) {
    KitHarness h;
    const Bytes request = core::build_tcp_frame(7, 1, Bytes{0x03, 0x00, 0x00, 0x00, 0x02});
    const Bytes reply = core::build_tcp_frame(7, 1, Bytes{0x03, 0x04, 0x00, 0x2A, 0x00, 0x2B});
    // The reply rows are an empty list and not nullopt, so the panel gets a reply that has no
    // decoded fields. The true flag makes attach leave the line settings unset.
    FiScene s{fi_exchange(request, reply, fo::Ok{}, 1, 2'345), true, {}, std::vector<FieldRow>{}};
    s.attach(h);
    for (const char* key : {"round_trip", "inter_frame", "request", "response"})
        EXPECT_NE(h.item(key), nullptr) << key;
    for (const char* key : {"char_time", "t3.5", "tx", "wait", "waited", "rx"})
        EXPECT_EQ(h.item(key), nullptr) << key;
    EXPECT_TRUE(fi_painted_containing(h, "none on TCP"));
    EXPECT_TRUE(fi_painted_containing(h, "7 MBAP + PDU"));
    // The MBAP header in the header colour.
    ASSERT_FALSE(h.texts("00").empty());
    EXPECT_EQ(h.texts("00")[0].color, current_theme().code_name);
}

}  // namespace
}  // namespace korvel::ui
