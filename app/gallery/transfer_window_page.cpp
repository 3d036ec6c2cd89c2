// The import and export window over the demo world: as it opens, with a file read for import (rows
// already saved, needing maps, unreadable), and after an import with its notices and failures.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gallery/gallery.hpp"
#include "model/fixture/fixture.hpp"
#include "model/views/transfer/export_file.hpp"
#include "ui/views/transfer/transfer_window.hpp"

namespace korvel::gallery {
namespace {

// Shows the transfer window in one of three prepared situations. Each has its own page object,
// built when first drawn and then kept, which owns everything the dialog works on: status, store,
// queues and the window's state. The constructor prepares that state once, and each frame only
// wraps the members in a context and draws.
enum class TransferShot { Opened, Candidates, Imported };

struct TransferPage {
    engine::SharedState status = app::build_fixture();
    app::Store store;
    std::vector<engine::EngineCommand> queue;
    std::vector<app::AppAction> actions;
    std::optional<app::PendingToast> toast;
    std::uint64_t last_request_id = 0;
    app::modal::Transfer request;

    explicit TransferPage(TransferShot shot) {
        // The store knows the fixture's own connections, so entries made from them can be
        // recognised as already saved.
        for (const engine::ConnStatus& c : status.connections) store.profiles.push_back(c.profile);
        store.map_files["cold-room-controller.korvelmap.json"] = std::string("unread");
        request.window = std::make_shared<app::TransferState>(app::open_transfer_state(app::TransferMode::ImportAndExport));
        app::TransferState& s = *request.window;
        s.desktop = app::TransferDesktop{};  // the page opens no dialog
        switch (shot) {
            case TransferShot::Opened:
                s.include_passwords = true;
                s.last_export = app::ExportOutcome{5, "/home/ops/Documents/connections.json"};
                break;
            case TransferShot::Candidates: {
                std::vector<engine::ConnectionProfile> file = store.profiles;
                // Keeps the first three profiles and renames the last, so that it no longer
                // carries its saved name. The fixture should have three or more, as resize would
                // otherwise add blank profiles.
                file.resize(3);
                file[2].name = "Cold rooms, line B";
                // Goes through the exporter and the parser instead of filling entries by hand, so
                // the candidates have the form a real export gives. Both results are dereferenced
                // directly and must hold a value.
                auto list = app::parse_export_document(*app::build_export_document(file, nullptr));
                app::ImportCandidates c;
                c.path = "/home/ops/Documents/connections.json";
                c.entries = app::collect_import_entries(*list);
                // An entry that is text stands for one that could not be read. It has to be added
                // before the rows are built from the entries.
                c.entries.push_back(std::string("\"Boiler room\": unit ID 0 (devices use 1 to 247)"));
                std::tie(c.rows, c.selection) = app::build_import_rows(c.entries, store.profiles, store.map_files);
                s.candidates = std::move(c);
                s.status = "This file is version 2, from a newer Korvel: update to import it";
                break;
            }
            case TransferShot::Imported:
                s.last_import = app::ImportOutcome{
                    {"Irrigation PLC: Map irrigation-plc.korvelmap.json is not in the maps folder",
                     "Cold rooms, line A: the SSH secret was not saved (no D-Bus session bus); enter it again"},
                    {"Entry 4 is not a connection"},
                    2,
                    2};
                break;
        }
    }

    void draw(ui::Ui& page) {
        ui::ModalContext ctx{page.kit(), status, queue, actions, toast, last_request_id};
        ctx.store = &store;
        ui::show_transfer_dialog(ctx, request);
    }
};

void draw_transfer_shot(ui::Ui& page, TransferShot which) {
    // One slot for each enumerator, indexed by its value; a new shot needs a larger array.
    static std::optional<TransferPage> shown[3];
    auto& slot = shown[static_cast<int>(which)];
    // Built only once, so choices made in the window are kept from frame to frame.
    if (!slot) slot.emplace(which);
    slot->draw(page);
}

}  // namespace

void draw_transfer_window_page(ui::Ui& ui) {
    draw_transfer_shot(ui, TransferShot::Opened);
}
void draw_transfer_candidates_page(ui::Ui& ui) {
    draw_transfer_shot(ui, TransferShot::Candidates);
}
void draw_transfer_imported_page(ui::Ui& ui) {
    draw_transfer_shot(ui, TransferShot::Imported);
}

}  // namespace korvel::gallery
