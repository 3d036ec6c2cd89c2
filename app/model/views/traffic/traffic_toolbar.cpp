// The traffic toolbar's lists, filter, layout choice and actions, and the frame-log export.
#include "model/views/traffic/traffic_toolbar.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "korvel/core/csv_cells.hpp"
#include "korvel/core/pdu.hpp"
#include "korvel/engine/recording_name.hpp"
#include "model/texts/grid_text.hpp"
#include "model/texts/register_text.hpp"
#include "model/views/export_save.hpp"

namespace korvel::app {

namespace {

// Listed in ascending order, and offered even while the ring is empty. traffic_lists_due appends
// the ring's other codes to a copy and sorts the result, so only the order of that copy matters.
constexpr std::uint8_t kTrafficBaseFunctions[] = {1, 3, 4, 5, 6, 15, 16};
constexpr std::size_t kTrafficChipsCounted = 16;  // "All" and 15 units
constexpr float kTrafficChipGap = 2.0f;
constexpr float kTrafficChipRowExtra = 4.0f;
constexpr float kTrafficFullPicker = 220.0f;
constexpr float kTrafficMenuPicker = 150.0f;
constexpr float kTrafficGroupGap = 32.0f;
constexpr float kTrafficEndGap = 18.0f;
// Two buttons of kTrafficIconOnlyWidth, 2 × 28 = 56, standing where the Full sum has w.clear +
// w.pause.
constexpr float kTrafficCompactIcons = 56.0f;  // "Clear" and Pause as icons
// Two icons at 28 each make 56, and the other 6 are the gaps.
constexpr float kTrafficMoreMenu = 62.0f;      // the More button and Pause as icons, with their gaps

// Appends one frame to `out`. The four strings before it are scratch buffers owned by
// frame_log_content, which passes the same ones for each frame so that their storage is reused;
// nothing in them is meant to outlive the call.
void append_frame_log_line(const engine::ConnStatus& conn, const engine::FrameRecord& f,
                           FrameLogFormat format, bool mbap, core::AddressNotation notation,
                           LocalZone zone, std::string& summary, std::string& request,
                           std::string& response, std::string& result, std::string& out) {
    const core::Map* map = traffic_unit_map(conn, f.unit);
    // format_hex_spaced appends to its string, so the buffers are emptied first. `response` needs
    // it most: it is filled only when there is a reply, and a frame without one would otherwise
    // repeat the bytes of an earlier frame.
    summary.clear();
    request.clear();
    response.clear();
    result.clear();
    summarize_request_frame(f.request, f.unit, mbap, notation, map, summary);
    format_hex_spaced(f.request, request);
    if (f.reply) format_hex_spaced(*f.reply, response);
    summarize_reply_frame(f.outcome, f.unit, result);
    const std::size_t reply_bytes = f.reply ? f.reply->size() : 0;
    // An end that is not after the start gives 0.0 instead of a negative or wrapped difference. A
    // start of 1,000 µs and an end of 13,340 µs give 12.34, written as 12.3.
    const double ms = f.end_us > f.start_us ? double(f.end_us - f.start_us) / 1000.0 : 0.0;
    const std::string time = frame_log_time(f, zone);
    if (format == FrameLogFormat::Csv) {
        // The cells must follow the order of the header line in frame_log_content. Only the
        // summary and the result are free text that may need quoting; times, numbers and spaced
        // hex hold no comma or quote. Without a reply the response cell stays empty and its byte
        // count is 0.
        fmt::format_to(std::back_inserter(out), "{},{},{},", time, f.unit, f.function);
        core::csv_write_cell(summary, out);
        fmt::format_to(std::back_inserter(out), ",{},{},{},{},{:.1f},", request, response, f.request.size(),
                       reply_bytes, ms);
        core::csv_write_cell(result, out);
        out += '\n';
    } else {
        // The widths pad but never cut: a summary longer than 28 characters pushes the rest of its
        // line to the right. An empty response is written as a dash so that RX is always followed
        // by something.
        fmt::format_to(std::back_inserter(out),
                       "{}  unit {:<3} FC{:02}  {:<28} TX {}  RX {}  {:.1f} ms  {}\n", time, f.unit,
                       f.function, summary, request, response.empty() ? std::string_view("-") : response, ms,
                       result);
    }
}

}  // namespace

std::string traffic_function_label(std::uint8_t function) {
    return fmt::format("{:02} {}", function, core::function_name(function));
}

// Only reads the state; the caller hands the result to store_traffic_lists. Built labels start
// with "All", so an empty label list means that none were ever built, and it forces a build even
// if `revision` happens to equal the initial seen_revision.
std::optional<TrafficLists> traffic_lists_due(const TrafficViewState& state, const engine::ConnStatus& conn,
                                              std::uint64_t revision) {
    if (revision == state.seen_revision && !state.function_labels.empty()) return std::nullopt;
    TrafficLists lists;
    // The choice is remembered as a code, not as an index, because a new code shifts the places.
    // In the base list choice 5 is code 6; once the ring holds code 2, code 6 is found at index 5
    // and becomes choice 6.
    std::optional<std::uint8_t> chosen;
    if (state.function_choice != 0 && state.function_choice <= state.function_codes.size())
        chosen = state.function_codes[state.function_choice - 1];

    std::vector<std::uint8_t> codes(std::begin(kTrafficBaseFunctions), std::end(kTrafficBaseFunctions));
    for (const engine::FrameRecord& f : conn.frames.records) {
        // The top bit marks an exception reply in Modbus. Masking it lists 0x83 under 3 instead of
        // as a function of its own.
        const std::uint8_t code = f.function & 0x7F;
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    }
    // Sorting makes the comparison below independent of the order in which the codes turned up in
    // the ring.
    std::sort(codes.begin(), codes.end());
    // With the same codes the labels need no formatting and the old choice still points at the
    // same code, so all three are copied as they are.
    if (codes == state.function_codes && !state.function_labels.empty()) {
        lists.function_codes = state.function_codes;
        lists.function_labels = state.function_labels;
        lists.function_choice = state.function_choice;
    } else {
        lists.function_codes = std::move(codes);
        lists.function_labels.reserve(lists.function_codes.size() + 1);
        lists.function_labels.emplace_back("All");
        for (std::uint8_t code : lists.function_codes)
            lists.function_labels.push_back(traffic_function_label(code));
        // A chosen code that has left the ring and is not a base code is not found, and the choice
        // stays 0, "All".
        if (chosen) {
            const auto at = std::find(lists.function_codes.begin(), lists.function_codes.end(), *chosen);
            if (at != lists.function_codes.end())
                lists.function_choice = static_cast<std::size_t>(at - lists.function_codes.begin()) + 1;
        }
    }
    // Built anew on each pass, in the order of conn.units. Chip n stands for entry n - 1, which is
    // how apply_traffic_toolbar reads it back.
    for (const engine::UnitStatus& u : conn.units) lists.unit_list.emplace_back(u.unit, fmt::format("{}", u.unit));
    lists.unit_filter = state.unit_filter;
    // Otherwise the table would stay filtered by a unit that the list no longer offers.
    if (lists.unit_filter && traffic_unit_status(conn, *lists.unit_filter) == nullptr) lists.unit_filter.reset();
    return lists;
}

// Codes, labels and choice are replaced together, since the choice is an index into the other two.
// `revision` has to be the one the lists were made for, or the next traffic_lists_due would take
// old lists for current ones.
void store_traffic_lists(TrafficViewState& state, TrafficLists lists, std::uint64_t revision) {
    state.seen_revision = revision;
    state.function_codes = std::move(lists.function_codes);
    state.function_labels = std::move(lists.function_labels);
    state.unit_list = std::move(lists.unit_list);
    state.function_choice = lists.function_choice;
    state.unit_filter = lists.unit_filter;
}

float traffic_chip_row_width(std::span<const float> chip_widths) {
    const std::size_t n = std::min(chip_widths.size(), kTrafficChipsCounted);
    float sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += chip_widths[i];
    // Three chips of 30 give 90 + 2 × 2 + 4 = 98. The test keeps n - 1 from wrapping round when
    // there are no chips, and the result is then just the extra 4.
    if (n > 1) sum += kTrafficChipGap * float(n - 1);
    return sum + kTrafficChipRowExtra;
}

// With chips 100, errors 80, csv and txt 50 each, clear 60 and pause 70, Full needs 680, Compact
// 554 and Menu 372. A room of 600 therefore gets Compact, and one of 371 gets TwoRows. The sums
// have to match what is drawn, or buttons would overlap or wrap.
TrafficToolbarForm choose_traffic_toolbar_form(const TrafficToolbarWidths& w) {
    const float chips = w.chip_row;
    if (w.available >= chips + kTrafficFullPicker + w.errors_only + kTrafficGroupGap + w.csv + w.txt +
                           w.clear + w.pause + kTrafficEndGap)
        return TrafficToolbarForm::Full;
    if (w.available >= chips + kTrafficFullPicker + kTrafficIconOnlyWidth + kTrafficGroupGap + w.csv + w.txt +
                           kTrafficCompactIcons + kTrafficEndGap)
        return TrafficToolbarForm::Compact;
    // CSV, TXT and Clear have no width of their own here, since the More button takes their place;
    // the end gap is left out too.
    if (w.available >=
        chips + kTrafficMenuPicker + kTrafficIconOnlyWidth + kTrafficGroupGap + kTrafficMoreMenu)
        return TrafficToolbarForm::Menu;
    return TrafficToolbarForm::TwoRows;
}

// Uses the same push_frame_time as the table's Time column, so an exported line and its row show
// the same time.
std::string frame_log_time(const engine::FrameRecord& frame, LocalZone zone) {
    std::string out;
    push_frame_time(out, frame, zone);
    return out;
}

std::string frame_log_content(const engine::ConnStatus& conn, const FrameFilter& filter,
                              FrameLogFormat format, core::AddressNotation notation, LocalZone zone,
                              std::uint64_t& frames) {
    std::vector<std::uint32_t> positions;
    filter_frames(conn.frames, filter, positions);
    // The count may be 0. A CSV export then holds only its header line, and a text export is
    // empty.
    frames = positions.size();
    std::string out;
    if (format == FrameLogFormat::Csv)
        out += "time,unit,fc,summary,request,response,request_bytes,response_bytes,ms,result\n";
    const bool mbap = traffic_mbap(conn.profile.transport);
    std::string summary, request, response, result;
    // The positions come newest first; the log reads oldest first.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it)
        append_frame_log_line(conn, conn.frames.records[*it], format, mbap, notation, zone, summary,
                              request, response, result, out);
    return out;
}

std::filesystem::path frame_log_path(const std::filesystem::path& recordings, std::string_view connection_id,
                                     std::int64_t local_us, FrameLogFormat format) {
    using namespace std::chrono;
    // Split by floor division into whole days and the seconds within the day, so `of_day` stays
    // within 0 to 86,399. For 90,061,000,000 µs that is 90,061 s: day 1 and 3,661 s, which ends
    // the name in 19700102-010101.
    const std::int64_t secs = floor_div(local_us, 1'000'000);
    const sys_days day{days{floor_div(secs, 86'400)}};
    const std::int64_t of_day = secs - floor_div(secs, 86'400) * 86'400;
    const year_month_day ymd{day};
    const std::string name =
        fmt::format("traffic-{}-{:04}{:02}{:02}-{:02}{:02}{:02}.{}", engine::recording_slug(connection_id),
                    int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()), of_day / 3600,
                    of_day / 60 % 60, of_day % 60, format == FrameLogFormat::Csv ? "csv" : "txt");
    return recordings / name;
}

// The export comes last, so it uses the filter and the pause as this same input left them. `conn`
// is a const snapshot: Clear only queues a command, and the frames in it stay readable for the
// rest of the call.
ViewOutcome apply_traffic_toolbar(TrafficViewState& state, const TrafficToolbarInput& input,
                                  const engine::ConnStatus& conn,
                                  const TrafficExportContext& export_context) {
    ViewOutcome out;
    if (input.chip) {
        if (*input.chip == 0)
            state.unit_filter.reset();
        else if (*input.chip <= state.unit_list.size())
            state.unit_filter = state.unit_list[*input.chip - 1].first;
    }
    // Choices run from 0 to the number of codes inclusive, because 0 is "All". A larger one is
    // ignored and the old choice stays.
    if (input.function_choice && *input.function_choice <= state.function_codes.size())
        state.function_choice = *input.function_choice;
    if (input.toggle_errors_only) state.errors_only = !state.errors_only;

    if (input.pause) {
        if (state.pause_limit)
            state.pause_limit.reset();
        else
            state.pause_limit = conn.frames.records.empty() ? 0 : conn.frames.records.back().seq;
    }
    if (input.clear) {
        out.commands.emplace_back(engine::cmd::ClearFrames{state.connection});
        // A limit or selection kept here would refer to frames that the command clears.
        state.pause_limit.reset();
        state.selected_frame.reset();
    }
    if (input.export_format && !state.pending_export) {
        const FrameLogFormat format = *input.export_format;
        std::uint64_t frames = 0;
        // The text is made before the dialog opens, so the file holds the frames as they were at
        // the press and not those that arrive while the user picks a name.
        std::string content = frame_log_content(conn, traffic_filter(state), format, export_context.notation,
                                                export_context.zone, frames);
        const std::filesystem::path path =
            frame_log_path(export_context.recordings, state.connection, export_context.local_clock(0), format);
        const bool csv = format == FrameLogFormat::Csv;
        // Kept for the toast in poll_frame_log_export, since the content itself is moved into the
        // dialog.
        state.exported_frame_count = frames;
        state.pending_export =
            start_save_dialog(export_context.redraw, "Export the frame log", path, csv ? "CSV" : "Text",
                              {csv ? "csv" : "txt"}, std::move(content));
    }
    return out;
}

std::optional<PendingToast> poll_frame_log_export(TrafficViewState& state) {
    // Returns before the toast text is formatted, which keeps frames without an export cheap.
    if (!state.pending_export) return std::nullopt;
    return poll_export_save(state.pending_export,
                            fmt::format("Exported {} frames", format_thousands(state.exported_frame_count)),
                            Glyph::Download);
}

}  // namespace korvel::app
