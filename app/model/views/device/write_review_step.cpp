/*
 * Turns the engine's status and the review's own state into what a frame shows, and the frame's
 * input into engine commands. The facts are looked up first; the rows, the status lines and the
 * conditions for writing are derived from them, and write_review_step takes such facts together
 * with the input. review.request steers the flow: empty while the value can still be sent, set by
 * a write, emptied again by Connect. The facts point into the status, so they must not outlive it.
 */
#include "model/views/device/write_review_step.hpp"

#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "model/views/device/register_rows.hpp"
#include "model/views/device/review_text.hpp"
#include "model/workbench/rows.hpp"

namespace korvel::app {
namespace {

namespace wl = write_lookup;

// Without a live plant the typed text is not looked at; with one it must match the text built from
// the register's and the connection's names.
bool confirmation_ok(const WriteReviewFacts& f, const WriteReview& review) {
    if (!f.live) return true;
    return confirmation_matches(review.confirm_text,
                                expected_confirmation(f.reg->name, f.conn->profile.name));
}

}  // namespace

std::optional<WriteReviewFacts> write_review_facts(const engine::SharedState& status,
                                                   const WriteReview& review) {
    const engine::ConnStatus* conn = engine::find_conn_status(status.connections, review.connection);
    const engine::UnitStatus* unit = conn ? engine::find_unit_status(*conn, review.unit) : nullptr;
    // The order of the tests matters: a missing connection leaves unit null, and the map must
    // exist before its size is read. An index equal to the size is already out of range, so a map
    // that shrank under the review ends it.
    if (unit == nullptr || !unit->map || review.register_index >= unit->map->registers.size())
        return std::nullopt;
    WriteReviewFacts f;
    f.conn = conn;
    f.unit = unit;
    f.reg = &unit->map->registers[review.register_index];
    f.parsed = parse_write_value(*f.reg, review.unit, review.value_text);
    f.progress = find_write_outcome(review.request, conn->write_outcomes);
    f.revision = status.revision;
    f.live = conn->profile.live_plant;
    f.offer_connect = review_offers_connect(review.request.has_value(), f.progress, conn->link,
                                            status.revision, review.sent_revision);
    f.finished = write_finished(f.progress);
    f.broadcast = review_is_broadcast(review.unit, conn->profile.allow_broadcast);
    // The old words are frozen when the write is sent. Without that, a write from 10 to 20 would
    // read as 20 to 20 as soon as the new reading arrived.
    if (review.words_before) {
        f.before = *review.words_before;
    } else {
        const auto words = reading_words(*unit, review.register_index);
        f.before.assign(words.begin(), words.end());
    }
    return f;
}

std::vector<ReviewRow> review_rows(const WriteReviewFacts& f, const WriteReview& review,
                                   core::AddressNotation notation) {
    const core::Register& reg = *f.reg;
    const engine::ConnectionProfile& profile = f.conn->profile;
    std::vector<ReviewRow> rows;

    ReviewRow device{"Device", {{device_row_text(profile.name, review.unit, f.unit->name)}}, {}, {}};
    device.swatch = parse_connection_colour(profile.color);
    rows.push_back(std::move(device));

    std::string address;
    push_register_address(address, reg, notation);
    rows.push_back(ReviewRow{"Register",
                             {{std::move(address), Tone::Text, RunFont::Monospace},
                              {register_row_note(reg), Tone::Faint, RunFont::Proportional}},
                             {},
                             {}});

    // Both values are the words' own text, so a write that changes the words never reads as no change.
    ReviewRow value{"Value", {}, {}, {}};
    value.runs.push_back({f.before.empty() ? std::string("\xE2\x80\x94") : review_value_text(reg, f.before),
                          Tone::Number, RunFont::Monospace});
    value.runs.push_back({" \xE2\x86\x92 ", Tone::Muted, RunFont::Proportional});
    // Text that does not parse is shown as typed, and the Raw row below then carries the parse
    // error.
    value.runs.push_back({f.parsed.ok() ? review_value_text(reg, f.parsed.value().words) : review.value_text,
                          Tone::Number, RunFont::MonoMedium});
    if (!reg.unit.empty()) value.runs.push_back({" " + reg.unit, Tone::Muted, RunFont::Proportional});
    rows.push_back(std::move(value));

    if (f.parsed.ok()) {
        const RawRowText raw = raw_row_text(f.parsed.value());
        ReviewRow row{"Raw", {{raw.text, Tone::Text, RunFont::Monospace}}, {}, {}};
        if (raw.note) row.runs.push_back({*raw.note, Tone::Faint, RunFont::Proportional});
        rows.push_back(std::move(row));
        rows.push_back(ReviewRow{"Frame", {}, {},
                                 request_frame(connection_framing(profile.transport), review.unit,
                                               f.parsed.value().pdu)});
    } else {
        rows.push_back(ReviewRow{"Raw", {{f.parsed.error(), Tone::Danger, RunFont::Proportional}}, {}, {}});
    }
    rows.push_back(ReviewRow{"Then", {{then_row_text(reg, profile.readback)}}, {}, {}});
    return rows;
}

std::vector<ReviewStatusLine> review_status_lines(const WriteReviewFacts& f, const WriteReview& review) {
    std::vector<ReviewStatusLine> lines;
    if (!review.request) return lines;
    // While Connect is offered the request is not on its way, so no spinner is shown for it.
    if (std::holds_alternative<wl::Pending>(f.progress) && !f.offer_connect) {
        const std::uint8_t fc = f.parsed.ok() ? f.parsed.value().function_code : 6;
        lines.push_back({true, Glyph::None, Tone::Text, sending_text(fc, review.unit), Tone::Text});
    }
    if (const auto* w = std::get_if<wl::Written>(&f.progress)) {
        lines.push_back(
            {false, Glyph::CircleCheck, Tone::Success,
             f.broadcast ? std::string(broadcast_sent_text) : echo_text(review.unit, w->round_trip_ms),
             Tone::Text});
        // A read-back can be compared only while the typed value parses. Its absence is worth a
        // warning only if the profile asks for read-backs and the write was no broadcast, which
        // nobody answers.
        if (w->read_back && f.parsed.ok()) {
            ReadBackLine rb = read_back_line(*f.reg, *w->read_back, f.parsed.value().words);
            if (rb.matches) {
                lines.push_back({false, Glyph::CircleCheck, Tone::Success, std::move(rb.text), Tone::Text});
            } else {
                lines.push_back(
                    {false, Glyph::TriangleAlert, Tone::Warning, std::move(rb.text), Tone::Warning});
            }
        } else if (!w->read_back && f.conn->profile.readback && !f.broadcast) {
            lines.push_back(
                {false, Glyph::TriangleAlert, Tone::Warning, std::string(not_verified_text), Tone::Text});
        }
    }
    if (const auto* failed = std::get_if<wl::Failed>(&f.progress))
        lines.push_back({false, Glyph::CircleX, Tone::Danger, write_failed_text(failed->text), Tone::Danger});
    return lines;
}

bool review_asks_confirmation(const WriteReviewFacts& f, const WriteReview& review) {
    return f.live && !review.request;
}

// A request that is set, waiting or finished, blocks a further write, so a second click cannot
// queue the value twice. Connect lifts the block by emptying it.
bool review_can_write(const WriteReviewFacts& f, const WriteReview& review) {
    return f.parsed.ok() && confirmation_ok(f, review) && !review.request;
}

std::optional<ReviewFrame> write_review_frame(const engine::SharedState& status, const WriteReview& review,
                                              core::AddressNotation notation) {
    std::optional<WriteReviewFacts> facts = write_review_facts(status, review);
    if (!facts) return std::nullopt;
    ReviewFrame f{.facts = std::move(*facts)};
    f.title_tail = fmt::format(" on unit {}?", review.unit);
    f.rows = review_rows(f.facts, review, notation);
    f.lines = review_status_lines(f.facts, review);
    f.asks_confirmation = review_asks_confirmation(f.facts, review);
    f.focus_confirmation = f.asks_confirmation && !review.focus_done;
    f.write_label = fmt::format("Write {}", f.facts.reg->name);
    return f;
}

ReviewStep write_review_step(const WriteReviewFacts& f, WriteReview& review, const ReviewInput& input,
                             std::uint64_t& last_request_id) {
    ReviewStep step;
    if (input.confirm_focused) review.focus_done = true;
    // Read before shown is set, since the next line erases the sign of a first frame.
    const bool opening = !review.shown;
    review.shown = true;
    bool close = input.close;
    bool write = input.write && review_can_write(f, review);
    if (input.enter && !opening) {
        // Enter closes once the outcome is in; before that it is held to the same conditions as
        // the button, so it cannot skip the confirmation.
        if (f.finished) {
            close = true;
        } else if (review_can_write(f, review)) {
            write = true;
        }
    }

    if (write) {
        // Raised before use, so a counter at 41 gives this write id 42, and its outcome is later
        // looked up by that id. review_can_write has already required the parsed value that the
        // command reads.
        const std::uint64_t id = ++last_request_id;
        step.outcome.commands.push_back(engine::cmd::WriteRegister{
            f.conn->profile.id, review.unit, review.register_index, id, f.parsed.value().words});
        // From here the review counts as sent: the request blocks another write, and the status
        // revision and the old words are kept for later frames.
        review.request = id;
        review.sent_revision = f.revision;
        review.words_before = f.before;
    }
    // Connect drops the waiting request, so the review can write again under a new id, shows the
    // current words afresh and asks for a live plant's confirmation anew.
    if (input.connect) {
        step.outcome.commands.push_back(engine::cmd::Connect{f.conn->profile.id});
        review.request.reset();
        review.words_before.reset();
        review.toast_shown = false;
    } else if (f.finished && !review.toast_shown && !f.offer_connect) {
        const std::optional<std::vector<std::uint16_t>> written =
            f.parsed.ok() ? std::optional(f.parsed.value().words) : std::nullopt;
        // When review_toast has nothing to say, toast_shown stays false and the next frame asks
        // again.
        if (auto toast =
                review_toast(f.progress, f.reg->name, written, f.conn->profile.readback && !f.broadcast,
                             review.unit, f.conn->profile.name)) {
            review.toast_shown = true;
            step.outcome.toast = PendingToast{std::move(toast->title), std::move(toast->body), toast->icon, toast->kind};
        }
    }
    step.stays_open = !close;
    // The frame was built from facts taken before this step, so a write or a Connect leaves it out
    // of date.
    step.redraw = write || input.connect;
    return step;
}

}  // namespace korvel::app
