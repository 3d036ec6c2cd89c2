#pragma once
// The body of the Bus tab's inspector: the unit's Scheduler and Live sections.
#include "model/views/bus/bus_inspector.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

// Draws the body into the inspector panel's scope; keeps nothing between frames.
void show_conn_inspector(Ui& ui, const app::BusInspectorInput& input);
// The same from the texts the tab keeps (`kept_bus_inspector_texts`), with the rows' layouts kept in the
// scope's widget memory and made again only when what they are made from changed.
void show_conn_inspector(Ui& ui, const app::BusInspectorTexts& texts);

}  // namespace korvel::ui
