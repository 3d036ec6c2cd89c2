#pragma once
// The gallery's pages: each draws a set of the widget kit's elements through the `Ui` of a window of
// the page's size. A page is one entry in gallery_pages().
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ui/kit/services.hpp"
#include "ui/kit/ui.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::gallery {

struct GalleryPage {
    std::string_view name;  // the screenshots are <name>-dark.png and <name>-light.png
    ui::Size size;          // of the window the page is drawn in, in points
    void (*draw)(ui::Ui&);
    // Where the pointer rests; the clock then runs past the hover-tip delay.
    std::optional<ui::Point> pointer = std::nullopt;
    // Tab is pressed once: the first focusable item takes the focus and shows its ring.
    bool keyboard_focus = false;
};

std::span<const GalleryPage> gallery_pages();

// The window shell of the gallery: it draws a fixed number of frames, so redraw requests are dropped.
ui::ShellServices& gallery_shell();

void draw_painter_page(ui::Ui& ui);
void draw_welcome_page(ui::Ui& ui);
void draw_welcome_fixture_page(ui::Ui& ui);
void draw_key_hints_page(ui::Ui& ui);
void draw_text_page(ui::Ui& ui);
void draw_toast_page(ui::Ui& ui);
void draw_palette_page(ui::Ui& ui);
void draw_regions_page(ui::Ui& ui);
void draw_buttons_page(ui::Ui& ui);
void draw_tips_page(ui::Ui& ui);
void draw_helpers_page(ui::Ui& ui);
// The shapes the views share: header bands and rules, error cards and banners, text chips, hatching.
void draw_bands_page(ui::Ui& ui);
void draw_empty_states_page(ui::Ui& ui);
void draw_inspector_page(ui::Ui& ui);
void draw_register_inspector_page(ui::Ui& ui);
void draw_register_inspector_notes_page(ui::Ui& ui);
void draw_menus_page(ui::Ui& ui);
void draw_controls_page(ui::Ui& ui);
extern const ui::Point kTipsPagePointer;
void draw_grid_page(ui::Ui& ui);
void draw_inspector_panel_page(ui::Ui& ui);
extern const ui::Point kInspectorPagePointer;
extern const ui::Point kMenusPagePointer;
extern const ui::Point kGridPagePointer;
void draw_virtual_grid_page(ui::Ui& ui);
extern const ui::Point kVirtualGridPagePointer;
// The editable grid: an open editor, and a refused one beside an open choice list.
void draw_edit_grid_page(ui::Ui& ui);
void draw_edit_grid_refused_page(ui::Ui& ui);
extern const ui::Point kEditGridPagePointer;
void draw_options_page(ui::Ui& ui);
extern const ui::Point kOptionsPagePointer;
void draw_editor_area_page(ui::Ui& ui);
extern const ui::Point kEditorAreaPagePointer;
void draw_toolbar_page(ui::Ui& ui);
void draw_registers_view_page(ui::Ui& ui);
extern const ui::Point kToolbarPagePointer;
void draw_not_connected_page(ui::Ui& ui);
// The write review, one state per page.
void draw_write_review_holding_page(ui::Ui& ui);
void draw_write_review_holding_tcp_page(ui::Ui& ui);
void draw_write_review_float_page(ui::Ui& ui);
void draw_write_review_live_coil_page(ui::Ui& ui);
void draw_write_review_pending_page(ui::Ui& ui);
void draw_write_review_written_page(ui::Ui& ui);
void draw_write_review_not_verified_page(ui::Ui& ui);
void draw_write_review_failed_page(ui::Ui& ui);
// The block write: typed and half confirmed, a refused block, and sent with each block's result.
void draw_block_write_page(ui::Ui& ui);
void draw_block_write_refused_page(ui::Ui& ui);
void draw_block_write_sent_page(ui::Ui& ui);
void draw_block_write_tcp_page(ui::Ui& ui);
// The connection window, one page per transport (the SSH tunnel's on Modbus TCP) and one with the
// validation's messages.
void draw_conn_window_serial_page(ui::Ui& ui);
void draw_conn_window_tcp_page(ui::Ui& ui);
void draw_conn_window_rtu_over_tcp_page(ui::Ui& ui);
void draw_conn_window_ssh_page(ui::Ui& ui);
void draw_conn_window_simulator_page(ui::Ui& ui);
void draw_conn_window_error_page(ui::Ui& ui);
// A typed pseudo-terminal with a refused path and a failed test; the key file row; the question before
// unsaved changes are thrown away, over the General section.
void draw_conn_window_serial_typed_page(ui::Ui& ui);
void draw_conn_window_ssh_key_page(ui::Ui& ui);
void draw_conn_window_discard_page(ui::Ui& ui);
// The connections import and export window: opened, with candidates read, after an import.
void draw_transfer_window_page(ui::Ui& ui);
void draw_transfer_candidates_page(ui::Ui& ui);
void draw_transfer_imported_page(ui::Ui& ui);
// The serial port picker of the connection form.
void draw_serial_port_picker_page(ui::Ui& ui);
// The traffic toolbar in its four forms, wide to narrow.
void draw_traffic_toolbar_page(ui::Ui& ui);
void draw_tab_strip_page(ui::Ui& ui);
extern const ui::Point kTabStripPagePointer;
void draw_empty_pane_page(ui::Ui& ui);
void draw_status_bar_page(ui::Ui& ui);
extern const ui::Point kStatusBarPagePointer;
void draw_activity_bar_page(ui::Ui& ui);
void draw_side_list_problems_page(ui::Ui& ui);
void draw_side_list_maps_page(ui::Ui& ui);
void draw_side_list_recordings_page(ui::Ui& ui);
extern const ui::Point kSideListPagePointer;
extern const ui::Point kActivityBarPagePointer;
void draw_explorer_page(ui::Ui& ui);
extern const ui::Point kExplorerPagePointer;
void draw_side_panel_page(ui::Ui& ui);
void draw_register_grids_page(ui::Ui& ui);
void draw_device_view_page(ui::Ui& ui);
// The Chart sub-tab, wide with the pointer on the plot, and narrow with the setpoint guide.
void draw_device_chart_page(ui::Ui& ui);
void draw_device_chart_narrow_page(ui::Ui& ui);
void draw_device_chart_pane_page(ui::Ui& ui);
extern const ui::Point kDeviceChartPagePointer;
extern const ui::Point kSidePanelPagePointer;
// The simulator tab's Faults panel (wide and narrow) and its Requests list.
void draw_sim_faults_page(ui::Ui& ui);
void draw_sim_requests_page(ui::Ui& ui);
// The simulator tab over the demo world's simulator, wide and narrow.
void draw_sim_view_page(ui::Ui& ui);
// The map tab over a sample map: the table with its inspector (wide and narrow), the JSON text, and the
// cards of a file that does not parse and of one that is gone.
void draw_map_table_page(ui::Ui& ui);
void draw_map_json_page(ui::Ui& ui);
void draw_map_parse_error_page(ui::Ui& ui);
void draw_map_not_found_page(ui::Ui& ui);
// A file changed on disk under unsaved edits, and a CSV file being imported.
void draw_map_changed_page(ui::Ui& ui);
void draw_map_importing_page(ui::Ui& ui);
// The traffic view's frame inspector: an exchange with its reply and a timed-out one.
void draw_frame_inspector_page(ui::Ui& ui);
// The traffic table and its frame inspector over the demo world's bench line.
void draw_traffic_view_page(ui::Ui& ui);
// The address-range probe: a probe against a partial map, and the narrow view before any probe.
void draw_range_probe_page(ui::Ui& ui);
void draw_range_probe_narrow_page(ui::Ui& ui);
// The Scan tab in Unit IDs mode: a serial scan under way and an idle, narrow TCP tab.
void draw_unit_scan_page(ui::Ui& ui);
void draw_unit_scan_idle_page(ui::Ui& ui);
void draw_bus_panel_page(ui::Ui& ui);
void draw_bus_panel_cycle_page(ui::Ui& ui);
void draw_bus_view_page(ui::Ui& ui);
void draw_bus_view_tcp_page(ui::Ui& ui);
// The Recordings tab: a running recording over the folder's recordings, and a folder without any.
void draw_recordings_page(ui::Ui& ui);
void draw_recordings_empty_page(ui::Ui& ui);
// The map tab's notes row over a sample map and over a map with findings of every severity.
void draw_map_notes_page(ui::Ui& ui);
// The map tab's Diff body: lines against HEAD, and the card and empty states.
void draw_map_diff_page(ui::Ui& ui);
void draw_map_diff_states_page(ui::Ui& ui);
// The Decoder tab: the demo decoded, a frame with a bad CRC and a first register that is not an
// address, and a narrow tab whose header takes two rows.
void draw_decoder_page(ui::Ui& ui);
void draw_decoder_problems_page(ui::Ui& ui);
void draw_decoder_narrow_page(ui::Ui& ui);

// What a view page's frame may queue, dropped with the frame: the view context over a page's status.
struct PageSinks {
    std::vector<engine::EngineCommand> queue;
    std::vector<app::AppAction> actions;
    std::optional<app::PendingToast> toast;
    std::optional<app::ModalRequest> modal;
    std::uint64_t last_request_id = 0;
    ui::ViewContext context(const ui::Ui& page, const engine::SharedState& status, app::Store& store) {
        return ui::ViewContext{page.theme(), status, store, queue, actions, toast, modal, last_request_id};
    }
};

}  // namespace korvel::gallery
