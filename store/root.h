#pragma once
// The data root as a whole: made at --init, recognised at start.
#include <string>

namespace qv {

// The root and its two directories, made where missing; false (errno set) when one cannot be.
bool make_root(const std::string& root);
// The data directory of a root, and whether it is there.
std::string data_dir_of(const std::string& root);
bool root_has_data(const std::string& root);
// The root's own directory (and its parents), made where missing.
bool make_root_directory(const std::string& root);
// True when something has the name `path` (a place beside the root is free).
bool path_taken(const std::string& path);

}  // namespace qv
