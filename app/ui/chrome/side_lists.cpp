/*
 * Shows the side panel's list for the chosen panel: register maps, recordings or problems. Each
 * frame first refreshes the problems and the folder scan, then draws the header, measures the list
 * and draws its rows in a scroll area. The measuring and the drawing take the same branches
 * separately, so a change to one list's rows or notes has to be made in both. Clicks are not acted
 * on here; they become queued actions or fields of the context's result for the caller.
 */
#include "ui/chrome/side_lists.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include "korvel/core/text.hpp"
#include "model/texts/home_path.hpp"
#include "model/workbench/rows.hpp"
#include "ui/chrome/connection_marks.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/hover_tip.hpp"
#include "ui/kit/input.hpp"
#include "ui/kit/inspector.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/scroll_area.hpp"
#include "ui/kit/text_layout.hpp"

namespace korvel::ui {
namespace {

using app::Color32;

// A middle dot (U+00B7) with a space on each side, written as UTF-8 bytes.
constexpr std::string_view kDot = " \xC2\xB7 ";

constexpr float kHeaderLeft = 12;
constexpr float kHeaderRight = 6;
constexpr float kHeaderBottom = 1;
constexpr float kHeaderGap = 2;
constexpr float kCountGap = 4;
constexpr float kListHeaderButton = 28;
constexpr float kFolderLeft = 12;
// Taken off the row's width for the folder line, which is the left inset of 12 twice.
constexpr float kFolderCut = 24;
constexpr float kFolderGitGap = 5;
constexpr float kNoteInset = 12;
constexpr float kNoteTop = 10;
constexpr float kNoteRow = 17.4f;
constexpr float kRowIconX = 20;
// The two lines of a tall row are given by their vertical centres, measured from the row's top;
// icons sit on the first.
constexpr float kRowLine1 = 16;
constexpr float kRowLine2 = 32;
constexpr float kRowText = 36;
constexpr float kRowRight = 10;
constexpr float kRowIcon = 16;
constexpr float kSquareText = 14;
constexpr float kMapIconX = 19;
constexpr float kMapIcon = 14;
constexpr float kMapText = 32;
constexpr float kMapRight = 8;
constexpr float kLiveFill = 0.09f;
constexpr float kLiveFillHovered = 0.14f;

// Keeps sizes positive when the panel is narrower than its insets.
float at_least_1(float v) {
    return std::max(1.0f, v);
}

// A laid-out row with its left edge at x, centred on `centre_y`; returns its width.
float paint_row_at(Painter& p, const Galley& g, float x, float centre_y) {
    paint_galley(p, g, Point{x, centre_y - g.height / 2});
    return g.width;
}

Galley note_galley(std::string_view text, float width, const ThemeColors& theme) {
    // `list_height` and `show_panel_note` both measure through this function, so the reserved
    // height and the painted text wrap alike.
    TextJob job = text_job(text, text_style::note, theme.text_faint, at_least_1(width - 2 * kNoteInset));
    job.row_height = kNoteRow;
    return layout_text(job);
}

float note_height(std::string_view text, float width, const ThemeColors& theme) {
    return note_galley(text, width, theme).height + 2 * kNoteTop;
}

constexpr std::string_view kReadingNote = "Reading the recordings folder\xE2\x80\xA6";
constexpr std::string_view kNoRecordingsNote =
    "No recordings yet. Record saves the readings as CSV and every frame as a log.";
constexpr std::string_view kNoMapsNote = "No map files yet. Import a CSV or create a new map.";
constexpr std::string_view kNoProblemsNote = "No problems. Every connection answers.";

bool live_row_shown(const SideListContext& ctx) {
    // Either source is enough: the row shows when the engine reports a recording or when a local
    // start time is set.
    return ctx.status.recording.has_value() || ctx.recording_started.has_value();
}

// The height of the list below the header, for the scroll area's extent.
float list_height(const SideListContext& ctx, float width, const ThemeColors& theme) {
    // Has to mirror the list functions below, branch by branch; a row or note missing here would
    // leave the end of the list out of the scroll range.
    switch (ctx.panel) {
        case app::ExplorerPanel::RegisterMaps:
            return ctx.store.map_files.empty() ? note_height(kNoMapsNote, width, theme)
                                               : side_list_map_row_height * float(ctx.store.map_files.size());
        case app::ExplorerPanel::Recordings: {
            const bool live = live_row_shown(ctx);
            const float top = live ? side_list_row_height : 0.0f;
            // The live row does not depend on the scan, so it adds its height even while the
            // folder is still being read.
            if (!ctx.state.scan) return top + note_height(kReadingNote, width, theme);
            const auto n = ctx.state.scan->recordings.size();
            // With a recording running, the live row stands alone and the note about having none
            // is left out. With three finished recordings beside it, the height is four rows.
            if (n == 0) return live ? top : note_height(kNoRecordingsNote, width, theme);
            return top + side_list_row_height * float(n);
        }
        default:
            return ctx.state.problems.empty() ? note_height(kNoProblemsNote, width, theme)
                                              : side_list_row_height * float(ctx.state.problems.size());
    }
}

// The full-width row, sensing clicks and hover.
Response row(Ui& ui, float height, WidgetId id, std::string_view label) {
    return ui.allocate(Size{at_least_1(ui.available_width()), height}, id, Sense::Click, true, label);
}

const engine::ConnStatus* status_of(const engine::SharedState& s, std::string_view id) {
    // Returns a pointer into the shared state's list, or null when no connection has the id;
    // callers must test it.
    for (const auto& c : s.connections) {
        if (c.profile.id == id) return &c;
    }
    return nullptr;
}

std::string_view panel_title(app::ExplorerPanel panel) {
    switch (panel) {
        case app::ExplorerPanel::RegisterMaps:
            return "Register maps";
        case app::ExplorerPanel::Recordings:
            return "Recordings";
        default:
            return "Problems";
    }
}

void show_header(Ui& ui, SideListContext& ctx) {
    const ThemeColors& theme = ui.theme();
    const Response r = ui.allocate(Size{at_least_1(ui.available_width()), side_list_header_height},
                                   ui.id("side-list-header"), Sense::Hover);
    const Rect inner{r.rect.x + kHeaderLeft, r.rect.y, at_least_1(r.rect.width - kHeaderLeft - kHeaderRight),
                     at_least_1(r.rect.height - kHeaderBottom)};
    // The bottom pixel is left out of the inner rect, so the title is centred in what remains
    // above it.
    const float centre_y = inner.y + inner.height / 2;
    paint_row_at(ui.painter(), one_line(panel_title(ctx.panel), text_style::title, theme.text, inner.width),
                 inner.x, centre_y);

    // The child fills from the right edge, so the button added first, "New map", ends up
    // rightmost.
    Ui right = ui.child(inner, Flow::RightToLeft, 0x4865616465u);
    right.set_spacing(kHeaderGap, 0);
    right.set_cross(Cross::Center);
    if (ctx.panel == app::ExplorerPanel::Problems) {
        const std::string count = std::to_string(ctx.state.problems.size());
        TextJob job = text_job(count, text_style::mono_small, theme.text_faint);
        const Galley g = layout_text(job);
        // The count is painted at a computed place and not laid out as a widget: its right edge
        // stands 4 px inside the inner rect.
        const float x = inner.x + inner.width - kCountGap - g.width;
        paint_galley(ui.painter(), g, Point{x, centre_y - g.height / 2});
    } else if (ctx.panel == app::ExplorerPanel::RegisterMaps) {
        if (icon_button(right, icon::plus, "New map", kListHeaderButton).clicked) ctx.result.new_map = true;
        if (icon_button(right, icon::file_input, "Import CSV", kListHeaderButton).clicked)
            ctx.result.import_csv = true;
    }
}

void show_folder_line(Ui& ui, const SideListContext& ctx) {
    const ThemeColors& theme = ui.theme();
    // The full path is kept for the tip, since the line itself shows a shortened one that may also
    // be cut.
    const std::string full = ctx.store.folders.maps.string();
    const Response r = ui.allocate(Size{at_least_1(ui.available_width()), side_list_folder_line_height},
                                   ui.id("side-list-folder"), Sense::Hover);
    TextJob job;
    job.sections.push_back(
        text_section(app::shorten_home_path_under(full, ctx.home), text_style::mono_small, theme.text_muted));
    // The git part can appear only once a scan has finished and found a head; until then the
    // folder stands alone.
    if (ctx.state.scan && ctx.state.scan->git_head) {
        job.sections.push_back(text_section("\xC2\xB7 git " + *ctx.state.scan->git_head, text_style::small,
                                            theme.text_faint, kFolderGitGap));
    }
    paint_row_at(ui.painter(), one_line(std::move(job), r.rect.width - kFolderCut), r.rect.x + kFolderLeft,
                 r.rect.y + r.rect.height / 2);
    show_hover_tip(r, full);
}

void show_live_row(Ui& ui, SideListContext& ctx) {
    const ThemeColors& theme = ui.theme();
    std::optional<std::string> conn_id;
    // The engine's recording decides whose name is shown. Before it reports one, the active tab's
    // connection stands in.
    if (ctx.status.recording) {
        conn_id = ctx.status.recording->connection_id;
    } else if (ctx.active_tab < ctx.tabs.size()) {
        const auto& conn = ctx.tabs[ctx.active_tab].connection;
        // A tab holds its connection as an index into the rows, which is checked because it may
        // lie past their end.
        if (conn && *conn < ctx.rows.size()) conn_id = ctx.rows[*conn].id;
    }
    const engine::ConnStatus* conn = conn_id ? status_of(ctx.status, *conn_id) : nullptr;
    // Used when no connection is known, or when its id is not in the shared state.
    const std::string name = conn ? conn->profile.name : "session";
    const std::uint64_t secs = live_recording_seconds(ctx.recording_started, ui.kit().now(), ctx.status);

    const Response r = show_hover_tip(
        row(ui, side_list_row_height, ui.id("live-recording"), "Stop recording"), "Stop recording");
    if (r.visible) {
        Painter& p = ui.painter();
        const Rect& b = r.rect;
        p.fill(b, scale_color(theme.danger, r.hovered ? kLiveFillHovered : kLiveFill));
        paint_glyph(p, Point{b.x + kRowIconX, b.y + kRowLine1}, kRowIcon, theme.danger, icon::circle_dot);
        // The text width between the fixed left column and the right inset; in a row 240 wide it
        // is 230 - 36 = 194.
        const float limit = (b.x + b.width - kRowRight) - (b.x + kRowText);
        paint_row_at(p, one_line("Recording " + name, text_style::body, theme.text, limit), b.x + kRowText,
                     b.y + kRowLine1);
        paint_row_at(
            p, one_line(app::live_recording_text(secs), text_style::mono_small, theme.text_muted, limit),
            b.x + kRowText, b.y + kRowLine2);
    }
    // Queues a toggle, which stops the recording only if one is running when the action is carried
    // out.
    if (r.clicked) ctx.actions.push_back(app::action::ToggleRecording{});
}

void show_recordings_list(Ui& ui, SideListContext& ctx) {
    const ThemeColors& theme = ui.theme();
    const bool live = live_row_shown(ctx);
    // Drawn before the scan is looked at, so a running recording can be stopped while the folder
    // is still being read.
    if (live) show_live_row(ui, ctx);
    if (!ctx.state.scan) {
        show_panel_note(ui, kReadingNote);
        return;
    }
    const auto& recordings = ctx.state.scan->recordings;
    if (recordings.empty()) {
        if (!live) show_panel_note(ui, kNoRecordingsNote);
        return;
    }
    // Built in the order of the connections, so that the index found for a recording can be used
    // on the connection list directly.
    std::vector<std::string> ids;
    ids.reserve(ctx.status.connections.size());
    for (const auto& c : ctx.status.connections) ids.push_back(c.profile.id);

    for (const app::PanelRecording& rec : recordings) {
        // The path identifies the row and is shown as its tip, because two recordings in different
        // folders could share a stem.
        const Response r =
            show_hover_tip(row(ui, side_list_row_height, ui.id("recording:" + rec.path), rec.stem), rec.path);
        if (r.visible) {
            Painter& p = ui.painter();
            const Rect& b = r.rect;
            if (r.hovered) p.fill(b, theme.fill_sunken);
            paint_glyph(p, Point{b.x + kRowIconX, b.y + kRowLine1}, kRowIcon, theme.link, icon::circle_dot);
            const float right = b.x + b.width - kRowRight;
            paint_row_at(p, one_line(rec.stem, text_style::monospace, theme.text, right - (b.x + kRowText)),
                         b.x + kRowText, b.y + kRowLine1);
            const std::string facts = app::recording_age_text(rec.modified, ctx.wall_now) +
                                      std::string(kDot) + core::fmt_byte_size(rec.size);
            // The connection is worked out from the file's stem and the known ids. When none fits,
            // the facts are shown without a square and a name.
            const auto conn = app::recording_connection(rec.stem, ids);
            if (conn) {
                const auto& profile = ctx.status.connections[*conn].profile;
                show_panel_row_text(ui, app::parse_connection_colour(profile.color), profile.name, facts,
                                    b.x + kRowText, b.y + kRowLine2, right, false);
            } else {
                paint_row_at(p,
                             one_line(facts, text_style::small, theme.text_faint, right - (b.x + kRowText)),
                             b.x + kRowText, b.y + kRowLine2);
            }
        }
        // Reports just that the recordings should open; which row was clicked is not passed on.
        if (r.clicked) ctx.result.open_recordings = true;
    }
}

bool map_tab_active(const SideListContext& ctx, std::string_view file) {
    // The active index can lie past the tabs, for example when there are none.
    if (ctx.active_tab >= ctx.tabs.size()) return false;
    const auto* map = std::get_if<app::tab_kind::Map>(&ctx.tabs[ctx.active_tab].kind);
    return map != nullptr && map->file == file;
}

void show_register_maps_list(Ui& ui, SideListContext& ctx) {
    const ThemeColors& theme = ui.theme();
    if (ctx.store.map_files.empty()) {
        show_panel_note(ui, kNoMapsNote);
        return;
    }
    for (const auto& [file, entry] : ctx.store.map_files) {
        // An entry holds either a loaded map or an error text. A null map pointer counts as not
        // loaded too, and then the row gets the alert icon but no tip.
        const auto* loaded = std::get_if<std::shared_ptr<const core::Map>>(&entry);
        const bool ok = loaded != nullptr && *loaded != nullptr;
        const auto* error = std::get_if<std::string>(&entry);
        Response r = row(ui, side_list_map_row_height, ui.id("map:" + file), file);
        if (!ok && error != nullptr && !error->empty()) r = show_hover_tip(r, *error);
        if (r.visible) {
            Painter& p = ui.painter();
            const Rect& b = r.rect;
            const float cy = b.y + b.height / 2;
            // The active tab's fill wins over the hover fill, so the open map stays marked under
            // the pointer.
            if (map_tab_active(ctx, file)) {
                p.fill(b, theme.fill_selected);
            } else if (r.hovered) {
                p.fill(b, theme.fill_sunken);
            }
            paint_glyph(p, Point{b.x + kMapIconX, cy}, kMapIcon, ok ? theme.text_muted : theme.danger,
                        ok ? icon::file_braces : icon::circle_alert);
            const std::string uses =
                std::to_string(app::maps_in_use_count(ctx.state.maps_in_use, file)) + " in use";
            const Galley g = layout_text(text_job(uses, text_style::small, theme.text_faint));
            // The use count is placed first and the file name gets the rest: in a row 240 wide
            // with a count 40 wide, the count starts at 192 and the name may be 192 - 8 - 32 = 152
            // wide.
            const float uses_x = b.x + b.width - kMapRight - g.width;
            paint_galley(p, g, Point{uses_x, cy - g.height / 2});
            paint_row_at(
                p, one_line(file, text_style::monospace, theme.text, uses_x - kMapRight - (b.x + kMapText)),
                b.x + kMapText, cy);
        }
        if (r.clicked) ctx.result.open_map = file;
    }
}

std::optional<std::size_t> row_index(const SideListContext& ctx, std::string_view id) {
    // The result is a position in the rows, which is what a tree node stores, and not a position
    // in the shared state's connections.
    for (std::size_t i = 0; i < ctx.rows.size(); ++i) {
        if (ctx.rows[i].id == id) return i;
    }
    return std::nullopt;
}

void show_problems_list(Ui& ui, SideListContext& ctx) {
    const ThemeColors& theme = ui.theme();
    if (ctx.state.problems.empty()) {
        show_panel_note(ui, kNoProblemsNote);
        return;
    }
    std::size_t n = 0;
    for (const app::Problem& problem : ctx.state.problems) {
        // Rows are numbered by position, so two problems with the same title still get different
        // ids. The number goes up for rows out of view as well.
        const Response r = show_hover_tip(
            row(ui, side_list_row_height, ui.id("problem:" + std::to_string(n++)), problem.title),
            problem.detail);
        if (r.visible) {
            Painter& p = ui.painter();
            const Rect& b = r.rect;
            if (r.hovered) p.fill(b, theme.fill_sunken);
            // The starting values serve any severity other than error and warning.
            std::string_view glyph = icon::info;
            Color32 colour = theme.link;
            if (problem.severity == app::ProblemSeverity::Error) {
                glyph = icon::circle_x;
                colour = theme.danger;
            } else if (problem.severity == app::ProblemSeverity::Warning) {
                glyph = icon::triangle_alert;
                colour = theme.warning;
            }
            paint_glyph(p, Point{b.x + kRowIconX, b.y + kRowLine1}, kRowIcon, colour, glyph);
            const float right = b.x + b.width - kRowRight;
            paint_row_at(p, one_line(problem.title, text_style::body, theme.text, right - (b.x + kRowText)),
                         b.x + kRowText, b.y + kRowLine1);
            show_panel_row_text(ui, problem.colour, problem.connection_name, problem.subject, b.x + kRowText,
                                b.y + kRowLine2, right, true);
        }
        if (r.clicked) {
            // A connection that no longer has a row gets no tab, but the problem's target is still
            // reported below.
            if (const auto index = row_index(ctx, problem.connection_id)) {
                app::TreeNode node;
                node.index = *index;
                // A problem with a unit opens that device; one without opens the connection's bus.
                if (problem.target.unit) {
                    node.kind = app::TreeNodeKind::Device;
                    node.unit = *problem.target.unit;
                } else {
                    node.kind = app::TreeNodeKind::Bus;
                }
                ctx.actions.push_back(app::action::OpenTab{node});
            }
            ctx.result.open_problem = problem.target;
        }
    }
}

}  // namespace

std::uint64_t live_recording_seconds(const std::optional<double>& recording_started, double toolkit_now,
                                     const engine::SharedState& status) {
    // The local start time has priority because it advances with the toolkit's clock; 12.9 seconds
    // give 12. A clock behind the start gives 0, since converting a negative number to an unsigned
    // one is undefined.
    if (recording_started) {
        const double elapsed = toolkit_now - *recording_started;
        return elapsed > 0 ? static_cast<std::uint64_t>(elapsed) : 0;
    }
    // The order is checked before subtracting, so that a status older than the start cannot wrap
    // round to a huge number.
    if (!status.recording || status.changed_at < status.recording->start_us) return 0;
    // Microseconds to whole seconds: 5,400,000 gives 5. This value moves only when `changed_at`
    // does.
    return (status.changed_at - status.recording->start_us) / 1'000'000;
}

void show_panel_note(Ui& ui, std::string_view text) {
    const float width = at_least_1(ui.available_width());
    const Galley g = note_galley(text, width, ui.theme());
    // Reserves the text's height and 10 px above and below, the sum `note_height` returns; text
    // 34.8 high takes 54.8.
    const Response r = ui.allocate(Size{width, g.height + 2 * kNoteTop}, ui.auto_id(), Sense::Hover);
    if (!text.empty() && r.visible)
        paint_galley(ui.painter(), g, Point{r.rect.x + kNoteInset, r.rect.y + kNoteTop});
}

void show_panel_row_text(Ui& ui, Color32 colour, std::string_view primary, std::string_view secondary,
                         float left, float centre_y, float right, bool secondary_mono) {
    const ThemeColors& theme = ui.theme();
    Painter& p = ui.painter();
    // The square begins at `left`, and the text starts 14 px further on so as to clear it.
    paint_connection_square(p, left, centre_y, colour);
    TextJob job;
    // Both texts are sections of one line, so they share a single width limit and the second
    // follows the first without being placed by hand.
    job.sections.push_back(
        text_section(std::string(primary) + std::string(kDot), text_style::small, theme.text_faint));
    job.sections.push_back(text_section(
        secondary, secondary_mono ? text_style::mono_small : text_style::small, theme.text_faint));
    // With `left` 36 and `right` 230 the text may be 180 wide. A negative remainder becomes 0.
    paint_row_at(p, one_line(std::move(job), std::max(0.0f, right - left - kSquareText)), left + kSquareText,
                 centre_y);
}

void show_side_list(Ui& outer, SideListContext& ctx) {
    Ui ui = outer.child(outer.max_rect(), Flow::TopDown, 0x536964654c697374u, true);
    // The heights in `list_height` count rows and notes without gaps; the list body below sets its
    // spacing to zero for the same reason.
    ui.set_spacing(0, 0);

    // Has to come before the header and the measuring, which both read the problems.
    app::refresh_problems(ctx.state, ctx.status, ctx.unit_problems);
    app::ScanStarter start = ctx.start_scan;
    // A starter handed in by the caller is used as it is; the default scans the store's maps and
    // recordings folders.
    if (!start) {
        start = [&ctx] {
            return app::start_side_folder_scan(ctx.store.folders.maps, ctx.store.folders.recordings,
                                               ctx.waker);
        };
    }
    // The maps folder is read again whenever the panel scans it, so that the cache follows the disk.
    const app::ScanStarter inner = std::move(start);
    // The earlier starter is moved to `inner` first, because a wrapper that called `start` would
    // call itself. Both captures are references, so the wrapper is usable only during this call.
    start = [&ctx, &inner] {
        // Set when a scan really starts, not in each frame the panel is shown.
        ctx.result.reread_maps = true;
        return inner();
    };
    // Runs before anything is drawn, so that the header, the measured height and the rows all see
    // the same scan state in this frame.
    app::update_scan(ctx.state, ctx.status.recording, ctx.recordings_changed, frame_number(), ctx.panel,
                     start);

    show_header(ui, ctx);
    if (ctx.panel == app::ExplorerPanel::RegisterMaps) show_folder_line(ui, ctx);

    ScrollAreaSpec spec;
    // The panel is part of the salt, which gives each list its own scroll area and so its own
    // scroll position.
    spec.id_salt = 0x4C697374426F6479u + static_cast<std::uint64_t>(ctx.panel);
    const float width = at_least_1(ui.available_width());
    // Measured with the width left after the header and the folder line, as notes wrap to it and
    // their height depends on it.
    spec.content = Size{width, list_height(ctx, width, ui.theme())};
    ScrollArea area(ui, spec);
    Ui& body = area.ui();
    body.set_spacing(0, 0);
    switch (ctx.panel) {
        case app::ExplorerPanel::RegisterMaps:
            show_register_maps_list(body, ctx);
            break;
        case app::ExplorerPanel::Recordings:
            show_recordings_list(body, ctx);
            break;
        // Any other panel value falls to the problems list, as it does in `list_height` and
        // `panel_title`; a new panel needs its case in all three.
        default:
            show_problems_list(body, ctx);
            break;
    }
}

}  // namespace korvel::ui
