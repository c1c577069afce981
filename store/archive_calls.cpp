// The program's side of the module quorvane-archive: each call loads it on first use, and a
// module that cannot be loaded fails the call with the loader's words.
#include "store/archive_extract.h"
#include "store/archive_module.h"
#include "store/module.h"

namespace qv {

namespace {

const archive_module* archives(std::string& error) { return module_table<archive_module>(archive_module_name, error); }

}  // namespace

std::string archive_root(const std::string& archive) {
    std::string error;
    const archive_module* m = archives(error);
    return m ? m->root(archive) : "";
}

bool extract_archive(const std::string& archive, const std::string& into, const std::function<bool()>& stop,
                     std::string& error) {
    const archive_module* m = archives(error);
    return m && m->extract(archive, into, stop, error);
}

bool extract_into_fresh_tree(const std::string& archive, const std::string& place, const std::function<bool()>& stop,
                             std::string& error) {
    const archive_module* m = archives(error);
    return m && m->extract_into_fresh_tree(archive, place, stop, error);
}

}  // namespace qv
