#pragma once
// The interface's shared chrome types: open tabs and their kinds, the pane split of the editor, the
// per-tab view states, and the connection and unit rows; and the operations on tabs and panes. Plain
// data: no GUI toolkit here, so all of it runs in headless tests.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "korvel/engine/model.hpp"
#include "korvel/engine/scan.hpp"
#include "model/desktop/file_dialog.hpp"
#include "model/desktop/port_description.hpp"
#include "model/texts/register_text.hpp"
#include "model/workbench/color.hpp"
#include "model/workbench/recordings_state.hpp"
#include "model/workbench/map_tab_state.hpp"
#include "model/workbench/register_count.hpp"
#include "model/workbench/register_row_cache.hpp"
#include "model/workbench/sim_tab_state.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

struct WorkbenchState;

// ---------------------------------------------------------------------------------------------
// Tabs

namespace tab_kind {
struct Device {
    std::uint8_t unit = 0;
    bool operator==(const Device&) const = default;
};
struct Bus {
    bool operator==(const Bus&) const = default;
};
struct Traffic {
    bool operator==(const Traffic&) const = default;
};
struct Scan {
    bool operator==(const Scan&) const = default;
};
struct Simulator {
    bool operator==(const Simulator&) const = default;
};
struct Decoder {
    bool operator==(const Decoder&) const = default;
};
struct Map {
    std::string file;  // compared byte for byte
    bool operator==(const Map&) const = default;
};
struct Recordings {
    bool operator==(const Recordings&) const = default;
};
}  // namespace tab_kind

// What a tab shows, in this order.
using TabKind = std::variant<tab_kind::Device, tab_kind::Bus, tab_kind::Traffic, tab_kind::Scan,
                             tab_kind::Simulator, tab_kind::Decoder, tab_kind::Map, tab_kind::Recordings>;

// One open editor tab. Two tabs are equal when kind, payload and connection are all equal.
struct Tab {
    std::optional<std::size_t> connection;  // index into the connection rows
    TabKind kind;
    bool operator==(const Tab&) const = default;
};

struct TabHash {
    std::size_t operator()(const Tab& t) const noexcept;
};

// The glyph every place that shows a tab by kind uses.
Glyph tab_kind_icon(const TabKind& kind);

// ---------------------------------------------------------------------------------------------
// Panes

// The split of the editor area, in the order of the layout picker and of Ctrl Alt 1..4.
enum class PaneLayout : std::uint8_t { Single, Columns2, Columns3, Grid2x2 };

// 1, 2, 3, 4.
std::size_t pane_count(PaneLayout layout);
// The split with n panes: Columns2 for 2, Columns3 for 3, Grid2x2 for 4 (Single below 2, Grid2x2 above 4).
PaneLayout layout_of_panes(std::size_t n);
// "Single", "2 columns", "3 columns", "Grid 2 × 2".
std::string_view pane_layout_name(PaneLayout layout);
// "Split the editor: {}" with the name.
std::string pane_layout_hover_text(PaneLayout layout);

// One pane of the layout icon, in a 16 × 16 box whose origin is the icon's top-left corner.
struct IconRect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    bool operator==(const IconRect&) const = default;
};
// The panes left to right, then top to bottom.
std::vector<IconRect> pane_layout_icon(PaneLayout layout);

struct EditorState {
    std::optional<std::size_t> maximized_pane;  // the one pane shown alone
    std::optional<Tab> last_active_tab;         // the active tab as the synchronisation last saw it
    std::vector<std::optional<Tab>> panes;      // empty in Single; one slot per pane when split
    std::size_t focused_pane = 0;
    PaneLayout layout = PaneLayout::Single;
};

// ---------------------------------------------------------------------------------------------
// Per-tab view states. Each view owns the meaning of its fields.

// The sub-tabs of a device tab, in the order of its chips.
enum class DeviceView : std::uint8_t { Registers, Chart, Traffic, BlockWrite };

// A write review the registers view opens by itself on its first frame with rows (a screenshot preset).
enum class WritePreset : std::uint8_t { None, Open, OpenAsSent };

