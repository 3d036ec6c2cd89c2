#pragma once
// What the connection form's fields share: the messages shown under a field and dropped when it is
// edited, the options of a choice field, and the bold and code spans of a note's text.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/views/connection/conn_validation.hpp"

namespace korvel::app {

// ---- Messages and notes ----

// The five fields of the tunnel, whose messages go when the tunnel is switched.
inline constexpr std::array<ConnFormField, 5> kSshFormFields{
    ConnFormField::SshHost, ConnFormField::SshPort, ConnFormField::SshUser, ConnFormField::SshPassword,
    ConnFormField::SshKeyPath};

// The first message of the field, in list order.
std::optional<std::string_view> first_message(const ConnFormMessages& messages, ConnFormField field);
// Removes every message of the fields; whether any went.
bool drop_messages(ConnFormMessages& messages, std::span<const ConnFormField> fields);
bool drop_messages(ConnFormMessages& messages, ConnFormField field);

// The note under a field: its first message (drawn as an error), else its hint, else nothing.
struct FieldNote {
    std::string text;
    bool error = false;
    bool operator==(const FieldNote&) const = default;
};
std::optional<FieldNote> field_note(const ConnFormMessages& messages, ConnFormField field,
                                    std::string_view hint);

// ---- Choice fields ----

// The options of a choice field: one text per value, the option that holds the draft's value, and the
// text the closed field shows (the draft's value also when no option holds it).
template <typename T>
struct Choices {
    std::vector<T> values;
    std::vector<std::string> texts;
    std::optional<std::size_t> current;
    std::string shown;
    bool operator==(const Choices&) const = default;
};

// The options of `values` with their `texts` (one each), the first value equal to `value` current; the
// field shows that option's text, or `shown` when no option holds the value.
template <typename T>
Choices<T> make_choices(std::vector<T> values, std::vector<std::string> texts, const T& value,
                        std::string shown) {
    Choices<T> c{std::move(values), std::move(texts), std::nullopt, std::move(shown)};
    for (std::size_t i = 0; i < c.values.size() && i < c.texts.size(); ++i) {
        if (c.values[i] == value) {
            c.current = i;
            c.shown = c.texts[i];
            break;
        }
    }
    return c;
}

// The first option whose text equals `current` byte for byte: the row a list shows selected.
std::optional<std::size_t> choice_index(std::span<const std::string> options, std::string_view current);

// ---- Marked text ----

enum class MarkStyle : std::uint8_t { Plain, Bold, Code };
struct MarkedSpan {
    std::string text;
    MarkStyle style = MarkStyle::Plain;
    bool operator==(const MarkedSpan&) const = default;
};
// A note's text cut at its markers: a backquote toggles code (inside bold too), two asterisks toggle
// bold outside code; markers are not shown, a single asterisk is text, and a span left open runs to the
// end. Empty pieces are left out.
std::vector<MarkedSpan> marked_spans(std::string_view text);

}  // namespace korvel::app
