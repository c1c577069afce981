#include "commands/data_bytes.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace qv::cmd {

bool read_whole(const std::string& path, std::string& out, bool missing_ok) {
    out.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return missing_ok && errno == ENOENT;
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace qv::cmd
