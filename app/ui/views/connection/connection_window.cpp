/*
 * Runs the connection window for one frame: the model prepares a frame from the dialog's state,
 * the navigation, form and footer draw it, and one input collects what the user did. Only after
 * drawing does the model's step take that input and decide what changes. Text fields are the
 * exception, as they edit the draft while being drawn. The dialog's state lives in the modal
 * request, so it lasts from frame to frame.
 */
#include "ui/views/connection/connection_window.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <variant>

#include "ui/kit/view_kit.hpp"
#include "ui/views/connection/conn_test_status.hpp"

namespace korvel::ui {
namespace {

constexpr float kNavWidth = 196, kNavInsetX = 8, kNavTop = 10, kNavRow = 32, kNavRowGap = 2;
constexpr float kNavRadius = 6, kNavIconCentre = 17, kNavLabelX = 34, kNavDetailRight = 10;
constexpr float kNavDotX = 23, kNavDotAbove = 6, kNavDotRadius = 3;
constexpr float kFormMargin = 22, kFormTop = 18;
constexpr TextStyleFont kNavDetail = text_style::small;
// Row ids are this number plus the row's index, so they follow the position and not the section.
constexpr std::uint64_t kNavSalt = 0x6e632d6e6176u;  // "nc-nav"

std::string_view section_glyph(app::ConnSection section, app::TransportKind transport) {
    switch (section) {
        case app::ConnSection::General:
            return icon::settings;
        case app::ConnSection::Transport:
            // The Transport row's icon follows the draft, so it changes with the kind picked in
            // the form; every kind other than serial and simulator shares the Ethernet glyph.
            return transport == app::TransportKind::SerialRtu   ? icon::usb
                   : transport == app::TransportKind::Simulator ? icon::flask_conical
                                                                : icon::ethernet_port;
        case app::ConnSection::SshTunnel:
            return icon::network;
        case app::ConnSection::Safety:
            return icon::shield;
        case app::ConnSection::Advanced:
            return icon::sliders_horizontal;
    }
    // Reached only by a value outside the enum, since each listed section returns above.
    return icon::settings;
}

// The key a focused navigation row acts on in this frame, if any.
std::optional<app::NavKey> nav_key(Kit& kit, WidgetId row) {
    const FocusKeys& k = kit.focus().keys_for(row);
    // Up and Down come from the key record the focus system keeps for this row, while Home and End
    // are read from the keyboard directly and so need the focus test first. Without it, every row
    // would answer them.
    if (k.up) return app::NavKey::Up;
    if (k.down) return app::NavKey::Down;
    if (kit.focus().focused() != row) return std::nullopt;
    if (key_pressed(Key::Home, false)) return app::NavKey::Home;
    if (key_pressed(Key::End, false)) return app::NavKey::End;
    return std::nullopt;
}

// The left column: one row per section; a click or an arrow key picks a section, and the keyboard's
// focus moves with the key.
void show_nav(Ui& ui, const Rect& column, const app::ConnDialog& d, const std::vector<app::ConnNavEntry>& entries,
              app::ConnWindowInput& in) {
    const ThemeColors& t = ui.theme();
    Kit& kit = ui.kit();
    ui.painter().fill(column, t.fill_panel);
    // All ids are made before the loop, because a key press on one row may have to move the focus
    // to a row not yet drawn.
    std::vector<WidgetId> ids;
    for (std::size_t i = 0; i < entries.size(); ++i) ids.push_back(ui.id(kNavSalt + i));
    std::optional<std::size_t> move_focus;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const app::ConnNavEntry& e = entries[i];
        // Rows are 32 px high with 2 px between them, so the third one (i = 2) starts 10 + 2 * 34
        // = 78 px below the column's top.
        const Rect row{column.x + kNavInsetX, column.y + kNavTop + float(i) * (kNavRow + kNavRowGap),
                       column.width - 2 * kNavInsetX, kNavRow};
        const Response r = ui.interact(row, ids[i], Sense::Click, true, e.label);
        if (r.clicked) in.section_picked = e.section;
        if (const std::optional<app::NavKey> key = nav_key(kit, ids[i])) {
            const std::size_t to = app::conn_nav_move(i, entries.size(), *key);
            // A key press is handled after the click, so it wins if both fall on the same row in
            // one frame.
            in.section_picked = entries[to].section;
            move_focus = to;
        }
        const bool selected = d.section == e.section;
        Painter& p = ui.painter();
        if (selected)
            p.fill(row, t.fill_selected, kNavRadius);
        else if (r.hovered)
            p.fill(row, t.fill_hover, kNavRadius);
        const Color32 ink = selected || r.hovered ? t.text : t.text_muted;
        const float mid = row.y + 0.5f * row.height;
        paint_glyph(p, Point{row.x + kNavIconCentre, mid}, text_style::icon.size, ink,
                    section_glyph(e.section, d.draft.transport));
        paint_galley_centred(p, one_line(e.label, text_style::body, ink), row.x + kNavLabelX, mid);
        if (e.detail) {
            const Galley g = one_line(*e.detail, kNavDetail, t.text_faint);
            paint_galley_centred(p, g, row.x + row.width - kNavDetailRight - g.width, mid);
        }
        if (e.has_error) p.fill_circle(Point{row.x + kNavDotX, mid - kNavDotAbove}, kNavDotRadius, t.danger);
        if (r.has_focus && kit.focus_visible()) p.stroke(row, t.primary, kNavRadius, 2);
    }
    // The focus moves only after the loop, so one key press is tested against the same focused row
    // throughout and can't be picked up again by the row it moves to.
    if (move_focus) kit.focus().set_focus(ids[*move_focus]);
}

}  // namespace

