#pragma once
// The four ways the screens read and change the five record files: scan, append, delete
// through SYSMAINT.TMP, rewrite in place. Written once for every record type.
#include <cstdio>
#include <functional>

#include "store/record_io.h"

namespace qv {

struct record_file {
    FILE** stream;         // the global handle, replaced when the file is reopened
    const char* relative;  // path under the root (paths.h)
    const char* title;     // the name in messages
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

// Scan: rewind, then read one record at a time into `into` until a read does not deliver a
// whole record. `visit` is called after each record and returns true to stop there.
// Returns true when the scan was stopped by `visit`, leaving the stream behind that record.
template <class R, class Visit>
bool scan_records(FILE* f, R& into, Visit&& visit) {
    std::rewind(f);
    while (read_record(f, into))
        if (visit()) return true;
    return false;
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
