#pragma once
// The data root as a whole: made at --init, recognised at start, and its entries moved
// aside and back when a back-up is restored over it.
#include <functional>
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

// A back-up put in the place of the root's data as one job. `unpack` fills `staging`, a new
// directory beside the root; then, under a record in the root that the next start finishes
// from, the root's entries (the lock file aside) move into the new directory `aside` and the
// staged ones into the root. The root holds the old data or the new, never a mix.
enum class restore_result {
    done,
    unpack_failed,  // nothing changed
    aside_failed,   // nothing changed; `ec` says why
    move_in_failed  // the old data is aside; the next start moves the new data in (`ec`: why)
};
restore_result restore_root(const std::string& root, const std::string& staging, const std::string& aside,
                            const std::function<bool()>& unpack, std::error_code& ec);
// Finishes a restore cut short after its record, under the root's lock (the program and every
// command call it when they settle on their root). Nothing to do without a record.
void complete_restore(const std::string& root);

}  // namespace qv
