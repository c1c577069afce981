/*
 * Moves whole sets of records between memory and PostgreSQL: reading runs ordered SELECTs inside
 * one read-only transaction, and writing turns records into COPY text sent inside one transaction.
 * The layouts of db_rows give both directions their columns, so a record goes out and comes back
 * in the same column order. The helpers that read and copy single tables begin no transaction of
 * their own and rely on their caller's. Appending goes through table_append, which opens its
 * transaction at the first block and must be committed to keep anything.
 */
#include "store/db_data_set.h"

#include <charconv>
#include <cstring>
#include <memory>

#include "store/db_rows.h"
#include "store/fault.h"
#include "store/paths.h"

namespace qv::db {

namespace {

// The tables whose rows count as data. any_rows asks them for any row and write_data_set locks
// them; po_counter and printer_port are named apart in both places because a row there counts as
// data when its value is not NULL.
const char* const data_tables[] = {"category",     "vendor",      "product", "ship_to",
                                   "ordered_item", "po_document", "new_po",  "printed_po"};

// Builds one SELECT of EXISTS terms joined by OR, so the answer is a single boolean: 1 for data, 0
// for none, -1 when the query failed and the connection holds the error.
int any_rows(connection& c) {
    std::string sql = "SELECT ";
    for (const char* t : data_tables) {
        // "SELECT " is 7 characters long, so the text is longer than that from the second table
        // on, and the first gets no OR before it.
        if (sql.size() > 7) sql += " OR ";
        sql += std::string("EXISTS (SELECT 1 FROM ") + t + ")";
    }
    sql +=
        " OR EXISTS (SELECT 1 FROM po_counter WHERE next_po IS NOT NULL)"
        " OR EXISTS (SELECT 1 FROM printer_port WHERE port IS NOT NULL)";
    result r = c.run(sql.c_str());
    if (!r.ok()) return -1;
    // PostgreSQL's text form of a boolean is "t" or "f".
    return std::strcmp(r.get(0, 0), "t") == 0 ? 1 : 0;
}

// The rows' order by pos becomes the vector's order. After a failure `into` may be partly filled,
// so its content counts only when this returns true.
template <class R>
bool read_table(connection& c, std::vector<R>& into, std::string& why) {
    const table_layout& l = layout<R>();
    const std::string sql = "SELECT " + l.column_list() + " FROM " + l.table + " ORDER BY pos";
    result r = c.run(sql.c_str());
    if (!r.ok()) {
        why = c.error();
        return false;
    }
    into.resize(static_cast<size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i)
        if (!record_from(r, i, 0, into[static_cast<size_t>(i)], why)) return false;
    return true;
}

bool read_numbers(connection& c, const char* table, std::vector<float>& into, std::string& why) {
    const std::string sql = std::string("SELECT number FROM ") + table + " ORDER BY pos";
    result r = c.run(sql.c_str());
    if (!r.ok()) {
        why = c.error();
        return false;
    }
    into.resize(static_cast<size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i) {
        const char* v = r.get(i, 0);
        std::from_chars(v, v + std::strlen(v), into[static_cast<size_t>(i)]);
    }
    return true;
}

bool read_pos(connection& c, std::vector<stored_po>& into, std::string& why) {
    result docs = c.run(("SELECT number, " + po_header_columns() + " FROM po_document ORDER BY number").c_str());
    result lines = c.run(
        ("SELECT number, " + layout<struct line>().column_list() + " FROM po_line ORDER BY number, line_no").c_str());
    if (!docs.ok() || !lines.ok()) {
        why = c.error();
        return false;
    }
    int at = 0;
    for (int i = 0; i < docs.rows(); ++i) {
        stored_po po;
        po.number = real_of(docs.get(i, 0));
        if (!po_header_from(docs, i, 1, po, why)) return false;
        // Both lists are in number order: the lines of this PO come next.
        for (; at < lines.rows() && real_of(lines.get(at, 0)) == po.number; ++at) {
            struct line l;
            if (!record_from(lines, at, 1, l, why)) return false;
            po.lines.push_back(l);
        }
        into.push_back(std::move(po));
    }
    return true;
}

// The COPY names the layout's columns and not pos, so the table's default supplies pos. An empty
// vector sends nothing and counts as success.
template <class R>
bool copy_table(connection& c, const std::vector<R>& records, std::string& why) {
    if (records.empty()) return true;
    const table_layout& l = layout<R>();
    std::string rows;
    rows.reserve(records.size() * sizeof(R));
    for (const R& r : records) append_copy_fields(rows, l, &r, false);
    const std::string sql = std::string("COPY ") + l.table + " (" + l.column_list() + ") FROM STDIN";
    if (!c.copy_in(sql.c_str(), rows)) {
        why = std::string(l.table) + ": " + c.error();
        return false;
    }
    return true;
}

bool copy_numbers(connection& c, const char* table, const std::vector<float>& numbers, std::string& why) {
    if (numbers.empty()) return true;
    std::string rows;
    for (float n : numbers) copy_field(rows, real_text(n), '\n');
    if (!c.copy_in((std::string("COPY ") + table + " (number) FROM STDIN").c_str(), rows)) {
        why = std::string(table) + ": " + c.error();
        return false;
    }
    return true;
}

// Gathers document rows and line rows in two texts during one pass, because each COPY fills a
// single table. The same number text goes into both, so the float read back from a line equals its
// document's and read_pos can match them.
bool copy_pos(connection& c, const std::vector<stored_po>& pos, std::string& why) {
    if (pos.empty()) return true;
    std::string docs, lines;
    // 8 columns of purchase, 7 of vendor and 6 of ship_to make 21, the number of NULLs a PO
    // without a header needs after its number.
    const size_t header_columns =
        layout<purchase>().columns.size() + layout<struct vendor>().columns.size() + layout<ship_to>().columns.size();
    for (const stored_po& po : pos) {
        const std::string number = real_text(po.number);
        copy_field(docs, number, '\t');
        if (po.has_header) {
            // The first two records end in a tab so that the row goes on; the ship-to record ends
            // it with a newline.
            append_copy_fields(docs, layout<purchase>(), &po.posting, true);
            append_copy_fields(docs, layout<struct vendor>(), &po.vendor, true);
            append_copy_fields(docs, layout<ship_to>(), &po.ship, false);
        } else {
            // po_header_from takes a NULL in the first of these columns as the sign of a missing
            // header. A PO with a header writes a number there, even if it is 0.
            for (size_t i = 0; i < header_columns; ++i) copy_null(docs, i + 1 == header_columns ? '\n' : '\t');
        }
        for (size_t i = 0; i < po.lines.size(); ++i) {
            copy_field(lines, number, '\t');
            // line_no counts from 1 within the PO and keeps the order of the vector, which
            // read_pos restores by sorting on it.
            copy_field(lines, std::to_string(i + 1), '\t');
            append_copy_fields(lines, layout<struct line>(), &po.lines[i], false);
        }
    }
    const std::string header = layout<purchase>().column_list() + ", " + layout<struct vendor>().column_list() + ", " +
                               layout<ship_to>().column_list();
    // Documents are sent before the lines that carry their numbers. The second COPY is left out
    // when no PO has a line.
    if (!c.copy_in(("COPY po_document (number, " + header + ") FROM STDIN").c_str(), docs) ||
        (!lines.empty() &&
         !c.copy_in(("COPY po_line (number, line_no, " + layout<struct line>().column_list() + ") FROM STDIN").c_str(),
                    lines))) {
        why = "po_document: " + c.error();
        return false;
    }
    return true;
}

// Records sent to their table as they come, with COPY in one transaction begun by the first.
class table_append final : public appended_set {
  public:
    // Keeps references to the connection and the layout, so both must outlive the appender. `size`
    // must be the size of the record type that `l` describes, as write steps through the bytes by
    // it.
    table_append(connection& c, const table_layout& l, size_t size)
        : c_(c), l_(l), size_(size), sql_(std::string("COPY ") + l.table + " (" + l.column_list() + ") FROM STDIN") {}
    // This body runs before the members are destroyed, so the COPY is ended while t_ still holds
    // its transaction.
    ~table_append() override {
        // Abandoned: the COPY fails, and the transaction rolls back as it goes.
        if (sending_) c_.copy_end("abandoned");
    }
    // Returns nothing: the first failure stays in why_, later blocks are then ignored, and commit
    // reports it. A block shorter than one record does nothing and begins no transaction.
    void write(const void* bytes, size_t size) override {
        if (!why_.empty() || size < size_) return;
        if (!t_) {
            t_ = std::make_unique<transaction>(c_);
            if (!t_->begun()) {
                why_ = c_.error();
                return;
            }
            // sending_ is set after the COPY has begun, so a failed begin leaves nothing for the
            // destructor to end.
            if (!c_.copy_begin(sql_.c_str())) return failed();
            sending_ = true;
        }
        rows_.clear();
        // Takes whole records: with a record of 10 bytes and a block of 25, those at 0 and 10 are
        // sent and the last 5 bytes are not.
        for (size_t at = 0; at + size_ <= size; at += size_)
            append_copy_fields(rows_, l_, static_cast<const char*>(bytes) + at, false);
        if (!c_.copy_put(rows_)) return failed();
        fault::reached("append.rows_sent");
    }
    // Succeeds without touching the database when no record was ever written. After an earlier
    // failure it ends nothing itself and leaves the COPY and the transaction to the destructor.
    bool commit(std::string& error) override {
        if (why_.empty() && t_) {
            // Cleared before copy_end, whatever that answers, so that the destructor does not end
            // the same COPY twice.
            sending_ = false;
            if (!c_.copy_end())
                failed();
            else if (!t_->commit())
                why_ = "not committed: " + c_.error();
        }
        error = why_;
        return why_.empty();
    }

