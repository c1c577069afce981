/*
 * Rewrites a data file by filling a .new file beside it and renaming that over the old name, so
 * the name leads to the old bytes or the new ones. A failed step goes to fatal_write, which the
 * code after it counts on not returning.
 */
#include "store/safe_file.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "store/fatal.h"
#include "store/fault.h"
#include "store/paths.h"
#include "store/record_io.h"

namespace qv {

bool sync_directory_of(const std::string& path) { return sync_directory(path.c_str()); }

void replace_file(const char* relative, const char* title, const std::function<bool(FILE*)>& write) {
    std::string path = data_path(relative);
    std::string fresh = path + ".new";
    FILE* out = open_file(fresh.c_str(), "wb");
    if (!out) fatal_write(title);
    // The new file takes the old one's permissions.
    struct stat old_file;
    // The mask drops the file type and keeps the mode bits: 0100640 becomes 0640.
    if (stat(path.c_str(), &old_file) == 0) fchmod(fileno(out), old_file.st_mode & 07777);
    bool ok = write(out) && sync_stream(out);
    if (!ok) __fpurge(out);
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        remove_file(fresh.c_str());
        fatal_write(title);
    }
    fault::reached("replace.new_written");
    if (!rename_file(fresh.c_str(), path.c_str())) {
        remove_file(fresh.c_str());
        fatal_write(title);
    }
    fault::reached("replace.renamed");
    if (!sync_directory_of(path)) fatal_write(title);
}

void empty_file(const char* relative, const char* title) {
    // A callback that writes nothing and succeeds leaves a file of zero bytes.
    replace_file(relative, title, [](FILE*) { return true; });
}

}  // namespace qv
