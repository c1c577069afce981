#include "store/record_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "store/fault.h"

namespace qv {

namespace {

// The buffers of the open record streams; a handful at most.
std::vector<std::pair<FILE*, std::unique_ptr<char[]>>> stream_buffers;

void forget_buffer(FILE* f) {
    std::erase_if(stream_buffers, [f](const auto& b) { return b.first == f; });
}

}  // namespace

void buffer_records(FILE* f, size_t record_size) {
    // A stream at the address of one closed without close_records: its buffer is free again.
    forget_buffer(f);
    if (record_size == 0) return;
    const size_t size = records_per_block(record_size) * record_size;
    auto buffer = std::make_unique<char[]>(size);
    if (setvbuf(f, buffer.get(), _IOFBF, size) == 0) stream_buffers.emplace_back(f, std::move(buffer));
}

int close_records(FILE* f) {
    // The entry goes first, the buffer after the stream that uses it.
    std::unique_ptr<char[]> buffer;
    for (auto& b : stream_buffers)
        if (b.first == f) buffer = std::move(b.second);
    forget_buffer(f);
    return std::fclose(f);
}

FILE* open_file(const char* path, const char* mode) {
    if (fault::fails(fault::op::open)) {
        errno = EIO;
        return nullptr;
    }
    return std::fopen(path, mode);
}

size_t read_block(void* into, size_t size, size_t count, FILE* f) {
    if (fault::fails(fault::op::read)) {
        // What a failed read(2) leaves: the stream's error indicator set.
        f->_flags |= _IO_ERR_SEEN;
        errno = EIO;
        return 0;
    }
    return fread_unlocked(into, size, count, f);
}

bool map_records(FILE* f, size_t size, const void*& at, size_t& count) {
    at = nullptr;
    count = 0;
    if (fault::fails(fault::op::read)) {
        f->_flags |= _IO_ERR_SEEN;
        errno = EIO;
        return true;
    }
    struct stat st;
    if (std::fflush(f) != 0 || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const size_t whole = static_cast<size_t>(st.st_size) / size;
    if (whole > 0) {
        // Its pages are the file's own in the page cache: mapped now, nothing copied or cleared.
        void* m = mmap(nullptr, whole * size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileno(f), 0);
        if (m == MAP_FAILED) return false;
        at = m;
    }
    count = whole;
    std::fseek(f, 0, SEEK_END);
    return true;
}

void unmap_records(const void* at, size_t size, size_t count) {
    if (at) munmap(const_cast<void*>(at), size * count);
}

bool remove_file(const char* path) {
    if (fault::fails(fault::op::unlink)) {
        errno = EIO;
        return false;
    }
    return std::remove(path) == 0;
}

bool sync_file(const char* path) {
    if (fault::fails(fault::op::open)) return false;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = !fault::fails(fault::op::sync) && fsync(fd) == 0;
    close(fd);
    return ok;
}

bool read_value(FILE* f, void* into, size_t size) { return read_block(into, size, 1, f) == 1; }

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
    if (fault::fails(fault::op::open)) return false;
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

}  // namespace qv
