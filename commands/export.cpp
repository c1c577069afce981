// quorvane export KIND: the records of one file, or the lines of the stored POs, as CSV (in
// the dialect a spreadsheet expects), JSON or a workbook. Reads only whole records, a block at
// a time, and takes no lock. An output file is written beside its name and takes it only when
// complete.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "commands/cli.h"
#include "commands/code_page.h"
#include "commands/command.h"
#include "commands/contact_rules.h"
#include "commands/data_bytes.h"
#include "commands/records_text.h"
#include "commands/stop_signals.h"
#include "commands/table_io.h"
#include "commands/xlsx_write.h"
#include "store/data_set.h"
#include "store/db_blocks.h"
#include "store/db_data_set.h"
#include "store/records.h"
#include "store/settings.h"
#include "store/staged_file.h"
#include "store/storage.h"

namespace qv::cmd {

namespace {

const char help[] =
    "Usage: quorvane export KIND [--format csv|json|xlsx] [-o FILE] [--po N|FROM-TO] [--root DIR]\n"
    "Write the records of one kind to standard output (or FILE) as CSV, JSON or a workbook.\n"
    "KIND is one of categories, vendors, products, ship-to, items (pending),\n"
    "pos (one row per PO line), printed, new (the PO numbers of the two lists), contacts.\n"
    "\n"
    "  -f, --format FORMAT  csv (default), json or xlsx (one sheet named after KIND: texts\n"
    "                       as text cells, so leading zeros stay)\n"
    "  -d, --delimiter SEP  csv: the separator, ',' (default) ';' or tab\n"
    "      --decimal-comma  csv: numbers with a decimal comma (3,50)\n"
    "      --encoding ENC   csv: utf-8 (default), cp1252 or latin1\n"
    "  -o, --output FILE    write to FILE instead of standard output (FILE is replaced\n"
    "                       only when the export is complete)\n"
    "      --po N|FROM-TO   pos: the POs numbered N, or FROM to TO (default: every PO\n"
    "                       listed as new or printed)\n"
    "      --root DIR       the data root (default: ~/purchase)\n"
    "      --database URI   the records of a PostgreSQL database instead (read as one\n"
    "                       snapshot)\n"
    "  -h, --help           show this help and exit\n";

// `po_from` and `po_to` count only when `po_range` is set. `dialect_given` is set even when an
// option repeats a default, so parse() can refuse it for the other formats.
struct options {
    table_format format = table_format::csv;
    std::string output;
    std::string kind;
    bool po_range = false;
    long po_from = 0, po_to = 0;
    csv_dialect dialect;
    bool dialect_given = false;
};

// Above any character code, so that getopt_long's results for these two cannot be mistaken for a
// short option's letter.
constexpr int opt_decimal_comma = 1002, opt_encoding = 1003;

// The first 17 columns come from the head of a PO and repeat on each of its rows; the last 6, from
// "code" on, come from one line. export_po fills its row by position, so the order here and there
// must stay the same.
const std::vector<std::string> po_columns = {
    "po",          "order_date",   "ship_by",    "ordered_by",   "vendor",     "vendor_street",
    "vendor_city", "vendor_state", "vendor_zip", "vendor_phone", "vendor_fax", "ship_to",
    "ship_street", "ship_city",    "ship_state", "ship_zip",     "special",    "code",
    "description", "unit",         "quantity",   "price",        "total"};

// "100" gives 100 to 100; for "100-120" the first strtol stops at the dash and the second reads on
// behind it. Text left over, an empty argument, a negative start, a number too big for long and a
// range that runs backwards are refused, as is one of more than 1,000,000 numbers, since
// export_pos tries each number in turn.
bool parse_range(const char* text, options& o) {
    char* end;
    errno = 0;
    o.po_from = std::strtol(text, &end, 10);
    o.po_to = o.po_from;
    if (*end == '-') o.po_to = std::strtol(end + 1, &end, 10);
    o.po_range = true;
    return errno == 0 && *end == 0 && end != text && o.po_from >= 0 && o.po_to >= o.po_from &&
           o.po_to - o.po_from <= 999999;
}

// With --database, for the PO lists and the POs: those, read at the start as one snapshot.
const data_set* from_database = nullptr;
// With --database, for a kind of records: the connection their table is read from a block at
// a time (one snapshot); `tables_unread` when that read failed (said), which writes no file.
db::connection* from_tables = nullptr;
bool tables_unread = false;

// The records of `k`, a block of whole records at a time; a torn tail is reported and left out.
bool export_records(const cli& c, const record_kind& k, table_writer& w) {
    // Takes a size in bytes and gives the writer a count of records, so both readers below
    // multiply their count by the record size first.
    auto rows = [&](const char* block, size_t n) { w.records(k, block, n / k.size); };
    if (from_tables) {
        std::string why;
        tables_unread = !db::read_records(
            *from_tables, k.relative,
            [&](const void* records, size_t count) -> size_t {
                // Answering 0 records taken is how the reader is told to stop. run_export looks
                // for the signal before it looks at `tables_unread`, so the run ends as stopped by
                // the signal.
                if (stop_signals::caught()) return 0;
                rows(static_cast<const char*>(records), count * k.size);
                return count;
            },
            why);
        if (tables_unread) c.error("the database %s: %s", c.shown_database().c_str(), why.c_str());
        return !tables_unread;
    }
    std::string error;
    const bool ok = store().read_records(
        k.set,
        [&](const void* records, size_t count) -> size_t {
            if (stop_signals::caught()) return 0;
            rows(static_cast<const char*>(records), count * k.size);
            return count;
        },
        error);
    if (!ok) {
        c.error("%s", error.c_str());
        return false;
    }
    // With records of 100 bytes, a stored size of 1030 leaves a tail of 30. The tail is reported,
    // but the export still counts as good, as every whole record was written.
    if (const long long size = store().stored_size(k.set); size > 0 && size % static_cast<long long>(k.size))
        c.error("%s: a torn tail of %zu bytes was not exported", k.relative,
                static_cast<size_t>(size % static_cast<long long>(k.size)));
    return true;
}

// The numbers of a list, whole floats only; a torn tail is reported and left out.
bool read_numbers(const cli& c, po_list list, std::vector<float>& numbers) {
    if (from_database) {
        std::string bytes;
        if (!file_bytes_of(*from_database, file_name_of(list), bytes)) return false;
        // The division drops an unfinished number: 10 bytes hold two floats of 4 bytes, and the
        // last 2 bytes are not copied.
        numbers.resize(bytes.size() / sizeof(float));
        if (!numbers.empty()) std::memcpy(numbers.data(), bytes.data(), numbers.size() * sizeof(float));
        return true;
    }
    size_t torn = 0;
    std::string error;
    if (!store().read_numbers(list, numbers, torn, error)) {
        c.error("%s", error.c_str());
        return false;
    }
    // Reported only; the whole numbers were read, so the list still counts as read.
    if (torn) c.error("%s: a torn tail of %zu bytes was not exported", file_name_of(list), torn);
    return true;
}

bool export_numbers(const cli& c, po_list list, table_writer& w) {
    std::vector<float> numbers;
    if (!read_numbers(c, list, numbers)) return false;
    // One row is used again for every number, and since append_float adds to the text, it has to
    // be cleared each time.
    std::vector<std::string> row(1);
    for (float n : numbers) {
        row[0].clear();
        append_float(row[0], n);
        w.row(row);
    }
    return true;
}

// Two digits are a minimum, not a limit: 3, 9 and 98 give "03/09/98", while a year stored as 2004
// keeps its four digits. Three int16_t values need at most 20 characters with the slashes, so the
// buffer always holds them.
std::string date_text(int16_t m, int16_t d, int16_t y) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", m, d, y);
    return text;
}

// The field's size comes from its array type, so a caller cannot pass a wrong length, and a field
// whose size changes needs no change here.
template <size_t n>
std::string utf8(const char (&text)[n]) {
    std::string s;
    append_utf8(s, text, n);
    return s;
}

// One row per line of the PO file of `number`; false when it cannot be read or is not whole.
bool export_po(const cli& c, float number, table_writer& w) {
    std::string bytes;
    // Used in messages only: the place of the PO's file, or a general word when the bytes come
    // from the snapshot.
    const std::string path = from_database ? "the database" : store().po_place(number);
    if (from_database) {
        const stored_po* po = find_po(*from_database, number);
        if (!po) {
            c.error("PO %.0f: not in the database", number);
            return false;
        }
        // Made into the bytes of a PO file, so that the code below takes both origins apart in the
        // same way.
        bytes = po_file_bytes(*po);
    } else if (store().read_po_bytes(number, bytes) != po_read::found) {
        c.error("PO %.0f: cannot read %s: %s", number, path.c_str(), std::strerror(errno));
        return false;
    }
    // A PO is laid out as one purchase, one vendor and one ship_to, followed by as many line
    // records as fit in the rest.
    constexpr size_t head = sizeof(purchase) + sizeof(struct vendor) + sizeof(ship_to);
    if (bytes.size() < head) {
        // An empty PO gives no rows and is no failure; one that is cut short within its head is
        // reported and fails.
        if (!bytes.empty()) c.error("PO %.0f: %s is only %zu bytes, not exported", number, path.c_str(), bytes.size());
        return bytes.empty();
    }
    purchase p;
    struct vendor v;
    ship_to s;
    // Copied out piece by piece instead of pointing into the string, whose bytes need not be
    // aligned for these structures.
    std::memcpy(&p, bytes.data(), sizeof p);
    std::memcpy(&v, bytes.data() + sizeof p, sizeof v);
    std::memcpy(&s, bytes.data() + sizeof p + sizeof v, sizeof s);
    std::string po_number;
    append_float(po_number, number);
    // In the order of the first 17 names in po_columns. The number is the one asked for, not one
    // read from the bytes.
    const std::vector<std::string> header = {po_number,
                                             date_text(p.omon, p.oday, p.oyear),
                                             date_text(p.smon, p.sday, p.syear),
                                             utf8(p.originate),
                                             utf8(v.name),
                                             utf8(v.street),
                                             utf8(v.city),
                                             utf8(v.state),
                                             utf8(v.zip),
                                             utf8(v.phone),
                                             utf8(v.fax),
                                             utf8(s.sname),
                                             utf8(s.sstreet),
                                             utf8(s.scity),
                                             utf8(s.sstate),
                                             utf8(s.szip),
                                             utf8(s.special)};
    // If a line took 50 bytes, 120 bytes after the head would give two rows and a tail of 20. The
    // tail is reported without failing the PO.
    const size_t tail = (bytes.size() - head) % sizeof(line);
    if (tail) c.error("PO %.0f: a torn tail of %zu bytes was not exported", number, tail);
    // The head's values are put in once and stay; the loop overwrites only the cells behind them.
    // A PO with a head but no lines therefore writes no row.
    std::vector<std::string> row = header;
    row.resize(po_columns.size());
    for (size_t at = head; at + sizeof(line) <= bytes.size(); at += sizeof(line)) {
        line l;
        std::memcpy(&l, bytes.data() + at, sizeof l);
        size_t i = header.size();
        row[i++] = utf8(l.vend_c);
        row[i++] = utf8(l.i_des);
        row[i++] = utf8(l.u_m);
        row[i++] = std::to_string(l.q);
        // Holds the previous line's price, and append_float adds to what is there; the same goes
        // for the total below. The other cells are assigned and need no clearing.
        row[i].clear();
        append_float(row[i++], l.pr);
        row[i].clear();
        append_float(row[i++], l.t_l);
        w.row(row);
    }
    return true;
}

bool export_pos(const cli& c, const options& o, table_writer& w) {
    std::vector<float> chosen;
    bool ok = true;
    if (o.po_range) {
        // The numbers of the stored POs first, so that a wide range costs one listing; a name
        // such as 01005.PUR lists 1005, which is only chosen when its own file is there.
        std::unordered_set<float> stored;
        if (!from_database)
            for (float n : store().stored_pos()) stored.insert(n);
        std::string bytes;
        // Going through the numbers in order gives the rows in ascending order of PO. A file that
        // is there but cannot be read is chosen too, so that export_po reports it instead of it
        // being passed over in silence.
        for (long n = o.po_from; n <= o.po_to; ++n)
            if (from_database ? find_po(*from_database, static_cast<float>(n)) != nullptr
                              : stored.count(static_cast<float>(n)) > 0 &&
                                    store().read_po_bytes(static_cast<float>(n), bytes) != po_read::absent)
                chosen.push_back(static_cast<float>(n));
        // Gaps inside a range are normal and not mentioned; only a range without a single PO is an
        // error.
        if (chosen.empty()) {
            c.error("no PO file numbered %ld%s%s", o.po_from, o.po_to != o.po_from ? " to " : "",
                    o.po_to != o.po_from ? std::to_string(o.po_to).c_str() : "");
            ok = false;
        }
    } else {
        std::vector<float> printed, fresh;
        // When the printed list cannot be read the other is not tried. When only the second fails,
        // the POs of the first are still exported, and `ok` carries the failure to the exit
        // status.
        ok = read_numbers(c, po_list::printed, printed) && read_numbers(c, po_list::unprinted, fresh);
        // Printed POs come first, then the new ones, each in its list's order, and a number found
        // twice is exported once. NaN has to be kept out explicitly: it equals nothing, itself
        // included, so the search would never find it.
        for (const auto* list : {&printed, &fresh})
            for (float n : *list)
                if (std::isfinite(n) && std::find(chosen.begin(), chosen.end(), n) == chosen.end()) chosen.push_back(n);
    }
    // The call stands before `&& ok` so that it is made for each PO even after one has failed; the
    // other way round the first failure would skip the rest.
    for (float n : chosen) ok = export_po(c, n, w) && ok;
    return ok;
}

// Returns 0 to go on, -1 for the help, else the status of a usage error. Rules that join two
// options are tested after the loop, so the order in which they are typed does not matter.
int parse(cli& c, int argc, char** argv, options& o) {
    static const option longs[] = {{"format", required_argument, nullptr, 'f'},
                                   {"output", required_argument, nullptr, 'o'},
                                   {"po", required_argument, nullptr, 'p'},
                                   {"delimiter", required_argument, nullptr, 'd'},
                                   {"decimal-comma", no_argument, nullptr, opt_decimal_comma},
                                   {"encoding", required_argument, nullptr, opt_encoding},
                                   {"root", required_argument, nullptr, opt_root},
                                   {"database", required_argument, nullptr, opt_database},
                                   {"help", no_argument, nullptr, opt_help},
                                   {nullptr, 0, nullptr, 0}};
    c.start(argc, argv);
    int opt;
    while ((opt = getopt_long(argc, argv, "f:o:d:h", longs, nullptr)) != -1) {
        if (c.shared_option(opt, optarg)) continue;
        switch (opt) {
        case opt_help: return -1;
        case 'f':
            if (!parse_format(optarg, o.format)) {
                c.error("unknown format '%s' (csv, json or xlsx)", optarg);
                return c.usage_error();
            }
            break;
        case 'o': o.output = optarg; break;
        case 'd':
            if (!parse_separator(optarg, o.dialect.separator)) {
                c.error("unknown separator '%s' (',' ';' or tab)", optarg);
                return c.usage_error();
            }
            o.dialect_given = true;
            break;
        case opt_decimal_comma: o.dialect.decimal_comma = o.dialect_given = true; break;
        case opt_encoding:
            if (!parse_encoding(optarg, o.dialect.encoding)) {
                c.error("unknown encoding '%s' (utf-8, cp1252 or latin1)", optarg);
                return c.usage_error();
            }
            o.dialect_given = true;
            break;
        case 'p':
            if (!parse_range(optarg, o)) {
                c.error("--po takes N or FROM-TO, not '%s'", optarg);
                return c.usage_error();
            }
            break;
        default: return c.usage_error();
        }
    }
    if (optind + 1 != argc) {
        c.error(optind == argc
                    ? "which kind of records? (categories, vendors, products, ship-to, items, pos, printed, new)"
                    : "one kind at a time");
        return c.usage_error();
    }
    o.kind = argv[optind];
    // find_kind knows the kinds kept as tables of records; the four named here have their own
    // export functions. A new kind of that sort must be added here, where the columns are named
    // and where the export is chosen in run_export.
    if (!find_kind(o.kind) && o.kind != "pos" && o.kind != "printed" && o.kind != "new" && o.kind != "contacts") {
        c.error("unknown kind '%s'", o.kind.c_str());
        return c.usage_error();
    }
    if (o.po_range && o.kind != "pos") {
        c.error("--po is for pos only");
        return c.usage_error();
    }
    if (o.dialect_given && o.format != table_format::csv) {
        c.error("--delimiter, --decimal-comma and --encoding are for csv only");
        return c.usage_error();
    }
    // A workbook is binary, so it goes to standard output only when that is a file or a pipe.
    if (o.format == table_format::xlsx && o.output.empty() && isatty(STDOUT_FILENO)) {
        c.error("a workbook is not for a terminal: give -o FILE");
        return c.usage_error();
    }
    return status_ok;
}

}  // namespace

