/*
 * Finds and removes the messages of form fields, looks a text up among options and cuts marked
 * text into styled spans. Messages sit in one flat list that the caller owns, where a field may
 * have several: the first is the one shown, and a drop removes them all.
 */
#include "model/views/connection/form_fields.hpp"

#include <algorithm>

namespace korvel::app {

std::optional<std::string_view> first_message(const ConnFormMessages& messages, ConnFormField field) {
    for (const ConnFormMessage& m : messages)
        if (m.field == field) return m.text;
    return std::nullopt;
}

bool drop_messages(ConnFormMessages& messages, std::span<const ConnFormField> fields) {
    const auto gone = std::erase_if(messages, [&](const ConnFormMessage& m) {
        return std::find(fields.begin(), fields.end(), m.field) != fields.end();
    });
    return gone > 0;
}

bool drop_messages(ConnFormMessages& messages, ConnFormField field) {
    return drop_messages(messages, std::span<const ConnFormField>(&field, 1));
}

std::optional<FieldNote> field_note(const ConnFormMessages& messages, ConnFormField field,
                                    std::string_view hint) {
    // The text is copied into the note, which therefore stays valid after the message is dropped.
    if (const auto message = first_message(messages, field)) return FieldNote{std::string(*message), true};
    if (hint.empty()) return std::nullopt;
    return FieldNote{std::string(hint), false};
}

std::optional<std::size_t> choice_index(std::span<const std::string> options, std::string_view current) {
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i] == current) return i;
    return std::nullopt;
}

std::vector<MarkedSpan> marked_spans(std::string_view text) {
    std::vector<MarkedSpan> out;
    bool bold = false;
    bool code = false;
    std::string piece;
    const auto flush = [&] {
        if (piece.empty()) return;
        out.push_back({std::move(piece), code ? MarkStyle::Code : bold ? MarkStyle::Bold : MarkStyle::Plain});
        // A moved-from string has no guaranteed content, so it is cleared before the next piece.
        piece.clear();
    };
    // "a **b `c` d**" gives plain "a ", bold "b ", code "c" and bold " d": bold outlasts the code
    // span because the two flags are separate.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '`') {
            flush();
            code = !code;
        } else if (!code && text.compare(i, 2, "**") == 0) {
            flush();
            bold = !bold;
            ++i;
        } else {
            piece.push_back(text[i]);
        }
    }
    flush();
    return out;
}

}  // namespace korvel::app
