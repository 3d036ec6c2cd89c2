#pragma once
// Following a view's file export over the frames while its save dialog is open.
#include <optional>
#include <string>

#include "model/desktop/file_dialog.hpp"
#include "model/workbench/app_state.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// Polls the export under way once: nothing while its dialog is open or after a cancel; otherwise the
// toast that tells how it ended: `saved_title` with the written path and `saved_icon`, or "Export
// failed" with the error. The pending save is cleared when it ends.
std::optional<PendingToast> poll_export_save(std::optional<PendingSave>& pending, std::string saved_title,
                                             Glyph saved_icon);

}  // namespace korvel::app
