#pragma once
// The start pages of a pane that holds no tab: the key hints while a connection is live, otherwise
// the welcome page with its Start and Connect columns and three feature cards. The welcome page acts
// only through the frame's welcome request, carried out after the editor.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/engine/model.hpp"
#include "korvel/engine/shared.hpp"
#include "model/actions/requests.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// ---- Measures, pure ----

inline constexpr float kWelcomeWideFrom = 960;  // window width
inline constexpr float kWelcomeRowHeight = 34;

// The pane's width less 48, held to 0 … 760.
float welcome_content_width(float pane_width);
// A coordinate rounded to 1/32 px.
float round_to_32nd(float v);

struct WelcomeMeasures {
    float t = 0;        // content width
    bool wide = false;  // the window, not the pane, is at least 960 px wide
    float m = 0;        // section gap
    float list = 0;     // height of the rows' list
    float column = 0;   // width of one column
};
WelcomeMeasures welcome_measures(float pane_width, float window_width, std::size_t saved);

// The cards side by side: each from its minimum width towards its natural width, sharing t − 36.
struct CardWidths {
    std::array<float, 3> width{};
    std::array<float, 3> offset{};
    float gap = 0;
};
CardWidths welcome_card_widths(const std::array<float, 3>& natural, const std::array<float, 3>& minimum,
                               float t);

// The height the page needs, cards' extent included.
float welcome_needed_height(float cards_extent, const WelcomeMeasures& m);

// Where everything of the welcome page lies in `pane` (the content's own rect when it scrolls).
struct WelcomeLayout {
    float x0 = 0;
    float top = 0;
    float logo_y = 0;
    float start_top = 0;  // H: the columns' top
    float connect_x = 0;
    float connect_top = 0;  // the Connect heading's top
    std::array<Rect, 4> start_rows{};
    std::vector<Rect> connect_rows;
    float divider_y = 0;
    float cards_top = 0;
};
WelcomeLayout welcome_layout(const Rect& pane, const WelcomeMeasures& m, std::size_t saved,
                             float cards_extent);

// What a frame's clicks ask for: a saved connection over all, then Search everything, the decoder,
// the simulator and a new connection. `start` holds the Start rows' clicks in their order.
std::optional<app::WelcomeRequest> welcome_choice(const std::array<bool, 4>& start,
                                                  std::optional<std::size_t> saved);

// A failure text up to its first " (os error".
std::string welcome_failure_text(std::string_view text);
// The endpoint of a saved connection: "usb-FTDI-if00 · 9600 8N1", "host:502", "host:502 via bastion",
// "serves 0.0.0.0:5020".
std::string welcome_endpoint_text(const engine::TransportProfile& transport);
// The detail's width limit on a row.
float welcome_detail_limit(const Rect& row, float label_end);

// The key-hints block: label column, key column and the rows' centres.
struct KeyHintsLayout {
    float left = 0;
    float label_width = 0;
    float key_width = 0;
    std::array<float, 4> row_centre{};
};
KeyHintsLayout key_hints_layout(const Rect& pane, float label_width, float key_width);

// ---- Text ----

// A card text at 12 pt, wrapped at `wrap` (at least 1 px).
Galley measure_welcome_text(std::string_view text, float wrap);

struct WelcomeCards {
    std::array<Galley, 3> text;
    std::array<Point, 3> offset{};  // from (x0, cards' top)
    float extent = 0;
};
WelcomeCards lay_out_welcome_cards(const WelcomeMeasures& m);

// ---- Widgets ----

struct WelcomeMark {
    std::string glyph;  // an icon, or empty for a colour chip
    Color32 chip_colour;
    std::string chip_text;
};
struct WelcomeTrailing {
    enum class Kind { None, Shortcut, Detail, Busy } kind = Kind::None;
    std::string first;  // the shortcut, or the detail's first text
    std::string second;
    Color32 colour;
};

// One clickable line; `key` tells rows of the same label apart. Returns whether it was clicked.
bool show_welcome_row(Ui& ui, const Rect& row, const WelcomeMark& mark, std::string_view label,
                      const WelcomeTrailing& trailing, bool enabled, std::string_view key);

// The welcome page in `pane`. `window_width` decides wide or stacked.
std::optional<app::WelcomeRequest> show_welcome_start(Ui& ui, const Rect& pane,
                                                      const std::vector<engine::ConnectionProfile>& saved,
                                                      const std::vector<engine::ConnStatus>& statuses,
                                                      float window_width);

// The key-hints page centred in `pane`.
void show_key_hints(Ui& ui, const Rect& pane);

}  // namespace korvel::ui
