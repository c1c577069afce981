/*
 * Reads the stored tables back as the bytes of data files. read_records streams one record table
 * to a visitor in blocks, while write_scratch_root writes a whole root into a new temporary
 * directory. Both work inside one read-only REPEATABLE READ transaction, so what they read belongs
 * to a single snapshot. Record tables come through COPY; number lists, PO headers and PO lines
 * come through cursors, which exist just as long as that transaction. Failures of the database are
 * kept apart from failures of the files by the `unread` flag.
 */
#include "store/db_blocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "store/data_set.h"
#include "store/db_rows.h"
#include "store/paths.h"

namespace qv::db {

namespace {

// The rows fetched at a time: memory stays flat in the size of a table.
constexpr int fetch_rows = 10000;

// A query's rows read through a named cursor of the open transaction, a batch at a time.
class cursor {
  public:
    // Read a cursor either with fetch(), a batch at a time, or with next(), a row at a time.
    // fetch() leaves at_ on row 0, so a next() after it would skip that row.
    cursor(connection& c, const char* name) : c_(c), name_(name) {}
    bool open(const std::string& select, std::string& why) {
        if (c_.exec(("DECLARE " + name_ + " NO SCROLL CURSOR FOR " + select).c_str())) return true;
        why = c_.error();
        return false;
    }
    // The next batch of rows into batch(); false at the end, or with `why` set (failed()).
    bool fetch(std::string& why) {
        if (done_) return false;
        batch_ = c_.run(("FETCH " + std::to_string(fetch_rows) + " FROM " + name_).c_str());
        at_ = 0;
        if (!batch_.ok()) {
            why = c_.error();
            failed_ = done_ = true;
            return false;
        }
        // A short batch is the last one, which saves a round trip: 25000 rows come as 10000, 10000
        // and 5000. With exactly 20000 a third FETCH comes back empty and gives false.
        done_ = batch_.rows() < fetch_rows;
        return batch_.rows() > 0;
    }
    // The next row, batch().get(at(), ...); false as fetch.
    bool next(std::string& why) {
        // at_ starts at -1 over an empty batch, so the first call falls through to fetch(). False
        // means the end or an error; callers tell them apart with failed().
        if (++at_ < batch_.rows()) return true;
        if (!fetch(why)) return false;
        at_ = 0;
        return true;
    }
    const result& batch() const { return batch_; }
    int at() const { return at_; }
    bool failed() const { return failed_; }

  private:
    connection& c_;
    std::string name_;
    result batch_;
    int at_ = -1;
    bool done_ = false, failed_ = false;
};

// Calls `f(layout, record size)` for the record file `relative`; false when it is none.
template <class F>
bool with_table(const char* relative, F&& f) {
    // Made a string so that names are compared by their text and not by pointer. False is also
    // what `f` may answer, so a caller that must know an unknown name has to note whether `f` ran.
    const std::string r = relative;
    if (r == categor_dat) return f(layout<cat_code>(), sizeof(cat_code));
    if (r == vendor_dat) return f(layout<struct vendor>(), sizeof(struct vendor));
    if (r == invitems_dat) return f(layout<inventory>(), sizeof(inventory));
    if (r == shipaddr_dat) return f(layout<ship_to>(), sizeof(ship_to));
    if (r == orderitm_dat) return f(layout<ordered>(), sizeof(ordered));
    return false;
}

// The table's records in file order, a block at a time, in the open transaction: COPY streams
// them, so that the server sends while the records are taken.
bool record_blocks(connection& c, const table_layout& l, size_t size, record_visit visit, std::string& why) {
    // One buffer of 10000 records, filled and handed over again and again; a visitor must be done
    // with the bytes when it returns.
    std::string block(static_cast<size_t>(fetch_rows) * size, '\0');
    size_t n = 0;
    bool bad = false, stopped = false;
    const std::string sql = "COPY (SELECT " + l.column_list() + " FROM " + l.table + " ORDER BY pos) TO STDOUT";
    const bool copied = c.copy_out(sql.c_str(), [&](std::string_view row) {
        // The assignment makes this return false, so copy_out drops the remaining rows. copy_out
        // itself still succeeds then, which is why `bad` is tested separately below.
        if (!record_from_copy(row, l, &block[n * size], why)) return !(bad = true);
        if (++n < static_cast<size_t>(fetch_rows)) return true;
        // The visitor answers how many records it took; fewer than it was given ends the reading.
        // That is a stop it asked for and not an error, so the function still returns true.
        stopped = visit(block.data(), n) < n;
        n = 0;
        return !stopped;
    });
    if (!copied) {
        why = c.error();
        return false;
    }
    if (bad) return false;
    // The rest that did not fill a block: 25000 records make two full blocks and one of 5000. When
    // n is 0, as for an empty table, there is no call. The answer is not needed, since nothing
    // follows.
    if (!stopped && n) visit(block.data(), n);
    return true;
}

// A file of the scratch root, written once and not synced: the root lasts as long as the check.
class scratch_file {
  public:
    // Errors stick: after a failed open or write, later writes do nothing and close() reports the
    // first error. Callers may therefore ignore what write() returns, as long as they check
    // close().
    explicit scratch_file(std::string path) : path_(std::move(path)) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) error_ = errno;
    }
    ~scratch_file() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool write(const void* bytes, size_t size) {
        // write() may take only part of the bytes, so the loop goes on from where it stopped; an
        // interrupted call is simply tried again.
        for (const char* at = static_cast<const char*>(bytes); size && !error_;) {
            const ssize_t n = ::write(fd_, at, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A write of 0 bytes sets no errno, so an error is supplied; error_ must be
                // nonzero for the failure to be seen.
                error_ = n < 0 ? errno : ENOSPC;
                break;
            }
            at += n;
            size -= static_cast<size_t>(n);
        }
        return !error_;
    }
    // True when every write went through; otherwise `why` names the file and the error.
    bool close(std::string& why) {
        // Closing can itself report a failed write, but does not replace an earlier error. fd_ is
        // reset so that the destructor does not close the descriptor a second time.
        if (fd_ >= 0 && ::close(fd_) != 0 && !error_) error_ = errno;
        fd_ = -1;
        if (error_) why = path_ + ": " + std::strerror(error_);
        return !error_;
    }

