#pragma once
// The data root as a whole: made at --init, recognised at start, and its entries moved
// aside and back when a back-up is restored over it.
#include <string>
#include <system_error>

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
// Makes directory `aside` (beside the root) and moves every entry of the root but the lock file
// into it, durably; on a failure (`ec` says why) the entries moved go back.
bool set_root_aside(const std::string& root, const std::string& aside, std::error_code& ec);
// The other way: the root emptied but for its lock file, the entries of `aside` moved back,
// `aside` removed.
void put_root_back(const std::string& root, const std::string& aside);

}  // namespace qv