// A view's caches, rebuilt from the engine state whenever their key no longer matches: a copied state
// starts without them rather than sharing them.
template <typename T>
struct CacheSlot {
    std::shared_ptr<T> cache;
    CacheSlot() = default;
    CacheSlot(const CacheSlot&) {}
    CacheSlot(CacheSlot&&) noexcept = default;
    CacheSlot& operator=(const CacheSlot&) {
        cache.reset();
        return *this;
    }
    CacheSlot& operator=(CacheSlot&&) noexcept = default;
};

struct BusInspectorCache;  // model/views/bus/bus_inspector.hpp

// A unit's timeouts of the last minute, and when its newest one ended (engine microseconds).
struct UnitTimeouts {
    std::uint32_t count = 0;
    std::uint8_t unit = 0;
    std::uint64_t end_us = 0;
    bool operator==(const UnitTimeouts&) const = default;
};
// The timeouts a connection's frame ring held when it was last read, so that the next read looks only at
// the frames pushed since.
struct BusTimeoutScan {
    struct Mark {
        std::uint64_t seq = 0;
        std::uint64_t start_us = 0;
        std::uint64_t end_us = 0;
        std::uint8_t unit = 0;
    };
    std::deque<Mark> marks;                 // oldest first
    std::optional<std::uint64_t> last_seq;  // of the newest frame read
    std::uint64_t last_start_us = 0;
};
struct BusViewState {
    std::string connection;
    // Figures rebuilt only when the connection changes or a second passes; a unit's reads only when its
    // map changes.
    std::optional<double> adapter_latency_us;
    std::vector<std::pair<std::uint8_t, std::vector<core::ReadBlock>>> reads_per_unit;  // in unit row order
    std::vector<UnitTimeouts> timeouts_per_unit;  // in the order the units were first met
    BusTimeoutScan timeout_scan;
    std::uint64_t seen_revision = 0;              // the connection's
    std::uint64_t seen_second = 0;  // the whole second of the status's time the figures count to
    std::vector<std::shared_ptr<const core::Map>> planned_maps;  // what `reads_per_unit` was planned from
    std::optional<PortDescription> port_description;  // the serial port's, computed once per tab
    std::optional<std::uint8_t> selected_unit;
    CacheSlot<BusInspectorCache> inspector;  // the selected unit's inspector texts
    bool full_cycle = false;                // the timeline shows a whole poll cycle instead of 2 s
    std::optional<std::uint8_t> open_unit;  // one-shot: open or bring forward that unit's device tab
    bool edit_connection = false;           // one-shot, set by the not-connected panel
};
// A frame handed to the decoder tab: its hex, and what to read it with when known: the register its
// read began at (in the notation in effect) and the map of its unit. A missing one keeps the decoder's.
struct DecoderHandOff {
    std::string text;
    std::optional<std::string> first_register;
    std::optional<std::string> map_file;
    bool operator==(const DecoderHandOff&) const = default;
};
struct TrafficViewCache;  // model/views/traffic/traffic_view.hpp
using TrafficCacheSlot = CacheSlot<TrafficViewCache>;
struct ProbeRowsCache;  // model/views/scan/range_probe.hpp
struct TrafficViewState {
    std::string connection;
    // The toolbar: its filter, the pause, the lists it offers and the frame-log export under way.
    std::optional<std::uint64_t> pause_limit;     // the newest sequence number when Pause was pressed
    std::optional<std::uint64_t> selected_frame;  // the table's selection, by sequence number
    std::uint64_t exported_frame_count = 0;       // the frames in the export under way
    std::optional<PendingSave> pending_export;
    std::vector<std::uint8_t> function_codes;                     // the codes offered, ascending
    std::vector<std::string> function_labels;                     // "All", then one per code
    std::vector<std::pair<std::uint8_t, std::string>> unit_list;  // one per unit row, in row order
    std::size_t function_choice = 0;                              // into the labels; 0 is All
    std::uint64_t seen_revision = 0;                              // the revision the lists were built for
    std::optional<std::uint8_t> unit_filter;
    bool errors_only = false;
    std::optional<DecoderHandOff> pending_decoder;  // one-shot: a frame for the decoder tab
    bool edit_connection = false;

