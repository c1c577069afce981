/*
 * Writes a message's bytes to a file in binary mode, so that they stay unchanged.
 */
#include "devices/mail_dry_run.h"

#include <cstdio>

namespace qv {

bool write_message_file(const std::string& path, const po_mail& m) {
    const std::string bytes = mail_message_bytes(m);
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and a failure to flush the last bytes shows
    // only here.
    ok = f && std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace qv
