/*
 * Turns connection profiles into JSON and back, both as the text of the connections file and as a
 * value tree. Writing goes through one set of templates that build either an ordered tree for the
 * file or a plain one for values. Reading is driven by tables that pair each key with a member
 * pointer: the text reader walks the source directly and reports positions, the tree reader walks
 * parsed values and reports bare messages. They meet at the transport, which the text reader first
 * gathers into a tree and then hands to the tree reader. Each record starts from its defaults, so
 * a field left out keeps them, and the first error ends the whole read.
 */
#include "model/saved/profiles.hpp"

#include <algorithm>
#include <cerrno>
#include <array>
#include <functional>
#include <utility>

#include <fmt/format.h>

#include "korvel/core/overloaded.hpp"
#include "korvel/core/text.hpp"
#include "model/saved/json_text.hpp"

namespace korvel::app {

namespace {

using core::LineSettings;
using core::Parity;
using json_text::FieldSpec;
using json_text::TextSource;
using json_text::Tree;

// The writer and the tree reader share these tags, so changing one changes what is written and
// what is accepted together; files saved with the old tag would then fail to load.
constexpr std::string_view kRtuName = "rtu";
constexpr std::string_view kTcpName = "tcp";
constexpr std::string_view kRtuOverTcpName = "rtu_over_tcp";
constexpr std::string_view kSimulatorName = "simulator";
// In the file format's order, for the error that lists them.
constexpr std::string_view kTransportNames[] = {kRtuName, kTcpName, kRtuOverTcpName, kSimulatorName};
// Serves only the unknown-variant error. The writer and TreeReader::auth spell the two names out
// themselves, so a new method has to be added in all three places.
constexpr std::string_view kAuthNames[] = {"password", "key"};
// The position of a name is the numeric value of its Parity enumerator: writing indexes this list
// by the enumerator and reading casts the found index back. Reordering it would silently change
// the parity of saved connections.
constexpr std::string_view kParityNames[] = {"none", "even", "odd"};

// The value must be one of the enumerators named in kParityNames, as it is used as an index
// unchecked.
std::string_view parity_name(Parity p) {
    return kParityNames[static_cast<std::size_t>(p)];
}

// ---- Building -------------------------------------------------------------------------------

// Members are inserted in field order; an ordered tree keeps that order, a plain one sorts it.
template <typename J>
J line_json(const LineSettings& line) {
    J o = J::object();
    o["baud"] = line.baud;
    o["data_bits"] = line.data_bits;
    o["parity"] = parity_name(line.parity);
    o["stop_bits"] = line.stop_bits;
    return o;
}

// The login method is a nested object tagged by "method". Only the key method adds a member, the
// path of the key file; for a password nothing but the method's name is written, so no secret
// enters the tree.
template <typename J>
J ssh_json(const SshProfile& ssh) {
    J o = J::object();
    o["host"] = ssh.host;
    o["port"] = ssh.port;
    o["user"] = ssh.user;
    J auth = J::object();
    if (const auto* key = std::get_if<SshAuthKey>(&ssh.auth)) {
        auth["method"] = "key";
        auth["path"] = key->path;
    } else {
        auth["method"] = "password";
    }
    o["auth"] = std::move(auth);
    return o;
}

// The variant's name goes in as "type" beside the variant's own members, not around them, and is
// inserted first so that it leads in the file. TreeReader::transport undoes this by finding the
// tag and then reading the rest.
template <typename J>
J transport_json(const TransportProfile& t) {
    J o = J::object();
    o["type"] = std::visit(core::Overloaded{
                               [](const RtuTransport&) { return kRtuName; },
                               [](const TcpTransport&) { return kTcpName; },
                               [](const RtuOverTcpTransport&) { return kRtuOverTcpName; },
                               [](const SimulatorTransport&) { return kSimulatorName; },
                           },
                           t);
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, RtuTransport>) {
                o["path"] = v.path;
                o["line"] = line_json<J>(v.line);
                o["echo"] = v.echo;
            } else if constexpr (std::is_same_v<T, TcpTransport>) {
                o["host"] = v.host;
                o["port"] = v.port;
                // A connection without SSH has no "ssh" member at all; the reader takes a missing
                // one and a null alike as no SSH.
                if (v.ssh) o["ssh"] = ssh_json<J>(*v.ssh);
            } else if constexpr (std::is_same_v<T, RtuOverTcpTransport>) {
                o["host"] = v.host;
                o["port"] = v.port;
                o["line"] = line_json<J>(v.line);
                if (v.ssh) o["ssh"] = ssh_json<J>(*v.ssh);
            } else {
                o["map_file"] = v.map_file;
                o["unit"] = v.unit;
                o["tcp_bind"] = v.tcp_bind;
                o["rtu"] = v.rtu;
                // Unlike "ssh", an unset line is written as null; opt_line reads that back as
                // unset.
                o["line"] = v.line ? line_json<J>(*v.line) : J(nullptr);
            }
        },
        t);
    return o;
}

template <typename J>
J device_json(const DeviceProfile& d) {
    J o = J::object();
    o["unit"] = d.unit;
    o["name"] = d.name;
    o["map_file"] = d.map_file;
    // Left out when unset: the device table does not require it, so reading leaves the optional
    // empty and the round trip keeps the difference between unset and a number.
    if (d.interval_ms) o["interval_ms"] = *d.interval_ms;
    o["enabled"] = d.enabled;
    return o;
}

