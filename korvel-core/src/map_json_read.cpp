// Reading register-map documents through the strict JSON reader.
#include <array>

#include <fmt/format.h>

#include "korvel/core/json_reader.hpp"
#include "korvel/core/map_json.hpp"

namespace korvel::core {

namespace {

// The position of a name is its case number in map_field, and also its place when a map is written
// as an array. Inserting or moving a name means renumbering that switch and changes what existing
// array documents mean.
constexpr std::array<std::string_view, 7> map_fields = {
    "schema", "title", "category", "address_base", "max_per_read", "note", "registers",
};

// As with map_fields, positions here are the case numbers in register_field and the element order
// of a register written as an array.
constexpr std::array<std::string_view, 20> register_fields = {
    "address", "name", "label", "kind",    "type", "order", "scale",    "offset",       "unit",  "writable",
    "min",     "max",  "step",  "accepts", "bits", "enum",  "sentinel", "invalid_when", "group", "note",
};

// read_variant returns a position that is cast straight to RegisterKind, so the names must stand
// in the order of that enum's values. The same holds for order_names and WordOrder.
constexpr std::array<std::string_view, 4> kind_names = {"coil", "discrete", "input", "holding"};
constexpr std::array<std::string_view, 4> order_names = {"ABCD", "CDAB", "BADC", "DCBA"};

template <std::size_t N>
int field_index(const std::array<std::string_view, N>& fields, std::string_view key) {
    // The match is exact and case-sensitive. Callers treat -1 either as a member to skip or as an
    // unknown variant.
    for (std::size_t i = 0; i < N; ++i)
        if (fields[i] == key) return static_cast<int>(i);
    return -1;
}

template <std::size_t N>
std::string variant_list(const std::array<std::string_view, N>& names) {
    std::string s = "one of ";
    for (std::size_t i = 0; i < N; ++i) {
        if (i) s += ", ";
        s += fmt::format("`{}`", names[i]);
    }
    return s;
}

// "-12" -> -12: an optional minus and decimal digits, within the signed 64-bit range.
std::optional<std::int64_t> parse_label_number(std::string_view s) {
    const bool neg = !s.empty() && s.front() == '-';
    if (neg) s.remove_prefix(1);
    // Refuses an empty key and a lone "-". A plus sign is refused by the digit test below, while
    // leading zeros pass, so "007" gives 7.
    if (s.empty()) return std::nullopt;
    std::uint64_t mag = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so that mag never exceeds 2^63 = 9223372036854775808. With mag
        // at 922337203685477580, a next digit of 8 gives a limit of 922337203685477580 and passes;
        // a 9 gives 922337203685477579 and is refused.
        if (mag > ((std::uint64_t{1} << 63) - d) / 10) return std::nullopt;
        mag = mag * 10 + d;
    }
    // The magnitude 2^63 has no positive signed form to negate, so it is mapped directly to the
    // minimum.
    if (neg)
        return mag == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                               : -static_cast<std::int64_t>(mag);
    // The loop lets 2^63 through for the sake of the negative case; without a minus sign it is one
    // too large.
    if (mag > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(mag);
}

// Fills a Map by pulling values from a JsonReader. The helpers return false or an empty optional
// to say "stop", while the error text and its position stay in the reader, where map_from_json
// picks them up. The reader is held by reference and has to outlive this object.
class MapReader {
  public:
    explicit MapReader(JsonReader& r) : r_(r) {}

    // Accepts an object, or an array whose elements follow map_fields. No field is required:
    // whatever the document omits keeps the value that m came in with. There is no return value,
    // so the caller has to ask the reader whether it succeeded.
    void read_map(Map& m) {
        const auto k = r_.peek();
        if (!k) return;
        if (*k == JsonKind::Array) {
            r_.begin_array("struct Map");
            std::size_t i = 0;
            while (r_.next_element()) {
                // Checked before the element is read, so an eighth element is an error and never
                // reaches map_field. A shorter array is accepted.
                if (i == map_fields.size()) {
                    r_.fail("invalid length, expected struct Map with at most 7 elements", r_.offset());
                    return;
                }
                if (!map_field(m, i++)) return;
            }
            return;
        }
        if (!r_.begin_object("struct Map")) return;
        std::array<bool, map_fields.size()> seen{};
        std::string key;
        while (r_.next_member(key)) {
            const int i = field_index(map_fields, key);
            if (i < 0) {
                // An unknown member is tolerated, but its value still has to be consumed before
                // the next member can be read.
                r_.skip_value();
                continue;
            }
            // Only known names are tracked, so a repeated unknown member is not an error.
            if (seen[static_cast<std::size_t>(i)]) return r_.duplicate_field(key, r_.key_offset());
            seen[static_cast<std::size_t>(i)] = true;
            if (!map_field(m, static_cast<std::size_t>(i))) return;
        }
    }

