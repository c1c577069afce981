#include "store/protocols.h"

#include <stdio_ext.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "store/fatal.h"
#include "store/fault.h"
#include "store/files.h"
#include "store/globals.h"
#include "store/paths.h"
#include "store/safe_file.h"
#include "store/storage.h"

namespace qv {

const record_file vendor_file = {&vendors, vendor_dat, title_of(record_set::vendors), sizeof(struct vendor)};
const record_file invitems_file = {&items, invitems_dat, title_of(record_set::products), sizeof(inventory)};
const record_file categor_file = {&categ, categor_dat, title_of(record_set::categories), sizeof(cat_code)};
const record_file shipaddr_file = {&sadd, shipaddr_dat, title_of(record_set::ship_to), sizeof(ship_to)};
const record_file orderitm_file = {&limbo_items, orderitm_dat, title_of(record_set::pending_items), sizeof(ordered)};

bool same_category() { return std::strcmp(legal_codes[1].cat, legal_codes[0].cat) == 0; }
bool same_vendor() { return std::strcmp(vends[1].name, vends[0].name) == 0; }
bool same_ship_to() { return std::strcmp(shipad[1].sname, shipad[0].sname) == 0; }
bool same_product() { return std::strcmp(prods[1].vend_code, prods[0].vend_code) == 0; }

std::function<bool()> at_item_number() {
    return [position = 0]() mutable { return ++position == i_number; };
}

void scan_detail::stop_at(FILE* f, long offset) { std::fseek(f, offset, SEEK_SET); }

namespace {

constexpr int status_reopen = 6;
constexpr int status_protocol_close = 26;
constexpr const char* scratch_title = "SYSMAINT.TMP";
constexpr int status_scratch_open = 5;
constexpr size_t copy_block = 1 << 16;

void close_data_stream(const record_file& f) { close_or_end(*f.stream, f.title, status_protocol_close); }

void reopen_data_stream(const record_file& f, const char* mode) {
    *f.stream = open_file(data_path(f.relative).c_str(), mode);
    if (!*f.stream) fatal_open(f.title, status_reopen);
    buffer_records(*f.stream, f.record_size);
}

}  // namespace

void append_bytes(const record_file& f, const void* record, size_t size) {
    FILE* s = *f.stream;
    std::fseek(s, 0, SEEK_END);
    off_t end = std::ftell(s);
    // A torn record at the end (a file written elsewhere) would put this one out of step
    // with every reader; it is no record, so it goes.
    off_t whole = end - end % static_cast<off_t>(size);
    if (end >= 0 && whole != end && !truncate_stream(s, whole)) fatal_write(f.title);
    if (write_bytes(s, record, size) && sync_stream(s)) return;
    // Nothing half written stays behind: the records before this one keep their places.
    __fpurge(s);
    if (end >= 0 && truncate_stream(s, whole)) sync_stream(s);
    fatal_write(f.title);
}

void replace_records(const record_file& f, const std::function<bool(FILE*)>& write) {
    close_data_stream(f);
    fault::reached("records.closed");
    replace_file(f.relative, f.title, write);
    reopen_data_stream(f, "ab+");
    std::fseek(*f.stream, 0, SEEK_END);
    fault::reached("records.reopened");
}

void delete_bytes(const record_file& f, void* scratch, size_t size, const std::function<bool()>& victim) {
    sysmaint = open_file(data_path(sysmaint_tmp).c_str(), "wb+");
    if (!sysmaint) fatal_open(scratch_title, status_scratch_open);

    // The records kept are copied as they were read; the victim test sees them in element [1].
    FILE* data = *f.stream;
    auto record = std::make_unique<char[]>(size);
    std::rewind(data);
    while (read_block(record.get(), size, 1, data) == 1) {
        std::memcpy(scratch, record.get(), size);
        if (victim()) continue;
        if (!write_bytes(sysmaint, record.get(), size)) fatal_write(scratch_title);
    }
    // A read that failed would drop the records after it: the old file stays instead.
    if (std::ferror(data)) fatal_write(f.title);
    // Scratch only: in the kernel's hands is enough, the new data file is what gets synced.
    if (!flush_stream(sysmaint)) fatal_write(scratch_title);
    fault::reached("delete.scratch_written");

    // SYSMAINT.TMP holds whole records only, so it is copied in blocks of records.
    const size_t block_records = copy_block / size;
    auto buffer = std::make_unique<char[]>(block_records * size);
    replace_records(f, [&](FILE* out) {
        std::rewind(sysmaint);
        size_t got;
        while ((got = read_block(buffer.get(), size, block_records, sysmaint)) > 0)
            if (!write_bytes(out, buffer.get(), got * size)) return false;
        return !std::ferror(sysmaint);
    });

    close_or_end(sysmaint, scratch_title, status_protocol_close);
}

void rewrite_bytes(const record_file& f, void* scratch, const void* record, size_t size,
                   const std::function<bool()>& match) {
    close_data_stream(f);
    fault::reached("rewrite.closed");
    reopen_data_stream(f, "rb+");
    fault::reached("rewrite.reopened");

    FILE* s = *f.stream;
    const long record_size = static_cast<long>(size);
    auto read = std::make_unique<char[]>(size);
    while (read_block(read.get(), size, 1, s) == 1) {
        std::memcpy(scratch, read.get(), size);
        if (!match()) continue;
        long behind = std::ftell(s);
        std::fseek(s, behind - record_size, SEEK_SET);
        if (!write_bytes(s, record, size) || !flush_stream(s)) {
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
