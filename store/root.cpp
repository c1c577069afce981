#include "store/root.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "store/fault.h"
#include "store/lock.h"
#include "store/paths.h"
#include "store/record_io.h"

namespace qv {

namespace fsys = std::filesystem;

namespace {

bool make_dir(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

// Moves every entry of directory `from` but the lock file into directory `to` by rename;
// false at the first that fails, the ones moved before staying moved.
bool move_entries(const std::string& from, const std::string& to, std::error_code& ec) {
    std::vector<fsys::path> entries;
    for (const auto& e : fsys::directory_iterator(from, ec)) entries.push_back(e.path());
    if (ec) return false;
    for (const fsys::path& p : entries) {
        if (p.filename() == lock_file) continue;
        if (fault::fails(fault::op::rename)) {
            ec = std::make_error_code(std::errc::io_error);
            return false;
        }
        fsys::rename(p, fsys::path(to) / p.filename(), ec);
        if (ec) return false;
    }
    return true;
}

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

bool set_root_aside(const std::string& root, const std::string& aside, std::error_code& ec) {
    if (!fsys::create_directory(aside, ec)) {
        if (!ec) ec = std::make_error_code(std::errc::file_exists);
        return false;
    }
    if (!move_entries(root, aside, ec)) {
        std::error_code back;
        move_entries(aside, root, back);
        return false;
    }
    sync_directory((root + "/.").c_str());
    sync_directory((aside + "/.").c_str());
    return true;
}

void put_root_back(const std::string& root, const std::string& aside) {
    std::error_code ec;
    for (const auto& e : fsys::directory_iterator(root, ec))
        if (e.path().filename() != lock_file) fsys::remove_all(e.path(), ec);
    move_entries(aside, root, ec);
    fsys::remove(aside, ec);
}

}  // namespace qv
