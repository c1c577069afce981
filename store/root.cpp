#include "store/root.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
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

namespace {

// The record of a restore under way holds its phase, then the two directories, a line each.
constexpr char phase_aside = '1', phase_move_in = '2';

std::string record_path(const std::string& root) { return root + "/" + restore_record; }

// Written beside its name and renamed: whole or absent.
bool write_record(const std::string& root, char phase, const std::string& staging, const std::string& aside) {
    const std::string text = std::string(1, phase) + "\n" + staging + "\n" + aside + "\n";
    const std::string path = record_path(root), fresh = path + ".new";
    FILE* f = open_file(fresh.c_str(), "wb");
    if (!f) return false;
    bool ok = write_bytes(f, text.data(), text.size()) && sync_stream(f);
    ok = std::fclose(f) == 0 && ok;
    ok = ok && rename_file(fresh.c_str(), path.c_str()) && sync_directory(path.c_str());
    if (!ok) remove_file(fresh.c_str());
    return ok;
}

bool read_record(const std::string& root, char& phase, std::string& staging, std::string& aside) {
    FILE* f = open_file(record_path(root).c_str(), "rb");
    if (!f) return false;
    char text[3 * 4096 + 8];
    const size_t got = read_block(text, 1, sizeof text - 1, f);
    std::fclose(f);
    const std::string all(text, got);
    const size_t first = all.find('\n'), second = all.find('\n', first + 1), third = all.find('\n', second + 1);
    if (got < 2 || third == std::string::npos) return false;
    phase = all[0];
    staging = all.substr(first + 1, second - first - 1);
    aside = all.substr(second + 1, third - second - 1);
    return (phase == phase_aside || phase == phase_move_in) && !staging.empty() && !aside.empty();
}

// Moves every entry of `from` but the lock file and the record into `to`, each rename reaching
// `step`; false at the first that fails.
bool move_all(const std::string& from, const std::string& to, const char* step, std::error_code& ec) {
    std::vector<fsys::path> entries;
    for (const auto& e : fsys::directory_iterator(from, ec)) entries.push_back(e.path());
    if (ec) return false;
    for (const fsys::path& p : entries) {
        if (p.filename() == lock_file || p.filename().string().rfind(restore_record, 0) == 0) continue;
        if (fault::fails(fault::op::rename)) {
            ec = std::make_error_code(std::errc::io_error);
            return false;
        }
        fsys::rename(p, fsys::path(to) / p.filename(), ec);
        if (ec) return false;
        fault::reached(step);
    }
    return sync_directory((from + "/.").c_str()) && sync_directory((to + "/.").c_str());
}

// The second half, redone from the record as often as it takes: the staged entries into the
// root, then the record and the empty staging directory gone.
bool move_in(const std::string& root, const std::string& staging, std::error_code& ec) {
    if (fsys::exists(staging, ec) && !move_all(staging, root, "restore.moved_in", ec)) return false;
    fault::reached("restore.moved_all_in");
    if (!remove_file(record_path(root).c_str()) || !sync_directory(record_path(root).c_str())) {
        ec = std::make_error_code(std::errc::io_error);
        return false;
    }
    fsys::remove(staging, ec);
    ec.clear();
    return true;
}

void remove_tree(const std::string& dir) {
    std::error_code ec;
    fsys::remove_all(dir, ec);
}

}  // namespace

restore_result restore_root(const std::string& root, const std::string& staging, const std::string& aside,
                            const std::function<bool()>& unpack, std::error_code& ec) {
    if (!fsys::create_directory(staging, ec) || !unpack()) {
        remove_tree(staging);
        return restore_result::unpack_failed;
    }
    fault::reached("restore.unpacked");
    if (!fsys::create_directory(aside, ec)) {
        if (!ec) ec = std::make_error_code(std::errc::file_exists);
        remove_tree(staging);
        return restore_result::aside_failed;
    }
    if (!write_record(root, phase_aside, staging, aside)) {
        ec = std::make_error_code(std::errc::io_error);
        remove_tree(staging);
        fsys::remove(aside, ec);
        ec = std::make_error_code(std::errc::io_error);
        return restore_result::aside_failed;
    }
    fault::reached("restore.noted");
    if (!move_all(root, aside, "restore.moved_aside", ec) || !write_record(root, phase_move_in, staging, aside)) {
        // Back as it was: the entries moved aside return, the record and the staging go.
        if (!ec) ec = std::make_error_code(std::errc::io_error);
        std::error_code back;
        move_all(aside, root, "restore.moved_back", back);
        remove_file(record_path(root).c_str());
        remove_tree(staging);
        fsys::remove(aside, back);
        return restore_result::aside_failed;
    }
    fault::reached("restore.switched");
    return move_in(root, staging, ec) ? restore_result::done : restore_result::move_in_failed;
}

void complete_restore(const std::string& root) {
    char phase;
    std::string staging, aside;
    std::error_code ec;
    if (!fsys::exists(record_path(root), ec) && !fsys::exists(record_path(root) + ".new", ec)) return;
    if (!lock_root()) return;
    // A record cut short while it was written beside its name: nothing was moved under it.
    remove_file((record_path(root) + ".new").c_str());
    if (!fsys::exists(record_path(root), ec)) return;
    if (!read_record(root, phase, staging, aside)) {
        // Not a record this job wrote whole (it is written by rename): nothing was moved.
        remove_file(record_path(root).c_str());
        return;
    }
    if (phase == phase_aside && !move_all(root, aside, "restore.moved_aside", ec)) return;
    move_in(root, staging, ec);
}

}  // namespace qv
