#include "ui/views/device/register_grids.hpp"

namespace korvel::ui {

bool is_bit_table(core::RegisterKind kind) {
    return kind == core::RegisterKind::Coil || kind == core::RegisterKind::Discrete;
}

std::array<GridColumn, kRegisterGridColumns> registers_grid_columns(float address_width) {
    (void)address_width;
    return {};
}

std::array<GridColumn, kCoilGridColumns> coils_grid_columns(float address_width) {
    (void)address_width;
    return {};
}

float register_address_width(std::string_view widest_address) {
    return grid_fit_column_width(widest_address, kAddressColumnMin);
}

void registers_grid_row(const RegisterGridRows&, GridCell&) {}
void coils_grid_row(const RegisterGridRows&, GridCell&) {}

WidgetId register_grid_id(const Ui& ui, std::string_view name, std::string_view connection,
                          std::uint8_t unit) {
    (void)connection;
    (void)unit;
    return ui.id(name);
}

GridResponse show_register_grid(Ui& ui, const RegisterGridInput& in) {
    (void)ui;
    (void)in;
    return {};
}

}  // namespace korvel::ui
