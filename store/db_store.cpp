// The database store: the storage interface over the purchasing tables (db_schema.sql).
// Every operation is one transaction. A connection lost before a change was sent to be
// committed is made again and the operation run again once; one lost while committing, or
// not back, ends the program with the set's "Error Writing" (or "Error Reading") message and
// status 40: nothing is confirmed that was not committed.
#include "store/db_store.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

#include "store/code_page.h"
#include "store/db.h"
#include "store/db_blocks.h"
#include "store/db_data_set.h"
#include "store/db_rows.h"
#include "store/db_schema.h"
#include "store/fatal.h"
#include "store/globals.h"
#include "store/mail_records.h"
#include "store/record_type.h"

namespace qv {

namespace {

using db::real_of;
using db::result;

const db::table_layout& layout_of(record_set set) {
    return with_type(set, []<class R>(std::type_identity<R>) -> const db::table_layout& { return db::layout<R>(); });
}

// A real[] parameter holding `numbers`.
std::string real_array(const std::vector<float>& numbers) {
    std::string list = "{";
    for (float n : numbers) list += (list.size() > 1 ? "," : "") + db::real_text(n);
    return list + "}";
}

// The rows of a scan fetched at a time: memory stays flat in the size of a set.
constexpr int scan_batch = 10000;

class database_store final : public storage {
  public:
    explicit database_store(std::unique_ptr<db::connection> c) : c_(std::move(c)) {}

    void open() override {
        read_state("POSTART.DAT", [&] {
            result r = c_->run("SELECT (SELECT port FROM printer_port), (SELECT next_po FROM po_counter)");
            if (!r.ok()) return false;
            printer_port = r.null(0, 0) ? 0 : std::atoi(r.get(0, 0));
            current_po = r.null(0, 1) ? 0 : real_of(r.get(0, 1));
            return true;
        });
        const long pending = count(record_set::pending_items);
        if (pending > 0) {
            with_last(record_set::pending_items, &select[1]);
            entered_items += static_cast<int>(pending);
        }
    }

    void close() override { end_open_work(); }
    // On a signal's way out nothing is sent: the server rolls back whatever was open when
    // the connection closes with the process.
    void close_quietly() override {}

    bool scan(record_set set, block_visit visit) override {
        end_print_run();
        const db::table_layout& l = layout_of(set);
        const size_t size = record_size(set);
        const std::string sql = "SELECT pos, " + l.column_list() + " FROM " + l.table +
                                " WHERE pos > $1 ORDER BY pos LIMIT " + std::to_string(scan_batch);
        std::string last = "0";
        std::string block;
        bool stopped = false;
        for (;;) {
            result r;
            read_state(title_of(set), [&] {
                r = c_->run(sql.c_str(), {last.c_str()});
                return r.ok();
            });
            const int rows = r.rows();
            if (rows == 0) break;
            block.assign(static_cast<size_t>(rows) * size, '\0');
            for (int i = 0; i < rows; ++i) decode(r, i, 1, l, &block[static_cast<size_t>(i) * size], set);
            last = r.get(rows - 1, 0);
            const size_t at = visit(block.data(), static_cast<size_t>(rows));
            if (at < static_cast<size_t>(rows)) {
                stopped = true;
                break;
            }
            if (rows < scan_batch) break;
        }
        return stopped;
    }

    bool find(record_set set, const record_key& key, void* into) override {
        end_print_run();
        const db::table_layout& l = layout_of(set);
        bool found = false;
        read_state(title_of(set), [&] {
            result r;
            if (key.size == 0) {
                const std::string offset = std::to_string(std::max(key.position - 1, 0));
                r = c_->run(
                    ("SELECT " + l.column_list() + " FROM " + l.table + " ORDER BY pos OFFSET $1 LIMIT 1").c_str(),
                    {offset.c_str()});
                if (key.position < 1 && r.ok()) r = result();
            } else if (storable(key)) {
                const std::string text = key_text(key);
                r = c_->run(("SELECT " + l.column_list() + " FROM " + l.table + " WHERE " + key_column(l, key) +
                             " = $1 ORDER BY pos LIMIT 1")
                                .c_str(),
                            {text.c_str()});
            }
            if (r.raw() && !r.ok()) return false;
            found = r.rows() > 0;
            if (found) decode(r, 0, 0, l, into, set);
            return true;
        });
        if (!found) with_last(set, into);
        return found;
    }