// The members follow the order of kProfileTable. A field added here needs an entry there too, or
// it is skipped as unknown when the file is read again.
template <typename J>
J profile_json(const ConnectionProfile& p) {
    J o = J::object();
    o["id"] = p.id;
    o["name"] = p.name;
    o["site"] = p.site;
    o["color"] = p.color;
    o["transport"] = transport_json<J>(p.transport);
    o["timeout_ms"] = p.timeout_ms;
    o["interval_ms"] = p.interval_ms;
    if (p.inter_frame_us) o["inter_frame_us"] = *p.inter_frame_us;
    o["live_plant"] = p.live_plant;
    o["read_only"] = p.read_only;
    o["readback"] = p.readback;
    o["allow_broadcast"] = p.allow_broadcast;
    o["max_per_read"] = p.max_per_read;
    o["retries"] = p.retries;
    // The text has to be one of json_text::kNotationNames, since those are the names the tree
    // reader compares it with.
    o["notation"] = core::fmt_address_notation(p.notation);
    J devices = J::array();
    for (const auto& d : p.devices) devices.push_back(device_json<J>(d));
    o["devices"] = std::move(devices);
    return o;
}

// ---- The fields of the saved records ------------------------------------------------------

// The member a field is read into, by the kind of value it holds.
template <typename R>
using FieldMember =
    std::variant<std::string R::*, bool R::*, std::uint8_t R::*, std::uint16_t R::*, std::uint32_t R::*,
                 std::optional<std::uint32_t> R::*, core::AddressNotation R::*, TransportProfile R::*,
                 std::vector<DeviceProfile> R::*>;

// Ties a key to the member it fills. The type of the member pointer alone decides how the value is
// read, so a table entry needs no reading code of its own.
template <typename R>
struct Field {
    FieldSpec spec;
    FieldMember<R> member;
};

// A record's fields in file order with the names its errors use: both readers, of JSON text and of a
// value tree, go through this one list.
template <typename R, std::size_t N>
struct RecordTable {
    // `name` is what an error says was expected when the value is neither an object nor an array;
    // `array_name` is used when an array ends before a required field.
    std::string_view name;
    std::string_view array_name;
    std::array<Field<R>, N> fields;
    std::array<FieldSpec, N> specs;  // the fields' keys and flags, as the record readers take them
};

// Copies each field's spec into an array of its own, because the record readers take a contiguous
// span of FieldSpec and know nothing of member pointers. Both arrays keep the same index, which is
// how a reader's field number leads back to the member.
template <typename R, std::size_t N>
constexpr RecordTable<R, N> record_table(std::string_view name, std::string_view array_name,
                                         std::array<Field<R>, N> fields) {
    RecordTable<R, N> t{name, array_name, fields, {}};
    for (std::size_t i = 0; i < N; ++i) t.specs[i] = fields[i].spec;
    return t;
}

using DeviceField = Field<DeviceProfile>;
// The order of the entries is also the meaning of the positions in the array form, so a new field
// belongs at the end. An entry without flags may be missing in both forms and then keeps the value
// from default_device.
constexpr auto kDeviceTable =
    record_table<DeviceProfile, 5>("struct DeviceProfile", "struct DeviceProfile with 5 elements",
                                   {DeviceField{{"unit", true, true}, &DeviceProfile::unit},
                                    DeviceField{{"name", true, true}, &DeviceProfile::name},
                                    DeviceField{{"map_file", true, true}, &DeviceProfile::map_file},
                                    DeviceField{{"interval_ms"}, &DeviceProfile::interval_ms},
                                    DeviceField{{"enabled"}, &DeviceProfile::enabled}});

using ProfileField = Field<ConnectionProfile>;
// The five fields up to "transport" are required and the rest fall back to
// default_connection_profile. In the tree reader an array of five values is therefore complete,
// while one of four fails with "invalid length 4, expected struct ConnectionProfile with 16
// elements".
constexpr auto kProfileTable = record_table<ConnectionProfile, 16>(
    "struct ConnectionProfile", "struct ConnectionProfile with 16 elements",
    {ProfileField{{"id", true, true}, &ConnectionProfile::id},
     ProfileField{{"name", true, true}, &ConnectionProfile::name},
     ProfileField{{"site", true, true}, &ConnectionProfile::site},
     ProfileField{{"color", true, true}, &ConnectionProfile::color},
     ProfileField{{"transport", true, true}, &ConnectionProfile::transport},
     ProfileField{{"timeout_ms"}, &ConnectionProfile::timeout_ms},
     ProfileField{{"interval_ms"}, &ConnectionProfile::interval_ms},
     ProfileField{{"inter_frame_us"}, &ConnectionProfile::inter_frame_us},
     ProfileField{{"live_plant"}, &ConnectionProfile::live_plant},
     ProfileField{{"read_only"}, &ConnectionProfile::read_only},
     ProfileField{{"readback"}, &ConnectionProfile::readback},
     ProfileField{{"allow_broadcast"}, &ConnectionProfile::allow_broadcast},
     ProfileField{{"max_per_read"}, &ConnectionProfile::max_per_read},
     ProfileField{{"retries"}, &ConnectionProfile::retries},
     ProfileField{{"notation"}, &ConnectionProfile::notation},
     ProfileField{{"devices"}, &ConnectionProfile::devices}});

