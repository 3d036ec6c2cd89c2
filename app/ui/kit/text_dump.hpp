#pragma once
// What a shown frame says, for scripts that drive the whole program: the text runs it drew (the kit's
// recorded paint operations, kept to the texts a person can see) and its labelled interactive items in
// sight, written as one JSON document that replaces the last one whole. The program writes one for
// every frame it puts on the screen when KORVEL_APP_TEXT_DUMP names a file.
//
// {"frame": 7, "width": 1280, "height": 800,
//  "texts": [
//   {"text": "Bench", "x": 60, "y": 141.5, "w": 38, "h": 17, "color": "#DFE1E5", "alpha": 255},
//   ...],
//  "items": [
//   {"label": "Bench", "x": 40, "y": 138, "w": 260, "h": 24, "enabled": true},
//   ...]}
//
// Rects are in window pixels, colours are the text's own with its straight alpha (0 … 255) after the
// opacity in force, one text or item per line.
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "ui/kit/kit.hpp"
#include "ui/kit/painter.hpp"
#include "vocab/types.hpp"

namespace korvel::ui {

struct TextRun {
    std::string text;
    Rect rect;      // window pixels
    Color32 color;  // straight alpha
    bool operator==(const TextRun&) const = default;
};

// The texts of `ops` a person can see, in the order they were recorded: those whose box lies at least
// partly inside their clip, whose colour is not wholly transparent, whose draw list is among `lists`
// (the frame's lists bottom first; empty: all count) and that no opaque fill in a list above theirs hides
// whole. Within one list the order of recording is not the order on the screen (a list may be split into
// layers), so a fill there hides nothing. A text editor's text counts as drawn.
std::vector<TextRun> visible_texts(std::span<const PaintOp> ops, float pixels_per_point,
                                   std::span<const ImDrawList* const> lists = {});

struct TextDumpFrame {
    long long frame = 0;  // frames shown so far, this one included
    int width = 0, height = 0;
    std::vector<TextRun> texts;
    std::vector<ItemRecord> items;  // rects in window pixels
};
std::string text_dump_json(const TextDumpFrame& f);

// Replaces `file` with `content` so that a reader sees the old file or the new one, never a part: the
// content goes to a sibling temporary file first, which is then renamed over it. False when the file
// cannot be written (nothing of it is left behind then).
bool replace_file(const std::filesystem::path& file, std::string_view content);

// The program's writer: one document per shown frame into the file it was made for.
class TextDump {
  public:
    explicit TextDump(std::filesystem::path file) : file_(std::move(file)) {}
    // Writes what the frame shows (items without a label or out of sight left out); the first failure
    // is told on standard error, later ones are silent.
    void write(long long frame, int width, int height, std::span<const PaintOp> ops,
               std::span<const ItemRecord> items, float pixels_per_point,
               std::span<const ImDrawList* const> lists);

  private:
    std::filesystem::path file_;
    bool failed_ = false;
};

}  // namespace korvel::ui
