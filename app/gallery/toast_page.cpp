// The window's toast, settled: a title and a body long enough to be cut after its last row.
#include <optional>
#include <string>

#include "gallery/gallery.hpp"
#include "model/workbench/toast.hpp"
#include "ui/kit/toast.hpp"

namespace korvel::gallery {

void draw_toast_page(ui::Ui& ui) {
    // A toast made a second ago has slid in and is far from fading: every frame shows the same card.
    std::optional<ui::Toast> slot = ui::Toast{
        "Copied 12 registers",
        "Holding registers 40001 to 40012 of unit 17 are on the clipboard as tab-separated text, with their "
        "names and units in the first row, ready to be pasted into a spreadsheet or a report that lists the "
        "values of every device on the line and of the units behind its gateway, each with the time it was "
        "read.",
        app::toast_icon_default, ui.kit().now() - 1.0, std::nullopt};
    ui::show_toast(ui.kit(), gallery_shell(), slot);
}

}  // namespace korvel::gallery