int run_export(int argc, char** argv) {
    cli c("export");
    options o;
    if (int status = parse(c, argc, argv, o)) return status < 0 ? c.print_help(help) : status;
    c.settle_root();
    data_set snapshot;
    std::unique_ptr<db::connection> tables;
    // Clears the file-wide pointers on every way out. It is declared after `snapshot` and `tables`
    // and so is destroyed before them, which means the pointers never outlast what they point to.
    struct forget {
        ~forget() { from_database = nullptr, from_tables = nullptr, tables_unread = false; }
    } forget_snapshot;
    if (c.on_database() && o.kind == "contacts") {
        // The contacts are no part of the snapshot: the database store reads them.
        if (!c.choose_store()) return status_problems;
    } else if (c.on_database() && find_kind(o.kind)) {
        // Only the connection is opened here; export_records then reads the table through it block
        // by block, so the records need not all fit in memory.
        if (!c.open_database(tables)) return status_problems;
        from_tables = tables.get();
    } else if (c.on_database()) {
        // The lists and the POs as one snapshot: the record tables are not needed.
        std::string why;
        if (!c.open_database(tables)) return status_problems;
        if (!db::read_po_data(*tables, snapshot, why)) {
            c.error("the database %s: %s", c.shown_database().c_str(), why.c_str());
            return status_problems;
        }
        // From here on read_numbers, export_po and export_pos take the snapshot instead of the
        // store.
        from_database = &snapshot;
    } else if (!c.read_source(snapshot)) {
        return status_problems;
    }
    stop_signals signals;
    FILE* out = stdout;
    staged_file file;
    FILE* device = nullptr;  // an output that is not a regular file (a FIFO, a terminal, /dev/stdout)
    if (!o.output.empty()) {
        bool is_device = false;
        // A null `device` with `is_device` set means a device that could not be opened: `out`
        // becomes null and the error below is given, instead of a staged file being put in the
        // device's place.
        if ((device = open_device(o.output, is_device)) || is_device) {
            out = device;
        } else {
            // A link keeps pointing where it did: the file it names is the one replaced.
            std::string target = o.output;
            // realpath fails for a file that does not exist yet, and the name as given is then
            // used.
            if (char* real = realpath(o.output.c_str(), nullptr)) {
                target = real;
                std::free(real);
            }
            if (file.open(target, false))
                out = file.stream();
            else
                out = nullptr;
        }
        if (!out) {
            c.error("cannot write %s: %s", o.output.c_str(), std::strerror(errno));
            return status_problems;
        }
    }
    // Null for pos, printed, new and contacts. `names` and `numeric` go side by side, one entry a
    // column, and must stay the same length.
    const record_kind* k = find_kind(o.kind);
    std::vector<std::string> names;
    std::vector<bool> numeric;
    if (k) {
        for (const member& m : k->members) {
            names.push_back(m.rule->column);
            numeric.push_back(m.type != member_type::text);
        }
    } else if (o.kind == "contacts") {
        names = contact_columns;
        numeric.assign(names.size(), false);
    } else if (o.kind == "pos") {
        names = po_columns;
        // The one place that says which PO columns are numbers. Codes, zips and phone numbers are
        // left as text, so their leading zeros are kept.
        for (const std::string& n : names)
            numeric.push_back(n == "po" || n == "quantity" || n == "price" || n == "total");
    } else {
        names = {"po"};
        numeric = {true};
    }
    // A workbook is written by name: to the staged file, or to a temporary copied to the output
    // (standard output, a device, a FIFO).
    std::string book_path;
    const bool book_copied = o.format == table_format::xlsx && (o.output.empty() || device);
    if (o.format == table_format::xlsx) {
        // The staged file's own temporary name is used, so the finished workbook takes its place
        // through the same commit as the other formats.
        if (!book_copied) {
            book_path = file.temp_path();
        } else if (!temporary_book(book_path)) {
            c.error("cannot make a temporary file: %s", std::strerror(errno));
            return status_problems;
        }
    }
    table_writer w = o.format == table_format::xlsx
                         ? table_writer(make_sheet_writer(book_path, o.kind, names, numeric))
                         : table_writer(make_row_writer(out, o.format, names, numeric, o.dialect));
    // Even when this is false the output is finished and put in place: with one PO unreadable the
    // others are still delivered, and the exit status tells that something is missing.
    bool ok = k                      ? export_records(c, *k, w)
              : o.kind == "contacts" ? export_contacts(c, w)
              : o.kind == "pos"      ? export_pos(c, o, w)
              : o.kind == "printed"  ? export_numbers(c, po_list::printed, w)
                                     : export_numbers(c, po_list::unprinted, w);
    // Must come before the copy below, as the workbook is complete in its temporary file only
    // after this.
    bool finished = w.finish();
    if (book_copied) {
        finished = finished && copy_file_to(book_path, out);
        // Removed whether or not the copy worked, before any of the returns below.
        remove_temporary(book_path);
    }
    // Looked at before the other outcomes, because a stop cuts the rows short without that being
    // an error of its own; the unfinished file must not replace an existing one.
    if (stop_signals::caught()) {
        file.abandon();
        c.error("stopped by %s%s", stop_signals::name(),
                o.output.empty() ? "" : ("; " + o.output + " was not written").c_str());
        return stop_signals::exit_status();
    }
    // The reason was already given by export_records, so the staged file is just dropped and an
    // existing output stays as it was.
    if (tables_unread) {
        file.abandon();
        return status_problems;
    }
    // Closing a device writes out what is still buffered, so its result counts as part of the
    // writing.
    if (!finished || (device && std::fclose(device) != 0)) {
        c.error("cannot write %s%s%s", o.output.empty() ? "the standard output" : o.output.c_str(),
                w.why().empty() ? "" : ": ", w.why().c_str());
        return status_problems;
    }
    // Only a staged file needs the commit; it is the step that gives the file its final name. When
    // it fails after the renaming, the new content is already in place, hence the two different
    // messages.
    if (out != stdout && !device && !file.commit("export")) {
        if (file.renamed())
            c.error("%s was written, but may not survive a crash (cannot sync its directory: %s)", o.output.c_str(),
                    std::strerror(errno));
        else
            c.error("cannot write %s: %s", o.output.c_str(), std::strerror(errno));
        return status_problems;
    }
    return ok ? status_ok : status_problems;
}

}  // namespace qv::cmd