  private:
    template <typename T>
    bool set(T& field, const std::optional<T>& v) {
        // On failure the field keeps its earlier value.
        if (!v) return false;
        field = *v;
        return true;
    }

    template <typename U>
    bool unsigned_field(U& field, std::uint64_t max) {
        const auto v = r_.read_u64(fmt::format("an integer from 0 to {}", max), max);
        if (!v) return false;
        // The cast does not check the range, so max must not exceed what U can hold. The same max
        // goes into the error text, which keeps the message and the limit in step.
        field = static_cast<U>(*v);
        return true;
    }

    bool opt_string(std::optional<std::string>& field) {
        // An explicit null clears the field, whereas an absent member leaves it as it was.
        if (r_.take_null()) {
            field.reset();
            return true;
        }
        auto s = r_.read_string("a string or null");
        if (!s) return false;
        field = std::move(*s);
        return true;
    }

    bool opt_number(std::optional<double>& field) {
        if (r_.take_null()) {
            field.reset();
            return true;
        }
        const auto v = r_.read_f64("a number or null");
        if (!v) return false;
        field = *v;
        return true;
    }

    bool map_field(Map& m, std::size_t i) {
        switch (i) {
            case 0:
                return unsigned_field(m.schema, 4294967295u);
            case 1:
                return set(m.title, r_.read_string("a string"));
            case 2:
                return set(m.category, r_.read_string("a string"));
            case 3:
                return unsigned_field(m.address_base, 255);
            case 4:
                return unsigned_field(m.max_per_read, 65535);
            case 5:
                return opt_string(m.note);
            case 6: {
                if (!r_.begin_array("a sequence of registers")) return false;
                m.registers.clear();
                while (r_.next_element()) {
                    // A fresh register for each element, so that fields left out of one entry do
                    // not inherit values from the entry before.
                    Register reg;
                    if (!read_register(reg)) return false;
                    m.registers.push_back(std::move(reg));
                }
                // The end of the loop alone does not prove that the array was read to its close,
                // so ok() decides. The other loops in this class finish the same way.
                return r_.ok();
            }
        }
        return false;
    }

    // Follows the same pattern as read_map, with register_fields in place of map_fields, but
    // reports success so that the registers loop can stop at the first bad entry. Here too no
    // field is required, and a shorter array leaves the remaining fields at their defaults.
    bool read_register(Register& reg) {
        const auto k = r_.peek();
        if (!k) return false;
        if (*k == JsonKind::Array) {
            r_.begin_array("struct Register");
            std::size_t i = 0;
            while (r_.next_element()) {
                if (i == register_fields.size()) {
                    r_.fail("invalid length, expected struct Register with at most 20 elements", r_.offset());
                    return false;
                }
                if (!register_field(reg, i++)) return false;
            }
            return r_.ok();
        }
        if (!r_.begin_object("struct Register")) return false;
        std::array<bool, register_fields.size()> seen{};
        std::string key;
        while (r_.next_member(key)) {
            const int i = field_index(register_fields, key);
            if (i < 0) {
                r_.skip_value();
                continue;
            }
            if (seen[static_cast<std::size_t>(i)]) {
                r_.duplicate_field(key, r_.key_offset());
                return false;
            }
            seen[static_cast<std::size_t>(i)] = true;
            if (!register_field(reg, static_cast<std::size_t>(i))) return false;
        }
        return r_.ok();
    }

