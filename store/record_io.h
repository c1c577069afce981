#pragma once
// Reading and writing one record of any type. A read delivers a whole record or nothing
// (a short read leaves the buffer untouched and ends a scan like the end of the file), and
// leaves every text member terminated within its bytes, whatever the file held.
#include <cstdio>
#include <cstring>

#include "store/records.h"

namespace qv {

template <class R>
bool read_record(FILE* f, R& into) {
    R r;
    // One thread only: the stream's lock would be the larger part of a scan's cost.
    if (fread_unlocked(&r, sizeof r, 1, f) != 1) return false;
    terminate_texts(r);
    std::memcpy(&into, &r, sizeof r);
    return true;
}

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