    long count(record_set set) override {
        end_print_run();
        long n = 0;
        read_state(title_of(set), [&] {
            result r = c_->run((std::string("SELECT count(*) FROM ") + layout_of(set).table).c_str());
            if (!r.ok()) return false;
            n = std::atol(r.get(0, 0));
            return true;
        });
        return n;
    }

    outcome append(record_set set, const void* record) override {
        // The keys are unique in the tables: the clerk who commits second is told it exists.
        return insert(set, record);
    }

    // The key is the table's unique column: the check and the append are the one INSERT.
    outcome add(record_set set, const record_key&, const void* record) override { return insert(set, record); }

    outcome remove(record_set set, const record_key& key, void* scratch) override {
        end_open_work();
        const db::table_layout& l = layout_of(set);
        bool removed = false;
        change(title_of(set), [&] {
            if (!wait_for_generation(set)) return false;
            result r;
            if (key.size == 0) {
                const std::string offset = std::to_string(key.position - 1);
                r = c_->run((std::string("DELETE FROM ") + l.table + " WHERE pos = (SELECT pos FROM " + l.table +
                             " ORDER BY pos OFFSET $1 LIMIT 1)")
                                .c_str(),
                            {offset.c_str()});
            } else {
                const std::string text = key_text(key);
                r = c_->run((std::string("DELETE FROM ") + l.table + " WHERE " + key_column(l, key) + " = $1").c_str(),
                            {text.c_str()});
            }
            if (!r.ok()) return false;
            removed = std::atoi(PQcmdTuples(r.raw())) > 0;
            return true;
        });
        // As a delete through the scratch file leaves it: the set's last record.
        with_last(set, scratch);
        return removed ? outcome::done : outcome::not_found;
    }

    outcome rewrite(record_set set, const record_key& key, const void* record, void* scratch) override {
        end_open_work();
        const db::table_layout& l = layout_of(set);
        std::vector<std::string> values = db::values_of(l, record);
        std::string sql = std::string("UPDATE ") + l.table + " SET ";
        for (size_t i = 0; i < l.columns.size(); ++i)
            sql += std::string(i ? ", " : "") + l.columns[i].name + " = $" + std::to_string(i + 1) + cast(l.columns[i]);
        const std::string p = "$" + std::to_string(values.size() + 1);
        if (key.size == 0) {
            values.push_back(std::to_string(key.position - 1));
            sql += std::string(" WHERE pos = (SELECT pos FROM ") + l.table + " ORDER BY pos OFFSET " + p +
                   "::bigint LIMIT 1)";
        } else {
            values.push_back(key_text(key));
            sql += " WHERE " + key_column(l, key) + " = " + p;
        }
        std::vector<const char*> params;
        for (const auto& v : values) params.push_back(v.c_str());
        bool changed = false, taken = false;
        change(title_of(set), [&] {
            if (!wait_for_generation(set)) return false;
            result r = c_->run(sql.c_str(), params);
            if (!r.ok() && r.state() == db::unique_violation) {
                taken = true;
                return true;
            }
            if (!r.ok()) return false;
            changed = std::atoi(PQcmdTuples(r.raw())) > 0;
            return true;
        });
        with_last(set, scratch);
        if (taken) return outcome::exists;
        return changed ? outcome::done : outcome::not_found;
    }

    bool read_all(record_set set, std::string& bytes) override {
        bytes.clear();
        const size_t size = record_size(set);
        scan(set, [&](const void* records, size_t count) -> size_t {
            bytes.append(static_cast<const char*>(records), count * size);
            return count;
        });
        return true;
    }