    // A unit enumeration: the plain string, or an object whose one key is the string and whose value is null.
    template <std::size_t N>
    std::optional<std::size_t> read_variant(const std::array<std::string_view, N>& names) {
        // The list of names appears in each message about a wrong value, so it is built before the
        // value is looked at. "input" and {"input": null} both give index 2 for kind_names.
        const std::string expected = variant_list(names);
        const auto k = r_.peek();
        if (!k) return std::nullopt;
        // Takes the offset as an argument because the name may be a member key or a plain string,
        // and the error should point at whichever it was.
        const auto lookup = [&](const std::string& s, std::size_t at) -> std::optional<std::size_t> {
            const int i = field_index(names, s);
            if (i < 0) {
                r_.unknown_variant(s, expected, at);
                return std::nullopt;
            }
            return static_cast<std::size_t>(i);
        };
        if (*k == JsonKind::Object) {
            // Taken before the object is opened, so that the error for an empty object points at
            // its start.
            const std::size_t at = r_.value_offset();
            r_.begin_object(expected);
            std::string key;
            if (!r_.next_member(key)) {
                r_.fail(fmt::format("invalid value: empty object, expected {}", expected), at);
                return std::nullopt;
            }
            const auto i = lookup(key, r_.key_offset());
            // The lookup comes first, so an unknown name is reported as such whatever value
            // follows it.
            if (!i || !r_.read_null("null after the variant name")) return std::nullopt;
            // This call also moves the reader past the closing brace when there is no second key.
            if (r_.next_member(key)) {
                r_.fail(fmt::format("invalid value: object with more than one key, expected {}", expected),
                        r_.key_offset());
                return std::nullopt;
            }
            if (!r_.ok()) return std::nullopt;
            return i;
        }
        const std::size_t at = r_.value_offset();
        const auto s = r_.read_string(expected);
        if (!s) return std::nullopt;
        return lookup(*s, at);
    }

    // Reads an object with exactly one key, so {"div": 10} becomes a Div scale with factor 10. The
    // scale is assigned only at the end, so a failure leaves the old one in place.
    bool read_scale(Scale& scale) {
        static constexpr std::string_view expected =
            "a scale object with one key, `mul` or `div`, holding a number";
        const auto k = r_.peek();
        if (!k) return false;
        const auto kind_of = [&](const std::string& s, std::size_t at) -> std::optional<ScaleKind> {
            if (s == "mul") return ScaleKind::Mul;
            if (s == "div") return ScaleKind::Div;
            r_.unknown_variant(s, "`mul` or `div`", at);
            return std::nullopt;
        };
        // A bare string is refused in every case; this branch only picks the message. "mul" is
        // told that its factor is missing, while an unknown word is reported as an unknown variant
        // by kind_of.
        if (*k == JsonKind::String) {
            const std::size_t at = r_.value_offset();
            const auto s = r_.read_string(expected);
            if (!s || !kind_of(*s, at)) return false;
            r_.fail(fmt::format("invalid type: string {} without a factor, expected {}", json_string_text(*s),
                                expected),
                    at);
            return false;
        }
        const std::size_t at = r_.value_offset();
        if (!r_.begin_object(expected)) return false;
        std::string key;
        if (!r_.next_member(key)) {
            r_.fail(fmt::format("invalid value: empty object, expected {}", expected), at);
            return false;
        }
        const auto kind = kind_of(key, r_.key_offset());
        if (!kind) return false;
        const auto factor = r_.read_f64("a number");
        if (!factor) return false;
        // A second key is an error even if it repeats the first, because a scale holds one kind
        // and one factor.
        if (r_.next_member(key)) {
            r_.fail(fmt::format("invalid value: second key {} in a scale object, expected {}",
                                json_string_text(key), expected),
                    r_.key_offset());
            return false;
        }
        if (!r_.ok()) return false;
        scale = Scale{*kind, *factor};
        return true;
    }

