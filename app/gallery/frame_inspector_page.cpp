// The traffic view's frame inspector, each body in a panel of the default inspector width: a read of
// two holding registers on a 9600 8E1 line with its reply (one register from the map, one not), and a
// read that timed out.
#include <fmt/format.h>

#include <span>
#include <vector>

#include "gallery/gallery.hpp"
#include "korvel/core/frame.hpp"
#include "model/views/traffic/frame_summary.hpp"
#include "ui/kit/inspector.hpp"
#include "ui/views/traffic/frame_inspector.hpp"

namespace korvel::gallery {
namespace {

// Shows the frame inspector for two exchanges side by side, one answered and one timed out. The
// frames are built as real RTU bytes, while the decoded field rows are written out by hand, except
// for the CRC rows, which are read from the frames. A change to the request or reply bytes
// therefore needs the matching rows changed too. All of it is built once and kept for the life of
// the program, so the inspector can be given pointers into it.
constexpr float kFrameInspColumn = ui::inspector_default_width;
constexpr float kFrameInspGap = 16;

using FrameInspBytes = std::vector<std::uint8_t>;
using app::FieldCheck;
using app::FieldHexClass;
using app::FieldRow;
using app::Tone;

struct FrameInspWorld {
    engine::FrameRecord answered;
    engine::FrameRecord timed_out;
    std::vector<FieldRow> request_rows;
    std::vector<FieldRow> reply_rows;

    FrameInspWorld() {
        // The builder puts the unit in front and the CRC behind: these five bytes become eight,
        // with the CRC at offset 6. The reply's seven bytes begin with the unit too, which puts
        // its CRC at offset 7.
        answered.request = core::build_rtu_frame(10, FrameInspBytes{0x03, 0x00, 0x64, 0x00, 0x02});
        answered.reply = core::build_rtu_frame(10, FrameInspBytes{0x03, 0x04, 0x00, 0xD7, 0x01, 0xF4});
        answered.outcome = engine::frame_outcome::Ok{};
        answered.unit = 10;
        answered.function = 3;
        answered.seq = 4812;
        answered.start_us = 80'000'000;
        answered.end_us = answered.start_us + 41'730;

        // Copied only once the answered record is complete, so both share the same request, unit
        // and start time; what a timeout changes is then overwritten.
        timed_out = answered;
        timed_out.reply.reset();
        timed_out.outcome = engine::frame_outcome::Timeout{};
        timed_out.seq = 4813;
        // 300.412 ms, just past the 300 ms timeout given to the inspector.
        timed_out.end_us = timed_out.start_us + 300'412;

        const auto hex2 = [](const std::vector<std::uint8_t>& b, std::size_t at) {
            return app::hex_string(std::span(b).subspan(at, 2));
        };
        const auto& rq = answered.request;
        const auto& rp = *answered.reply;
        // Both frames begin with the unit and the function.
        const FieldRow unit{
            "0A", "slave address", "", "10", FieldCheck::None, Tone::Number, FieldHexClass::SlaveAddress};
        const FieldRow function{"03",
                                "function",
                                "",
                                "03 \xC2\xB7 Read holding registers",
                                FieldCheck::None,
                                Tone::Number,
                                FieldHexClass::Function};
        // Protocol address 0x0064 is 100, shown as register 101 because register numbers count
        // from one.
        request_rows = {
            unit,
            function,
            {"00 64", "start address", "", "101  protocol 100", FieldCheck::None, Tone::Number,
             FieldHexClass::Plain},
            {"00 02", "quantity", "", "2 registers", FieldCheck::None, Tone::Number, FieldHexClass::Plain},
            {hex2(rq, 6), "CRC", "", crc_text(rq), FieldCheck::Passed, Tone::Success, FieldHexClass::Crc},
        };
        // 0x00D7 is 215, shown as 21.5, and 0x01F4 is 500. The degree sign's literal is split
        // before the C because a hex escape takes in every hex digit that follows, and C is one.
        reply_rows = {
            unit,
            function,
            {"04", "byte count", "", "4 = 2 registers", FieldCheck::None, Tone::Number, FieldHexClass::Plain},
            {"00 D7", "Supply temperature", "101",
             "21.5 \xC2\xB0"
             "C",
             FieldCheck::None, Tone::Number, FieldHexClass::Plain},
            {"01 F4", "not in map", "102", "500  0x01F4", FieldCheck::None, Tone::Muted,
             FieldHexClass::Plain},
            {hex2(rp, 7), "CRC", "", crc_text(rp), FieldCheck::Passed, Tone::Success, FieldHexClass::Crc},
        };
    }

    // The CRC as received, low byte first.
    static std::string crc_text(const std::vector<std::uint8_t>& frame) {
        const std::size_t n = frame.size();
        // The last two bytes in swapped order: 34 12 gives 0x1234, while the hex column keeps the
        // order on the wire. The frame must hold at least two bytes, or the index wraps around.
        return fmt::format("0x{:04X}", frame[n - 2] | frame[n - 1] << 8);
    }
};

const FrameInspWorld& frame_insp_world() {
    static const FrameInspWorld w;
    return w;
}

// Column i starts one gap in from the left plus i times a column and a gap. A null reply means
// there are no reply fields to show.
void frame_insp_column(ui::Ui& page, int i, const engine::FrameRecord& frame,
                       const std::vector<FieldRow>& request, const std::vector<FieldRow>* reply) {
    const ui::Rect r{page.max_rect().x + kFrameInspGap + float(i) * (kFrameInspColumn + kFrameInspGap),
                     page.max_rect().y + kFrameInspGap, kFrameInspColumn,
                     page.max_rect().height - 2 * kFrameInspGap};
    page.painter().fill(r, page.theme().fill_panel);
    ui::Ui col = page.child(r, ui::Flow::TopDown, 300 + std::uint64_t(i), true);
    ui::FrameInspectorInput in;
    in.frame = &frame;
    in.request_fields = request;
    in.reply_fields = reply;
    in.line = core::LineSettings{9600, 8, core::Parity::Even, 1};
    in.timeout_ms = 300;
    ui::show_frame_inspector(col, in);
}

}  // namespace

void draw_frame_inspector_page(ui::Ui& page) {
    page.painter().fill(page.max_rect(), page.theme().fill_base);
    const FrameInspWorld& w = frame_insp_world();
    frame_insp_column(page, 0, w.answered, w.request_rows, &w.reply_rows);
    // The request rows are reused because the timed-out record carries the same request bytes.
    frame_insp_column(page, 1, w.timed_out, w.request_rows, nullptr);
}

}  // namespace korvel::gallery
