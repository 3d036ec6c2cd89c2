/*
 * Turns one poll of a save dialog into the toast for its end, or into nothing while it is open or
 * cancelled.
 */
#include "model/views/export_save.hpp"

#include <utility>

namespace korvel::app {

std::optional<PendingToast> poll_export_save(std::optional<PendingSave>& pending, std::string saved_title,
                                             Glyph saved_icon) {
    if (!pending) return std::nullopt;
    SaveOutcome outcome = poll_save_dialog(*pending);
    if (outcome.kind == SaveOutcome::Kind::Pending) return std::nullopt;
    // Cleared ahead of the switch, so saved, failed and cancelled saves alike are not polled
    // again.
    pending.reset();
    switch (outcome.kind) {
        case SaveOutcome::Kind::Saved:
            return PendingToast{std::move(saved_title), outcome.path.string(), saved_icon};
        case SaveOutcome::Kind::Failed:
            return failed_toast("Export failed", std::move(outcome.text));
        default:
            return std::nullopt;
    }
}

}  // namespace korvel::app
