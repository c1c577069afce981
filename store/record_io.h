#pragma once
// Reading and writing one record of any type. A read delivers a whole record or nothing
// (a short read leaves the buffer untouched and ends a scan like the end of the file), and
// leaves every text member terminated within its bytes, whatever the file held.
#include <cstdio>
#include <cstring>

#include "store/records.h"

namespace qv {

// Opens a stored file (fopen's modes); nullptr with errno set when it cannot be.
FILE* open_file(const char* path, const char* mode);
// fread without the stream's lock (one thread only: the lock would be a large part of a
// scan's cost); an injected read fault reads nothing and leaves the stream in error.
size_t read_block(void* into, size_t size, size_t count, FILE* f);
// The whole records of `size` bytes in the stream's file mapped for reading into `at` (nullptr
// and 0 records for an empty file), the stream left at its end; false when the file cannot be
// mapped (nothing is then changed). A read the fault seam fails maps no record and leaves
// the stream's error set, as a failed first read_block does.
bool map_records(FILE* f, size_t size, const void*& at, size_t& count);
// Gives back what map_records mapped.
void unmap_records(const void* at, size_t size, size_t count);
// Removes a stored file.
bool remove_file(const char* path);
// Flushes a stored file that is not open to the disk.
bool sync_file(const char* path);

template <class R>
bool read_record(FILE* f, R& into) {
    R r;
    if (read_block(&r, sizeof r, 1, f) != 1) return false;
    terminate_texts(r);
    std::memcpy(&into, &r, sizeof r);
    return true;
}

// The bytes a scan reads at a time; a record file's stream buffer holds as many whole records.
constexpr size_t record_block_bytes = 1 << 16;

// Whole records of `record_size` in one scan block.
constexpr size_t records_per_block(size_t record_size) {
    return record_block_bytes / record_size > 0 ? record_block_bytes / record_size : 1;
}

// Gives a record file's fresh stream a buffer of one scan block of whole records, so a scan's
// block read goes straight from the file into the block and record-by-record readers make few
// calls. The buffer lives until close_records closes the stream.
void buffer_records(FILE* f, size_t record_size);

// fclose, and frees the buffer buffer_records gave the stream (if any).
int close_records(FILE* f);

// Reads one 16-bit int or 32-bit float value; false when the file held no complete value.
bool read_value(FILE* f, void* into, size_t size);

// True when the whole record reached the stream (counts an injected write fault, see fault.h).
bool write_bytes(FILE* f, const void* data, size_t size);

template <class R>
bool write_record(FILE* f, const R& r) {
    return write_bytes(f, &r, sizeof r);
}

// Writes every byte to a descriptor (a pipe, a device), going on after interruptions.
bool write_all(int fd, const char* data, size_t size);

// Flushes the stream to the kernel; false on any failure.
bool flush_stream(FILE* f);
// Flushes the stream to the kernel and the disk; false on any failure.
bool sync_stream(FILE* f);
// Cuts the stream's file to `size` bytes (the stream flushed first).
bool truncate_stream(FILE* f, long size);
// Renames a file over another.
bool rename_file(const char* from, const char* to);
// Makes a rename, creation or removal in the directory of `path` durable.
bool sync_directory(const char* path);

// Each of the above also counts an injected fault of its kind (see fault.h).

}  // namespace qv