    void replace_all(record_set set, const void* bytes, size_t size) override {
        end_open_work();
        // The set's rows take the order of the records given, by key; a row added by another
        // clerk meanwhile keeps its place after them, one removed meanwhile stays removed.
        const db::table_layout& l = layout_of(set);
        const size_t record = record_size(set);
        const db::column& key = l.columns[key_index(set)];
        std::string keys;
        for (size_t at = 0; at + record <= size; at += record) {
            std::string text;
            append_utf8(text, static_cast<const char*>(bytes) + at + key.offset, key.size);
            db::copy_field(keys, text, '\t');
            db::copy_field(keys, std::to_string(at / record), '\n');
        }
        const std::string t = l.table, k = key.name;
        change(title_of(set), [&] {
            return c_->exec(("LOCK TABLE " + t + " IN SHARE ROW EXCLUSIVE MODE").c_str()) &&
                   c_->exec("CREATE TEMP TABLE new_order (key text, ord bigint) ON COMMIT DROP") &&
                   c_->copy_in("COPY new_order FROM STDIN", keys) &&
                   c_->exec(
                       ("WITH o AS (SELECT t.pos AS old, row_number() OVER (ORDER BY min(n.ord), t.pos) AS rn FROM " +
                        t + " t LEFT JOIN new_order n ON n.key = t." + k + " GROUP BY t.pos) UPDATE " + t +
                        " SET pos = -o.rn FROM o WHERE " + t + ".pos = o.old")
                           .c_str()) &&
                   c_->exec(("WITH base AS (SELECT nextval(pg_get_serial_sequence('" + t + "', 'pos')) AS b) UPDATE " +
                             t + " SET pos = base.b - pos FROM base")
                                .c_str()) &&
                   c_->exec(
                       ("SELECT setval(pg_get_serial_sequence('" + t + "', 'pos'), (SELECT max(pos) FROM " + t + "))")
                           .c_str());
        });
    }

    bool read_list(po_list list, std::vector<float>& numbers) override {
        numbers.clear();
        if (list == po_list::unprinted) {
            end_open_work();
            return claim_unprinted(numbers);
        }
        end_print_run();
        read_numbers("PORDERS.IDX", "SELECT number FROM printed_po ORDER BY pos", numbers);
        return true;
    }

    void write_counter(float counter) override {
        end_open_work();
        const std::string v = db::real_text(counter);
        change("POSTART.DAT", [&] { return c_->exec("UPDATE po_counter SET next_po = $1::real", {v.c_str()}); });
    }

    void write_port(int port) override {
        end_open_work();
        const std::string v = std::to_string(port);
        change("PRINTER.CFG", [&] { return c_->exec("UPDATE printer_port SET port = $1::smallint", {v.c_str()}); });
    }

    po_read read_po(float number, po_document& po) override {
        const std::string n = db::real_text(number);
        po_read got = po_read::absent;
        po = po_document{};
        read_state(po_place(number).c_str(), [&] {
            result doc = c_->run(
                ("SELECT " + db::layout<purchase>().column_list() + ", " + db::layout<struct vendor>().column_list() +
                 ", " + db::layout<ship_to>().column_list() + " FROM po_document WHERE number = $1::real")
                    .c_str(),
                {n.c_str()});
            result lines = c_->run(("SELECT " + db::layout<struct line>().column_list() +
                                    " FROM po_line WHERE number = $1::real ORDER BY line_no")
                                       .c_str(),
                                   {n.c_str()});
            if (!doc.ok() || !lines.ok()) return false;
            got = doc.rows() ? po_read::found : po_read::absent;
            if (!doc.rows() || doc.null(0, 0)) return true;
            const int vendor_at = static_cast<int>(db::layout<purchase>().columns.size());
            const int ship_at = vendor_at + static_cast<int>(db::layout<struct vendor>().columns.size());
            std::string why;
            po.got = {db::record_from(doc, 0, 0, po.posting, why), db::record_from(doc, 0, vendor_at, po.vendor, why),
                      db::record_from(doc, 0, ship_at, po.ship, why)};
            po.lines.resize(static_cast<size_t>(lines.rows()));
            for (int i = 0; i < lines.rows(); ++i) db::record_from(lines, i, 0, po.lines[static_cast<size_t>(i)], why);
            return true;
        });
        return got;
    }