  private:
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
};

// Fills the scratch root at `root` from the open snapshot, in the order read_data_set reads.
class root_writer {
  public:
    // Keeps references, `root` included, so the caller's variables must outlive the writer.
    root_writer(connection& c, const std::string& root, bool& unread, std::string& why)
        : c_(c), root_(root), unread_(unread), why_(why) {}

    bool write() {
        // The parent comes first. mkdir fails on a directory that exists, so the root must not be
        // there yet.
        for (const std::string& dir : {root_, root_ + "/data", root_ + "/purch"})
            if (mkdir(dir.c_str(), 0777) != 0) return written(false, dir + ": " + std::strerror(errno));
        for (const char* relative : {categor_dat, vendor_dat, invitems_dat, shipaddr_dat, orderitm_dat})
            if (!records(relative)) return false;
        return numbers("new_po", newpurch_idx) && numbers("printed_po", porders_idx) && pos() && counter_and_port();
    }

  private:
    // For failures of the files: sets the reason and leaves unread_ alone.
    bool written(bool ok, const std::string& why) {
        if (!ok) why_ = why;
        return ok;
    }
    // For failures of the database: sets the flag and returns false, so that it can end a return
    // statement. The reason must already be in why_.
    bool unreadable() {
        unread_ = true;
        return false;
    }

    bool records(const char* relative) {
        scratch_file f(root_ + "/" + relative);
        return with_table(relative, [&](const table_layout& l, size_t size) {
            // A failed write makes the visitor answer 0, which stops the reading while
            // record_blocks still returns true. The error comes out of f.close() below, which is
            // checked first so that a full disk is not reported as a database failure.
            const bool read = record_blocks(
                c_, l, size,
                [&](const void* records, size_t count) -> size_t { return f.write(records, count * size) ? count : 0; },
                why_);
            std::string failed;
            if (!f.close(failed)) return written(false, failed);
            return read || unreadable();
        });
    }

    bool numbers(const char* table, const char* relative) {
        scratch_file f(root_ + "/" + relative);
        cursor rows(c_, "qv_numbers");
        if (!rows.open(std::string("SELECT number FROM ") + table + " ORDER BY pos", why_)) return unreadable();
        std::vector<float> block;
        while (rows.fetch(why_)) {
            // Sized to each batch, because the last one may be shorter and its bytes are written
            // whole.
            block.resize(static_cast<size_t>(rows.batch().rows()));
            for (size_t i = 0; i < block.size(); ++i) block[i] = real_of(rows.batch().get(static_cast<int>(i), 0));
            f.write(block.data(), block.size() * sizeof(float));
        }
        // The cursor must be closed here: the second list declares the same name in the same
        // transaction.
        if (rows.failed() || !c_.exec("CLOSE qv_numbers")) return why_ = c_.error(), unreadable();
        std::string failed;
        return f.close(failed) || written(false, failed);
    }

