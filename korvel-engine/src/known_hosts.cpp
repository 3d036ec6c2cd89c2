/*
 * Converts between the known-hosts text and the map of names to fingerprints. Parsing gives either
 * the whole map or an error text, and writing walks the ordered map, so equal maps give identical
 * text.
 */
#include "known_hosts.hpp"

#include "korvel/core/json_reader.hpp"
#include "korvel/core/map_json.hpp"

namespace korvel::engine {

core::Result<KnownHosts, std::string> parse_known_hosts(std::string_view text) {
    KnownHosts hosts;
    core::JsonReader r(text);
    if (r.begin_object("a map of bastion names to fingerprints")) {
        std::string key;
        while (r.next_member(key)) {
            auto v = r.read_string("a fingerprint string");
            if (!v) break;
            hosts[key] = std::move(*v);  // a repeated name: the later value counts
        }
    }
    // A bad member ends the loop above without a report; the failure surfaces here, so a partly
    // filled map is not returned.
    if (!r.finish()) return core::err(r.error()->text());
    return hosts;
}

std::string known_hosts_text(const KnownHosts& hosts) {
    std::string out = "{";
    bool first = true;
    for (const auto& [name, fp] : hosts) {
        if (!first) out += ',';
        first = false;
        out += "\n  ";
        core::append_json_string(out, name);
        out += ": ";
        core::append_json_string(out, fp);
    }
    // An empty map stays "{}" on one line.
    if (!hosts.empty()) out += '\n';
    out += '}';
    return out;
}

}  // namespace korvel::engine