    std::string po_place(float number) override {
        char text[64];
        std::snprintf(text, sizeof text, "PO %.0f", static_cast<double>(number));
        return text;
    }

    std::vector<float> stored_pos() override {
        end_print_run();
        std::vector<float> numbers;
        read_numbers("PURCH", "SELECT number FROM po_document", numbers);
        return numbers;
    }

    // The company lines are each machine's own, in its data directory.
    std::string company_text() override { return make_flat_store()->company_text(); }

    // A generation is one transaction on one snapshot, from the screen's first look at the
    // pending items to its commit. One clerk generates at a time (an advisory lock, given up
    // with the transaction, also when the clerk's program dies); the pending items it takes
    // and the counter are locked for it, while the other clerks look up, add and order on.
    bool prepare_generation() override {
        end_open_work();
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Session locks taken before the snapshot: one generation at a time, and the other
            // clerks' edits and deletes of pending items done before it or waiting after it.
            result held = c_->run("SELECT pg_try_advisory_lock(hashtext('quorvane generation'))");
            if (!held.ok()) {
                if (!c_->alive() && c_->reconnect()) continue;
                lost_reading("ORDERITM.DAT");
            }
            if (std::strcmp(held.get(0, 0), "t") != 0) return false;
            if (!c_->exec("SELECT pg_advisory_lock(hashtext('quorvane pending items'))") ||
                !c_->exec("BEGIN ISOLATION LEVEL REPEATABLE READ"))
                lost_reading("ORDERITM.DAT");
            result items = c_->run("SELECT count(*), coalesce(max(pos), 0) FROM ordered_item");
            result counter = c_->run("SELECT next_po FROM po_counter FOR UPDATE");
            if (!items.ok() || !counter.ok()) {
                // The counter was set between the snapshot and its lock: begin again.
                const bool serialization = counter.state() == "40001";
                c_->exec("ROLLBACK");
                release_generation();
                if (serialization) continue;
                lost_reading("ORDERITM.DAT");
            }
            generating_ = true;
            entered_items = std::atoi(items.get(0, 0));
            last_pending_ = items.get(0, 1);
            current_po = counter.rows() && !counter.null(0, 0) ? real_of(counter.get(0, 0)) : 0;
            return true;
        }
        lost_reading("ORDERITM.DAT");
    }

    void end_generation() override {
        if (!generating_) return;
        generating_ = false;
        forget_pos();
        c_->exec("ROLLBACK");
        release_generation();
    }

    void begin_generation(const std::vector<struct vendor>&, const std::vector<float>& numbers) override {
        if (numbers.empty()) return;
        if (!generating_ && !prepare_generation()) lost("POSTART.DAT");
        const std::string list = real_array(numbers);
        result r = c_->run(
            "SELECT EXISTS (SELECT 1 FROM po_document WHERE number = ANY($1::real[])) OR "
            "EXISTS (SELECT 1 FROM new_po WHERE number = ANY($1::real[])) OR "
            "EXISTS (SELECT 1 FROM printed_po WHERE number = ANY($1::real[]))",
            {list.c_str()});
        if (!r.ok()) lost("POSTART.DAT");
        // Another clerk generated from the same counter first: nothing of this one is written.
        if (std::strcmp(r.get(0, 0), "t") == 0) {
            end_generation();
            fatal("PO Numbers Already Used  -->  POSTART.DAT", db::status_database);
        }
    }

    // The POs of a generation are kept here as they are written and sent in two COPYs when
    // it commits (or, ESC at the first PO, the empty one alone): one transaction either way.
    void create_po(float number) override {
        current_ = number;
        if (!generating_) begin_generation({}, {number});
        const std::string n = db::real_text(number);
        // Until write_po fills it: a PO whose file was left empty.
        po_rows_pending_ = n + '\t';
        for (size_t i = 0; i < header_columns(); ++i)
            db::copy_null(po_rows_pending_, i + 1 == header_columns() ? '\n' : '\t');
    }

