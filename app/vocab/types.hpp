#pragma once
// The vocabulary the model and the interface share: the plain values widgets take and the model's pure
// code computes (geometry, colours, keys, tones, glyphs). Standard headers only: it lies below both, so
// the model names these without seeing the interface, and the kit without seeing the model.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace korvel::vocab {

struct Point {
    float x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    float width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// A 32-bit colour with premultiplied alpha, as every colour of the interface is kept.
struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0xFF;

    static constexpr Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return Color32{r, g, b, 0xFF};
    }
    bool operator==(const Color32&) const = default;
};

// The keys the window's shortcuts and the kit's fields tell apart.
enum class Key : std::uint8_t {
    Other,
    K,
    P,
    L,
    N,
    B,
    W,
    J,
    Tab,
    F5,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Backslash,
    ArrowUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    Home,
    End,
    Enter,
    Escape,
    Delete,
    Space,
    PageUp,
    PageDown,
    Backspace,
    S,
    D,
};

struct KeyPress {
    Key key = Key::Other;       // logical key
    Key physical = Key::Other;  // physical key, Other when the window system gave none we know
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool consumed = false;  // set when a shortcut took it
};

// How long a table column keeps its width when the table lacks room: the lowest rank gives way first.
enum class ColumnRank : std::uint8_t {
    Extra,   // narrows first; may lie off to the right
    Useful,  // narrows after the extras
    Answer,  // what the table is opened for; narrows last
};

// What a text or a mark means; the theme gives each tone its colour (`tone_color`).
enum class Tone : std::uint8_t {
    Text,
    Muted,
    Faint,
    Number,   // numbers and values
    Keyword,  // state labels, enum names
    Name,     // hex words, identifiers
    String,   // free text values
    Link,
    Success,
    Warning,
    Danger,
    Series4,
};

// The icon glyphs the application's pure code names; the kit draws each from the icon font.
enum class Glyph : std::uint8_t {
    None,
    CircleCheck,
    TriangleAlert,
    Timer,
    CircleX,
    Clock,
    Ban,
    Send,
    CircleAlert,
    Eye,
    Lock,
    Binary,
    Folder,
    FolderOpen,
    FlaskConical,
    Activity,
    ArrowLeftRight,
    Radar,
    Cpu,
    Plus,
    Pencil,
    CircleDot,
    Copy,
    Unplug,
    Plug,
    Trash2,
    Rows3,
    ChartLine,
    ListOrdered,
    FileBraces,
    Terminal,
    Pause,
    Play,
    Info,
    Moon,
    Sun,
    RefreshCw,
    PanelRight,
    LayoutGrid,
    FileText,
    Hash,
    Network,
    Usb,
    Download,
    Save,
    Undo2,
    FileInput,
};

// The one open cell editor of an editable grid, kept by the grid's caller between frames.
struct CellEdit {
    std::size_t row = 0, col = 0;
    std::string text;
    bool refused = false;        // the caller refused the last commit: the outline is the danger colour
    bool focus_pending = false;  // the editor takes the keyboard focus the next time it is drawn
    bool operator==(const CellEdit&) const = default;
};
// What an editable grid reports of a cell in one frame: an editor lost the keyboard focus without
// Escape (`text` is what it held), or entry `index` of a choice cell's list was clicked.
struct CellEdited {
    std::size_t row = 0, col = 0;
    std::string text;
    bool operator==(const CellEdited&) const = default;
};
struct CellPicked {
    std::size_t row = 0, col = 0, index = 0;
    bool operator==(const CellPicked&) const = default;
};
using CellOutcome = std::variant<CellEdited, CellPicked>;

}  // namespace korvel::vocab

// Both layers speak it by the short names (`ui::Rect`, `app::Tone`).
namespace korvel::ui {
using namespace vocab;
}  // namespace korvel::ui
namespace korvel::app {
using namespace vocab;
}  // namespace korvel::app
