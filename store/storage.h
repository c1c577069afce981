#pragma once
// The one way the program reads and changes its stored data: the five record sets, the two
// lists of PO numbers, the PO counter, the printer port, the stored POs, and the two jobs that
// change several of them at once. One store is chosen at start (use_store); the flat files of
// the data root are the default. A failure the program cannot go on from ends it inside the
// store, through fatal.h, with the stored thing's name in capitals and its exit status, as the
// flat files always have ("Error Writing  -->  VENDOR.DAT"), before anything is confirmed.
// The outcomes a screen shows (a key already there, a record gone) are returned.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "store/function_ref.h"
#include "store/mail_records.h"
#include "store/po_files.h"
#include "store/records.h"

namespace qv {

// The five record sets; in the flat store each is one data file.
enum class record_set : uint8_t {
    categories,     // CATEGOR.DAT, cat_code, keyed by cat
    vendors,        // VENDOR.DAT, vendor, keyed by name
    ship_to,        // SHIPADDR.DAT, ship_to, keyed by sname
    products,       // INVITEMS.DAT, inventory, keyed by vend_code
    pending_items,  // ORDERITM.DAT, ordered: no key, a record is reached by its position
};

// The name of a set in messages.
inline constexpr const char* set_titles[] = {"CATEGOR.DAT", "VENDOR.DAT", "SHIPADDR.DAT", "INVITEMS.DAT",
                                             "ORDERITM.DAT"};
constexpr const char* title_of(record_set set) { return set_titles[static_cast<int>(set)]; }

// The set of each record type.
template <class R>
constexpr record_set set_of() {
    if constexpr (std::is_same_v<R, cat_code>) return record_set::categories;
    if constexpr (std::is_same_v<R, struct vendor>) return record_set::vendors;
    if constexpr (std::is_same_v<R, ship_to>) return record_set::ship_to;
    if constexpr (std::is_same_v<R, inventory>) return record_set::products;
    static_assert(std::is_same_v<R, cat_code> || std::is_same_v<R, struct vendor> || std::is_same_v<R, ship_to> ||
                  std::is_same_v<R, inventory> || std::is_same_v<R, ordered>);
    return record_set::pending_items;
}

// The records a keyed operation means: those whose text member at `offset` (a char[size]) is
// exactly `text`, compared within the member as a read leaves it; with size 0, the
// `position`th record in file order (from 1).
struct record_key {
    uint16_t offset = 0;
    uint16_t size = 0;
    const char* text = nullptr;
    int position = 0;
};

// The key "member `member` of an R is `text`".
template <class R, size_t n>
record_key key_of(char (R::*member)[n], const char* text) {
    static const R probe{};
    const auto at = reinterpret_cast<const char*>(&(probe.*member)) - reinterpret_cast<const char*>(&probe);
    return record_key{static_cast<uint16_t>(at), static_cast<uint16_t>(n), text, 0};
}
inline record_key position_key(int position) { return record_key{0, 0, nullptr, position}; }

// True when the text member `key` names in `record` (raw bytes, terminated or not) is its text.
inline bool text_matches(const char* record, const record_key& key) {
    const char* text = record + key.offset;
    const size_t length = strnlen(key.text, key.size);
    // A text filling its member is cut at its last byte when read; a longer key matches none.
    return length < key.size && std::memcmp(text, key.text, length) == 0 &&
           (length == key.size - 1u || text[length] == '\0');
}

// What a change of a record set came to.
enum class outcome : uint8_t {
    done,
    exists,     // add: a record with the key is there already; nothing written
    not_found,  // remove, rewrite: no record has the key; nothing changed
};

// The two lists of PO numbers.
enum class po_list : uint8_t {
    unprinted,  // NEWPURCH.IDX: generated, not yet printed
    printed,    // PORDERS.IDX: printed, in order
};

// The three things sending POs by mail keeps (mail_records.h).
enum class mail_kept : uint8_t {
    contacts,  // each vendor's contact
    mailed,    // the POs handed to the mail system
    handoffs,  // the marks of hand-offs begun, not known to have ended
};

// What looking for a stored PO found.
enum class po_read : uint8_t {
    found,
    absent,      // no PO of that number is stored
    unreadable,  // there, but it could not be read (errno says why)
};

// Gets a block of whole records in file order (`count` of the set's type, terminated or not);
// answers the index of the record to stop at, or `count` to go on.
using block_visit = function_ref<size_t(const void* records, size_t count)>;

// Records lent where they lie (a data file mapped), for reading in any order while this lives.
// Their texts are as stored: a text may fill its member without a NUL.
struct lent_records {
    virtual ~lent_records() = default;
    const void* records = nullptr;
    size_t count = 0;
};

class storage {
  public:
    virtual ~storage() = default;

