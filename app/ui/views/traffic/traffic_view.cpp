#include "ui/views/traffic/traffic_view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "model/views/traffic/traffic_view.hpp"
#include "model/workbench/rows.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/frame_bytes.hpp"
#include "ui/views/traffic/frame_inspector.hpp"

namespace korvel::ui {
namespace {

constexpr std::array<GridColumn, app::kTrafficColumns> kTrafficGridColumns{{
    {"time", "", 124, false, false},
    {"unit", "", 52, true, false},
    {"FC", "", 100, false, false},
    {"summary", "", 190, false, true},
    {"request", "hex", 196, false, false},
    {"response", "hex", 196, false, false},
    {"bytes", "", 78, true, false},
    {"ms", "", 62, true, false},
    {"result", "", 220, false, false},
}};

constexpr float kTrafficHeaderHeight = 32;
constexpr float kTrafficHeaderInset = 12;
constexpr float kTrafficHeaderGap = 12;
constexpr TextStyleFont kTrafficLegendMono{Family::Monospace, 11};

float traffic_text_width(std::string_view text, TextStyleFont style) {
    return one_line(text, style, Color32{}).width;
}

// The byte colours the table's hex cells use, named at the header's right end.
TextJob traffic_legend(bool mbap, const ThemeColors& theme) {
    TextJob job;
    const auto word = [&](std::string_view text, core::FramePart part) {
        job.sections.push_back(frame_byte_section(text, kTrafficLegendMono, part, theme));
    };
    const auto plain = [&](std::string_view text) {
        job.sections.push_back(text_section(text, text_style::small, theme.text_faint));
    };
    if (mbap) {
        word("MBAP", core::FramePart::Transaction);
        plain(" header");
        return job;
    }
    word("unit", core::FramePart::Address);
    plain(" \xC2\xB7 ");
    word("function", core::FramePart::Function);
    plain(" \xC2\xB7 ");
    word("CRC", core::FramePart::Crc);
    plain(" low byte first");
    return job;
}

void traffic_header(Ui& ui, const app::TrafficHeaderTexts& t, bool mbap) {
    const ThemeColors& theme = ui.theme();
    const Rect area = ui.allocate_rect(Size{ui.available_width(), kTrafficHeaderHeight});
    const Galley legend = layout_text(traffic_legend(mbap, theme));
    const float count_w = traffic_text_width(t.count, text_style::note_semibold) +
                          traffic_text_width(t.count_word, text_style::note);
    const float figure_w = kTrafficHeaderGap + traffic_text_width(t.figure, text_style::note) +
                           traffic_text_width(t.figure_tail, text_style::note);
    const float newest_w = traffic_text_width(app::kNewestFirst, text_style::note);
    const app::TrafficHeaderFit fit =
        app::fit_traffic_header(area.width, count_w, figure_w, newest_w, legend.width);

    const Rect inner{area.x + kTrafficHeaderInset, area.y,
                     std::max(0.0f, area.width - 2 * kTrafficHeaderInset), area.height};
    Ui row = ui.child(inner, Flow::LeftToRight, 0x7EAD0001u, true);
    row.set_cross(Cross::Center);
    row.set_spacing(0, 0);
    label(row, t.count, text_style::note_semibold, theme.text);
    label(row, t.count_word, text_style::note, theme.text_muted);
    if (fit.figure) {
        row.add_space(kTrafficHeaderGap);
        label(row, t.figure, text_style::note, t.errors ? theme.warning : theme.text_muted);
        if (!t.figure_tail.empty()) label(row, t.figure_tail, text_style::note, theme.text_muted);
    }
    if (fit.newest) label(row, app::kNewestFirst, text_style::note, theme.text_muted);
    if (t.paused) {
        row.add_space(kTrafficHeaderGap);
        label(row, icon::pause, text_style::icon_small, theme.warning);
        label(row, app::kPausedWord, text_style::note, theme.warning);
    }
    if (fit.legend)
        paint_galley(ui.painter(), legend,
                     Point{inner.x + inner.width - legend.width,
                           std::round(inner.y + (inner.height - legend.height) / 2)});
}

// One cell of a listed frame, painted from the model's text and look.
void traffic_cell_paint(const RichCell& cell, const app::TrafficCellSource& source,
                        const engine::FrameRecord& frame, std::string& text) {
    const ThemeColors& theme = cell.ui.theme();
    text.clear();
    const app::TrafficCellLook look = app::traffic_cell(source, frame, app::TrafficColumn(cell.column), text);
    if (look.hex != app::TrafficCellLook::Hex::None) {
        const bool request = look.hex == app::TrafficCellLook::Hex::Request;
        const std::span<const std::uint8_t> bytes = request ? std::span<const std::uint8_t>(frame.request)
                                                            : std::span<const std::uint8_t>(*frame.reply);
        paint_rich_cell_job(cell, frame_field_spans(bytes, true, source.mbap, theme, 0, false));
        return;
    }
    if (look.span_count == 0) return;
    if (look.glyph != Glyph::None) {
        paint_rich_cell_icon_text(cell, glyph_text(look.glyph), tone_color(theme, look.glyph_tone), text,
                                  tone_color(theme, look.spans[0].tone));
        return;
    }
    const TextStyleFont font = look.proportional ? text_style::body : text_style::monospace;
    if (look.span_count == 1) {
        paint_rich_cell_text(cell, text, font, tone_color(theme, look.spans[0].tone));
        return;
    }
    TextJob job;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < look.span_count; ++i) {
        const app::TrafficSpan& s = look.spans[i];
        if (s.end > begin)
            job.sections.push_back(text_section(std::string_view(text).substr(begin, s.end - begin), font,
                                                tone_color(theme, s.tone)));
        begin = s.end;
    }
    paint_rich_cell_job(cell, std::move(job));
}

struct TrafficFooterClicks {
    bool copy = false, decoder = false;
};

ButtonSpec traffic_footer_button(std::string_view label, std::string_view glyph) {
    return ButtonSpec{.label = std::string(label),
                      .icon = std::string(glyph),
                      .icon_size = 14,
                      .kind = ButtonKind::Ghost,
                      .compact = true};
}

}  // namespace

