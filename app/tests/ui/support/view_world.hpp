#pragma once
// What a view reads and writes in a test: the engine's published state, the saved store and the
// frame's queues, with the context a view is drawn in; and the painted texts read back.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvel/core/text.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui::testing {

struct Views {
    engine::SharedState status;
    app::Store store;
    std::vector<engine::EngineCommand> queue;
    std::vector<app::AppAction> actions;
    std::optional<app::PendingToast> toast;
    std::optional<app::ModalRequest> modal;
    std::uint64_t last_request_id = 0;

    ViewContext context() {
        return ViewContext{current_theme(), status, store, queue, actions, toast, modal, last_request_id};
    }
};

// The rows of the texts painted in `color`, trimmed and joined by single blanks: a wrapped paragraph
// read back as one line.
inline std::string joined_texts(const KitHarness& h, app::Color32 color) {
    std::string out;
    for (const PaintOp& op : h.ops_of(PaintKind::Text)) {
        if (op.color != color) continue;
        if (!out.empty()) out += ' ';
        out += core::trim(op.text);
    }
    return out;
}

}  // namespace korvel::ui::testing
