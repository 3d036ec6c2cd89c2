#pragma once
// Everything a view draws with: include this one header in a view's draw file, and nothing of the
// toolkit. The kit's inside (its back-ends, the present gate, the window shell's services, the toast's
// drawing, UTF-8 stepping) stays out.
//
// How a view is built
//
// - Two halves. The model step lives in app/model/views/<area>/: plain functions of the view's state
//   and one frame's input record that return an `app::ViewOutcome` (engine commands, application
//   actions, at most one toast) and are table-tested without a frame. The draw file lives in
//   app/ui/views/<area>/: it draws through the kit, fills the input record from the responses it got,
//   calls the step and hands the outcome's commands, actions and toast to the `ViewContext`'s queues
//   unchanged (see registers_view.cpp). A new tab kind gets its state in the `TabViewState` variant and
//   a case in show_tab_body (tab_body.cpp).
// - Layout. Every widget takes a `Ui&`: a scope that places items top to bottom, left to right or
//   right to left (`Ui::child` opens a nested one in a rect, `set_spacing`, `set_cross`). Colours come
//   from `ui.theme()`, or from a `Tone` through `tone_color` when the model names what a text means.
//   A colour the model names is a `Tone`, never an enum of the view's own.
//   Text is drawn in a named style (`text_style::body`, `note`, `caption`, `monospace`, … in fonts.hpp);
//   a size that is one view's own geometry becomes a `TextStyleFont` constant of that view.
//
// What to call
//
//   a line of text         label(ui, text, text_style::note, Tone::Muted, {.limit = w})
//   text you place         one_line(text, style, colour, limit) → Galley; paint_galley(ui.painter(), …)
//   a paragraph            show_paragraph (button.hpp); several styles in one: TextJob + layout_text
//   a button               show_button(ui, ButtonSpec{.label = "Read now", .kind = ButtonKind::Primary})
//                          .clicked; icon_button for a glyph with its tip; show_hover_tip on any response
//   a text field           form_text_field (dialogs), compact_text_field (view toolbars),
//                          search_text_field; toggle_switch and checkbox (controls.hpp)
//   a choice               select_box (menu.hpp), chip_segmented_control (option_chips.hpp)
//   a table                show_rich_grid (rows painted by your row body with paint_rich_cell_text) or,
//                          for long read-only tables, show_grid (virtual_grid.hpp); columns: GridColumn,
//                          whose `rank`, `min_width` and `long_text` say which columns give way in a
//                          narrow view (the answer's stay in view; a cut text shows whole in a tip);
//                          cells edited in place: show_edit_grid over an EditGridRows (edit_grid.hpp)
//   a dialog               show_dialog_frame(DialogContext, DialogSpec, body, footer), drawn from the
//                          modal host; the frame reports close, the footer's buttons report the rest
//   a menu                 show_popup with menu_item / menu_separator / menu_heading rows; open_popup and
//                          toggle_popup on the opening response
//   an empty view          show_empty_state(ui, icon::…, title, body); show_empty_hint in a smaller area
//   a header bar           section_band(ui, SectionBand{.height = 36, .inset_left = 10, .inset_right = 8})
//                          → {band, inner}: the band across the width with its separator rule along the
//                          bottom, `inner` for the content; section_band_ui gives a scope over it;
//                          section_rule(ui) closes a block that measures its own height (section_band.hpp)
//   a notice               show_notice_line(ui, Notice{…}); show_responsive_split for a notice beside
//                          controls; faint_note, count_caption, paint_chip_rect (drawing.hpp)
//   an error or a banner   show_error_card(ui, ErrorCard{.text = …, .heading = …, .glyph = …, .fill = …})
//                          (error_card.hpp): a tinted card with a heading, a text and buttons; a banner
//                          sets `.rule`; its tint is background_tint(theme, accent, share)
//   a small label          paint_text_chip(painter, TextChip{…}, left, mid) and text_chip_width: a text
//                          on a tint with an optional glyph or dot before it and glyph after it
//   a hatched run          paint_hatch(painter, rect, fill, stripe) (drawing.hpp)
//   a side panel           show_inspector (inspector_panel.hpp) with inspector_field / inspector_heading
//   buttons low in a view  keep_toast_clear(ui, rect) (toast_clear.hpp): the toast rises above them
//   scrolling              ScrollArea (scroll_area.hpp); never a toolkit child window of your own
//   keys, clipboard,       the kit's input queries: key_pressed, text_input_active, set_clipboard_text
//   pointer                (input.hpp), the pointer through the `Kit` (`ui.kit()`); never the toolkit
//   an icon                the icon:: constants (lucide_icons.hpp), or glyph_text(Glyph) for a `Glyph`
//
// Testing a view
//
// - The model step: a table of cases in app/tests/model/views/<area>/, no frame.
// - Interaction: app/tests/ui/views/<area>/ with the frame harness (app/tests/ui/support/kit_harness.hpp):
//   `KitHarness h; h.scene([&](Ui& ui) { draw(ui); }); h.frame(); h.click("Read now");` then look at
//   `h.texts("…")`, `h.ops_of(PaintKind::…)` and `h.item("…")`, and at what the step returned. The clock
//   is stepped (`h.wait(s)`); nothing sleeps. `FrameDriver` drives the whole application object.
//   app/tests/ui/kit/example_view_test.cpp is a whole view built from this header alone.
// - Screenshots: a gallery page (a draw function in app/gallery/, declared in gallery.hpp and listed in
//   pages.cpp, drawn in both themes by the gallery.screenshots test) and, for a tab of the program, an
//   entry "<name> <tab>" in the list of app/tests/program/tabs_e2e.sh (KORVEL_APP_TAB form). Look at
//   both themes' PNGs before and after a change.
#include "ui/kit/button.hpp"
#include "ui/kit/controls.hpp"
#include "ui/kit/dialog.hpp"
#include "ui/kit/drawing.hpp"
#include "ui/kit/edit_grid.hpp"
#include "ui/kit/empty_state.hpp"
#include "ui/kit/error_card.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/grid_cells.hpp"
#include "ui/kit/hover_tip.hpp"
#include "ui/kit/input.hpp"
#include "ui/kit/inspector.hpp"
#include "ui/kit/inspector_panel.hpp"
#include "ui/kit/kit.hpp"
#include "ui/kit/label.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/menu.hpp"
#include "ui/kit/option_chips.hpp"
#include "ui/kit/option_list.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/painter.hpp"
#include "ui/kit/popup.hpp"
#include "ui/kit/resize_edge.hpp"
#include "ui/kit/rich_grid.hpp"
#include "ui/kit/scroll_area.hpp"
#include "ui/kit/section_band.hpp"
#include "ui/kit/text_field.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/toast_clear.hpp"
#include "ui/kit/two_part.hpp"
#include "ui/kit/ui.hpp"
#include "ui/kit/virtual_grid.hpp"
#include "vocab/types.hpp"