// ---- Reading a value tree --------------------------------------------------------------------

// Records inside a transport are read the way the transport's gathered members are; records
// outside it, from a value tree, have their own wording for an array that is too long.
enum class Mode { Transport, ValueTree };

// Reads records out of a parsed tree. A method that returns false has left its message in `err`,
// and callers pass the false straight up, so the first problem is the one reported. `mode` selects
// wording and strictness and is switched for the time a transport is being read.
struct TreeReader {
    Mode mode;
    std::string err;

    // Returns false so that a check can record its message and leave in one statement.
    bool fail(std::string message) {
        err = std::move(message);
        return false;
    }

    // Fields are read in the order the members stand in the tree, and missing ones are looked for
    // only afterwards. A wrong value is thus reported before an absent field.
    bool record(const Tree& v, std::string_view expected, std::string_view array_expected,
                std::span<const FieldSpec> fields,
                const std::function<bool(std::size_t, const Tree&)>& field) {
        if (v.is_object()) {
            std::vector<bool> seen(fields.size(), false);
            for (auto it = v.begin(); it != v.end(); ++it) {
                std::size_t i = 0;
                while (i < fields.size() && fields[i].key != it.key()) ++i;
                // Besides members nobody knows, this passes over the "type" or "method" tag, which
                // stands in the same object as the variant's fields but is not in their list.
                if (i == fields.size()) continue;
                if (seen[i]) return fail(fmt::format("duplicate field `{}`", it.key()));
                seen[i] = true;
                if (!field(i, it.value())) return false;
            }
            for (std::size_t i = 0; i < fields.size(); ++i) {
                // Only the first missing field, in table order, is named.
                if (fields[i].required_in_object && !seen[i])
                    return fail(fmt::format("missing field `{}`", fields[i].key));
            }
            return true;
        }
        if (v.is_array()) return sequence(v, 0, array_expected, fields, field);
        return fail(json_text::invalid_type(v, expected));
    }

