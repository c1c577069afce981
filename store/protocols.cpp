#include "store/protocols.h"

#include <stdio_ext.h>
#include <sys/types.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "store/fatal.h"
#include "store/fault.h"
#include "store/globals.h"
#include "store/paths.h"
#include "store/safe_file.h"

namespace qv {

const record_file vendor_file = {&vendors, vendor_dat, "VENDOR.DAT"};
const record_file invitems_file = {&items, invitems_dat, "INVITEMS.DAT"};
const record_file categor_file = {&categ, categor_dat, "CATEGOR.DAT"};
const record_file shipaddr_file = {&sadd, shipaddr_dat, "SHIPADDR.DAT"};
const record_file orderitm_file = {&limbo_items, orderitm_dat, "ORDERITM.DAT"};

namespace {

constexpr int status_reopen = 6;
constexpr int status_protocol_close = 26;
constexpr const char* scratch_title = "SYSMAINT.TMP";
constexpr int status_scratch_open = 5;

void close_data_stream(const record_file& f) {
    FILE* s = *f.stream;
    *f.stream = nullptr;
    if (!s || std::fclose(s) != 0) fatal_close(f.title, status_protocol_close);
}

void reopen_data_stream(const record_file& f, const char* mode) {
    *f.stream = std::fopen(data_path(f.relative).c_str(), mode);
    if (!*f.stream) fatal_open(f.title, status_reopen);
}

}  // namespace

void append_bytes(const record_file& f, const void* record, size_t size) {
    FILE* s = *f.stream;
    std::fseek(s, 0, SEEK_END);
    off_t before = std::ftell(s);
    if (write_bytes(s, record, size) && sync_stream(s)) return;
    // Nothing half written stays behind: the records before this one keep their places.
    __fpurge(s);
    if (before >= 0 && ftruncate(fileno(s), before) == 0) fsync(fileno(s));
    fatal_write(f.title);
}

void delete_bytes(const record_file& f, void* scratch, size_t size, const std::function<bool()>& victim) {
    sysmaint = std::fopen(data_path(sysmaint_tmp).c_str(), "wb+");
    if (!sysmaint) fatal_open(scratch_title, status_scratch_open);

    FILE* data = *f.stream;
    std::rewind(data);
    while (std::fread(scratch, size, 1, data) == 1) {
        if (victim()) continue;
        if (!write_bytes(sysmaint, scratch, size)) fatal_write(scratch_title);
    }
    if (!sync_stream(sysmaint)) fatal_write(scratch_title);
    fault::reached("delete.scratch_written");

    close_data_stream(f);
    fault::reached("delete.data_closed");

    auto buffer = std::make_unique<char[]>(size);
    replace_file(f.relative, f.title, [&](FILE* out) {
        std::rewind(sysmaint);
        while (std::fread(buffer.get(), size, 1, sysmaint) == 1)
            if (!write_bytes(out, buffer.get(), size)) return false;
        return !std::ferror(sysmaint);
    });

    reopen_data_stream(f, "ab+");
    std::fseek(*f.stream, 0, SEEK_END);
    fault::reached("delete.reopened");

    FILE* s = sysmaint;
    sysmaint = nullptr;
    if (std::fclose(s) != 0) fatal_close(scratch_title, status_protocol_close);
}

void rewrite_bytes(const record_file& f, void* scratch, const void* record, size_t size,
                   const std::function<bool()>& match) {
    close_data_stream(f);
    fault::reached("rewrite.closed");
    reopen_data_stream(f, "rb+");
    fault::reached("rewrite.reopened");

    FILE* s = *f.stream;
    const long record_size = static_cast<long>(size);
    while (std::fread(scratch, size, 1, s) == 1) {
        if (!match()) continue;
        long behind = std::ftell(s);
        std::fseek(s, behind - record_size, SEEK_SET);
        if (!write_bytes(s, record, size) || std::fflush(s) != 0) {
            __fpurge(s);
            fatal_write(f.title);
        }
        // Switching from writing back to reading needs a positioning call.
        std::fseek(s, behind, SEEK_SET);
        fault::reached("rewrite.overwrote");
    }
    if (!sync_stream(s)) fatal_write(f.title);
    fault::reached("rewrite.synced");
}

}  // namespace qv