    // Accepts null, an array of address then bit, or an object with both names. Unlike the fields
    // of a map or register, both parts are required. They are gathered in a local value and stored
    // only when complete, so a failed read does not leave half a reference in out.
    bool read_bitref(std::optional<BitRef>& out) {
        static constexpr std::string_view address_expected = "an integer from 0 to 65535";
        static constexpr std::string_view bit_expected = "an integer from 0 to 255";
        if (r_.take_null()) {
            out.reset();
            return true;
        }
        const auto k = r_.peek();
        if (!k) return false;
        BitRef b;
        if (*k == JsonKind::Array) {
            r_.begin_array("struct BitRef");
            std::size_t n = 0;
            while (r_.next_element()) {
                // Fails on reaching the third element without counting further, so the message
                // says 3 for longer arrays too.
                if (n == 2) {
                    r_.fail("invalid length 3, expected struct BitRef with 2 elements", r_.offset());
                    return false;
                }
                if (n == 0 ? !unsigned_field(b.address, 65535) : !unsigned_field(b.bit, 255)) return false;
                ++n;
            }
            if (!r_.ok()) return false;
            // The shortage is known only once the array has closed, so the error points at the
            // closing bracket.
            if (n < 2) {
                r_.fail(fmt::format("invalid length {}, expected struct BitRef with 2 elements", n),
                        r_.close_offset());
                return false;
            }
            out = b;
            return true;
        }
        if (!r_.begin_object("struct BitRef")) return false;
        bool seen_address = false, seen_bit = false;
        std::string key;
        while (r_.next_member(key)) {
            // The pointer does two jobs: null marks an unknown key to skip, and otherwise its
            // target tells which field is being read and whether it was seen before.
            bool* seen = key == "address" ? &seen_address : key == "bit" ? &seen_bit : nullptr;
            if (!seen) {
                r_.skip_value();
                continue;
            }
            if (*seen) {
                r_.duplicate_field(key, r_.key_offset());
                return false;
            }
            *seen = true;
            const auto v =
                seen == &seen_address ? r_.read_u64(address_expected, 65535) : r_.read_u64(bit_expected, 255);
            if (!v) return false;
            if (seen == &seen_address)
                b.address = static_cast<std::uint16_t>(*v);
            else
                b.bit = static_cast<std::uint8_t>(*v);
        }
        // Tested before the two missing-field checks, because a document that breaks off early
        // also leaves fields unseen and should not be reported as merely lacking one.
        if (!r_.ok()) return false;
        if (!seen_address) {
            r_.missing_field("address", r_.close_offset());
            return false;
        }
        if (!seen_bit) {
            r_.missing_field("bit", r_.close_offset());
            return false;
        }
        out = b;
        return true;
    }

    // Null clears the range; otherwise exactly two numbers are needed, and they are stored in the
    // order read. As in read_bitref, the result is assigned only once the array has closed
    // properly.
    bool read_accepts(std::optional<std::pair<double, double>>& out) {
        static constexpr std::string_view expected = "a pair of two numbers, low then high";
        if (r_.take_null()) {
            out.reset();
            return true;
        }
        if (!r_.begin_array(expected)) return false;
        double v[2] = {0, 0};
        std::size_t n = 0;
        while (r_.next_element()) {
            if (n == 2) {
                r_.fail(fmt::format("invalid length 3, expected {}", expected), r_.offset());
                return false;
            }
            const auto x = r_.read_f64("a number");
            if (!x) return false;
            v[n++] = *x;
        }
        if (!r_.ok()) return false;
        if (n < 2) {
            r_.fail(fmt::format("invalid length {}, expected {}", n, expected), r_.close_offset());
            return false;
        }
        out = std::pair{v[0], v[1]};
        return true;
    }

    bool read_enum_labels(std::map<std::int64_t, std::string>& labels) {
        if (!r_.begin_object("an object from integer keys to label strings")) return false;
        labels.clear();
        std::string key;
        while (r_.next_member(key)) {
            // JSON keys are text but labels are stored by number, so "7" and "07" are the same
            // entry, and the labels end up in numeric order whatever their order in the document.
            const auto n = parse_label_number(key);
            if (!n) {
                r_.fail(fmt::format("invalid value: key {}, expected a decimal integer from "
                                    "-9223372036854775808 to 9223372036854775807",
                                    json_string_text(key)),
                        r_.key_offset());
                return false;
            }
            auto label = r_.read_string("a string");
            if (!label) return false;
            labels[*n] = std::move(*label);  // a repeated number keeps the label read last
        }
        return r_.ok();
    }