    // The fields given as the elements of an array from `first` on.
    bool sequence(const Tree& v, std::size_t first, std::string_view array_expected,
                  std::span<const FieldSpec> fields,
                  const std::function<bool(std::size_t, const Tree&)>& field) {
        // `first` must not be above the array's size, or the unsigned subtraction wraps. The
        // callers that pass 1 to step over a tag have already refused an empty array.
        const std::size_t given = v.size() - first;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // The array has run out at field i, which is fine unless a field from here on is
            // required. A device given as three values is complete, as its interval and enabled
            // flag are optional; one given as two fails with "invalid length 2".
            if (i >= given) {
                for (std::size_t j = i; j < fields.size(); ++j) {
                    if (fields[j].required_in_array) {
                        return fail(fmt::format("invalid length {}, expected {}", i, array_expected));
                    }
                }
                return true;
            }
            if (!field(i, v[first + i])) return false;
        }
        // Tested only after the fields themselves were read, so a bad value among them is reported
        // first. The length leaves out the tag: a TCP array of the tag and five values is reported
        // as "invalid length 5, expected 3 elements in sequence".
        if (given > fields.size()) {
            if (mode == Mode::ValueTree)
                return fail(fmt::format("invalid length {}, expected fewer elements in array", given));
            return fail(fmt::format("invalid length {}, expected {} element{} in sequence", given,
                                    fields.size(), fields.size() == 1 ? "" : "s"));
        }
        return true;
    }

    // The upper bound comes from the type of `out`, so the cast cannot lose anything: a
    // std::uint8_t accepts up to 255. `expected` is only the type name shown in the error. On
    // failure `out` keeps its value.
    template <typename U>
    bool uint(const Tree& v, U& out, std::string_view expected) {
        auto n = json_text::as_uint(v, std::numeric_limits<U>::max(), expected, err);
        if (!n) return false;
        out = static_cast<U>(*n);
        return true;
    }
    template <typename U>
    bool opt_uint(const Tree& v, std::optional<U>& out, std::string_view expected) {
        // An explicit null clears the optional, whereas a member that is missing never gets here
        // and leaves the default in place.
        if (v.is_null()) {
            out.reset();
            return true;
        }
        U n{};
        if (!uint(v, n, expected)) return false;
        out = n;
        return true;
    }
    bool boolean(const Tree& v, bool& out) {
        auto b = json_text::as_bool(v, err);
        if (!b) return false;
        out = *b;
        return true;
    }
    bool string(const Tree& v, std::string& out) {
        auto s = json_text::as_string(v, err);
        if (!s) return false;
        out = std::move(*s);
        return true;
    }

    // An enumerator: its name, or an object of one member {name: null}.
    bool enumerator(const Tree& v, std::span<const std::string_view> names, std::size_t& out) {
        // Stays null until the string form sets it; the object form is dealt with completely
        // inside its branch and returns from there.
        const std::string* name = nullptr;
        if (v.is_string()) {
            name = &v.get_ref<const std::string&>();
        } else if (v.is_object()) {
            if (v.size() != 1) return fail(json_text::invalid_value(v, "map with a single key"));
            const Tree& unit = v.begin().value();
            // A unit variant's value is null. Inside a transport an empty object counts as well,
            // so {"even": {}} is accepted as a parity there, while the same shape is refused for
            // the notation of a profile read from a value tree.
            bool unit_ok = unit.is_null() || (mode == Mode::Transport && unit.is_object() && unit.empty());
            // The name is looked at first.
            const std::string& key = v.begin().key();
            std::size_t i = 0;
            while (i < names.size() && names[i] != key) ++i;
            if (i == names.size()) return fail(json_text::unknown_variant(key, names));
            // Comes after the name check, so {"mark": 5} as a parity is an unknown variant and
            // {"even": 5} an invalid type.
            if (!unit_ok) return fail(json_text::invalid_type(unit, "unit"));
            out = i;
            return true;
        } else {
            return fail(json_text::invalid_type(v, "string or map"));
        }
        std::size_t i = 0;
        while (i < names.size() && names[i] != *name) ++i;
        if (i == names.size()) return fail(json_text::unknown_variant(*name, names));
        // The result is a position in `names`; the callers cast it to their enumeration, so each
        // list must be in the order of its enumerator values.
        out = i;
        return true;
    }

    // All four settings are required in both forms. The case numbers below are positions in
    // `fields`, so the two have to be changed together. Values are stored straight into `out`,
    // which may be partly filled after a failure.
    bool line(const Tree& v, LineSettings& out) {
        static constexpr FieldSpec fields[] = {{"baud", true, true},
                                               {"data_bits", true, true},
                                               {"parity", true, true},
                                               {"stop_bits", true, true}};
        return record(v, "struct LineSettings", "struct LineSettings with 4 elements", fields,
                      [&](std::size_t i, const Tree& f) -> bool {
                          switch (i) {
                              case 0:
                                  return uint(f, out.baud, "u32");
                              case 1:
                                  return uint(f, out.data_bits, "u8");
                              case 2: {
                                  Mode saved = mode;
                                  mode =
                                      Mode::Transport;  // the parity is always read from inside a transport
                                  std::size_t p = 0;
                                  bool ok = enumerator(f, kParityNames, p);
                                  // Restored before the result is looked at, so a parity that
                                  // fails leaves the mode as it was too.
                                  mode = saved;
                                  if (ok) out.parity = static_cast<Parity>(p);
                                  return ok;
                              }
                              default:
                                  return uint(f, out.stop_bits, "u8");
                          }
                      });
    }

    // Finds the method either in the "method" member or in the first array element, then reads
    // what is left as the fields of that method. `out` is replaced only on success.
    bool auth(const Tree& v, SshAuth& out) {
        static constexpr std::string_view expected = "internally tagged enum SshAuth";
        static constexpr FieldSpec key_fields[] = {{"path", true, true}};
        const Tree* tag = nullptr;
        if (v.is_object()) {
            auto it = v.find("method");
            if (it == v.end()) return fail("missing field `method`");
            tag = &*it;
        } else if (v.is_array()) {
            if (v.empty()) return fail("missing field `method`");
            tag = &v[0];
        } else {
            return fail(json_text::invalid_type(v, expected));
        }
        std::size_t variant = 0;
        if (tag->is_string()) {
            const auto& name = tag->get_ref<const std::string&>();
            if (name == "password") {
                variant = 0;
            } else if (name == "key") {
                variant = 1;
            } else {
                return fail(json_text::unknown_variant(name, kAuthNames));
            }
        } else if (tag->is_number_unsigned()) {
            // A number may stand for the method by its index, 0 for password and 1 for key; 2 is
            // an invalid value, and -1, being signed, ends in the type error below. A transport's
            // tag has no such form.
            variant = tag->get<std::uint64_t>();
            if (variant > 1) return fail(json_text::invalid_value(*tag, "variant index 0 <= i < 2"));
        } else {
            return fail(json_text::invalid_type(*tag, "variant identifier"));
        }
        if (variant == 0) {
            // The password method has no fields, so anything after the tag is too much:
            // ["password", "x"] fails with "invalid length 1, expected 0 elements in sequence". In
            // the object form extra members are ignored.
            if (v.is_array() && v.size() > 1) {
                return fail(fmt::format("invalid length {}, expected 0 elements in sequence", v.size() - 1));
            }
            out = SshAuthPassword{};
            return true;
        }
        SshAuthKey key;
        // The field number is ignored because the key method has a single field.
        auto field = [&](std::size_t, const Tree& f) { return string(f, key.path); };
        // The array form starts at element 1, after the tag. record() is given only an object
        // here, so it does not use its text for arrays.
        bool ok = v.is_array()
                      ? sequence(v, 1, "struct variant SshAuth::Key with 1 element", key_fields, field)
                      : record(v, "struct variant SshAuth::Key", "", key_fields, field);
        if (ok) out = std::move(key);
        return ok;
    }

    // A null means no SSH and clears `out`. Otherwise the profile is read into a local one and
    // moved over on success, so a failure does not leave a half-read profile behind.
    bool ssh(const Tree& v, std::optional<SshProfile>& out) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        // "port" may be missing from an object and then keeps the value a new SshProfile has. In
        // an array it stands before two required fields, so it cannot be left out there.
        static constexpr FieldSpec fields[] = {
            {"host", true, true}, {"port"}, {"user", true, true}, {"auth", true, true}};
        SshProfile p;
        bool ok = record(v, "struct SshProfile", "struct SshProfile with 4 elements", fields,
                         [&](std::size_t i, const Tree& f) -> bool {
                             switch (i) {
                                 case 0:
                                     return string(f, p.host);
                                 case 1:
                                     return uint(f, p.port, "u16");
                                 case 2:
                                     return string(f, p.user);
                                 default:
                                     return auth(f, p.auth);
                             }
                         });
        if (ok) out = std::move(p);
        return ok;
    }

    // Clears the optional on null and otherwise reads a full line; as in ssh(), `out` changes only
    // on success.
    bool opt_line(const Tree& v, std::optional<LineSettings>& out) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        LineSettings l;
        if (!line(v, l)) return false;
        out = l;
        return true;
    }

    // The fields of a transport variant, from the members other than the tag (object) or the
    // elements after it (array).
    template <typename T>
    bool variant_fields(const Tree& v, bool array, std::string_view name, std::string_view array_name,
                        std::span<const FieldSpec> fields, T& out,
                        const std::function<bool(std::size_t, const Tree&, T&)>& field) {
        // Binds the variant being filled, giving record() and sequence() the two-argument callback
        // they expect.
        auto cb = [&](std::size_t i, const Tree& f) { return field(i, f, out); };
        return array ? sequence(v, 1, array_name, fields, cb) : record(v, name, array_name, fields, cb);
    }

    // Reads the tag first, since it decides which fields the other members or elements may be.
    // Each branch fills a fresh variant and moves it into `out` only when all of it was read, so
    // after a failure `out` still holds its former transport.
    bool transport(const Tree& v, TransportProfile& out) {
        const Tree* tag = nullptr;
        if (v.is_object()) {
            auto it = v.find("type");
            if (it == v.end()) return fail("missing field `type`");
            tag = &*it;
        } else if (v.is_array()) {
            if (v.empty()) return fail("missing field `type`");
            tag = &v[0];
        } else {
            return fail(json_text::invalid_type(v, "internally tagged enum TransportProfile"));
        }
        if (!tag->is_string()) return fail(json_text::invalid_type(*tag, "variant identifier"));
        const auto& name = tag->get_ref<const std::string&>();
        if (name != kRtuName && name != kTcpName && name != kRtuOverTcpName && name != kSimulatorName)
            return fail(json_text::unknown_variant(name, kTransportNames));

        // From here to the restore at the end the records inside use the transport's wording and
        // its looser unit form. A branch must therefore not return early, or the caller would go
        // on in the wrong mode.
        Mode saved = mode;
        mode = Mode::Transport;
        bool array = v.is_array();
        bool ok = false;
        if (name == kRtuName) {
            // "echo" is optional and then keeps the value a new RtuTransport has. As in the other
            // branches, the case numbers follow the order of this list.
            static constexpr FieldSpec f[] = {{"path", true, true}, {"line", true, true}, {"echo"}};
            RtuTransport t;
            ok = variant_fields<RtuTransport>(v, array, "struct variant TransportProfile::Rtu",
                                              "struct variant TransportProfile::Rtu with 3 elements", f, t,
                                              [&](std::size_t i, const Tree& x, RtuTransport& o) -> bool {
                                                  switch (i) {
                                                      case 0:
                                                          return string(x, o.path);
                                                      case 1:
                                                          return line(x, o.line);
                                                      default:
                                                          return boolean(x, o.echo);
                                                  }
                                              });
            if (ok) out = std::move(t);
        } else if (name == kTcpName) {
            // The port is required for the connection itself, unlike the one of the SSH server; a
            // missing or null "ssh" means a direct connection.
            static constexpr FieldSpec f[] = {{"host", true, true}, {"port", true, true}, {"ssh"}};
            TcpTransport t;
            ok = variant_fields<TcpTransport>(v, array, "struct variant TransportProfile::Tcp",
                                              "struct variant TransportProfile::Tcp with 3 elements", f, t,
                                              [&](std::size_t i, const Tree& x, TcpTransport& o) -> bool {
                                                  switch (i) {
                                                      case 0:
                                                          return string(x, o.host);
                                                      case 1:
                                                          return uint(x, o.port, "u16");
                                                      default:
                                                          return ssh(x, o.ssh);
                                                  }
                                              });
            if (ok) out = std::move(t);
        } else if (name == kRtuOverTcpName) {
            static constexpr FieldSpec f[] = {
                {"host", true, true}, {"port", true, true}, {"line", true, true}, {"ssh"}};
            RtuOverTcpTransport t;
            ok = variant_fields<RtuOverTcpTransport>(
                v, array, "struct variant TransportProfile::RtuOverTcp",
                "struct variant TransportProfile::RtuOverTcp with 4 elements", f, t,
                [&](std::size_t i, const Tree& x, RtuOverTcpTransport& o) -> bool {
                    switch (i) {
                        case 0:
                            return string(x, o.host);
                        case 1:
                            return uint(x, o.port, "u16");
                        case 2:
                            return line(x, o.line);
                        default:
                            return ssh(x, o.ssh);
                    }
                });
            if (ok) out = std::move(t);
        } else {
            static constexpr FieldSpec f[] = {
                {"map_file", true, true}, {"unit", true, true}, {"tcp_bind", true, true}, {"rtu"}, {"line"}};
            SimulatorTransport t;
            // "rtu" is optional, and a simulator saved without it counts as having it on. This
            // must be set before the fields are read, so that a given value can override it.
            t.rtu = true;
            ok = variant_fields<SimulatorTransport>(
                v, array, "struct variant TransportProfile::Simulator",
                "struct variant TransportProfile::Simulator with 5 elements", f, t,
                [&](std::size_t i, const Tree& x, SimulatorTransport& o) -> bool {
                    switch (i) {
                        case 0:
                            return string(x, o.map_file);
                        case 1:
                            return uint(x, o.unit, "u8");
                        case 2:
                            return string(x, o.tcp_bind);
                        case 3:
                            return boolean(x, o.rtu);
                        default:
                            return opt_line(x, o.line);
                    }
                });
            if (ok) out = std::move(t);
        }
        mode = saved;
        return ok;
    }

    // Only declared here: the definition builds devices with default_device, which comes after the
    // class. For the device list field() calls table_record() again, so the two are mutually
    // recursive, one level deep.
    template <typename R>
    bool field(const Tree& f, const FieldMember<R>& member, R& out);
    // Stores straight into `out`, so a failure can leave it partly filled. The callers pass a
    // local record and drop it in that case.
    template <typename R, std::size_t N>
    bool table_record(const Tree& v, const RecordTable<R, N>& table, R& out) {
        return record(v, table.name, table.array_name, table.specs,
                      [&](std::size_t i, const Tree& f) { return field(f, table.fields[i].member, out); });
    }
};

