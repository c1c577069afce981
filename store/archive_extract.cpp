/*
 * Unpacks a zip archive in two passes over one open handle: list_entries checks and tidies every
 * entry name, then extract_archive goes through that list in archive order, making parents and
 * writing files. Nothing is written until the whole list has passed, so a refused archive leaves
 * the target as it was. The directories made are gathered in a sorted set, which saves repeated
 * checks and at the end says what to sync. archive_root opens the archive on its own and reads
 * only its comment.
 */
#include "store/archive_extract.h"

#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "store/fault.h"
#include "store/files.h"
#include "store/paths.h"
#include "store/record_io.h"
#include "store/root_swap.h"

namespace qv {

namespace {

namespace fsys = std::filesystem;

// Discards rather than closes: zip_close writes pending changes and can fail, while an archive
// opened read-only has none to keep.
struct closer {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using zip_handle = std::unique_ptr<zip_t, closer>;

zip_handle open_zip(const std::string& archive, std::string& error) {
    int code = 0;
    // ZIP_CHECKCONS adds libzip's consistency checks to the opening, so an archive whose tables
    // disagree is refused here.
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        error = archive + " cannot be read as a zip archive: " + zip_error_strerror(&e);
        zip_error_fini(&e);
    }
    return zip_handle(z);
}

// One entry of the archive as it will be written.
struct entry {
    zip_uint64_t index;
    std::string name;  // relative, without a trailing slash
    bool directory;
    std::time_t mtime;
};

// Why an entry's name cannot be taken into the tree, or "".
std::string bad_name(const std::string& name) {
    // An entry called "/" has lost its slash by now and arrives empty, so an empty name counts as
    // absolute.
    if (name.empty() || name[0] == '/') return "an absolute name";
    for (size_t at = 0; at <= name.size();) {
        // Takes the parts between slashes in turn: "a/../b" gives "a", then "..", and is refused;
        // "a//b" fails on its empty second part. The last part ends at name.size(), after which
        // `at` passes the end and the loop stops.
        const size_t slash = std::min(name.find('/', at), name.size());
        const std::string part = name.substr(at, slash - at);
        if (part == "..") return "a name that leaves the data root";
        if (part.empty() && slash != name.size()) return "an empty part in its name";
        at = slash + 1;
    }
    return "";
}

// What the entry is by its Unix mode, when the archive has one: "" for a file or directory.
std::string bad_kind(zip_t* z, zip_uint64_t i) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Without a Unix mode there is nothing to judge by, so the entry passes as the file or
    // directory its name says.
    if (zip_file_get_external_attributes(z, i, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX) return "";
    // The mode is the upper half of the attributes: 0xA1FF0000 gives 0xA1FF, octal 120777, a
    // symbolic link.
    const mode_t mode = attributes >> 16;
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "";
}

// Every entry, checked; false with `error` naming the first that is refused.
bool list_entries(zip_t* z, std::vector<entry>& entries, std::string& error) {
    const zip_int64_t count = zip_get_num_entries(z, 0);
    std::set<std::string> seen;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        if (zip_stat_index(z, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            error = "entry " + std::to_string(i + 1) + " cannot be read: " + zip_strerror(z);
            return false;
        }
        std::string name = st.name;
        const bool directory = !name.empty() && name.back() == '/';
        while (!name.empty() && name.back() == '/') name.pop_back();
        while (name.rfind("./", 0) == 0) name.erase(0, 2);
        std::string why = bad_name(name);
        if (why.empty()) why = bad_kind(z, i);
        if (!why.empty()) {
            error = "the entry '" + std::string(st.name) + "' is " + why + ", not a file of the data";
            return false;
        }
        // The lock file and the root itself ("./" has become "." by now) are left out without an
        // error, but only after their name and kind have passed.
        if (name == lock_file || name == ".") continue;
        // A directory may be listed again, a file may not. A directory named like an earlier file
        // passes here and is caught by make_parents.
        if (!seen.insert(name).second && !directory) {
            error = "the entry '" + name + "' appears twice";
            return false;
        }
        entries.push_back({i, name, directory, (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0});
    }
    return true;
}

// Makes `relative`'s directories under `into` (each a real directory, never a link).
bool make_parents(const std::string& into, const std::string& relative, std::set<std::string>& made,
                  std::string& error) {
    // Stops at each slash: "a/b/c" makes a and a/b but not c, so a caller that wants c as a
    // directory adds a trailing slash.
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
        const std::string dir = into + "/" + relative.substr(0, slash);
        if (made.count(dir)) continue;
        if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "cannot make " + dir + ": " + std::strerror(errno);
            return false;
        }
        // EEXIST says only that the name is taken; lstat, which does not follow links, tells
        // whether a real directory has it.
        struct stat st;
        if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            error = dir + " is both a file and a directory in the archive";
            return false;
        }
        made.insert(dir);
    }
    return true;
}

