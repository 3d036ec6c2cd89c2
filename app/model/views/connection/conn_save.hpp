#pragma once
// The save of the connection window: the draft checked, its SSH secrets stored or removed, the profile
// written into connections.json and handed to the engine. A save that fails leaves the saved state as
// it found it, on disk and in memory, and says why.
#include <optional>
#include <string>
#include <vector>

#include "korvel/engine/commands.hpp"
#include "model/actions/actions.hpp"
#include "model/desktop/secrets.hpp"
#include "model/saved/state.hpp"
#include "model/views/connection/conn_draft.hpp"
#include "model/views/connection/conn_validation.hpp"
#include "model/workbench/app_state.hpp"

namespace korvel::app {

// The log target of the save's secret operations.
inline constexpr std::string_view kConnSaveLog = "korvel_app::dialogs::new_conn";

// A save's request beyond the draft.
struct ConnSaveRequest {
    // "Save and connect": the engine is told to connect and the connection opens as from the explorer.
    bool connect = false;
    // Set while the serial port is known to refuse this user: a listed port whose path or device is
    // the typed path byte for byte has no access, or the footer shows a test result with the
    // permission hint. The text names the port: the matching listed port's device, else the typed path.
    std::optional<std::string> denied_port;
};

// What the footer's test slot shows after a save that was refused for the port's access: a failed
// result with the permission hint.
struct ConnSaveDenied {
    std::string title;
    std::string detail;
    bool operator==(const ConnSaveDenied&) const = default;
};

// What the window does with a save's outcome. The draft itself is never changed by a save.
struct ConnSaveOutcome {
    // Written and handed to the engine: the window closes (its secrets are wiped with it).
    bool saved = false;
    // The form's messages from now on: validation's, empty unless the draft was refused for them.
    ConnFormMessages errors;
    // The section the navigation moves to, when the save asks for one.
    std::optional<ConnSection> section;
    // The window's save-error text: none at every attempt unless a secret or the file could not be
    // written.
    std::optional<std::string> save_error;
    // The footer's test slot is emptied (a running test's result is ignored, a shown one goes).
    bool clear_test = false;
    // The footer's test slot shows this instead (the access check refused "Save and connect").
    std::optional<ConnSaveDenied> denied;
    // In order, for the engine's queue and the frame's action list.
    std::vector<engine::EngineCommand> commands;
    std::vector<AppAction> actions;
    // Replaces the toast on screen.
    std::optional<PendingToast> toast;
};

// Saves the window's draft into `store` (connections.json and the saved list) and its SSH secrets into
// `secrets`. Secrets are set before the file is written and removed only after it was; when either
// write fails, the secret set for this save is put back as it was, the saved list is left as it was,
// and the outcome carries the error text and a toast.
ConnSaveOutcome save_conn_form(const ConnDraft& draft, const ConnSaveRequest& request, Store& store,
                               SecretStore& secrets);

}  // namespace korvel::app
