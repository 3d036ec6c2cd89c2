#pragma once
// The check of a connection draft before it is tested or saved: every problem at once, each tied to the
// field it concerns, in the order of the form.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/actions/actions.hpp"
#include "model/views/connection/conn_draft.hpp"

namespace korvel::app {

// The field a validation message belongs to.
enum class ConnFormField : std::uint8_t {
    Name,
    Site,
    Host,
    Port,
    Unit,
    MaxPerRead,
    SshHost,
    SshPort,
    SshUser,
    SshPassword,
    SshKeyPath,
    SshPassphrase,
};

// The section of the window's navigation that shows the field.
ConnSection form_field_section(ConnFormField field);

struct ConnFormMessage {
    ConnFormField field = ConnFormField::Name;
    std::string text;
    bool operator==(const ConnFormMessage&) const = default;
};
using ConnFormMessages = std::vector<ConnFormMessage>;

// Every problem of the draft, in the order of the checks: name and site; host and port of the network
// transports, then the tunnel's fields while it is on; the first device's unit of a new connection;
// max registers per read. Empty when the draft is valid. Host and user names refuse white space, "@"
// and control characters; no text may be longer than a saved connection holds (model/saved/limits.hpp).
// Pure: the draft is not changed.
ConnFormMessages validate_conn_draft(const ConnDraft& draft);

}  // namespace korvel::app