    // The table's filtering and its inspector's field lines, kept between frames: what they remember
    // follows from the rest, so they change in a frame that only reads the state.
    mutable TrafficCacheSlot caches;
};
// A unit the scan found that the saved connection does not have yet.
struct ScanAddDevice {
    std::string map_file;
    std::uint8_t unit = 0;
};
enum class ScanMode : std::uint8_t { UnitIds, AddressRanges };
// One row of the unit scan's table: a unit that answered, what the connection already has for it, or
// the map guessed from its holding register 0.
struct UnitScanTableRow {
    std::optional<std::string> configured_map;  // the configured device's map file (maybe empty)
    std::optional<std::string> guessed_map;
    std::string note;  // why the map was guessed
    engine::UnitScanRow row;
};
// What the unit scan's rows were built for: the status revision and the engine's row count.
struct UnitScanRowsKey {
    std::uint64_t revision = 0;
    std::size_t count = 0;
    bool operator==(const UnitScanRowsKey&) const = default;
};
struct ScanViewState {
    std::string connection;
    ScanMode mode = ScanMode::UnitIds;
    std::size_t device_index = 0;  // the address-range probe's device: an index into the connection's devices
    std::string from_text = "1";
    std::string to_text = "247";
    std::string timeout_text = "50";
    std::string step_text = "10";
    std::uint8_t probe_choice = 0;                    // the unit scan's probe: FC03, FC04 or FC01
    bool exceptions_count = true;                     // an exception reply counts as a unit present
    std::optional<std::string> error_text;            // why the last Start was refused
    std::optional<PortDescription> port_description;  // the serial port's, computed once per tab
    std::vector<UnitScanTableRow> unit_rows;          // the unit scan's table, cached
    std::optional<UnitScanRowsKey> rows_key;          // none: never built
    CacheSlot<ProbeRowsCache> probe_rows;             // the address-range probe's table
    std::optional<ScanAddDevice> pending_add_device;  // one-shot
    std::optional<std::uint8_t> pending_open_unit;    // one-shot
    bool edit_connection = false;                     // one-shot
};
// One block of a block write: consecutive holding registers from `start`, their values as typed.
struct WriteBlockDraft {
    std::string name;
    std::vector<std::string> values;  // one per register
    std::uint16_t start = 0;
    bool clock = false;  // the map's "clock" group: its values may follow this computer's time
    std::uint8_t unit = 0;
    bool operator==(const WriteBlockDraft&) const = default;
};
// The block write's dialog, made the first time the sub-view is shown.
struct BlockWriteDialog {
    std::optional<std::uint64_t> request;  // the last block write queued; none again after Add or Remove
    std::vector<WriteBlockDraft> blocks;   // in the order they are sent
    std::string confirm_text;              // the live-plant confirmation as typed
    bool extra_block = false;              // the prepared second block is there
    bool use_computer_time = false;
    bool operator==(const BlockWriteDialog&) const = default;
};
// The block-write sub-view of a device tab.
struct BlockWriteState {
    bool extra_block = false;  // one-shot: add one prepared block on the first frame
    std::optional<BlockWriteDialog> dialog;
};
// What the device view keeps between frames, each result tied to the revision it was made at: the alarm
// line to the unit's, the mbpoll command to the connection's.
// What a device tab reads of its unit's map, worked out once per map rather than every frame.
struct DeviceMapSummary {
    std::shared_ptr<const core::Map> map;  // the map this was worked out for; none before the first
    KindCounts kinds{};
    bool writable_group = false;                // a writable register starts a group
    std::vector<std::size_t> alarm_registers;  // the registers the alarm line reads, in map order
};
struct DeviceViewCache {
    DeviceMapSummary summary;
    bool alarm_valid = false;
    std::uint64_t alarm_revision = 0;
    std::optional<std::string> alarm_title;  // none: no alarm
    std::string alarm_detail;
    std::optional<std::string> mbpoll_command;  // none: nothing to copy
    // What the command was made of: the profile, the map and the kind; none before the first.
    std::optional<engine::ConnectionProfile> mbpoll_profile;
    const core::Map* mbpoll_map = nullptr;
    std::optional<core::RegisterKind> mbpoll_kind;
};
// The last parse of the inspector's typed value: for which register, of which text, and its result.
struct WriteParseCache {
    std::size_t register_index = 0;
    std::optional<std::string> text;  // none until the first parse
    std::optional<core::Result<PreparedWrite, std::string>> result;
};