void show_traffic_view(Ui& ui, ViewContext& ctx, const std::string& connection,
                       std::optional<std::uint8_t> unit, app::TrafficViewState& state) {
    const engine::ConnStatus* conn = engine::find_conn_status(ctx.status.connections, connection);
    if (conn == nullptr) return;
    ui.set_spacing(0, 0);
    const app::TrafficFilterCache& cache = app::refresh_traffic(
        state, *conn, app::conn_revision(ctx.status.revision, *conn), ctx.status.changed_at, unit);
    const engine::FrameRing& ring = conn->frames;
    const bool mbap = app::traffic_mbap(conn->profile.transport);
    const std::int64_t offset = state.local_offset_us.value_or(0);

    traffic_header(ui, app::traffic_header_texts(cache, ring.size(), unit, state.pause_limit.has_value()),
                   mbap);

    const std::optional<std::size_t> inspected = app::inspected_row(cache, ring, state.selected_frame);
    if (!inspected) {
        const app::TrafficEmptyText empty = app::traffic_empty_text(ring.empty());
        show_empty_state(ui, icon::arrow_left_right, empty.title, empty.body);
        return;
    }
    const engine::FrameRecord& frame = ring.records[cache.positions[*inspected]];
    const core::Map* frame_map = app::traffic_unit_map(*conn, frame.unit);
    const app::TrafficFieldCache& fields = app::inspected_fields(state, frame, mbap, frame_map, ctx.notation);
    const std::string salt = unit ? fmt::format("{}/{}", connection, *unit) : connection;

    FrameInspectorInput input;
    input.frame = &frame;
    input.mbap = mbap;
    input.request_fields = fields.request;
    input.reply_fields = fields.reply ? &*fields.reply : nullptr;
    input.line = app::transport_line(conn->profile.transport);
    input.timeout_ms = conn->profile.timeout_ms;
    input.inter_frame_us = conn->profile.inter_frame_us;

    TrafficFooterClicks clicks;
    bool copied_unused = false;
    const std::string subtitle = app::inspector_subtitle(frame, offset);
    Ui region = ui.child(ui.available(), Flow::TopDown, 0x7EAD0002u);
    const Rect table = show_inspector(
        region, ui.id("traffic-insp/" + salt), "Frame", subtitle, std::nullopt, copied_unused,
        [&](Ui& body) { show_frame_inspector(body, input); },
        [&](Ui& footer) {
            clicks.copy = show_button(footer, traffic_footer_button("Copy frames", icon::copy)).clicked;
            if (frame.reply)
                clicks.decoder =
                    show_button(footer, traffic_footer_button("Open in decoder", icon::binary)).clicked;
        });

    Ui area = ui.child(table, Flow::TopDown, 0x7EAD0003u);
    const app::TrafficCellSource source{*conn, offset, mbap, ctx.notation};
    std::string text;
    const RichGridResponse grid =
        show_rich_grid(area, ui.id("traffic-grid/" + salt), kTrafficGridColumns, cache.positions.size(),
                       inspected, std::nullopt, {}, [&](const RichCell& cell) {
                           if (cell.row >= cache.positions.size()) return;
                           const std::uint32_t pos = cache.positions[cell.row];
                           if (pos >= ring.size()) return;
                           traffic_cell_paint(cell, source, ring.records[pos], text);
                       });

    if (grid.clicked && *grid.clicked < cache.positions.size() &&
        cache.positions[*grid.clicked] < ring.size()) {
        state.selected_frame = ring.records[cache.positions[*grid.clicked]].seq;
        ui.kit().request_frame();  // the inspector follows in the next frame
    }
    if (clicks.copy) {
        app::CopiedFrames copied = app::copy_frames(frame);
        set_clipboard_text(copied.clipboard);
        ctx.toast = std::move(copied.toast);
    }
    if (clicks.decoder) app::open_reply_in_decoder(state, frame);
}

}  // namespace korvel::ui
