#include "ui/chrome/tab_strip.hpp"

namespace korvel::ui {

void show_tab_strip_row(Ui&, ScrollArea&, TabStripInput&) {}

}  // namespace korvel::ui
