#pragma once
// The body of the Bus tab's inspector: the unit's Scheduler and Live sections.
#include "model/views/bus/bus_inspector.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

// Draws the body into the inspector panel's scope; keeps nothing between frames.
void show_conn_inspector(Ui& ui, const app::BusInspectorInput& input);
// The same, with the texts kept in `cache` and the rows' layouts kept in the scope's widget memory, each
// made again only when what it is made from changed.
void show_conn_inspector(Ui& ui, app::BusInspectorCache& cache, const app::BusInspectorInput& input);

}  // namespace korvel::ui
