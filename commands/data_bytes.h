#pragma once
// What the commands ask of a path before they begin.
#include <string>

namespace qv::cmd {

// True when `path` names an existing directory.
bool is_directory(const std::string& path);

}  // namespace qv::cmd
