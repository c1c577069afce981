// A restore's fresh tree beside the root made empty and removed again; no archive is read
// here, so the program keeps these without loading the archive module.
#include <filesystem>

#include "store/archive_extract.h"
#include "store/root_swap.h"

namespace qv {

namespace fsys = std::filesystem;

bool make_fresh_tree(const std::string& place, std::string& error) {
    const std::string fresh = fresh_tree_of(place);
    std::error_code ec;
    fsys::remove_all(fresh, ec);
    if (fsys::create_directory(fresh, ec)) return true;
    error = "cannot make " + fresh + ": " + ec.message();
    return false;
}

void remove_fresh_tree(const std::string& place) {
    std::error_code ec;
    fsys::remove_all(fresh_tree_of(place), ec);
}

}  // namespace qv