// The last single-coil write started from the registers view.
struct CoilWrite {
    // None until the first write; Sent until its outcome was told by a toast, then Reported.
    enum class Status : std::uint8_t { None, Sent, Reported };
    std::uint64_t register_index = 0;
    std::uint64_t request_id = 0;
    std::uint16_t value = 0;  // 0 or 1
    Status status = Status::None;
    bool operator==(const CoilWrite&) const = default;
};
// The Chart sub-view of a device tab. The selection holds indices of the unit's map in the order they
// were ticked; one outside the current map is skipped when drawing and kept, so it comes back when the
// map grows again.
struct DeviceChartState {
    std::optional<std::vector<std::size_t>> selection;  // none until the chart is first drawn
    std::vector<std::vector<float>> series_samples;     // one copy of the engine's history per selected index
    struct CacheKey {
        std::uint64_t revision = 0;
        std::vector<std::size_t> selection;
        bool operator==(const CacheKey&) const = default;
    };
    std::optional<CacheKey> cache_key;  // what the samples were copied for; none before the first copy
};
struct DeviceViewState {
    std::string connection;
    std::uint8_t unit = 0;
    std::optional<DeviceView> sub_tab;  // none while none was chosen
    // The selected register: an index into the unit's map, the one selection of the tab. The palette
    // and the problems list set it; an index outside the current map selects nothing.
    std::optional<std::size_t> selection;
    bool reveal_selection = false;                 // one-shot: scroll the table to the selected register
    WritePreset write_preset = WritePreset::None;  // one-shot for the registers sub-view
    // Registers view: the last coil write started from the tab.
    CoilWrite coil_write;
    BlockWriteState block_write;
    DeviceChartState chart;
    std::optional<TrafficViewState> traffic;  // made by the device view when it first shows traffic
    // Registers view: the readings export under way and the rows it holds.
    std::optional<PendingSave> pending_export;
    std::size_t export_rows = 0;
    // Registers rows.
    RegisterRowCache row_cache;
    // Register inspector.
    std::unordered_map<std::size_t, std::string> value_texts;  // typed values by map register index
    std::unordered_set<std::size_t> edited_values;             // indices whose text the user changed
    // The parse of a typed value follows from the text, so it changes in a frame that only reads it.
    mutable WriteParseCache write_parse_cache;
    // One-shot requests for the pane host.
    std::optional<std::string> open_map;
    bool open_traffic = false;
    bool open_bus = false;
    bool open_scan = false;
    bool open_simulator = false;
    bool edit_connection = false;
    // Device view.
    std::optional<core::RegisterKind> kind;  // the kind of the register table; none while none was chosen
    DeviceViewCache cache;
};
// The simulator tab: its connection, its open sub-tab, the register row last clicked and its editor, the
// fault fields and the requests list's rows.
enum class SimTab : std::uint8_t { Registers, Faults, Requests };
struct SimViewState {
    std::string connection_id;
    SimTab tab = SimTab::Registers;
    std::optional<std::size_t> selected_row;
    std::optional<CellEdit> cell_edit;  // the open editor of the register grid
    SimFaultState faults;
    SimRequestsState requests;
};
struct DecoderCache;  // model/views/decoder/decoder_view.hpp
struct DecoderViewState {
    std::string paste_text;             // what the paste editor holds
    std::string map_file;               // the selected map's file name; empty for none
    std::string first_text = "0";       // the first-register field as typed
    std::uint64_t paste_revision = 0;   // raised whenever paste_text is replaced or edited
    std::uint16_t first_address = 0;    // the first register, protocol numbering: the last valid text
    bool first_invalid = false;         // first_text is neither blank nor an address
    std::uint8_t first_notation = 255;  // the notation first_text was last written in; 255: none
    bool first_text_replaced = false;   // one-shot: the application set first_text; read like an edit
    // The result and what it was built from; none: never built. It follows from the rest, so it changes
    // in a frame that only reads the state.
    mutable CacheSlot<DecoderCache> cache;
};
// The Recordings tab: the last scan of the recordings folder and what the user picked in it.
struct RecordingsViewState {
    std::optional<PendingRecordingDelete> pending_delete;  // the delete confirmation is open
    std::vector<RecordingEntry> entries;                   // sorted, newest first
    std::optional<std::string> scan_error;                 // why the folder could not be read
    LineCountCache line_count_cache;
    std::size_t selected = 0;  // into `entries`
    bool scanned = false;
    bool recording_seen = false;                    // a recording ran when the tab was last drawn
    std::optional<DecoderHandOff> pending_decoder;  // one-shot: a frame for the decoder tab
};