namespace {

// In place of the footer's buttons while a closing gesture met unsaved changes.
void discard_question(Ui& f, ConnForm& form) {
    const ButtonSpec keep{.label = "Keep editing"};
    const ButtonSpec discard{.label = "Discard changes", .kind = ButtonKind::Danger};
    // The buttons are measured before anything is placed, because the question is laid out first
    // and gets only what they leave; 8 px stand for the gap between them.
    const float buttons = button_layout(f, keep).width + button_layout(f, discard).width + 8;
    const float text_width = std::max(0.0f, f.available_width() - buttons - 16);
    const Galley g = one_line("Discard the changes to this connection?", text_style::body, f.theme().text, text_width);
    const Rect r = f.allocate_rect(Size{text_width, f.max_rect().height});
    if (f.is_visible(r)) paint_galley_centred(f.painter(), g, r.x, r.y + 0.5f * r.height);
    form.in.keep_editing = show_button(f, keep).clicked;
    form.in.discard = show_button(f, discard).clicked;
}

}  // namespace

void show_new_conn_footer(Ui& f, ConnForm& form) {
    // While the question is up, the usual buttons are not drawn, so their clicks stay unset in the
    // input.
    if (form.dialog.confirm_discard) {
        discard_question(f, form);
        return;
    }
    const ButtonSpec test{
        .label = "Test connection", .icon = std::string(icon::plug), .enabled = form.frame.test_enabled};
    form.in.test_clicked =
        show_hover_tip(show_button(f, test), "Opens the port or socket and closes it again; nothing is sent").clicked;

    const ButtonSpec cancel{.label = "Cancel", .kind = ButtonKind::Ghost};
    const ButtonSpec save{.label = "Save"};
    const ButtonSpec save_connect{.label = "Save and connect", .kind = ButtonKind::Primary};
    const float buttons =
        button_layout(f, cancel).width + button_layout(f, save).width + button_layout(f, save_connect).width;
    // With 700 px free and buttons of 300 px in total, the status gets 700 - 300 - 24 = 376 px; a
    // narrow footer gives it zero instead of a negative width.
    const float status_width = std::max(0.0f, f.available_width() - buttons - 24);
    const Point at = f.cursor();
    const Rect status{at.x, f.max_rect().y, status_width, f.max_rect().height};
    // Taking this width moves the cursor past the status, which puts the save buttons at the
    // right. The 1 px height only reserves the room; the status is drawn over the footer's full
    // height.
    f.allocate_rect(Size{status_width, 1});
    show_conn_test_status(f, status, form.dialog.test);
    form.in.cancel = show_button(f, cancel).clicked;
    form.in.save_clicked = show_button(f, save).clicked;
    form.in.save_and_connect_clicked = show_button(f, save_connect).clicked;
}

