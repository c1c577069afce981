/*
 * Asks stat, so a link to a directory counts as one.
 */
#include "commands/data_bytes.h"

#include <sys/stat.h>

namespace qv::cmd {

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace qv::cmd