  private:
    // The table name makes why_ non-empty even if the connection gives no text, and a non-empty
    // why_ is what stops further writes and the commit.
    void failed() { why_ = std::string(l_.table) + ": " + c_.error(); }

    connection& c_;
    const table_layout& l_;
    size_t size_;
    std::string sql_, rows_, why_;
    std::unique_ptr<transaction> t_;
    bool sending_ = false;
};

template <class R>
bool append_as(connection& c, const std::string& records, std::string& why) {
    table_append out(c, layout<R>(), sizeof(R));
    out.write(records.data(), records.size());
    return out.commit(why);
}

}  // namespace

// Matches the name against the five record files by content; any other name is refused before the
// database is touched.
bool append_records(connection& c, const char* relative, const std::string& records, std::string& why) {
    const std::string r = relative;
    if (r == categor_dat) return append_as<cat_code>(c, records, why);
    if (r == vendor_dat) return append_as<struct vendor>(c, records, why);
    if (r == invitems_dat) return append_as<inventory>(c, records, why);
    if (r == shipaddr_dat) return append_as<ship_to>(c, records, why);
    if (r == orderitm_dat) return append_as<ordered>(c, records, why);
    why = std::string(relative) + " holds no records";
    return false;
}

std::unique_ptr<appended_set> append_stream(connection& c, const table_layout& l, size_t record_size) {
    return std::make_unique<table_append>(c, l, record_size);
}

// The answer has three values, and -1 also converts to true, so a caller must test for a negative
// one before taking it as a yes. `why` is set for -1 alone.
int holds_data(connection& c, std::string& why) {
    const int found = any_rows(c);
    if (found < 0) why = c.error();
    return found;
}

namespace {

// Everything, or with `records` false all but the five record tables, as one snapshot.
bool read_snapshot(connection& c, data_set& set, bool records, std::string& why) {
    // At this level all the statements below see the same snapshot. At READ COMMITTED each would
    // see its own, and a PO stored between two of them could show up in one list and not in the
    // other.
    transaction t(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    if (!t.begun()) {
        why = c.error();
        return false;
    }
    if ((records && (!read_table(c, set.categories, why) || !read_table(c, set.vendors, why) ||
                     !read_table(c, set.products, why) || !read_table(c, set.ship_tos, why) ||
                     !read_table(c, set.ordered_items, why))) ||
        !read_numbers(c, "new_po", set.new_pos, why) || !read_numbers(c, "printed_po", set.printed_pos, why) ||
        !read_pos(c, set.pos, why))
        return false;
    // Scalar subqueries give one row even when a table is empty, with NULL for the missing value,
    // so row 0 can be read without a check.
    result counter = c.run("SELECT (SELECT next_po FROM po_counter), (SELECT port FROM printer_port)");
    if (!counter.ok()) {
        why = c.error();
        return false;
    }
    set.has_counter = !counter.null(0, 0);
    if (set.has_counter) set.counter = real_of(counter.get(0, 0));
    set.has_port = !counter.null(0, 1);
    if (set.has_port) set.port = static_cast<int16_t>(std::atoi(counter.get(0, 1)));
    return t.commit() || (why = c.error(), false);
}

}  // namespace

bool read_data_set(connection& c, data_set& set, std::string& why) { return read_snapshot(c, set, true, why); }

bool read_po_data(connection& c, data_set& set, std::string& why) { return read_snapshot(c, set, false, why); }

bool write_data_set(connection& c, const data_set& set, bool& refused, std::string& why) {
    refused = false;
    transaction t(c);
    if (!t.begun()) {
        why = c.error();
        return false;
    }
    // No clerk writes while the tables are filled; readers go on.
    std::string lock = "LOCK TABLE po_counter, printer_port";
    // Locking the filled tables together, before any is looked at, keeps the check below true
    // until the commit. EXCLUSIVE mode conflicts with other writers and with itself, but not with
    // a plain SELECT.
    for (const char* table : data_tables) lock += std::string(", ") + table;
    if (!c.exec((lock + " IN EXCLUSIVE MODE").c_str())) {
        why = c.error();
        return false;
    }
    // Asked after the lock is held; asked before it, another session could store rows between the
    // answer and the copy.
    const int found = any_rows(c);
    if (found != 0) {
        refused = found > 0;
        why = found > 0 ? "the database already holds data" : c.error();
        return false;
    }
    if (!copy_table(c, set.categories, why) || !copy_table(c, set.vendors, why) || !copy_table(c, set.products, why) ||
        !copy_table(c, set.ship_tos, why) || !copy_table(c, set.ordered_items, why) ||
        !copy_numbers(c, "new_po", set.new_pos, why) || !copy_numbers(c, "printed_po", set.printed_pos, why) ||
        !copy_pos(c, set.pos, why))
        return false;
    // Named strings, because the calls below take pointers into them. A counter or port the set
    // lacks goes as a null pointer instead.
    const std::string counter = real_text(set.counter), port = std::to_string(set.port);
    // UPDATE changes rows that exist and adds none, so both tables must already have their row.
    if (!c.exec("UPDATE po_counter SET next_po = $1::real", {set.has_counter ? counter.c_str() : nullptr}) ||
        !c.exec("UPDATE printer_port SET port = $1::smallint", {set.has_port ? port.c_str() : nullptr})) {
        why = c.error();
        return false;
    }
    fault::reached("copy.rows_sent");
    if (!t.commit()) {
        why = "the copy was not committed: " + c.error();
        return false;
    }
    return true;
}

}  // namespace qv::db