// The starting point of each device in both readers. The enabled flag holds when the field is left
// out; the unit is merely a defined start, as the table requires one to be given.
DeviceProfile default_device() {
    DeviceProfile d;
    d.unit = 0;
    d.enabled = true;
    return d;
}

template <typename R>
bool TreeReader::field(const Tree& f, const FieldMember<R>& member, R& out) {
    // The type of the member pointer picks the reader. A type added to FieldMember needs a case
    // here and in text_field, as std::visit must be able to handle each alternative.
    return std::visit(core::Overloaded{
                          [&](std::string R::*m) { return string(f, out.*m); },
                          [&](bool R::*m) { return boolean(f, out.*m); },
                          [&](std::uint8_t R::*m) { return uint(f, out.*m, "u8"); },
                          [&](std::uint16_t R::*m) { return uint(f, out.*m, "u16"); },
                          [&](std::uint32_t R::*m) { return uint(f, out.*m, "u32"); },
                          [&](std::optional<std::uint32_t> R::*m) { return opt_uint(f, out.*m, "u32"); },
                          [&](core::AddressNotation R::*m) {
                              std::size_t n = 0;
                              if (!enumerator(f, json_text::kNotationNames, n)) return false;
                              // Relies on kNotationNames being in the order of the enumerator
                              // values.
                              out.*m = static_cast<core::AddressNotation>(n);
                              return true;
                          },
                          [&](TransportProfile R::*m) { return transport(f, out.*m); },
                          [&](std::vector<DeviceProfile> R::*m) {
                              // A null is refused as well; a profile without devices has an empty
                              // array or no such member.
                              if (!f.is_array()) return fail(json_text::invalid_type(f, "a sequence"));
                              (out.*m).clear();
                              // One bad device fails the whole profile instead of being skipped.
                              for (const auto& e : f) {
                                  DeviceProfile d = default_device();
                                  if (!table_record(e, kDeviceTable, d)) return false;
                                  (out.*m).push_back(std::move(d));
                              }
                              return true;
                          },
                      },
                      member);
}