bool extract_file(zip_t* z, const entry& e, const std::string& path, std::string& error) {
    zip_file_t* in = zip_fopen_index(z, e.index, 0);
    if (!in) {
        error = e.name + " cannot be read from the archive: " + zip_strerror(z);
        return false;
    }
    // Tells a failed read from a failed write: both make the callback return false, but the
    // message comes from a different place.
    bool read_failed = false;
    const bool ok = write_new_file(
        path,
        [&](FILE* out) {
            std::vector<char> block(1 << 16);
            for (zip_int64_t n; (n = zip_fread(in, block.data(), block.size())) != 0;) {
                if (n < 0) return !(read_failed = true);
                if (!write_bytes(out, block.data(), static_cast<size_t>(n))) return false;
            }
            return true;
        },
        e.mtime);
    if (read_failed)
        error = e.name + " cannot be read from the archive: " + zip_file_strerror(in);
    else if (!ok)
        error = "cannot write " + path + ": " + std::strerror(errno);
    // Closed only after the message is built: zip_file_strerror reads from `in`, and closing could
    // change errno.
    zip_fclose(in);
    return ok;
}

}  // namespace

std::string archive_root(const std::string& archive) {
    std::string error;
    zip_handle z = open_zip(archive, error);
    if (!z) return "";
    int length = 0;
    const char* comment = zip_get_archive_comment(z.get(), &length, 0);
    if (!comment || length <= 0) return "";
    std::string text(comment, static_cast<size_t>(length));
    const size_t at = text.find(archive_root_label);
    if (at == std::string::npos) return "";
    // The rest of the label's line is the answer: a comment of the label, "/srv/qv" and a newline
    // gives "/srv/qv". With no newline the answer runs to the end of the comment.
    text = text.substr(at + std::strlen(archive_root_label));
    return text.substr(0, text.find('\n'));
}

bool extract_archive(const std::string& archive, const std::string& into, const std::function<bool()>& stop,
                     std::string& error) {
    zip_handle z = open_zip(archive, error);
    if (!z) return false;
    std::vector<entry> entries;
    if (!list_entries(z.get(), entries, error)) {
        error = archive + " is refused: " + error;
        return false;
    }
    // A directory sorts before the paths inside it, so walking this set backwards syncs the
    // deepest ones first and `into` last.
    std::set<std::string> made = {into};
    for (const entry& e : entries) {
        if (stop()) return false;
        if (!make_parents(into, e.name + (e.directory ? "/" : ""), made, error)) return false;
        if (!e.directory && !extract_file(z.get(), e, into + "/" + e.name, error)) return false;
        if (!e.directory) fault::reached("extract.file_written");
    }
    // The new names made durable, deepest first.
    for (auto dir = made.rbegin(); dir != made.rend(); ++dir)
        if (!sync_directory((*dir + "/.").c_str())) {
            error = "cannot write " + *dir + ": " + std::strerror(errno);
            return false;
        }
    return true;
}

bool extract_into_fresh_tree(const std::string& archive, const std::string& place, const std::function<bool()>& stop,
                             std::string& error) {
    const std::string fresh = fresh_tree_of(place);
    // After a failure or a stop, what was already written stays in the fresh tree; it is not
    // removed here.
    if (!extract_archive(archive, fresh, stop, error)) return false;
    std::error_code ec;
    for (const char* dir : {data_dir, purch_dir}) fsys::create_directories(fresh + "/" + dir, ec);
    return true;
}

}  // namespace qv
