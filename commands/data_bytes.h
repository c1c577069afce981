#pragma once
// Small whole files read into memory, for the commands (the large ones are read in blocks).
#include <string>

namespace qv::cmd {

// The whole file at `path` into `out`; a missing file reads as empty when `missing_ok`.
// False with errno set otherwise.
bool read_whole(const std::string& path, std::string& out, bool missing_ok = true);

// True when `path` names an existing directory.
bool is_directory(const std::string& path);

}  // namespace qv::cmd