    // At start: finishes or rolls back a job cut short, opens the sets and loads the start-up
    // state (printer_port, current_po, entered_items, and select[1] as the last pending item).
    virtual void open() = 0;
    // At the end of the program.
    virtual void close() = 0;
    // On a signal's way out: whatever is open is closed, without any message.
    virtual void close_quietly() = 0;

    // Hands every record of `set` to `visit` in file order, a block at a time; true when the
    // visitor stopped.
    virtual bool scan(record_set set, block_visit visit) = 0;
    // The first record `key` means, into `into` (texts terminated); false when none does,
    // `into` then holding the set's last record (untouched when it is empty), as a scan of
    // the whole set leaves it.
    virtual bool find(record_set set, const record_key& key, void* into) = 0;
    // How many whole records the set holds.
    virtual long count(record_set set) = 0;
    // Every whole record of `set` lent in place, the stream left where a scan of all of them
    // leaves it; null where the store cannot lend them (the caller scans instead).
    virtual std::unique_ptr<lent_records> lend(record_set) { return nullptr; }
    // Appends `record`; durable when it returns.
    virtual outcome append(record_set set, const void* record) = 0;
    // Appends `record` unless a record with `key` is there (exists): the check and the
    // append in one.
    virtual outcome add(record_set set, const record_key& key, const void* record) = 0;
    // Drops every record `key` means, the others keeping their order (not_found when none
    // does); `scratch` (the set's element [1]) holds each record as it is looked at.
    virtual outcome remove(record_set set, const record_key& key, void* scratch) = 0;
    // Overwrites every record `key` means with `record`, in place (not_found when none does);
    // `scratch` as for remove.
    virtual outcome rewrite(record_set set, const record_key& key, const void* record, void* scratch) = 0;
    // The whole set as bytes, in file order: its records, then any part of a record a file
    // ends with. False when it could not be read to the end.
    virtual bool read_all(record_set set, std::string& bytes) = 0;
    // The whole set replaced by `bytes` (read_all's records in the order wanted, and its
    // tail), all or nothing.
    virtual void replace_all(record_set set, const void* bytes, size_t size) = 0;

    // Every number of `list` in order; a list never written is empty. False when it exists
    // but cannot be read.
    virtual bool read_list(po_list list, std::vector<float>& numbers) = 0;
    // The counter the next generation numbers from (the starting-number screen's), durable.
    virtual void write_counter(float counter) = 0;
    // The printer port (0 none, 1 LPT1, 2 LPT2) kept for the next start, durable.
    virtual void write_port(int port) = 0;

    // PO `number` into `po` (po_complete says whether it was whole).
    virtual po_read read_po(float number, po_document& po) = 0;
    // Where PO `number` is kept, for messages (the flat store: its file's path).
    virtual std::string po_place(float number) = 0;
    // The numbers of the stored POs, in no particular order.
    virtual std::vector<float> stored_pos() = 0;
    // The lines a PDF document heads each PO with, as one text (empty when there are none).
    virtual std::string company_text() = 0;

