#include "store/staged_file.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "store/fault.h"
#include "store/record_io.h"

namespace qv {

namespace {

// An injected fault sets no errno: it reads as an I/O error.
bool failed_with_errno() {
    if (errno == 0) errno = EIO;
    return false;
}

}  // namespace

staged_file::~staged_file() { abandon(); }

bool staged_file::open(const std::string& final_path, bool owned) {
    abandon();
    final_ = final_path;
    renamed_ = failed_ = false;
    int fd;
    if (owned) {
        temp_ = final_ + ".new";
        fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } else {
        std::vector<char> name(final_.begin(), final_.end());
        for (char c : std::string(".new-XXXXXX")) name.push_back(c);
        name.push_back('\0');
        fd = mkostemp(name.data(), O_CLOEXEC);
        temp_ = name.data();
        if (fd >= 0) {
            const mode_t mask = umask(022);
            umask(mask);
            fchmod(fd, 0666 & ~mask);
        }
    }
    if (fd < 0) {
        temp_.clear();
        return false;
    }
    struct stat old_file;
    if (stat(final_.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode)) fchmod(fd, old_file.st_mode & 07777);
    out_ = fdopen(fd, "wb");
    if (!out_) {
        const int saved = errno;
        ::close(fd);
        abandon();
        errno = saved;
        return false;
    }
    return true;
}

bool staged_file::write(const void* data, size_t size) {
    if (failed_ || !out_) return false;
    errno = 0;
    if (!write_bytes(out_, data, size)) {
        failed_ = true;
        error_ = errno ? errno : EIO;
    }
    return !failed_;
}

bool staged_file::commit(const char* step) {
    if (!out_) return false;
    const std::string prefix = step;
    errno = 0;
    bool ok = !failed_ && sync_stream(out_);
    int saved = failed_ ? error_ : errno;
    if (!ok) __fpurge(out_);
    ok = std::fclose(out_) == 0 && ok;
    if (!ok && saved == 0) saved = errno;
    out_ = nullptr;
    if (!ok) {
        abandon();
        errno = saved ? saved : EIO;
        return false;
    }
    fault::reached((prefix + ".written").c_str());
    errno = 0;
    if (!rename_file(temp_.c_str(), final_.c_str())) {
        saved = errno ? errno : EIO;
        abandon();
        errno = saved;
        return false;
    }
    renamed_ = true;
    temp_.clear();
    fault::reached((prefix + ".renamed").c_str());
    errno = 0;
    return sync_directory(final_.c_str()) || failed_with_errno();
}

void staged_file::abandon() {
    if (out_) {
        __fpurge(out_);
        std::fclose(out_);
        out_ = nullptr;
    }
    if (!temp_.empty()) {
        const int saved = errno;
        ::unlink(temp_.c_str());
        errno = saved;
        temp_.clear();
    }
}

}  // namespace qv
