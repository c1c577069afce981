#include "store/record_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "store/fault.h"

namespace qv {

bool read_value(FILE* f, void* into, size_t size) { return std::fread(into, size, 1, f) == 1; }

bool write_bytes(FILE* f, const void* data, size_t size) {
    if (size == 0) return true;
    if (fault::write_fails()) return false;
    return std::fwrite(data, size, 1, f) == 1;
}

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool flush_stream(FILE* f) {
    if (fault::fails(fault::op::sync)) return false;
    return std::fflush(f) == 0;
}

bool sync_stream(FILE* f) {
    if (!flush_stream(f)) return false;
    // Devices and pipes cannot be synced; their data has left the stream, which is all
    // that can be asked of them.
    return fsync(fileno(f)) == 0 || errno == EINVAL || errno == EROFS;
}

bool truncate_stream(FILE* f, long size) {
    if (std::fflush(f) != 0 || fault::fails(fault::op::truncate)) return false;
    return ftruncate(fileno(f), static_cast<off_t>(size)) == 0;
}

bool rename_file(const char* from, const char* to) {
    if (fault::fails(fault::op::rename)) return false;
    return std::rename(from, to) == 0;
}

bool sync_directory(const char* path) {
    if (fault::fails(fault::op::sync)) return false;
    std::string p = path;
    auto slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? "." : p.substr(0, slash);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

}  // namespace qv