// ---- Reading JSON text ----------------------------------------------------------------------

// A transport in text: read whole, then read like its gathered members; a problem inside it is
// placed at its end.
// Keys that name a field of some record inside a transport; a repeat of one of them is an error,
// a repeat of any other key is a member that is skipped anyway.
bool transport_field_key(std::string_view key) {
    // Has to hold each key that a transport, its line, its SSH part or its login method reads, the
    // two tags included; a new field there belongs here too. The test goes by key alone: a
    // repeated "unit" inside a line object fails although a line has no such field.
    static constexpr std::string_view keys[] = {
        "type",     "path", "line", "echo", "host",   "port", "ssh",       "map_file", "unit",
        "tcp_bind", "rtu",  "user", "auth", "method", "baud", "data_bits", "parity",   "stop_bits"};
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// Reads a value whole into a tree, as the transport's members are gathered: a repeated field key
// fails, a repeated other key keeps its later value.
std::optional<Tree> gather(TextSource& s) {
    // Calls itself for nested values, with the depth limited by open(). Each open() is matched by
    // a close() on success; after a failure the depth no longer matters, as reading stops.
    auto& r = s.reader();
    auto kind = r.peek();
    if (!kind) return std::nullopt;
    if (*kind == core::JsonKind::Object) {
        if (!s.open(true)) return std::nullopt;
        Tree obj = Tree::object();
        std::string key;
        while (r.next_member(key)) {
            // Checked before the value is read, so the second value is not looked at and the error
            // stands just after the repeated key.
            if (obj.contains(key) && transport_field_key(key)) {
                s.fail_after(fmt::format("duplicate field `{}`", key),
                             json_text::after_key(s.text(), r.value_offset()));
                return std::nullopt;
            }
            auto v = gather(s);
            if (!v) return std::nullopt;
            // A repeated key that is allowed overwrites the earlier value but keeps the earlier
            // member's place in the ordered tree.
            obj[key] = std::move(*v);
        }
        // next_member() ends the loop both at the closing bracket and on an error; only ok() tells
        // the two apart.
        if (!s.ok()) return std::nullopt;
        s.close();
        return obj;
    }
    if (*kind == core::JsonKind::Array) {
        if (!s.open(false)) return std::nullopt;
        Tree arr = Tree::array();
        while (r.next_element()) {
            auto v = gather(s);
            if (!v) return std::nullopt;
            arr.push_back(std::move(*v));
        }
        if (!s.ok()) return std::nullopt;
        s.close();
        return arr;
    }
    return s.leaf();
}

// The tag may come after other members, as in {"host": "a", "port": 502, "type": "tcp"}, so the
// variant is unknown until the object has been read whole. That is why this one field takes the
// way through a tree.
bool text_transport(TextSource& s, TransportProfile& out) {
    auto v = gather(s);
    if (!v) return false;
    TreeReader tr{Mode::Transport, {}};
    if (!tr.transport(*v, out)) {
        // The tree carries no positions, so the best that can be given is the offset just after
        // the transport. Syntax errors and repeated field keys are caught in gather() and keep
        // their exact place.
        s.fail_after(tr.err, s.end());
        return false;
    }
    return true;
}

// A sequence given where one is expected: a map or a scalar fails as an invalid type.
bool text_sequence_start(TextSource& s) {
    // On true the array is open and the caller must close() it after the last element. On false an
    // error has been recorded, by this function or by the source.
    auto& r = s.reader();
    auto kind = r.peek();
    if (!kind) return false;
    if (*kind == core::JsonKind::Array) return s.open(false);
    if (*kind == core::JsonKind::Object) {
        // Refused without being read, so the position is where the map starts; a scalar is read
        // first and its error stands after it.
        s.fail_after("invalid type: map, expected a sequence", r.value_offset());
        return false;
    }
    auto v = s.leaf();
    // When the scalar itself is malformed there is no value, and the reader's own error stands.
    if (v) s.fail_after(json_text::invalid_type(*v, "a sequence"), s.end());
    return false;
}

// Declared ahead because text_field reads devices through it while it reads its fields through
// text_field.
template <typename R, std::size_t N>
bool text_record(TextSource& s, const RecordTable<R, N>& table, R& out);

template <typename R>
bool text_field(TextSource& s, const FieldMember<R>& member, R& out) {
    // Stores a value that was read and reports whether there was one. Moving the content out
    // leaves the optional engaged, so has_value() still answers correctly afterwards. The cast
    // narrows 64-bit numbers, which is lossless because each call passes the limit of its member's
    // type.
    const auto set = [](auto& slot, auto read) {
        if (read) slot = static_cast<std::remove_reference_t<decltype(slot)>>(std::move(*read));
        return read.has_value();
    };
    return std::visit(
        core::Overloaded{
            [&](std::string R::*m) { return set(out.*m, json_text::text_string(s)); },
            [&](bool R::*m) { return set(out.*m, json_text::text_bool(s)); },
            [&](std::uint8_t R::*m) { return set(out.*m, json_text::text_uint(s, 0xFF, "u8")); },
            [&](std::uint16_t R::*m) { return set(out.*m, json_text::text_uint(s, 0xFFFF, "u16")); },
            [&](std::uint32_t R::*m) { return set(out.*m, json_text::text_uint(s, 0xFFFFFFFF, "u32")); },
            [&](std::optional<std::uint32_t> R::*m) {
                // A null has to be consumed here, before a number is tried, since text_uint would
                // report it as a wrong type.
                if (json_text::text_take_null(s)) {
                    (out.*m).reset();
                    return true;
                }
                auto n = json_text::text_uint(s, 0xFFFFFFFF, "u32");
                if (n) out.*m = static_cast<std::uint32_t>(*n);
                return n.has_value();
            },
            [&](core::AddressNotation R::*m) { return set(out.*m, json_text::text_notation(s)); },
            [&](TransportProfile R::*m) { return text_transport(s, out.*m); },
            [&](std::vector<DeviceProfile> R::*m) {
                // Mirrors the device case of TreeReader::field, but reads the elements straight
                // from the text, so an error inside a device keeps its own position.
                if (!text_sequence_start(s)) return false;
                (out.*m).clear();
                while (s.reader().next_element()) {
                    DeviceProfile d = default_device();
                    if (!text_record(s, kDeviceTable, d)) return false;
                    (out.*m).push_back(std::move(d));
                }
                s.close();
                // The loop also ends when the reader fails between elements, so the end of the
                // list counts as success only if no error is pending.
                return s.ok();
            },
        },
        member);
}

template <typename R, std::size_t N>
bool text_record(TextSource& s, const RecordTable<R, N>& table, R& out) {
    // read_record() reports here which fields were given. Nothing needs it, because a field left
    // out keeps the default that `out` came in with.
    std::vector<bool> seen;
    return json_text::read_record(
        s, table.name, table.array_name, table.specs,
        [&](std::size_t i) { return text_field(s, table.fields[i].member, out); }, seen);
}

}  // namespace