    // Before a generation looks at the pending items and the counter: a store shared by
    // several clerks takes them for this generation (the globals then hold them as stored
    // now); false when another clerk's generation holds them. The flat files need nothing.
    virtual bool prepare_generation() { return true; }
    // The generation screen is left: whatever prepare_generation took and no commit used is
    // given back.
    virtual void end_generation() {}

    // A generation: `vendors` are the vendors that get a PO, `numbers` the numbers it will
    // hand out; noted so that one cut short leaves no PO behind.
    virtual void begin_generation(const std::vector<struct vendor>& vendors, const std::vector<float>& numbers) = 0;
    // PO `number` created empty, before its ship-to address is asked for.
    virtual void create_po(float number) = 0;
    // The PO created last written whole: its three header records and its lines.
    virtual void write_po(const purchase& posting, const struct vendor& v, const ship_to& s,
                          const std::vector<struct line>& lines) = 0;
    // ESC at the first PO: the PO created last stays as it is (empty), the note goes.
    virtual void abandon_generation() = 0;
    // Every PO written: `numbers` listed as unprinted, the counter set to `next`, the pending
    // items emptied, all as one.
    virtual void commit_generation(const std::vector<float>& numbers, float next) = 0;

    // A print run that reached the printer whole: `numbers` move from the unprinted list to
    // the printed one, as one.
    virtual void commit_printing(const std::vector<float>& numbers) = 0;

    // For a command, which reads without open(): every record of `set` as stored now, in
    // order, a block at a time as scan gives them; a set never written holds none. False with
    // `error` (the place and why) when it cannot be read to the end.
    virtual bool read_records(record_set set, block_visit visit, std::string& error) = 0;

    // For a command: the bytes the set's records take as stored now (the flat files: the data
    // file's size, which may end in the part of a record a write cut short); 0 when never
    // written, -1 when it cannot be told.
    virtual long long stored_size(record_set) { return -1; }
    // For a command: every whole number of `list` as stored now, in order, and in `torn` the
    // bytes of the part of one it ends with; a list never written is empty. False with
    // `error` (the place and why) when it cannot be read.
    virtual bool read_numbers(po_list list, std::vector<float>& numbers, size_t& torn, std::string& error);
    // For a command: the stored bytes of PO `number` (the flat store's file layout); absent
    // or unreadable (errno says why) as read_po.
    virtual po_read read_po_bytes(float number, std::string& bytes);
    // For a command holding the lock: `set` replaced whole by the records written to the
    // staged set, all or nothing at its commit (a store without files has none: nullptr; it
    // appends in one transaction).
    virtual std::unique_ptr<class staged_set> stage_set(record_set set);
    // For a command, on a store that gives no staged set: `records` (whole records of the
    // set) appended after the others in one transaction, all or nothing; false with `error`
    // when any is refused (a key another clerk stored meanwhile) or nothing could be written.
    virtual bool append_all(record_set set, const std::string& records, std::string& error);
    // The same, the records given a block at a time as they come (the database: sent as they
    // come, in the one transaction); nothing is stored unless the appender's commit succeeds.
    virtual std::unique_ptr<class appended_set> stage_append(record_set set);