    void write_po(const purchase& posting, const struct vendor& v, const ship_to& s,
                  const std::vector<struct line>& lines) override {
        const std::string n = db::real_text(current_);
        db::copy_field(po_rows_, n, '\t');
        db::append_copy_fields(po_rows_, db::layout<purchase>(), &posting, true);
        db::append_copy_fields(po_rows_, db::layout<struct vendor>(), &v, true);
        db::append_copy_fields(po_rows_, db::layout<ship_to>(), &s, false);
        po_rows_pending_.clear();
        for (size_t k = 0; k < lines.size(); ++k) {
            db::copy_field(line_rows_, n, '\t');
            db::copy_field(line_rows_, std::to_string(k + 1), '\t');
            db::append_copy_fields(line_rows_, db::layout<struct line>(), &lines[k], false);
        }
    }

    void abandon_generation() override {
        // The empty first PO stays, as its file does in a data directory.
        if (generating_) {
            generating_ = false;
            if (!send_pos() || !commit()) lost(po_place(current_).c_str());
            release_generation();
        }
        forget_pos();
    }

    void commit_generation(const std::vector<float>& numbers, float next) override {
        if (!generating_ && !prepare_generation()) lost("NEWPURCH.IDX");
        generating_ = false;
        std::string rows;
        for (float n : numbers) db::copy_field(rows, db::real_text(n), '\n');
        const std::string counter = db::real_text(next);
        if (!send_pos() || (!rows.empty() && !c_->copy_in("COPY new_po (number) FROM STDIN", rows)) ||
            !c_->exec("UPDATE po_counter SET next_po = $1::real", {counter.c_str()}) ||
            !c_->exec("DELETE FROM ordered_item WHERE pos <= $1::bigint", {last_pending_.c_str()}) || !commit())
            lost("NEWPURCH.IDX");
        release_generation();
        forget_pos();
    }

    void commit_printing(const std::vector<float>& numbers) override {
        if (!in_print_) {
            if (!c_->exec("BEGIN")) lost("PORDERS.IDX");
        }
        in_print_ = false;
        const std::string list = real_array(numbers);
        // Only the numbers this run took off the new list are listed printed.
        if (!c_->exec("WITH taken AS (DELETE FROM new_po WHERE number = ANY($1::real[]) RETURNING pos, number) "
                      "INSERT INTO printed_po (number) SELECT number FROM taken ORDER BY pos",
                      {list.c_str()}) ||
            !commit())
            lost("PORDERS.IDX");
    }

    // One snapshot streamed (a generation's reads stay in its own); a connection lost before
    // any record was handed on is made again once.
    bool read_records(record_set set, block_visit visit, std::string&) override {
        end_print_run();
        if (generating_) {
            scan(set, visit);
            return true;
        }
        bool handed = false;
        const auto read = [&] {
            std::string why;
            return db::read_records(
                *c_, file_name_of(set),
                [&](const void* records, size_t count) -> size_t {
                    handed = true;
                    return visit(records, count);
                },
                why);
        };
        if (read() || (!handed && !c_->alive() && c_->reconnect() && read())) return true;
        lost_reading(title_of(set));
    }

    bool append_all(record_set set, const std::string& records, std::string& error) override {
        end_open_work();
        return db::append_records(*c_, file_name_of(set), records, error);
    }

    std::unique_ptr<appended_set> stage_append(record_set set) override {
        end_open_work();
        return db::append_stream(*c_, layout_of(set), record_size(set));
    }

    long long stored_size(record_set set) override {
        return static_cast<long long>(count(set)) * static_cast<long long>(record_size(set));
    }

    // Both lists as they are, the new one without claiming it for a print run.
    bool read_numbers(po_list list, std::vector<float>& numbers, size_t& torn, std::string&) override {
        torn = 0;
        const bool printed = list == po_list::printed;
        read_state(printed ? "PORDERS.IDX" : "NEWPURCH.IDX", [&] {
            result r = c_->run(printed ? "SELECT number FROM printed_po ORDER BY pos"
                                       : "SELECT number FROM new_po ORDER BY pos");
            if (!r.ok()) return false;
            numbers.clear();
            for (int i = 0; i < r.rows(); ++i) numbers.push_back(real_of(r.get(i, 0)));
            return true;
        });
        return true;
    }