// Returns the first profile with the id, or null when none has it. The pointer leads into the
// vector, so adding or removing profiles can make it dangle.
const ConnectionProfile* find_profile(const std::vector<ConnectionProfile>& profiles, std::string_view id) {
    const auto it = std::find_if(profiles.begin(), profiles.end(), [&](const auto& p) { return p.id == id; });
    return it == profiles.end() ? nullptr : &*it;
}

ConnectionProfile* find_profile(std::vector<ConnectionProfile>& profiles, std::string_view id) {
    // Casting const away is allowed because the vector was passed in as non-const; the search
    // itself stays in one place.
    return const_cast<ConnectionProfile*>(find_profile(std::as_const(profiles), id));
}

// Sets the values that hold when an optional field is missing, so changing one also changes what
// existing files without that field mean. Both readers start from this profile; the required
// fields and the device list are left as constructed.
ConnectionProfile default_connection_profile() {
    ConnectionProfile p;
    p.timeout_ms = 300;
    p.interval_ms = 1000;
    p.inter_frame_us.reset();
    p.live_plant = false;
    p.read_only = false;
    p.readback = true;
    p.allow_broadcast = false;
    p.max_per_read = 64;
    p.retries = 0;
    p.notation = core::AddressNotation::Protocol;
    return p;
}

