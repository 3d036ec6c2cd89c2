#include "ui/views/traffic/frame_inspector.hpp"

#include <fmt/format.h>

namespace korvel::ui {

// The plain forms until the full inspector is in: hex in one colour, one line per field.

TextJob frame_field_spans(std::span<const std::uint8_t> bytes, bool shorten, bool, const ThemeColors& theme,
                          float wrap_width, bool wrap) {
    std::string text;
    const std::size_t shown = shorten && bytes.size() >= 15 ? 12 : bytes.size();
    for (std::size_t i = 0; i < shown; ++i)
        fmt::format_to(std::back_inserter(text), "{}{:02X}", i ? " " : "", bytes[i]);
    if (shown < bytes.size()) text += " \xE2\x80\xA6";
    TextJob job = text_job(text, text_style::monospace, theme.text_muted);
    if (wrap) job.wrap_width = wrap_width;
    return job;
}

void show_frame_hex(Ui& ui, std::span<const std::uint8_t> bytes, bool mbap) {
    const Galley g =
        layout_text(frame_field_spans(bytes, false, mbap, ui.theme(), ui.available_width() - 24, true));
    const Rect r = ui.allocate_rect(Size{ui.available_width(), g.height + 8});
    paint_galley(ui.painter(), g, Point{r.x + 12, r.y + 1});
}

void show_frame_fields(Ui& ui, std::span<const app::FieldRow> rows) {
    for (const app::FieldRow& row : rows)
        label(ui, row.name + "  " + row.value, text_style::note, ui.theme().text_muted);
}

void show_frame_inspector(Ui& ui, const FrameInspectorInput& input) {
    if (input.frame == nullptr) return;
    show_frame_hex(ui, input.frame->request, input.mbap);
    show_frame_fields(ui, input.request_fields);
    if (input.frame->reply) show_frame_hex(ui, *input.frame->reply, input.mbap);
    if (input.reply_fields) show_frame_fields(ui, *input.reply_fields);
}

}  // namespace korvel::ui