    // Each case is the position of a name in register_fields, so this one switch serves both the
    // object and the array form. Each max given to unsigned_field must fit the field's type.
    bool register_field(Register& reg, std::size_t i) {
        switch (i) {
            case 0:
                return unsigned_field(reg.address, 65535);
            case 1:
                return set(reg.name, r_.read_string("a string"));
            case 2:
                return set(reg.label, r_.read_string("a string"));
            case 3: {
                const auto v = read_variant(kind_names);
                if (!v) return false;
                reg.kind = static_cast<RegisterKind>(*v);
                return true;
            }
            case 4: {
                // The offset is saved before the string is consumed, so that an unknown type name
                // is reported where it stands. It is used only if the string was read but
                // parse_data_type refused it.
                const std::size_t at = r_.peek() ? r_.value_offset() : 0;
                const auto s = r_.read_string("a data type name");
                if (!s) return false;
                auto t = parse_data_type(*s);
                if (!t) {
                    r_.fail(unknown_data_type_message(t.error()), at);
                    return false;
                }
                reg.type = t.value();
                return true;
            }
            case 5: {
                const auto v = read_variant(order_names);
                if (!v) return false;
                reg.order = static_cast<WordOrder>(*v);
                return true;
            }
            case 6:
                return read_scale(reg.scale);
            case 7:
                return set(reg.offset, r_.read_f64("a number"));
            case 8:
                return set(reg.unit, r_.read_string("a string"));
            case 9:
                return set(reg.writable, r_.read_bool("a boolean"));
            case 10:
                return opt_number(reg.min);
            case 11:
                return opt_number(reg.max);
            case 12:
                return opt_number(reg.step);
            case 13:
                return read_accepts(reg.accepts);
            case 14: {
                if (!r_.begin_array("a sequence of strings")) return false;
                // Cleared only once the array has opened, so a value of the wrong kind leaves the
                // list alone.
                reg.bits.clear();
                while (r_.next_element()) {
                    auto s = r_.read_string("a string");
                    if (!s) return false;
                    reg.bits.push_back(std::move(*s));
                }
                return r_.ok();
            }
            case 15:
                return read_enum_labels(reg.enum_labels);
            case 16: {
                if (!r_.begin_array("a sequence of integers")) return false;
                reg.sentinel.clear();
                while (r_.next_element()) {
                    const auto v = r_.read_i64("an integer from -9223372036854775808 to 9223372036854775807");
                    if (!v) return false;
                    reg.sentinel.push_back(*v);
                }
                return r_.ok();
            }
            case 17:
                return read_bitref(reg.invalid_when);
            case 18:
                return opt_string(reg.group);
            case 19:
                return opt_string(reg.note);
        }
        return false;
    }

    JsonReader& r_;
};

}  // namespace

// Parses the whole text before judging its schema. A document with a newer schema and a malformed
// value therefore gives a JSON error, not SchemaTooNew.
Result<Map, MapLoadError> map_from_json(std::string_view text) {
    JsonReader r(text);
    Map m;
    MapReader(r).read_map(m);
    // finish runs only after a successful read, and its own failure is caught by the next test.
    if (r.ok()) r.finish();
    if (!r.ok()) return err(MapLoadError{MapLoadError::Json{r.error()->text()}});
    // Older and equal schema numbers are accepted.
    if (m.schema > supported_map_schema) return err(MapLoadError{MapLoadError::SchemaTooNew{m.schema}});
    return m;
}

std::string fmt_map_load_error(const MapLoadError& e) {
    if (const auto* j = std::get_if<MapLoadError::Json>(&e.kind)) return fmt::format("map JSON: {}", j->text);
    // std::get throws if the error holds some other alternative, so a new kind of load error needs
    // its own branch before this line.
    const auto& s = std::get<MapLoadError::SchemaTooNew>(e.kind);
    return fmt::format("map schema {} is newer than this version understands ({})", s.schema,
                       supported_map_schema);
}

}  // namespace korvel::core
