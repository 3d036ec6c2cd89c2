#pragma once
// The expected files kept in the model tests' data folder (KORVEL_TEST_DATA).
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace korvel::app::testing {

inline std::string data_file(const char* name) {
    return slurp(std::filesystem::path(KORVEL_TEST_DATA) / name);
}

}  // namespace korvel::app::testing