// One variant per tab kind, in the order of TabKind.
using TabViewState = std::variant<DeviceViewState, BusViewState, TrafficViewState, ScanViewState,
                                  SimViewState, DecoderViewState, MapEditorState, RecordingsViewState>;

using TabViews = std::unordered_map<Tab, TabViewState, TabHash>;

// The first view state of a tab: the connection id kept by the kinds that belong to a connection, the
// unit of a device tab, the file of a map tab, the sample image in a decoder tab. A device tab reads
// its presets from the environment each time (see device_presets.hpp).
TabViewState init_tab_view_state(const Tab& tab, std::string connection_id);

// ---------------------------------------------------------------------------------------------
// Connection and unit rows: the interface's model of the saved connections.

// NotPolled: the engine has not polled the unit yet (or again, since polling was switched back on).
enum class UnitRowState : std::uint8_t { Answering, NoReply, Alarm, Offline, NotPolled };

struct UnitRow {
    std::string name;
    std::string map_file;
    std::optional<std::uint32_t> response_ms;  // mean response time, whole ms rounded up; none offline
    std::size_t registers = 0;                 // registers of the loaded map
    bool enabled = true;
    UnitRowState state = UnitRowState::Offline;
    std::uint8_t unit = 0;
    std::uint32_t interval_ms = 0;             // how often the unit is polled
    std::array<std::size_t, 4> kind_counts{};  // registers of the loaded map by kind, by the kind's number
    bool operator==(const UnitRow&) const = default;
};

namespace row_transport {
struct Serial {
    std::string port_label;
    std::string framing;  // "8N1"
    std::string adapter;  // empty when none
    std::uint32_t baud = 0;
    bool operator==(const Serial&) const = default;
};
struct Tcp {
    std::string host;
    std::uint16_t port = 0;
    bool ssh = false;  // reached through an SSH tunnel
    bool operator==(const Tcp&) const = default;
};
struct RtuOverTcp {
    std::string host;
    std::uint16_t port = 0;
    std::string framing;
    std::uint32_t baud = 0;
    bool operator==(const RtuOverTcp&) const = default;
};
struct Simulator {
    bool operator==(const Simulator&) const = default;
};
}  // namespace row_transport

using RowTransport = std::variant<row_transport::Serial, row_transport::Tcp, row_transport::RtuOverTcp,
                                  row_transport::Simulator>;

