#pragma once
// How a recording's files are named after their connection: the recorder writes the names and the
// interface's recordings list reads them back, so both go through this one rule.
#include <string>
#include <string_view>

namespace korvel::engine {

// Letters and digits (Unicode) and "_" stay, everything else becomes "-"; leading and trailing "-" go;
// an empty result is "connection".
std::string recording_slug(std::string_view connection_id);

}  // namespace korvel::engine