    std::string mail_place(mail_kept kept) override { return std::string("the database's table ") + mail_table(kept); }

    bool mail_stored(mail_kept kept) override {
        const std::string sql = std::string("SELECT EXISTS (SELECT 1 FROM ") + mail_table(kept) + ")";
        result r = c_->run(sql.c_str());
        return r.ok() && std::strcmp(r.get(0, 0), "t") == 0;
    }

    bool read_contacts(std::vector<contact>& out, std::vector<tsv_problem>&, std::string& error) override {
        out.clear();
        result r = c_->run("SELECT vendor, name, emails FROM vendor_contact ORDER BY pos");
        if (!r.ok()) return failed(error);
        for (int i = 0; i < r.rows(); ++i) {
            contact k{r.get(i, 0), r.get(i, 1), {}};
            const std::string emails = r.get(i, 2);
            for (size_t at = 0; at < emails.size();) {
                const size_t end = std::min(emails.find('\n', at), emails.size());
                k.emails.push_back(emails.substr(at, end - at));
                at = end + 1;
            }
            out.push_back(std::move(k));
        }
        return true;
    }

    bool replace_contacts(const std::vector<contact>& all, std::string& error) override {
        db::transaction t(*c_);
        if (!t.begun() || !c_->exec("DELETE FROM vendor_contact")) return failed(error);
        for (const contact& k : all) {
            std::string emails;
            for (const std::string& e : k.emails) emails += (emails.empty() ? "" : "\n") + e;
            if (!c_->exec("INSERT INTO vendor_contact (vendor, name, emails) VALUES ($1, $2, $3)",
                          {k.vendor.c_str(), k.name.c_str(), emails.c_str()}))
                return failed(error);
        }
        return t.commit() || failed(error);
    }

    bool read_mailed(std::vector<mail_entry>& out, std::vector<tsv_problem>&, std::string& error) override {
        return read_entries("mailed_po", out, error);
    }

    bool record_mailed(const mail_entry& entry, std::string& error) override {
        const std::string po = std::to_string(entry.po);
        db::transaction t(*c_);
        return (t.begun() && c_->exec("DELETE FROM mailed_po WHERE po = $1::integer", {po.c_str()}) &&
                insert_entry("mailed_po", entry) && t.commit()) ||
               failed(error);
    }

    bool read_handoffs(std::vector<mail_entry>& out, std::vector<tsv_problem>&, std::string& error) override {
        return read_entries("mail_handoff", out, error);
    }

    bool mark_handoff(const mail_entry& entry, std::string& error) override {
        const std::string po = std::to_string(entry.po);
        db::transaction t(*c_);
        return (t.begun() && drop_ended_handoffs(po) && insert_entry("mail_handoff", entry) && t.commit()) ||
               failed(error);
    }

    bool clear_handoff(long po, std::string& error) override {
        const std::string number = std::to_string(po);
        db::transaction t(*c_);
        return (t.begun() && drop_ended_handoffs(number) && t.commit()) || failed(error);
    }

  private:
    static const char* mail_table(mail_kept kept) {
        switch (kept) {
        case mail_kept::contacts: return "vendor_contact";
        case mail_kept::mailed: return "mailed_po";
        case mail_kept::handoffs: break;
        }
        return "mail_handoff";
    }

    bool failed(std::string& error) {
        error = "the database: " + c_->error();
        return false;
    }

    bool read_entries(const char* table, std::vector<mail_entry>& out, std::string& error) {
        out.clear();
        const std::string sql = std::string("SELECT po, sent_at, message_id, sent_to FROM ") + table + " ORDER BY pos";
        result r = c_->run(sql.c_str());
        if (!r.ok()) return failed(error);
        for (int i = 0; i < r.rows(); ++i)
            out.push_back({std::atol(r.get(i, 0)), r.get(i, 1), r.get(i, 2), r.get(i, 3)});
        return true;
    }

