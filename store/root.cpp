#include "store/root.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "store/paths.h"

namespace qv {

namespace fsys = std::filesystem;

namespace {

bool make_dir(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

}  // namespace

bool make_root(const std::string& root) {
    return make_dir(root) && make_dir(root + "/" + data_dir) && make_dir(root + "/" + purch_dir);
}

std::string data_dir_of(const std::string& root) { return root + "/" + data_dir; }

bool root_has_data(const std::string& root) {
    struct stat st {};
    return stat(data_dir_of(root).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool make_root_directory(const std::string& root) {
    std::error_code ec;
    fsys::create_directories(root, ec);
    return !ec;
}

bool path_taken(const std::string& path) {
    std::error_code ec;
    return fsys::exists(fsys::symlink_status(path, ec));
}

}  // namespace qv
