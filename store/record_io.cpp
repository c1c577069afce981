#include "store/record_io.h"

#include <unistd.h>

#include <cerrno>

#include "store/fault.h"

namespace qv {

bool read_value(FILE* f, void* into, size_t size) { return std::fread(into, size, 1, f) == 1; }

bool write_bytes(FILE* f, const void* data, size_t size) {
    if (fault::write_fails()) return false;
    return std::fwrite(data, size, 1, f) == 1;
}

bool sync_stream(FILE* f) {
    if (std::fflush(f) != 0) return false;
    // Devices and pipes cannot be synced; their data has left the stream, which is all
    // that can be asked of them.
    return fsync(fileno(f)) == 0 || errno == EINVAL || errno == EROFS;
}

}  // namespace qv