    // Where `kept` is kept, for messages (the flat store: its file's path).
    virtual std::string mail_place(mail_kept kept) = 0;
    // True when anything of `kept` was ever stored (the flat store: its file exists).
    virtual bool mail_stored(mail_kept kept) = 0;
    // Every vendor's contact, in the order stored; nothing stored is none. Entries that are
    // not sound are left out and listed in `problems`. False with `error` when unreadable.
    virtual bool read_contacts(std::vector<contact>& out, std::vector<tsv_problem>& problems, std::string& error) = 0;
    // The contacts replaced whole by `all`, in that order, all or nothing; false with `error`.
    virtual bool replace_contacts(const std::vector<contact>& all, std::string& error) = 0;
    // Every PO recorded as mailed, oldest first; problems and failure as for read_contacts.
    virtual bool read_mailed(std::vector<mail_entry>& out, std::vector<tsv_problem>& problems, std::string& error) = 0;
    // `entry.po` recorded as mailed, after the others (an earlier record of it dropped),
    // durable on return; false with `error`, nothing changed (also when the record holds
    // entries that are not sound: they would be lost).
    virtual bool record_mailed(const mail_entry& entry, std::string& error) = 0;
    // Every hand-off mark, oldest first; problems and failure as for read_contacts.
    virtual bool read_handoffs(std::vector<mail_entry>& out, std::vector<tsv_problem>& problems,
                               std::string& error) = 0;
    // A hand-off of `entry.po` begun: marked, after the others (an earlier mark of it
    // dropped), durable on return. Marks of POs recorded as mailed go at the same time (their
    // hand-offs ended). False with `error`, nothing changed.
    virtual bool mark_handoff(const mail_entry& entry, std::string& error) = 0;
    // The hand-off of `po` ended: its mark taken off, with the marks of POs recorded as
    // mailed, durable on return. False with `error`, nothing changed.
    virtual bool clear_handoff(long po, std::string& error) = 0;
};

// A set being rewritten for a command, a block of records at a time (the flat files: a new
// file beside the set's, which takes its name at commit; every step passes the fault seam).
class staged_set {
  public:
    virtual ~staged_set() = default;
    // False with errno when the records have nowhere to go (nothing was begun).
    virtual bool begun() const = 0;
    // Where the records go until the commit, and the set's place, for messages.
    virtual const std::string& temp_place() const = 0;
    virtual const std::string& place() const = 0;
    // Appends bytes after those written before; false once any write failed.
    virtual bool write(const void* bytes, size_t size) = 0;
    // Makes the records written the set's, durably; `step` names the stop points
    // (STEP.written, STEP.renamed). False with errno; nothing changed unless renamed() (then
    // only making the change durable failed).
    virtual bool commit(const char* step) = 0;
    virtual bool renamed() const = 0;
};

// Records appended to a set for a command (storage::stage_append), all or nothing: gone
// without commit(), it leaves the set as it was.
class appended_set {
  public:
    virtual ~appended_set() = default;
    // Whole records after those written before; a failure is kept for commit().
    virtual void write(const void* bytes, size_t size) = 0;
    // Every record written stored after the set's others, as append_all; false with `error`.
    virtual bool commit(std::string& error) = 0;
};

// The names the commands give a set's and a list's data in messages (the flat store's files,
// relative to the root: "data/vendor.dat", "porders.idx").
const char* file_name_of(record_set set);
const char* file_name_of(po_list list);

// The store chosen at start (the flat files unless use_store chose another).
storage& store();
// Chooses the store; before open().
void use_store(std::unique_ptr<storage> chosen);
// The flat files of the data root.
std::unique_ptr<storage> make_flat_store();

// A record of a block as a read delivers it into `into`: every text terminated.
template <class R>
void deliver_record(const R& r, R& into) {
    R copy;
    std::memcpy(&copy, &r, sizeof r);
    terminate_texts(copy);
    std::memcpy(&into, &copy, sizeof copy);
}

// Scan: each record of R's set in turn into `into`, then `visit()`, which answers true to stop
// there. True when it stopped.
template <class R, class Visit>
bool scan_records(R& into, Visit&& visit) {
    return store().scan(set_of<R>(), [&](const void* records, size_t count) -> size_t {
        const R* block = static_cast<const R*>(records);
        for (size_t i = 0; i < count; ++i) {
            deliver_record(block[i], into);
            if (visit()) return i;
        }
        return count;
    });
}

// Find: the first R whose `member` is `text`, into `into` (see storage::find).
template <class R, size_t n>
bool find_record(R& into, char (R::*member)[n], const char* text) {
    return store().find(set_of<R>(), key_of(member, text), &into);
}

}  // namespace qv