std::string render_connections(const std::vector<ConnectionProfile>& profiles) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& p : profiles) list.push_back(profile_json<nlohmann::ordered_json>(p));
    // Indents by two spaces and writes non-ASCII characters as they are. The replace handler puts
    // U+FFFD in place of invalid UTF-8, where the default handler would throw and the save would
    // be lost.
    return list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

IoResult save_connections_file(const std::filesystem::path& path,
                               const std::vector<ConnectionProfile>& profiles) {
    // Rendered completely before anything is written, so that the size is known while the file at
    // `path` is still untouched. A text of exactly the limit is accepted.
    const std::string text = render_connections(profiles);
    // Loading reads the file only up to its limit: a longer file is never written.
    if (text.size() > kConnectionsFileLimit)
        return core::err(IoError{EFBIG, fmt::format("the connections would take {} bytes, more than the {} "
                                                    "connections.json may hold",
                                                    core::fmt_count(std::uint64_t(text.size())),
                                                    core::fmt_count(std::uint64_t(kConnectionsFileLimit)))});
    return write_file_atomic(path, text, kPrivateFileMode);
}

// Uses the plain tree type, whose members are sorted by key rather than kept in field order.
nlohmann::json line_settings_to_value(const LineSettings& line) {
    return line_json<nlohmann::json>(line);
}

// Sets or replaces the "line" member. The value must be an object or null, which becomes an
// object; on other kinds nlohmann's operator[] throws.
void line_entry_to_value(nlohmann::json& object, const LineSettings& line) {
    object["line"] = line_settings_to_value(line);
}

// Writes an explicit null when there is no SSH, where transport_json leaves the member out. An
// "ssh" member already in the object is thereby overwritten instead of staying behind.
void ssh_to_value(nlohmann::json& object, const std::optional<SshProfile>& ssh) {
    object["ssh"] = ssh ? ssh_json<nlohmann::json>(*ssh) : nlohmann::json(nullptr);
}

// The counterpart of profile_from_value, with the same members as the file. Unset interval and
// frame times are absent, not null.
nlohmann::json profile_to_value(const ConnectionProfile& profile) {
    return profile_json<nlohmann::json>(profile);
}

// Gives either all connections or the error text with its position; profiles read before an error
// are not returned. The text must be one array with nothing but white space after it.
core::Result<std::vector<ConnectionProfile>, std::string> parse_connections(std::string_view text) {
    TextSource s(text);
    std::vector<ConnectionProfile> out;
    if (text_sequence_start(s)) {
        while (s.reader().next_element()) {
            // A fresh default profile for each element, so that no value of the connection before
            // carries over into a field left out.
            ConnectionProfile p = default_connection_profile();
            // Leaving the loop is enough: the failure is already recorded in the source, and the
            // test after the loop turns it into the result.
            if (!text_record(s, kProfileTable, p)) break;
            out.push_back(std::move(p));
        }
        s.close();
    }
    // ok() is asked first, so an error inside the array is reported before the check for text
    // after it is tried.
    if (!s.ok() || !s.reader().finish()) return core::err(s.error_text());
    return out;
}

// Reads one profile from a value, with messages that carry no position. As members are visited by
// key, a value with both a bad "color" and a bad "id" reports the colour.
core::Result<ConnectionProfile, std::string> profile_from_value(const nlohmann::json& value) {
    // An ordered copy of a sorted tree visits its members in ascending key order.
    Tree tree = value;
    // Starts in the value-tree mode, which governs the profile, its notation and its devices; only
    // the transport switches away from it for its own part.
    TreeReader tr{Mode::ValueTree, {}};
    ConnectionProfile p = default_connection_profile();
    if (!tr.table_record(tree, kProfileTable, p)) return core::err(tr.err);
    return p;
}

}  // namespace korvel::app
