#include "model/texts/connect_error.hpp"

namespace korvel::app {

std::string classify_connect_error(std::string_view, std::optional<std::string_view>) {
    return "Connection failed";
}

}  // namespace korvel::app
