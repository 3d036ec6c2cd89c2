#pragma once
// Interface actions: what a gesture asks of the application object while the window is drawn. The
// per-frame update applies the queued actions after drawing, in queue order; the connection,
// device and recording operations they share live here too.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/engine/model.hpp"
#include "model/desktop/secrets.hpp"
#include "model/saved/files.hpp"
#include "model/saved/state.hpp"
#include "model/workbench/app_state.hpp"
#include "model/workbench/workspace.hpp"
#include "model/workbench/write_review_state.hpp"

namespace korvel::app {

// What the connections transfer window opens on: both ways (from the activity bar), or the palette's
// export or import.
enum class TransferMode : std::uint8_t { ImportAndExport, Export, Import };

// The sections of the connection window's navigation, in its order.
enum class ConnSection : std::uint8_t { General, Transport, SshTunnel, Safety, Advanced };

// conn: index into the rows; site: index into the sites; tab: index into the tabs; pane: slot index.
namespace action {
struct OpenTab {
    TreeNode node;
    bool operator==(const OpenTab&) const = default;
};
struct ToggleTreeNode {
    TreeNode node;
    bool operator==(const ToggleTreeNode&) const = default;
};
struct ActivateTab {
    std::size_t tab = 0;
    bool operator==(const ActivateTab&) const = default;
};
struct CloseTab {
    std::size_t tab = 0;
    bool discard_edits = false;  // a map tab with unsaved edits closes without asking
    bool operator==(const CloseTab&) const = default;
};
struct ToggleSidePanel {
    ExplorerPanel panel = ExplorerPanel::Explorer;
    bool operator==(const ToggleSidePanel&) const = default;
};
struct OpenPalette {
    bool operator==(const OpenPalette&) const = default;
};
struct ToggleRecording {
    bool operator==(const ToggleRecording&) const = default;
};
// Recording files were deleted: the lists of recordings read the folder again.
struct RecordingsChanged {
    bool operator==(const RecordingsChanged&) const = default;
};
struct ToggleTheme {
    bool operator==(const ToggleTheme&) const = default;
};
struct TogglePolling {
    bool operator==(const TogglePolling&) const = default;
};
struct SetNotation {
    core::AddressNotation notation = core::AddressNotation::Protocol;
    bool operator==(const SetNotation&) const = default;
};
struct NewConnection {
    bool operator==(const NewConnection&) const = default;
};
struct NewConnectionScanPorts {
    bool operator==(const NewConnectionScanPorts&) const = default;
};
struct AskRenameSite {
    std::size_t site = 0;
    bool operator==(const AskRenameSite&) const = default;
};
struct RenameSite {
    std::string old_name;
    std::string new_name;
    bool operator==(const RenameSite&) const = default;
};
struct AskDeleteConnection {
    std::size_t conn = 0;
    bool operator==(const AskDeleteConnection&) const = default;
};
struct DeleteConnection {
    std::string id;
    bool operator==(const DeleteConnection&) const = default;
};
struct ConnectAll {
    bool operator==(const ConnectAll&) const = default;
};
struct OpenConnection {
    std::size_t conn = 0;
    bool operator==(const OpenConnection&) const = default;
};
struct OpenDeviceView {
    std::size_t conn = 0;
    std::uint8_t unit = 0;
    DeviceView view = DeviceView::Registers;
    bool operator==(const OpenDeviceView&) const = default;
};
struct ScanAddressRanges {
    std::size_t conn = 0;
    std::uint8_t unit = 0;
    bool operator==(const ScanAddressRanges&) const = default;
};
struct OpenMap {
    std::string file;
    bool operator==(const OpenMap&) const = default;
};
struct CopyMbpollCommand {
    std::size_t conn = 0;
    std::uint8_t unit = 0;
    bool operator==(const CopyMbpollCommand&) const = default;
};
struct SetDevicePolling {
    std::size_t conn = 0;
    std::uint8_t unit = 0;
    bool enabled = true;
    bool operator==(const SetDevicePolling&) const = default;
};
struct RemoveDevice {
    std::size_t conn = 0;
    std::uint8_t unit = 0;
    bool operator==(const RemoveDevice&) const = default;
};
struct ToggleConnectionRecording {
    std::size_t conn = 0;
    bool operator==(const ToggleConnectionRecording&) const = default;
};
struct EditConnection {
    std::size_t conn = 0;
    bool operator==(const EditConnection&) const = default;
};
struct DuplicateConnection {
    std::size_t conn = 0;
    bool operator==(const DuplicateConnection&) const = default;
};
struct Connect {
    std::size_t conn = 0;
    bool operator==(const Connect&) const = default;
};
struct Disconnect {
    std::size_t conn = 0;
    bool operator==(const Disconnect&) const = default;
};
struct NewConnectionInSite {
    std::size_t site = 0;
    bool operator==(const NewConnectionInSite&) const = default;
};
struct CloseOtherTabs {
    std::size_t tab = 0;
    bool discard_edits = false;  // map tabs with unsaved edits close without asking
    bool operator==(const CloseOtherTabs&) const = default;
};
struct CloseAllTabs {
    bool discard_edits = false;  // map tabs with unsaved edits close without asking
    bool operator==(const CloseAllTabs&) const = default;
};
struct OpenTransferDialog {
    TransferMode mode = TransferMode::ImportAndExport;
    bool operator==(const OpenTransferDialog&) const = default;
};
struct SetLayout {
    PaneLayout layout = PaneLayout::Single;
    bool operator==(const SetLayout&) const = default;
};
struct OpenTabToSide {
    std::size_t tab = 0;
    bool operator==(const OpenTabToSide&) const = default;
};
struct PutTabInPane {
    std::size_t tab = 0;
    std::size_t pane = 0;
    bool operator==(const PutTabInPane&) const = default;
};
struct ClosePane {
    std::size_t pane = 0;
    bool operator==(const ClosePane&) const = default;
};
struct ToggleMaximizePane {
    std::size_t pane = 0;
    bool operator==(const ToggleMaximizePane&) const = default;
};
struct MoveTab {
    std::size_t from = 0;
    std::size_t to = 0;
    bool operator==(const MoveTab&) const = default;
};
// The window's close button: the program ends after the frame, once no unsaved map edit stands in the way.
struct Quit {
    bool discard_edits = false;  // map tabs with unsaved edits are dropped without asking
    bool operator==(const Quit&) const = default;
};
}  // namespace action

// The variant index is the action's number (0..40).
using AppAction =
    std::variant<action::OpenTab, action::ToggleTreeNode, action::ActivateTab, action::CloseTab,
                 action::ToggleSidePanel, action::OpenPalette, action::ToggleRecording, action::ToggleTheme,
                 action::TogglePolling, action::SetNotation, action::NewConnection,
                 action::NewConnectionScanPorts, action::AskRenameSite, action::RenameSite,
                 action::AskDeleteConnection, action::DeleteConnection, action::ConnectAll,
                 action::OpenConnection, action::OpenDeviceView, action::ScanAddressRanges, action::OpenMap,
                 action::CopyMbpollCommand, action::SetDevicePolling, action::RemoveDevice,
                 action::ToggleConnectionRecording, action::EditConnection, action::DuplicateConnection,
                 action::Connect, action::Disconnect, action::NewConnectionInSite, action::CloseOtherTabs,
                 action::CloseAllTabs, action::OpenTransferDialog, action::SetLayout, action::OpenTabToSide,
                 action::PutTabInPane, action::ClosePane, action::ToggleMaximizePane, action::MoveTab,
                 action::Quit, action::RecordingsChanged>;
static_assert(std::variant_size_v<AppAction> == 41);

// A whole copy, texts included (the delete confirmation queues a copy of the action it holds).
AppAction clone_app_action(const AppAction& a);

struct ConnDialog;     // the open connection window's state (its model step)
struct TransferState;  // the open transfer window's state (its model step)

// What the modal host is asked to show; opening one drops the one that was open.
namespace modal {
// The connection window: a new connection from the default draft (`editing` none, with the draft's
// site when `site` is set) or an edit of a saved profile, open on one section of its navigation.
struct ConnectionWindow {
    std::optional<engine::ConnectionProfile> editing;
    std::optional<std::string> site;
    ConnSection section = ConnSection::General;
    // The window's state, made from the request by the window's first frame.
    std::shared_ptr<ConnDialog> window;
    bool operator==(const ConnectionWindow&) const = default;
};
struct SiteRename {
    std::string old_name;
    std::string text;  // the field's first text
    bool operator==(const SiteRename&) const = default;
};
// A confirmation; confirming queues a copy of `action`.
struct Confirm {
    std::string title;
    std::string text;
    std::string button;
    AppAction action;
    bool operator==(const Confirm&) const = default;
};
struct Transfer {
    TransferMode mode = TransferMode::ImportAndExport;
    // The window's state, made from the request by the window's first frame.
    std::shared_ptr<TransferState> window;
    bool operator==(const Transfer&) const = default;
};
using app::WriteReview;
}  // namespace modal
using ModalRequest = std::variant<modal::ConnectionWindow, modal::SiteRename, modal::Confirm, modal::Transfer,
                                  modal::WriteReview>;

struct UiState;  // palette.hpp: the action queue, the modal slot, the clipboard output and the palette

// Everything an action may touch, for one pass.
struct ActionContext {
    WorkbenchState& app;
    UiState& ui;
    Store& store;
    SecretStore& secrets;
    double now = 0;             // the toolkit's current input time, in seconds
    bool fixture_mode = false;  // the demo world runs without an engine on purpose
    // Opens a folder in the desktop's file manager; xdg-open when empty.
    std::function<IoResult(const std::filesystem::path&)> open_folder = {};
};

// ---------------------------------------------------------------------------------------------
// The pass over the queue

// Takes the queue whole and applies it in order. `recording_running` is the engine's recording flag as
// sampled before the frame was drawn. Actions queued during the pass are discarded.
void apply_app_actions(ActionContext& ctx, bool recording_running);
// Keeps the toolbar's recording clock on the engine's recording, so that the toolbar, the side panel and
// the Recordings tab show one recording state: a recording the engine reports (started from anywhere)
// sets the clock going, counted from its start; once the engine no longer reports the one it reported,
// or refuses to start one (`recording_status` set while none runs), the clock stops. A start just queued
// keeps its clock until the engine answers. `now` in toolkit seconds.
void follow_engine_recording(WorkbenchState& app, const engine::SharedState& status, double now);
// One action against the current state.
void apply_app_action(ActionContext& ctx, const AppAction& a, bool recording_running);

// Replaces the shown toast.
void show_toast(ActionContext& ctx, std::string title, std::string body, Glyph icon = toast_icon_default);
// The toast of something that did not happen: the error icon and colour.
void show_failed_toast(ActionContext& ctx, std::string title, std::string body);
// Writes settings.json from the store's settings and marks the rows stale.
void save_settings_and_mark(ActionContext& ctx);
// Rebuilds the rows and sites from the saved profiles and the engine's status.
void rebuild_rows(WorkbenchState& app, const Store& store);

// ---------------------------------------------------------------------------------------------
// Connection operations

// Queues Connect for the row unless its link is connecting, connected or serving.
void queue_connect(WorkbenchState& app, std::size_t conn);
// Expands the node, connects, opens the bus (or simulator) tab and then the first device's tab.
void open_connection(WorkbenchState& app, std::size_t conn);
// A copy of the first saved profile with the row's id.
std::optional<engine::ConnectionProfile> find_saved_profile(const WorkbenchState& app, const Store& store,
                                                            std::size_t conn);
// Saves the profile, hands it to the engine as OpenConnection and marks the rows stale. The save's
// failure text, when it failed (already logged).
std::optional<std::string> store_profile_change(WorkbenchState& app, Store& store,
                                                engine::ConnectionProfile profile);
// A lower-case id from the name, unique among the saved profiles ("pump-house", "pump-house-2").
std::string make_unique_id(std::string_view name, const std::vector<engine::ConnectionProfile>& profiles);
// The same against any set of ids: `taken` says whether an id is in use.
std::string make_unique_id_avoiding(std::string_view name, const std::function<bool(const std::string&)>& taken);
// "RTU · 9600 8N1", "TCP · host:502", "RTU over TCP · host:4001", "Simulator · RTU + TCP".
std::string transport_summary(const ConnRow& row);

// The text of a delete confirmation.
std::string delete_connection_text(std::string_view name);

}  // namespace korvel::app