struct ConnRow {
    std::string id;
    std::string name;
    std::string initials;
    std::vector<UnitRow> units;
    std::optional<std::string> problem;  // the problem word, only while the link has failed
    RowTransport transport;
    std::size_t site = 0;  // index into the site list
    // The connection's entries in the Problems panel, by severity: errors, alarms and hints.
    std::size_t problems = 0;
    std::size_t alarms = 0;
    std::size_t hints = 0;
    Color32 colour;
    std::uint32_t interval_ms = 0;
    std::optional<std::uint8_t> bus_busy;  // percent, serial lines only
    bool live = false;                     // connected or serving
    bool live_plant = false;
    bool read_only = false;
    bool serving = false;
    bool operator==(const ConnRow&) const = default;
};

// The connection label of a tab: its row's name, colour and initials, or "Workspace", grey and "W" when
// the tab has no connection within the rows.
struct TabConnectionLabel {
    std::string name;
    Color32 colour;
    std::string chip;
    bool operator==(const TabConnectionLabel&) const = default;
};
TabConnectionLabel tab_connection_label(const std::vector<ConnRow>& rows, const Tab& tab);

// "unit {} · {}", "Bus"/"Devices", "Traffic", "Scan", "Simulator", "Decoder", the map's file name,
// "Recordings".
std::string tab_title(const std::vector<ConnRow>& rows, const Tab& tab);

// ---------------------------------------------------------------------------------------------
// Operations on the tab list and the panes.

// A copy of the active tab; none when there is no tab.
std::optional<Tab> current_tab(const WorkbenchState& app);
// The tab the tab row marks: the focused pane's tab when split (none for an empty slot), else the active tab.
std::optional<Tab> marked_tab(const WorkbenchState& app);

// Activates an equal open tab, or appends the tab and activates it. Returns the active index. The panes
// are left alone; the synchronisation shows the tab.
std::size_t open_tab(WorkbenchState& app, Tab tab);
// Activates the first tab equal to `tab` when one is open; then records the active tab as synced.
void activate_tab(WorkbenchState& app, const std::optional<Tab>& tab);
// Removes the tab at `index`; the active index moves back when the removed tab lay before it or when it
// would point past the end, never below 0.
void remove_tab(WorkbenchState& app, std::size_t index);

std::optional<std::size_t> find_pane_with_tab(const EditorState& editor, const Tab& tab);
void show_tab_in_focused_pane(EditorState& editor, const Tab& tab);
void set_pane_layout(EditorState& editor, PaneLayout layout, const std::optional<Tab>& current);
void put_tab_in_pane(EditorState& editor, const Tab& tab, std::size_t slot,
                     const std::optional<Tab>& current);
// Brings the panes in line with the tab list; run before drawing and after the actions.
void sync_panes_with_tabs(WorkbenchState& app);

// Opens the tab and returns its view state, created when missing.
TabViewState& open_tab_view(WorkbenchState& app, const Tab& tab);
// The tab's view state (created when missing, the tab is not opened again); a device view selects the
// register and shows its registers.
void show_register_in_tab(WorkbenchState& app, const Tab& tab, std::size_t register_index);

// A press inside a pane focuses it at once and activates its tab.
void focus_pane(WorkbenchState& app, std::size_t pane);

// The tab and pane actions, applied in queue order after drawing. Indices that address nothing make
// an action do nothing unless the rule says otherwise. `now` is the toolkit time for a toast.
void apply_activate_tab(WorkbenchState& app, std::size_t tab);
void apply_close_tab(WorkbenchState& app, std::size_t tab);
void apply_close_other_tabs(WorkbenchState& app, std::size_t tab);
void apply_close_all_tabs(WorkbenchState& app);
void apply_move_tab(WorkbenchState& app, std::size_t from, std::size_t to);
void apply_open_map(WorkbenchState& app, std::string file);
void apply_open_connection(WorkbenchState& app, std::size_t conn);
void apply_set_layout(WorkbenchState& app, PaneLayout layout);
void apply_open_tab_to_side(WorkbenchState& app, std::size_t tab);
void apply_put_tab_in_pane(WorkbenchState& app, std::size_t tab, std::size_t pane);
void apply_close_pane(WorkbenchState& app, std::size_t pane);
void apply_toggle_maximize_pane(WorkbenchState& app, std::size_t pane);

}  // namespace korvel::app
