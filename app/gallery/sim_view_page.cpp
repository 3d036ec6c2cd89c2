// The simulator tab of the demo world's simulator: its header, the register grid with its values and
// generators, wide and in a narrow pane where the header keeps only glyphs.
#include <optional>
#include <vector>

#include "gallery/gallery.hpp"
#include "model/fixture/fixture.hpp"
#include "ui/views/simulator/sim_view.hpp"

namespace korvel::gallery {

void draw_sim_view_page(ui::Ui& page) {
    static engine::SharedState status = app::build_fixture();
    static app::Store store;
    static app::SimViewState state = [] {
        app::SimViewState s;
        s.connection_id = status.simulators.empty() ? std::string() : status.simulators.front().connection_id;
        s.selected_row = 1;
        return s;
    }();
    PageSinks sinks;
    ui::ViewContext ctx = sinks.context(page, status, store);
    ui::show_simulator_view(page, ctx, state);
}

}  // namespace korvel::gallery
