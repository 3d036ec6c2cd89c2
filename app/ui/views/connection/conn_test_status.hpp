#pragma once
// The status area of the connection window's footer: the last connection test, or the one running.
#include "model/views/connection/connection_test.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

// Draws the slot in `area` (the footer row's room between the Test button and the space kept for the
// save buttons): a turning spinner and the running text, or the report's icon, title and detail on one
// line cut with "…", with the whole report as the hover tip. Asks for the next frame while a test runs.
void show_conn_test_status(Ui& ui, const Rect& area, const app::ConnTestState& state);

}  // namespace korvel::ui