    bool insert_entry(const char* table, const mail_entry& e) {
        const std::string po = std::to_string(e.po);
        const std::string sql = std::string("INSERT INTO ") + table +
                                " (po, sent_at, message_id, sent_to) VALUES ($1::integer, $2, $3, $4)";
        return c_->exec(sql.c_str(), {po.c_str(), e.when.c_str(), e.message_id.c_str(), e.to.c_str()});
    }

    // The mark of `po` and those of POs recorded as mailed (their hand-offs ended).
    bool drop_ended_handoffs(const std::string& po) {
        return c_->exec("DELETE FROM mail_handoff WHERE po = $1::integer OR po IN (SELECT po FROM mailed_po)",
                        {po.c_str()});
    }

    static size_t header_columns() {
        return db::layout<purchase>().columns.size() + db::layout<struct vendor>().columns.size() +
               db::layout<ship_to>().columns.size();
    }

    // The POs this generation wrote, and the one created and not yet written, into the tables.
    bool send_pos() {
        const std::string docs = po_rows_ + po_rows_pending_;
        const std::string header = db::layout<purchase>().column_list() + ", " +
                                   db::layout<struct vendor>().column_list() + ", " +
                                   db::layout<ship_to>().column_list();
        return (docs.empty() || c_->copy_in(("COPY po_document (number, " + header + ") FROM STDIN").c_str(), docs)) &&
               (line_rows_.empty() || c_->copy_in(("COPY po_line (number, line_no, " +
                                                   db::layout<struct line>().column_list() + ") FROM STDIN")
                                                      .c_str(),
                                                  line_rows_));
    }
    // An edit or delete of a pending item waits while a generation holds the pending items.
    bool wait_for_generation(record_set set) {
        return set != record_set::pending_items ||
               c_->exec("SELECT pg_advisory_xact_lock_shared(hashtext('quorvane pending items'))");
    }
    void release_generation() {
        c_->exec(
            "SELECT pg_advisory_unlock(hashtext('quorvane pending items')), "
            "pg_advisory_unlock(hashtext('quorvane generation'))");
    }
    void forget_pos() {
        po_rows_.clear();
        po_rows_pending_.clear();
        line_rows_.clear();
    }

    // The numbers on the new list that no other print run holds, held by this run until it
    // commits (or until the next operation, when the run did not reach the printer).
    bool claim_unprinted(std::vector<float>& numbers) {
        if (!c_->exec("BEGIN")) {
            if (!c_->reconnect() || !c_->exec("BEGIN")) lost_reading("NEWPURCH.IDX");
        }
        in_print_ = true;
        result r = c_->run("SELECT number FROM new_po ORDER BY pos FOR UPDATE SKIP LOCKED");
        if (!r.ok()) lost_reading("NEWPURCH.IDX");
        for (int i = 0; i < r.rows(); ++i) numbers.push_back(real_of(r.get(i, 0)));
        return true;
    }

    // A print run that never committed gives its numbers back (reads within a generation
    // stay in its snapshot).
    void end_print_run() {
        if (in_print_) {
            in_print_ = false;
            c_->exec("ROLLBACK");
        }
    }
    // Before a change: the same, and a generation left open (its screen gone without
    // end_generation) given back.
    void end_open_work() {
        end_generation();
        end_print_run();
    }

    outcome insert(record_set set, const void* record) {
        end_open_work();
        const db::table_layout& l = layout_of(set);
        std::vector<std::string> values = db::values_of(l, record);
        std::string sql = std::string("INSERT INTO ") + l.table + " (" + l.column_list() + ") VALUES (";
        for (size_t i = 0; i < values.size(); ++i)
            sql += std::string(i ? ", " : "") + "$" + std::to_string(i + 1) + cast(l.columns[i]);
        sql += ") ON CONFLICT DO NOTHING";
        std::vector<const char*> params;
        for (const auto& v : values) params.push_back(v.c_str());
        bool inserted = false;
        change(title_of(set), [&] {
            result r = c_->run(sql.c_str(), params);
            if (!r.ok()) return false;
            inserted = std::atoi(PQcmdTuples(r.raw())) > 0;
            return true;
        });
        return inserted ? outcome::done : outcome::exists;
    }

