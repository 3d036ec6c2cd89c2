/*
 * Catalogues the gallery's pages as plain rows of data and supplies the inert shell they can be
 * drawn against. A row pairs a name and a canvas size with a drawing function, so one function can
 * serve several rows and show how its layout answers to width. A caller walks the span, sets up a
 * canvas of the row's size and calls the row's function with a Ui. The table and the shell are
 * both function-local statics, built on first use and then shared by later callers for the rest of
 * the program.
 */
#include "gallery/gallery.hpp"

#include "model/workbench/window_geometry.hpp"

namespace korvel::gallery {

// Returns a view, not a copy: the span points straight into the static array below, and its length
// is taken from that array. A new page therefore needs just its row here and a declaration of its
// draw function, with no count to update. Rows keep the order they are written in. Where one draw
// function appears more than once, the name is what tells the entries apart, so it has to stay
// unique.
std::span<const GalleryPage> gallery_pages() {
    // Rows are filled by position: name, size, draw function, then an optional pointer position
    // and a flag. Trailing entries left out take their defaults, and a row that sets the flag
    // without a pointer has to write std::nullopt to reach it, as "buttons" does. Pointer
    // positions are fixed coordinates that do not scale with the size, so they must suit each row
    // using them. "block-write" rests its pointer at x 630 on a width of 820; "block-write-pane"
    // is 620 wide, where that x would lie outside, and it gives none.
    static const GalleryPage pages[] = {
        {"painter", {760, 470}, draw_painter_page},
        {"text", {760, 370}, draw_text_page},
        {"toast", {440, 200}, draw_toast_page},
        {"palette", {760, 520}, draw_palette_page},
        // The window's first size, and its smallest, where the side panel floats.
        {"regions", {app::WindowGeometry{}.width, app::WindowGeometry{}.height}, draw_regions_page},
        {"regions-narrow", {app::kMinWindowWidth, app::kMinWindowHeight}, draw_regions_page},
        {"buttons", {1160, 330}, draw_buttons_page, std::nullopt, true},
        {"tips", {560, 240}, draw_tips_page, kTipsPagePointer},
        {"helpers", {760, 340}, draw_helpers_page},
        {"bands", {900, 400}, draw_bands_page},
        {"empty-states", {780, 450}, draw_empty_states_page},
        {"inspector", {1000, 560}, draw_inspector_page, kInspectorPagePointer},
        {"menus", {720, 420}, draw_menus_page, kMenusPagePointer},
        {"controls", {860, 440}, draw_controls_page, std::nullopt, true},
        {"grid", {900, 480}, draw_grid_page, kGridPagePointer},
        {"virtual-grid", {900, 480}, draw_virtual_grid_page, kVirtualGridPagePointer},
        {"edit-grid", {1000, 340}, draw_edit_grid_page, kEditGridPagePointer},
        {"edit-grid-refused", {1000, 340}, draw_edit_grid_refused_page},
        {"options", {760, 440}, draw_options_page, kOptionsPagePointer, true},
        // Above 960 px the panel stands at the side; at 960 or less it stacks under the view.
        {"inspector-panel", {1100, 520}, draw_inspector_panel_page},
        {"inspector-panel-stacked", {760, 620}, draw_inspector_panel_page},
        {"register-inspector", {1600, 1130}, draw_register_inspector_page},
        {"register-inspector-notes", {1220, 750}, draw_register_inspector_notes_page},
        // Wide enough for the pane headers to name the connections.
        {"editor-area", {1200, 720}, draw_editor_area_page, kEditorAreaPagePointer},
        // The breadcrumb shows from 960 px on.
        {"toolbar", {1440, 520}, draw_toolbar_page, kToolbarPagePointer},
        {"toolbar-narrow", {900, 520}, draw_toolbar_page, kToolbarPagePointer},
        {"not-connected", {1080, 660}, draw_not_connected_page},
        {"registers-view", {1980, 640}, draw_registers_view_page},
        {"write-review-holding", {760, 640}, draw_write_review_holding_page},
        {"write-review-holding-tcp", {760, 640}, draw_write_review_holding_tcp_page},
        {"write-review-float", {760, 640}, draw_write_review_float_page},
        {"write-review-live-coil", {760, 700}, draw_write_review_live_coil_page},
        {"write-review-pending", {760, 640}, draw_write_review_pending_page},
        {"write-review-written", {760, 640}, draw_write_review_written_page},
        {"write-review-not-verified", {760, 640}, draw_write_review_not_verified_page},
        {"write-review-failed", {760, 640}, draw_write_review_failed_page},
        // The pointer rests on the month's value: its field shows its outline.
        {"block-write", {820, 640}, draw_block_write_page, ui::Point{630, 140}},
        {"block-write-pane", {620, 640}, draw_block_write_page},
        {"block-write-refused", {820, 820}, draw_block_write_refused_page},
        {"block-write-sent", {820, 820}, draw_block_write_sent_page},
        {"block-write-tcp", {820, 640}, draw_block_write_tcp_page},
        {"transfer-window", {900, 640}, draw_transfer_window_page},
        {"transfer-candidates", {900, 860}, draw_transfer_candidates_page},
        {"transfer-imported", {900, 640}, draw_transfer_imported_page},
        {"conn-window-serial", {1280, 800}, draw_conn_window_serial_page},
        {"conn-window-tcp", {1280, 800}, draw_conn_window_tcp_page},
        {"conn-window-rtu-over-tcp", {1280, 800}, draw_conn_window_rtu_over_tcp_page},
        {"conn-window-ssh", {1280, 800}, draw_conn_window_ssh_page},
        {"conn-window-simulator", {1280, 800}, draw_conn_window_simulator_page},
        {"conn-window-error", {1280, 800}, draw_conn_window_error_page},
        {"conn-window-serial-typed", {1280, 800}, draw_conn_window_serial_typed_page},
        {"conn-window-ssh-key", {1280, 800}, draw_conn_window_ssh_key_page},
        {"conn-window-discard", {1280, 800}, draw_conn_window_discard_page},
        {"serial-port-picker", {1760, 340}, draw_serial_port_picker_page},
        {"traffic-toolbar", {1300, 470}, draw_traffic_toolbar_page},
        {"tab-strip", {1100, 360}, draw_tab_strip_page, kTabStripPagePointer},
        {"empty-pane", {920, 440}, draw_empty_pane_page},
        {"welcome", {1100, 720}, draw_welcome_page},
        {"welcome-fixture", {1100, 760}, draw_welcome_fixture_page},
        {"key-hints", {720, 360}, draw_key_hints_page},
        {"status-bar", {1440, 330}, draw_status_bar_page, kStatusBarPagePointer},
        {"status-bar-900", {900, 330}, draw_status_bar_page, kStatusBarPagePointer},
        {"activity-bar", {600, 300}, draw_activity_bar_page, kActivityBarPagePointer},
        {"explorer", {940, 720}, draw_explorer_page, kExplorerPagePointer},
        // Docked from 960 px; floating over the editor area below.
        {"side-panel", {1200, 700}, draw_side_panel_page, kSidePanelPagePointer},
        {"side-panel-floating",
         {app::kMinWindowWidth, app::kMinWindowHeight},
         draw_side_panel_page,
         kSidePanelPagePointer},
        {"side-list-problems", {300, 420}, draw_side_list_problems_page, kSideListPagePointer},
        {"side-list-maps", {300, 420}, draw_side_list_maps_page, kSideListPagePointer},
        {"side-list-recordings", {300, 420}, draw_side_list_recordings_page, kSideListPagePointer},
        {"register-grids", {1200, 620}, draw_register_grids_page},
        {"device-view", {1200, 700}, draw_device_view_page},
        // The tab's body in a 1440 x 900 window, in a 1280 x 800 one, and in one pane of a split.
        {"device-chart", {1100, 700}, draw_device_chart_page, kDeviceChartPagePointer},
        {"device-chart-narrow", {940, 600}, draw_device_chart_narrow_page},
        {"device-chart-pane", {620, 600}, draw_device_chart_pane_page},
        {"sim-faults", {900, 330}, draw_sim_faults_page},
        {"sim-faults-narrow", {520, 440}, draw_sim_faults_page},
        {"sim-requests", {1200, 420}, draw_sim_requests_page},
        {"sim-requests-pane", {620, 420}, draw_sim_requests_page},
        {"sim-view", {1280, 560}, draw_sim_view_page},
        {"sim-view-narrow", {560, 420}, draw_sim_view_page},
        {"map-table", {1400, 560}, draw_map_table_page},
        {"map-table-narrow", {620, 620}, draw_map_table_page},
        {"map-json", {1000, 560}, draw_map_json_page},
        {"map-parse-error", {900, 420}, draw_map_parse_error_page},
        {"map-not-found", {700, 360}, draw_map_not_found_page},
        {"map-changed", {1200, 420}, draw_map_changed_page},
        {"map-changed-narrow", {480, 460}, draw_map_changed_page},
        {"map-importing", {1100, 380}, draw_map_importing_page},
        {"frame-inspector", {808, 540}, draw_frame_inspector_page},
        {"traffic-view", {1600, 640}, draw_traffic_view_page},
        // A pane of two side by side: the answer columns stay in view, the others give way.
        {"traffic-view-pane", {620, 640}, draw_traffic_view_page},
        // A summary cut short, whole in its tip.
        {"traffic-view-pane-tip", {620, 640}, draw_traffic_view_page, ui::Point{270, 74}},
        {"range-probe", {1280, 560}, draw_range_probe_page},
        {"range-probe-pane", {620, 560}, draw_range_probe_page},
        {"range-probe-narrow", {380, 420}, draw_range_probe_narrow_page},
        {"unit-scan", {1360, 520}, draw_unit_scan_page},
        {"unit-scan-pane", {620, 520}, draw_unit_scan_page},
        {"unit-scan-idle", {620, 420}, draw_unit_scan_idle_page},
        {"bus-panel", {1400, 560}, draw_bus_panel_page},
        {"bus-panel-cycle", {460, 1000}, draw_bus_panel_cycle_page},
        {"bus-view", {1880, 560}, draw_bus_view_page},
        {"bus-view-pane", {620, 700}, draw_bus_view_page},
        {"bus-view-tip", {1880, 560}, draw_bus_view_page, ui::Point{1200, 287}},
        {"bus-view-tcp", {1280, 480}, draw_bus_view_tcp_page},
        {"bus-view-tcp-narrow", {440, 640}, draw_bus_view_tcp_page},
        {"recordings", {1400, 520}, draw_recordings_page},
        {"recordings-narrow", {900, 700}, draw_recordings_page},
        {"recordings-pane", {620, 700}, draw_recordings_page},
        {"recordings-empty", {900, 420}, draw_recordings_empty_page},
        {"map-notes", {1100, 200}, draw_map_notes_page},
        {"map-notes-narrow", {460, 420}, draw_map_notes_page},
        {"map-diff", {900, 420}, draw_map_diff_page},
        {"map-diff-states", {900, 520}, draw_map_diff_states_page},
        {"decoder", {1280, 720}, draw_decoder_page},
        {"decoder-pane", {620, 720}, draw_decoder_page},
        {"decoder-problems", {1100, 520}, draw_decoder_problems_page},
        {"decoder-narrow", {380, 560}, draw_decoder_narrow_page},
    };
    // The array converts to a span over its own storage. This is why it must be static: with an
    // ordinary local array the span would dangle as soon as the function returned.
    return pages;
}

// Gives pages the services a real window would offer, with fixed answers in place of a live
// window. The class is local to the function, so callers can reach it just through the
// ShellServices interface. A service added to that interface as a pure virtual must get an
// override here before this compiles. The reference stays valid until the program ends and callers
// must not delete it.
ui::ShellServices& gallery_shell() {
    class Shell final : public ui::ShellServices {
      public:
        // The request is dropped: nothing is queued or remembered, so a widget that asks for
        // another frame gets none from this shell. Whatever a page should show has to appear in
        // the frames its caller draws anyway.
        void repaint() override {}
        // The delay is ignored in the same way, so no timer starts. An animation or a delayed
        // change that relies on this call alone to be drawn again stays as it was in the last
        // frame.
        void repaint_after(double) override {}
        // A value-initialised WindowInfo, the same on every call, so the result does not depend on
        // the machine's display or on earlier calls. Code that reads it sees the type's default
        // values, not the size of the page being drawn.
        ui::WindowInfo window_info() const override { return {}; }
        // At a scale of 1 one layout point is one pixel, so a row sized {760, 470} covers 760 by
        // 470 pixels. Another scale would also move the fractional positions that the painter page
        // uses to show line snapping.
        float pixels_per_point() const override { return 1.0f; }
    };
    // One instance serves all callers. It has no data members, so sharing it carries nothing over
    // from one page to the next.
    static Shell shell;
    return shell;
}

}  // namespace korvel::gallery