bool show_connection_window(ModalContext& ctx, app::modal::ConnectionWindow& request) {
    // The first frame opens the dialog's state from the request and later frames reuse it; making
    // it anew each time would lose what the user typed.
    if (!request.window) request.window = std::make_shared<app::ConnDialog>(app::open_conn_dialog(request));
    app::ConnDialog& d = *request.window;
    // Stands in when the context has no store, so the model gets an empty one; being static, it
    // outlives the call.
    static const app::Store no_store;
    const app::ConnWindowFrame frame = app::conn_window_frame(
        d, app::ConnWindowFacts{ctx.store != nullptr ? *ctx.store : no_store, ctx.status.connections, ctx.conn != nullptr});
    app::ConnWindowInput in;
    // The form holds the dialog, the frame and the input together for both callbacks below, so the
    // navigation, the sections and the footer all report into the same input.
    ConnForm form{d, frame, in};

    DialogSpec spec;
    spec.id = "korvel-connection-window";
    spec.width = kConnWindowWidth;
    spec.height = kConnWindowHeight;
    spec.title = text_job(frame.title, text_style::heading, current_theme().text);
    const DialogFrame f = show_dialog_frame(
        ctx.dialog(), spec,
        [&](Ui& body) {
            const Rect all = body.max_rect();
            show_nav(body, Rect{all.x, all.y, kNavWidth, all.height}, d, frame.nav, in);
            const Rect area{all.x + kNavWidth, all.y, std::max(1.0f, all.width - kNavWidth), all.height};
            // Each section keeps its own scroll position.
            const auto section = std::uint64_t(frame.body);
            measured_scroll_body(body, area, 0x666f726du + section, 0x7363726cu + section, [&](Ui& content) {
                const Rect c = content.max_rect();
                // The height of 100000 lets the form lay itself out without a bottom edge; the
                // height it really used is measured afterwards.
                Ui form_ui = content.child(Rect{c.x + kFormMargin, c.y + kFormTop,
                                                std::max(1.0f, c.width - 2 * kFormMargin), 100000},
                                           Flow::TopDown, 0x666f726du + section);
                form_ui.set_spacing(8, 0);
                show_new_conn_form(form_ui, form);
                const Rect used = form_ui.used();
                // The scroll area learns the true content height here: if the content starts at
                // 100 and the form ends at 518, that is 518 - 100 + 18 = 436, with the top margin
                // repeated below.
                content.allocate_rect(Size{c.width, std::max(0.0f, used.y + used.height - c.y + kFormTop)});
            });
        },
        [&](Ui& footer) { show_new_conn_footer(footer, form); });
    // The ways of closing are passed on separately, so the step can tell them apart and, with
    // unsaved changes, ask before it lets the window go.
    in.close_button = f.by == DialogCloseBy::CloseButton;
    in.escape = f.by == DialogCloseBy::Escape;
    in.backdrop = f.by == DialogCloseBy::Backdrop;

    // Runs last, when the buttons, the fields and the closing gesture have all been collected; its
    // result is then carried out in this order.
    app::ConnWindowStep step = app::conn_window_step(d, frame, in, app::ConnWindowPorts{ctx.conn, ctx.wake});
    if (step.clipboard) set_clipboard_text(*step.clipboard);
    hand_on(ctx, std::move(step.outcome));
    if (step.again) ctx.kit.request_frame();
    if (step.redraw) ctx.kit.discard_frame("connection window changed what it drew");
    // False tells the caller that the window is done.
    return step.stays_open;
}

}  // namespace korvel::ui
