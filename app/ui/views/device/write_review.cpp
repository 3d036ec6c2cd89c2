#include "ui/views/device/write_review.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "model/texts/register_text.hpp"
#include "model/views/device/register_rows.hpp"
#include "model/views/device/review_text.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/hover_tip.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/text_field.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/theme.hpp"
#include "ui/views/device/live_plant.hpp"
#include "ui/views/device/register_decode.hpp"

namespace korvel::ui {
namespace {

namespace wl = app::write_lookup;

constexpr float kLabelWidth = 84, kLabelHeight = 20, kLabelGap = 6;
constexpr float kRowSize = 12;
// The register name between the title's semibold runs.
constexpr float kTitleNameSize = 14;
constexpr float kTitleSize = 15;
constexpr float kSwatch = 8, kSwatchRadius = 2, kSwatchGap = 6;
constexpr float kStatusMark = 14, kStatusGap = 8;

// A label cell, then the value laid out in the rest of the row.
void review_row(Ui& body, std::string_view label, TextJob value, float value_indent = 0,
                const std::function<void(Painter&, Point)>& before_value = {}) {
    const ThemeColors& t = current_theme();
    const float width = body.available_width();
    const float value_x = kLabelWidth + kLabelGap + value_indent;
    value.wrap_width = std::max(1.0f, width - value_x);
    const Galley g = layout_text(value);
    const Rect row = body.allocate_rect(Size{width, std::max(kLabelHeight, std::ceil(g.height))});
    Painter& p = body.painter();
    const Galley l = layout_text(text_job(label, Family::Proportional, kRowSize, t.text_muted));
    paint_galley(p, l, Point{row.x, std::round(row.y + 0.5f * (kLabelHeight - l.height))});
    const float first_row = g.rows.empty() ? kLabelHeight : g.rows.front().height;
    const float y = std::round(row.y + std::max(0.0f, 0.5f * (kLabelHeight - first_row)));
    if (before_value) before_value(p, Point{row.x + kLabelWidth + kLabelGap, row.y});
    paint_galley(p, g, Point{row.x + value_x, y});
}

void line(Ui& body, std::optional<StatusIcon> icon, bool busy, std::string_view text, Color32 color) {
    TextJob job = text_job(text, Family::Proportional, kRowSize, color);
    job.wrap_width = std::max(1.0f, body.available_width() - kStatusMark - kStatusGap);
    status_line(body, icon, busy, job);
}

}  // namespace

std::vector<std::uint16_t> reading_words_to_vec(const engine::ValueSlot& slot) {
    const auto words = app::slot_words(slot);
    return std::vector<std::uint16_t>(words.begin(), words.end());
}

bool show_write_review_modal(ModalContext& ctx, app::WriteReview& review) {
    const engine::ConnStatus* conn = engine::find_conn_status(ctx.status.connections, review.connection);
    const engine::UnitStatus* unit = conn ? engine::find_unit_status(*conn, review.unit) : nullptr;
    if (unit == nullptr || !unit->map || review.register_index >= unit->map->registers.size()) return false;
    const core::Register& reg = unit->map->registers[review.register_index];
    const engine::ConnectionProfile& profile = conn->profile;

    const ThemeColors& t = current_theme();
    const bool live = profile.live_plant;
    const auto parsed = app::parse_write_value(reg, review.unit, review.value_text);
    const app::WriteLookup progress = app::find_write_outcome(review.request, conn->write_outcomes);
    const bool offer_connect = app::review_offers_connect(review.request.has_value(), progress, conn->link,
                                                          ctx.status.revision, review.sent_revision);
    const bool finished = app::write_finished(progress);
    const bool broadcast = app::review_is_broadcast(review.unit, profile.allow_broadcast);

    std::vector<std::uint16_t> before;
    if (review.words_before) {
        before = *review.words_before;
    } else if (review.register_index < unit->values.size() && unit->values[review.register_index].present) {
        before = reading_words_to_vec(unit->values[review.register_index]);
    }
    const std::string_view expected = app::expected_confirmation(reg.name, profile.name);
    bool confirm_ok = !live || app::confirmation_matches(review.confirm_text, expected);

    // The Enter that opened the review is the opening gesture's, never a confirmation.
    const bool opening = !review.shown;
    review.shown = true;
    const bool enter = !opening && dialog_enter_pressed(ctx.kit);

    bool write_clicked = false, connect_clicked = false, close = false;

    DialogSpec spec;
    spec.id = "korvel-write-review";
    spec.width = kReviewDialogWidth;
    spec.icon = std::string(icon::send);
    spec.icon_color = live ? t.danger : t.link;
    spec.title.sections.push_back(text_section("Write ", Family::InterSemibold, kTitleSize, t.text));
    spec.title.sections.push_back(text_section(reg.name, Family::MonoMedium, kTitleNameSize, t.text));
    spec.title.sections.push_back(
        text_section(fmt::format(" on unit {}?", review.unit), Family::InterSemibold, kTitleSize, t.text));

    const DialogFrame frame = show_dialog_frame(
        ctx.dialog(), spec,
        [&](Ui& body) {
            // Device.
            {
                TextJob v;
                v.sections.push_back(text_section(app::device_row_text(profile.name, review.unit, unit->name),
                                             Family::Proportional, kRowSize, t.text));
                const Color32 swatch = app::parse_swatch_colour(profile.color).value_or(t.text_faint);
                review_row(body, "Device", std::move(v), kSwatch + kSwatchGap, [&](Painter& p, Point at) {
                    p.fill(Rect{at.x, std::round(at.y + 0.5f * (kLabelHeight - kSwatch)), kSwatch, kSwatch},
                           swatch, kSwatchRadius);
                });
            }
            // Register.
            {
                std::string address;
                app::push_register_address(address, reg, ctx.notation);
                TextJob v;
                v.sections.push_back(text_section(address, Family::Monospace, kRowSize, t.text));
                v.sections.push_back(
                    text_section(app::register_row_note(reg), Family::Proportional, kRowSize, t.text_faint));
                review_row(body, "Register", std::move(v));
            }
            // Value.
            {
                TextJob v;
                const std::string now =
                    before.empty() ? std::string("—") : app::review_value_text(reg, before);
                v.sections.push_back(text_section(now, Family::Monospace, kRowSize, t.code_number));
                v.sections.push_back(text_section(" → ", Family::Proportional, kRowSize, t.text_muted));
                const std::optional<double> number =
                    parsed.ok() ? std::optional<double>(parsed.value().value) : std::nullopt;
                v.sections.push_back(text_section(app::review_new_value_text(reg, number, review.value_text),
                                             Family::MonoMedium, kRowSize, t.code_number));
                if (!reg.unit.empty())
                    v.sections.push_back(
                        text_section(" " + reg.unit, Family::Proportional, kRowSize, t.text_muted));
                review_row(body, "Value", std::move(v));
            }
            // Raw, and the frame when the value parses.
            if (parsed.ok()) {
                const app::RawRowText raw = app::raw_row_text(parsed.value());
                TextJob v;
                v.sections.push_back(text_section(raw.text, Family::Monospace, kRowSize, t.text));
                if (raw.note)
                    v.sections.push_back(text_section(*raw.note, Family::Proportional, kRowSize, t.text_faint));
                review_row(body, "Raw", std::move(v));
                review_row(body, "Frame", coloured_frame_hex_job(parsed.value().frame, kRowSize, t));
            } else {
                review_row(body, "Raw", text_job(parsed.error(), Family::Proportional, kRowSize, t.danger));
            }
            review_row(
                body, "Then",
                text_job(app::then_row_text(reg, profile.readback), Family::Proportional, kRowSize, t.text));

            // Status of the request.
            if (review.request) {
                if (std::holds_alternative<wl::Pending>(progress) && !offer_connect) {
                    const std::uint8_t fc = parsed.ok() ? parsed.value().function_code : 6;
                    line(body, std::nullopt, true, app::sending_text(fc, review.unit), t.text);
                }
                if (const auto* w = std::get_if<wl::Written>(&progress)) {
                    const StatusIcon ok{std::string(icon::circle_check), t.success};
                    line(body, ok, false,
                         broadcast ? std::string(app::broadcast_sent_text)
                                   : app::echo_text(review.unit, w->round_trip_ms),
                         t.text);
                    if (w->read_back && parsed.ok()) {
                        const app::ReadBackLine rb =
                            app::read_back_line(reg, *w->read_back, parsed.value().words);
                        if (rb.matches) {
                            line(body, ok, false, rb.text, t.text);
                        } else {
                            line(body, StatusIcon{std::string(icon::triangle_alert), t.warning}, false,
                                 rb.text, t.warning);
                        }
                    } else if (!w->read_back && profile.readback && !broadcast) {
                        line(body, StatusIcon{std::string(icon::triangle_alert), t.warning}, false,
                             app::not_verified_text, t.text);
                    }
                }
                if (const auto* f = std::get_if<wl::Failed>(&progress))
                    line(body, StatusIcon{std::string(icon::circle_x), t.danger}, false,
                         app::write_failed_text(f->text), t.danger);
                if (offer_connect) {
                    const Rect r = body.allocate_rect(Size{body.available_width(), 24});
                    Ui row = body.child(r, Flow::LeftToRight, 0xc0ec7);
                    row.set_spacing(8, 0);
                    row.set_cross(Cross::Center);
                    const Rect mark = row.allocate_rect(Size{kStatusMark, kStatusMark});
                    row.painter().icon(Point{mark.x, mark.y}, kStatusMark, font(Family::Icons, kStatusMark),
                                       kStatusMark, t.warning, icon::unplug);
                    const Galley g = layout_text(
                        text_job(app::not_connected_text, Family::Proportional, kRowSize, t.text));
                    const Rect tr = row.allocate_rect(Size{g.width, g.height});
                    paint_galley(row.painter(), g, Point{tr.x, tr.y});
                    if (show_button(row, ButtonSpec{.label = "Connect",
                                                    .icon = std::string(icon::plug),
                                                    .kind = ButtonKind::Primary,
                                                    .compact = true})
                            .clicked)
                        connect_clicked = true;
                }
            }

            // The typed confirmation on a live plant, until the write is queued.
            if (!review.request && live) {
                const LivePlantConfirmation c =
                    live_plant_confirm(body, *conn, reg.name, review.confirm_text);
                confirm_ok = c.matches;
                // Asked for until the field has it: the toolkit may pass over a request in the frames a
                // window opens in.
                if (!review.focus_done) {
                    if (c.field.has_focus) {
                        review.focus_done = true;
                    } else {
                        request_text_focus(body.kit(), c.field.id);
                    }
                }
            }
        },
        [&](Ui& footer) {
            if (finished) {
                if (show_button(footer, ButtonSpec{.label = "Done", .kind = ButtonKind::Primary}).clicked)
                    close = true;
                return;
            }
            const bool can_write = parsed.ok() && confirm_ok && !review.request;
            ButtonSpec write{.label = fmt::format("Write {}", reg.name),
                             .icon = std::string(icon::send),
                             .kind = live ? ButtonKind::Danger : ButtonKind::Primary,
                             .enabled = can_write};
            if (show_button(footer, write).clicked && can_write) write_clicked = true;
            if (show_button(footer, ButtonSpec{.label = "Cancel", .kind = ButtonKind::Ghost}).clicked)
                close = true;
        });

    if (enter) {
        if (finished) {
            close = true;
        } else if (parsed.ok() && !review.request && confirm_ok) {
            write_clicked = true;
        }
    }

    if (write_clicked && !review.request && parsed.ok()) {
        const std::uint64_t id = ++ctx.last_request_id;
        ctx.engine_queue.push_back(engine::cmd::WriteRegister{profile.id, review.unit, review.register_index,
                                                              id, parsed.value().words});
        review.request = id;
        review.sent_revision = ctx.status.revision;
        review.words_before = before;
    }
    if (connect_clicked) {
        ctx.engine_queue.push_back(engine::cmd::Connect{profile.id});
        review.request.reset();
        review.words_before.reset();
        review.toast_shown = false;
    } else if (finished && !review.toast_shown && !offer_connect) {
        const std::optional<std::vector<std::uint16_t>> written =
            parsed.ok() ? std::optional(parsed.value().words) : std::nullopt;
        if (auto toast = app::review_toast(progress, reg.name, written, profile.readback && !broadcast,
                                           review.unit, profile.name)) {
            review.toast_shown = true;
            const std::string_view glyph =
                toast->icon == app::ReviewToastIcon::Success ? icon::circle_check : icon::triangle_alert;
            ctx.toast =
                app::PendingToast{std::move(toast->title), std::move(toast->body), std::string(glyph)};
        }
    }
    return !(close || frame.close);
}

}  // namespace korvel::ui
