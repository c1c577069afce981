#pragma once
// The four ways the screens read and change the five record files: scan, append, delete
// through SYSMAINT.TMP, rewrite in place. Written once for every record type.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "store/record_io.h"

namespace qv {

struct record_file {
    FILE** stream;           // the global handle, replaced when the file is reopened
    const char* relative;    // path under the root (paths.h)
    const char* title;       // the name in messages
    size_t record_size = 0;  // for the stream's buffer of whole records; 0: the default buffer
};

extern const record_file vendor_file;    // VENDOR.DAT, vendors
extern const record_file invitems_file;  // INVITEMS.DAT, items
extern const record_file categor_file;   // CATEGOR.DAT, categ
extern const record_file shipaddr_file;  // SHIPADDR.DAT, sadd
extern const record_file orderitm_file;  // ORDERITM.DAT, limbo_items

// The records a delete drops and a rewrite overwrites, and the look-ups find: element [1]
// has element [0]'s key, compared as exact texts.
bool same_category();  // legal_codes: cat
bool same_vendor();    // vends: name
bool same_ship_to();   // shipad: sname
bool same_product();   // prods: vend_code
// ORDERITM.DAT has no key: a fresh predicate that is true for the i_number-th record it sees.
std::function<bool()> at_item_number();

namespace scan_detail {

// Leaves the stream right behind the first `offset` bytes of the file.
void stop_at(FILE* f, long offset);

// Rewinds, then hands `look` the file's whole records a block at a time (R*, count); `look`
// answers the index of the record the scan stops at, or the count to go on. True when it
// stopped, leaving the stream behind that record; a read that does not deliver a whole record
// ends the scan like the end of the file. `last` receives the last record read, untouched
// when there was none.
template <class R, class Look>
bool scan_blocks(FILE* f, R& last, Look&& look) {
    std::rewind(f);
    const size_t capacity = records_per_block(sizeof(R));
    // Eight spare bytes: scan_for_text loads a word at a member near the end of a record.
    std::unique_ptr<char[]> bytes(new char[capacity * sizeof(R) + 8]);
    R* block = reinterpret_cast<R*>(bytes.get());
    long start = 0;
    size_t got;
    while ((got = read_block(block, sizeof(R), capacity, f)) > 0) {
        const size_t at = look(block, got);
        if (at < got) {
            stop_at(f, start + static_cast<long>((at + 1) * sizeof(R)));
            return true;
        }
        std::memcpy(&last, &block[got - 1], sizeof(R));
        if (got < capacity) break;
        start += static_cast<long>(got * sizeof(R));
    }
    return false;
}

// `r` as a read delivers it into `into`: every text terminated within its bytes.
template <class R>
void deliver(const R& r, R& into) {
    R copy;
    std::memcpy(&copy, &r, sizeof r);
    terminate_texts(copy);
    std::memcpy(&into, &copy, sizeof copy);
}

}  // namespace scan_detail

// Scan: rewind, then read one record at a time into `into` until a read does not deliver a
// whole record. `visit` is called after each record and returns true to stop there.
// Returns true when the scan was stopped by `visit`, leaving the stream behind that record.
// The file is read in blocks of records; each is copied into `into` before its visit.
template <class R, class Visit>
bool scan_records(FILE* f, R& into, Visit&& visit) {
    R unused;
    return scan_detail::scan_blocks(f, unused, [&](const R* block, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            scan_detail::deliver(block[i], into);
            if (visit()) return i;
        }
        return count;
    });
}

// The scan above stopping at the first record whose text `member` is exactly `key`, with the
// same outcome (the record in `into`, or the file's last record when none matched; the stream
// where that scan leaves it), but comparing each key where it lies in the block.
template <class R, size_t n>
bool scan_for_text(FILE* f, R& into, char (R::*member)[n], const char* key) {
    // A text longer than a member can hold matches none.
    const size_t length = strnlen(key, n);
    // Up to eight bytes of the key compared as one word first (the blocks have room behind
    // their last record for the load).
    const size_t head = length < 8 ? length : 8;
    uint64_t key_head = 0;
    std::memcpy(&key_head, key, head);
    const uint64_t mask = head == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * head)) - 1;
    R last;
    bool seen = false;
    bool stopped = scan_detail::scan_blocks(f, last, [&](const R* block, size_t count) {
        seen = true;
        if (length == n) return count;
        for (size_t i = 0; i < count; ++i) {
            const char* text = block[i].*member;
            uint64_t text_head;
            std::memcpy(&text_head, text, 8);
            if ((text_head & mask) != key_head) continue;
            // A text filling its member is cut at its last byte when read.
            if (std::memcmp(text, key, length) == 0 && (length == n - 1 || text[length] == '\0')) {
                scan_detail::deliver(block[i], into);
                return i;
            }
        }
        return count;
    });
    if (!stopped && seen) scan_detail::deliver(last, into);
    return stopped;
}

// Append: seek to the end, write the record, flush it to disk. A failed write ends the
// program with "Error Writing  -->  TITLE" before anyone is told it was stored.
void append_bytes(const record_file& f, const void* record, size_t size);
template <class R>
void append_record(const record_file& f, const R& record) {
    append_bytes(f, &record, sizeof record);
}

// Delete: every record for which `victim` (which looks at `scratch`, the file's element [1])
// answers true is dropped; the others keep their order. SYSMAINT.TMP receives the remaining
// records and stays on disk; the data file is replaced by rename, so a failure at any step
// leaves it whole. The global stream is open again afterwards.
void delete_bytes(const record_file& f, void* scratch, size_t size, const std::function<bool()>& victim);
template <class R>
void delete_records(const record_file& f, R& scratch, const std::function<bool()>& victim) {
    delete_bytes(f, &scratch, sizeof(R), [&] {
        terminate_texts(scratch);
        return victim();
    });
}

// A whole new content for a record file (deletes, sorts): the global stream is closed
// (fatal 26), the file replaced by rename with what `write` puts into the stream it is given
// (safe_file.h), and the stream opened again at the end (fatal 6).
void replace_records(const record_file& f, const std::function<bool(FILE*)>& write);

// Rewrite in place: close and reopen "rb+", then overwrite every record for which `match`
// (looking at `scratch`) answers true with `record`; the scan runs to the end; flushed.
void rewrite_bytes(const record_file& f, void* scratch, const void* record, size_t size,
                   const std::function<bool()>& match);
template <class R>
void rewrite_records(const record_file& f, R& scratch, const R& record, const std::function<bool()>& match) {
    rewrite_bytes(f, &scratch, &record, sizeof(R), [&] {
        terminate_texts(scratch);
        return match();
    });
}

}  // namespace qv