    static std::string cast(const db::column& c) {
        return c.type == db::kind::text ? "::text" : c.type == db::kind::int16 ? "::smallint" : "::real";
    }

    static bool storable(const record_key& key) { return strnlen(key.text, key.size) < key.size; }

    static std::string key_text(const record_key& key) {
        std::string s;
        append_utf8(s, key.text, key.size);
        return s;
    }

    static std::string key_column(const db::table_layout& l, const record_key& key) {
        for (const db::column& c : l.columns)
            if (c.offset == key.offset) return c.name;
        return l.columns.front().name;
    }

    static size_t key_index(record_set set) {
        switch (set) {
        case record_set::products: return 2;
        case record_set::pending_items: return 2;
        default: return 0;
        }
    }

    void decode(const result& r, int row, int first, const db::table_layout& l, void* into, record_set set) {
        std::string why;
        if (!db::record_from(r, row, first, l, into, why))
            fatal((std::string("Error Reading  -->  ") + title_of(set)).c_str(), db::status_database);
    }

    // The set's last record into `into`, untouched when the set is empty.
    void with_last(record_set set, void* into) {
        const db::table_layout& l = layout_of(set);
        read_state(title_of(set), [&] {
            result r =
                c_->run(("SELECT " + l.column_list() + " FROM " + l.table + " ORDER BY pos DESC LIMIT 1").c_str());
            if (!r.ok()) return false;
            if (r.rows()) decode(r, 0, 0, l, into, set);
            return true;
        });
    }

    bool commit() {
        result r = c_->run("COMMIT");
        return r.ok() && std::strcmp(PQcmdStatus(r.raw()), "COMMIT") == 0;
    }

    // A read: run again once on a new connection when the old one was lost (not within a
    // generation, whose snapshot would be gone).
    void read_state(const char* title, const std::function<bool()>& body) {
        if (body()) return;
        if (!generating_ && !c_->alive() && c_->reconnect() && body()) return;
        lost_reading(title);
    }

    // The PO numbers `sql` selects, in its order, into `numbers`, read as read_state reads.
    void read_numbers(const char* title, const char* sql, std::vector<float>& numbers) {
        read_state(title, [&] {
            result r = c_->run(sql);
            if (!r.ok()) return false;
            numbers.clear();
            for (int i = 0; i < r.rows(); ++i) numbers.push_back(real_of(r.get(i, 0)));
            return true;
        });
    }

    // A change as one transaction; run again once on a new connection when the connection
    // was lost before the COMMIT was sent.
    void change(const char* title, const std::function<bool()>& body) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (attempt && (c_->alive() || !c_->reconnect())) break;
            if (!c_->exec("BEGIN")) continue;
            if (!body()) {
                c_->exec("ROLLBACK");
                continue;
            }
            // Refused by the tables (a key taken): nothing to commit.
            if (PQtransactionStatus(c_->raw()) == PQTRANS_INERROR) {
                c_->exec("ROLLBACK");
                return;
            }
            if (commit()) return;
            break;  // the COMMIT went out: whether it took cannot be known
        }
        lost(title);
    }

    [[noreturn]] void lost(const char* title) {
        fatal((std::string("Error Writing  -->  ") + title).c_str(), db::status_database);
    }
    [[noreturn]] void lost_reading(const char* title) {
        fatal((std::string("Error Reading  -->  ") + title).c_str(), db::status_database);
    }

    std::unique_ptr<db::connection> c_;
    bool generating_ = false;  // a generation's transaction is open
    bool in_print_ = false;
    float current_ = 0;
    std::string last_pending_ = "0";
    std::string po_rows_, po_rows_pending_, line_rows_;  // a generation's POs, as COPY rows
};

}  // namespace

std::unique_ptr<storage> make_database_store(const std::string& conninfo, bool init, std::string& why) {
    auto c = db::connection::connect(conninfo, why);
    if (!c) return nullptr;
    if (init ? !db::ensure_schema(*c, why) : !db::schema_ready(*c, why)) return nullptr;
    return std::make_unique<database_store>(std::move(c));
}

}  // namespace qv
