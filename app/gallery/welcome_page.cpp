// The start pages: the welcome page of a fresh configuration (no saved connection), the welcome page
// over the demo world's connections, and the key hints.
#include <vector>

#include "gallery/gallery.hpp"
#include "model/fixture/fixture.hpp"
#include "ui/chrome/welcome.hpp"

namespace korvel::gallery {

namespace {

void welcome(ui::Ui& page, const std::vector<engine::ConnectionProfile>& saved,
             const std::vector<engine::ConnStatus>& statuses) {
    const ui::Rect r = page.max_rect();
    page.painter().fill(r, page.theme().fill_base);
    (void)ui::show_welcome_start(page, r, saved, statuses, r.width);
}

}  // namespace

void draw_welcome_page(ui::Ui& page) {
    welcome(page, {}, {});
}

void draw_welcome_fixture_page(ui::Ui& page) {
    static const app::StatusSnapshot world = app::build_fixture();
    static const std::vector<engine::ConnectionProfile> saved = [] {
        std::vector<engine::ConnectionProfile> out;
        for (const engine::ConnStatus& s : world.connections) out.push_back(s.profile);
        return out;
    }();
    welcome(page, saved, world.connections);
}

void draw_key_hints_page(ui::Ui& page) {
    const ui::Rect r = page.max_rect();
    page.painter().fill(r, page.theme().fill_base);
    ui::show_key_hints(page, r);
}

}  // namespace korvel::gallery
