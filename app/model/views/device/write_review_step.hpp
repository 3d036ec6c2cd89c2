#pragma once
// The write review's model step: what one frame of the review shows, read once from the engine's
// status (`write_review_frame`: its rows, the lines that follow the request, which buttons it offers),
// and what the frame's input does (`write_review_step`: the write queued once, Connect, the toast of a
// finished write, closing). The draw file lays the rows out and hands the outcome on.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/core/result.hpp"
#include "korvel/engine/shared.hpp"
#include "model/texts/register_text.hpp"
#include "model/texts/request_frame.hpp"
#include "model/workbench/write_review_state.hpp"
#include "model/actions/view_outcome.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// What the review reads in one frame, looked up in the status once.
struct WriteReviewFacts {
    const engine::ConnStatus* conn = nullptr;
    const engine::UnitStatus* unit = nullptr;
    const core::Register* reg = nullptr;
    core::Result<PreparedWrite, std::string> parsed = core::err(std::string());
    WriteLookup progress;
    std::vector<std::uint16_t> before;  // the words the write starts from; empty before any reading
    std::uint64_t revision = 0;         // of the status
    bool live = false;                  // the connection is a live plant
    bool offer_connect = false;         // the request waits for a link that is down: Connect is offered
    bool finished = false;              // the engine's outcome of the request is in
    bool broadcast = false;             // unit 0 on a connection that allows it: nobody answers
};

// The facts of the review's register, or none when its connection, unit, map or register is gone from
// the status: the review then closes without a word.
std::optional<WriteReviewFacts> write_review_facts(const engine::SharedState& status,
                                                   const WriteReview& review);

// The font a run of a row is set in.
enum class RunFont : std::uint8_t { Proportional, Monospace, MonoMedium };

struct ReviewRun {
    std::string text;
    Tone tone = Tone::Text;
    RunFont font = RunFont::Proportional;
    bool operator==(const ReviewRun&) const = default;
};

// One labelled row: its runs wrap as one text.
struct ReviewRow {
    std::string label;
    std::vector<ReviewRun> runs;
    std::optional<Color32> swatch;  // a square in the connection's colour before the runs
    std::optional<RequestFrame> frame;  // the request in the connection's framing, drawn instead of runs
    bool operator==(const ReviewRow&) const = default;
};

// Device, Register, Value, Raw, Frame (only when the value parses) and Then.
std::vector<ReviewRow> review_rows(const WriteReviewFacts& facts, const WriteReview& review,
                                   core::AddressNotation notation);

// One line under the rows while a request is set: a spinner or a glyph, then the text.
struct ReviewStatusLine {
    bool busy = false;
    Glyph glyph = Glyph::None;
    Tone glyph_tone = Tone::Text;
    std::string text;
    Tone tone = Tone::Text;
    bool operator==(const ReviewStatusLine&) const = default;
};
// The lines of the request's progress; the Connect offer (`offer_connect`) is drawn after them.
std::vector<ReviewStatusLine> review_status_lines(const WriteReviewFacts& facts, const WriteReview& review);

// The live-plant confirmation is asked for: a live plant, and nothing sent yet.
bool review_asks_confirmation(const WriteReviewFacts& facts, const WriteReview& review);
// Write may be pressed: the value parses, the confirmation (if asked) matches, nothing is sent yet. The
// draw file asks after the confirmation's field, so that the frame's typing counts.
bool review_can_write(const WriteReviewFacts& facts, const WriteReview& review);

// What a frame of the review shows.
struct ReviewFrame {
    WriteReviewFacts facts;
    std::string title_tail;  // " on unit {}?" after "Write " and the register's name
    std::vector<ReviewRow> rows;
    std::vector<ReviewStatusLine> lines;
    bool asks_confirmation = false;   // review_asks_confirmation
    bool focus_confirmation = false;  // the confirmation's field is asked for the keyboard until it has it
    std::string write_label;          // "Write {register}"
};
// None when the review's connection, unit, map or register is gone from the status.
std::optional<ReviewFrame> write_review_frame(const engine::SharedState& status, const WriteReview& review,
                                              core::AddressNotation notation);

// What the user did in this frame.
struct ReviewInput {
    bool write = false;            // "Write …" clicked
    bool connect = false;          // "Connect" clicked
    bool close = false;            // Done, Cancel, the close button, the backdrop or Escape
    bool enter = false;            // Enter pressed
    bool confirm_focused = false;  // the confirmation's field has the keyboard
};

struct ReviewStep {
    ViewOutcome outcome;
    bool stays_open = true;
    // The step changed what the frame drew: it is better not shown, and the next one drawn at once.
    bool redraw = false;
};

// One frame's decisions. The confirmation's field, once it has the keyboard, is not asked for it again.
// Enter in the frame that opened the review belongs to the gesture that opened
// it; later it closes a finished review and otherwise counts as Write. A write takes the next request id
// from `last_request_id` and is queued once. Connect queues a connect and re-arms the review. A finished
// write's toast is given once, never while Connect is offered.
ReviewStep write_review_step(const WriteReviewFacts& facts, WriteReview& review, const ReviewInput& input,
                             std::uint64_t& last_request_id);

}  // namespace korvel::app
