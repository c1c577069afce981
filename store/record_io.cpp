#include "store/record_io.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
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