    // Each PO's file, its header records and then its lines: the two tables side by side.
    bool pos() {
        cursor docs(c_, "qv_documents"), lines(c_, "qv_lines");
        if (!docs.open("SELECT number, " + po_header_columns() + " FROM po_document ORDER BY number", why_) ||
            !lines.open(
                "SELECT number, " + layout<struct line>().column_list() + " FROM po_line ORDER BY number, line_no",
                why_))
            return unreadable();
        bool line_ahead = lines.next(why_);
        std::string bytes;
        while (docs.next(why_)) {
            stored_po po;
            po.number = real_of(docs.batch().get(docs.at(), 0));
            if (!po_header_from(docs.batch(), docs.at(), 1, po, why_)) return unreadable();
            bytes.clear();
            if (po.has_header) {
                bytes.append(reinterpret_cast<const char*>(&po.posting), sizeof po.posting);
                bytes.append(reinterpret_cast<const char*>(&po.vendor), sizeof po.vendor);
                bytes.append(reinterpret_cast<const char*>(&po.ship), sizeof po.ship);
            }
            // Both are in number order: the lines of this PO come next.
            for (; line_ahead && real_of(lines.batch().get(lines.at(), 0)) == po.number;
                 line_ahead = lines.next(why_)) {
                struct line l;
                if (!record_from(lines.batch(), lines.at(), 1, l, why_)) return unreadable();
                // Lines of a PO without header records are read past, to move the cursor on, but
                // not written, so its file stays empty.
                if (po.has_header) bytes.append(reinterpret_cast<const char*>(&l), sizeof l);
            }
            // A failed fetch ends the loop above just as the last line does; without this test the
            // PO's file would be written short.
            if (lines.failed()) return unreadable();
            char name[64];
            // No decimals in the name: 1042 gives /purch/1042.PUR.
            std::snprintf(name, sizeof name, "/purch/%.0f.PUR", static_cast<double>(po.number));
            scratch_file f(root_ + name);
            f.write(bytes.data(), bytes.size());
            std::string failed;
            if (!f.close(failed)) return written(false, failed);
        }
        if (docs.failed() || lines.failed()) return unreadable();
        return (c_.exec("CLOSE qv_documents") && c_.exec("CLOSE qv_lines")) || (why_ = c_.error(), unreadable());
    }

    bool counter_and_port() {
        // Each subquery gives NULL when its table has no row, so one row always comes back and can
        // be tested with null().
        result r = c_.run("SELECT (SELECT next_po FROM po_counter), (SELECT port FROM printer_port)");
        if (!r.ok()) return why_ = c_.error(), unreadable();
        // Both files are created before the values are looked at, so that a missing value leaves
        // an empty file, which is how a root says it has none.
        scratch_file counter(root_ + "/" + postart_dat), port(root_ + "/" + printer_cfg);
        if (!r.null(0, 0)) {
            const float n = real_of(r.get(0, 0));
            counter.write(&n, sizeof n);
        }
        if (!r.null(0, 1)) {
            const auto n = static_cast<int16_t>(std::atoi(r.get(0, 1)));
            port.write(&n, sizeof n);
        }
        std::string failed;
        return (counter.close(failed) && port.close(failed)) || written(false, failed);
    }

    connection& c_;
    const std::string& root_;
    bool& unread_;
    std::string& why_;
};

}  // namespace

bool read_records(connection& c, const char* relative, record_visit visit, std::string& why) {
    transaction t(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    if (!t.begun()) {
        why = c.error();
        return false;
    }
    // with_table answers false both for a name it does not know and for a failed read; this flag
    // keeps the reason of a failed read from being overwritten.
    bool known = false;
    const bool read = with_table(relative, [&](const table_layout& l, size_t size) {
        known = true;
        return record_blocks(c, l, size, visit, why);
    });
    if (!known) why = std::string(relative) + " holds no records";
    // `why` is set from the connection just when the commit fails; after a failed read the
    // destructor rolls back instead.
    return read && (t.commit() || (why = c.error(), false));
}

bool write_scratch_root(connection& c, std::string& root, bool& unread, std::string& why) {
    unread = false;
    // A writable array, since mkdtemp puts the name it chose in place of the X's. The root goes
    // one level below, because root_writer makes that directory itself.
    char scratch[] = "/tmp/quorvane-check.XXXXXX";
    if (!mkdtemp(scratch)) {
        why = std::strerror(errno);
        return false;
    }
    root = std::string(scratch) + "/root";
    transaction t(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    bool ok = t.begun() ? root_writer(c, root, unread, why).write() : (why = c.error(), unread = true, false);
    if (ok && !t.commit()) {
        why = c.error();
        // Sets `unread` and makes ok false in one step: a snapshot whose commit was not confirmed
        // counts as a database failure.
        ok = !(unread = true);
    }
    // On failure the whole temporary directory goes, and the error_code form keeps a failed
    // removal from throwing. On success it stays, and removing it is left to the caller.
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
    return ok;
}

}  // namespace qv::db
