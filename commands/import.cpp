// quorvane import KIND FILE: records from CSV (in the dialects spreadsheets write), JSON or a workbook, each checked by
// the rules the entry screens apply, appended all together or not at all: the records on file and the new ones go to a
// new file beside the data file, which takes its name only when every row is sound.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/cli.h"
#include "commands/command.h"
#include "commands/contact_rules.h"
#include "commands/data_bytes.h"
#include "commands/import_check.h"
#include "commands/input_file.h"
#include "commands/records_text.h"
#include "commands/row_pieces.h"
#include "commands/row_relay.h"
#include "commands/stop_signals.h"
#include "commands/table_io.h"
#include "commands/xlsx_read.h"
#include "commands/xlsx_rows.h"
#include "store/lock.h"
#include "store/records.h"
#include "store/settings.h"
#include "store/storage.h"

namespace qv::cmd {

namespace {

const char help[] =
    "Usage: quorvane import KIND FILE [--dry-run] [--format csv|json|xlsx] [--root DIR]\n"
    "Append the records in FILE (CSV with a header row, a JSON array of objects, or a\n"
    "workbook's sheet with a header row) to the data file of KIND: categories, vendors,\n"
    "products or ship-to; or contacts (columns vendor, name, email), which replace the\n"
    "contacts of the same vendors. Every row is checked as the entry screen checks a\n"
    "typed record; if any row is refused, every refusal is listed and nothing is written.\n"
    "FILE - reads standard input. FILE may hold at most 1 GiB and a CSV line at most\n"
    "1 MiB. Ctrl-C (or SIGTERM, SIGHUP) stops the import with nothing written.\n"
    "\n"
    "  -n, --dry-run        check only, write nothing\n"
    "  -f, --format FORMAT  csv, json or xlsx (default: json for a FILE ending in .json,\n"
    "                       xlsx for a workbook, else csv)\n"
    "      --sheet NAME     xlsx: the sheet to read (default: the first)\n"
    "  -d, --delimiter SEP  csv: the separator, ',' ';' or tab (default: found from the header)\n"
    "      --decimal-comma  csv: prices written with a decimal comma (3,50)\n"
    "      --encoding ENC   csv: utf-8 (default; a byte-order mark is skipped), cp1252 or latin1\n"
    "      --root DIR       the data root (default: ~/purchase)\n"
    "      --database URI   import into a PostgreSQL database instead, in one transaction\n"
    "  -h, --help           show this help and exit\n";

struct options {
    std::string kind, file;
    bool dry_run = false;
    bool format_given = false;
    table_format format = table_format::csv;
    std::string sheet;
    csv_dialect dialect;
};

constexpr int opt_sheet = 1001, opt_decimal_comma = 1002, opt_encoding = 1003;

// The size from which an input is read and checked on several threads.
constexpr off_t threaded_input = off_t{4} << 20;

// The stored records of a kind, a block at a time, each block handed to `take`; false (said)
// when they cannot be read or `take` stopped.
bool stored_records(const cli& c, const record_kind& k, const std::function<bool(const char*, size_t)>& take) {
    bool taken = true;
    std::string error;
    const bool read = store().read_records(
        k.set,
        [&](const void* records, size_t count) -> size_t {
            taken = take(static_cast<const char*>(records), count * k.size);
            return taken ? count : 0;
        },
        error);
    if (!read) c.error("%s", error.c_str());
    return read && taken;
}

// The keys (first member) of the records of another kind's file.
bool file_keys(const cli& c, const record_kind& k, text_set& keys) {
    return stored_records(c, k, [&](const char* bytes, size_t n) {
        for (size_t at = 0; at + k.size <= n; at += k.size) keys.insert(key_of(bytes + at, k.members[0]));
        return true;
    });
}

int parse(cli& c, int argc, char** argv, options& o) {
    static const option longs[] = {{"dry-run", no_argument, nullptr, 'n'},
                                   {"format", required_argument, nullptr, 'f'},
                                   {"sheet", required_argument, nullptr, opt_sheet},
                                   {"delimiter", required_argument, nullptr, 'd'},
                                   {"decimal-comma", no_argument, nullptr, opt_decimal_comma},
                                   {"encoding", required_argument, nullptr, opt_encoding},
                                   {"root", required_argument, nullptr, opt_root},
                                   {"database", required_argument, nullptr, opt_database},
                                   {"help", no_argument, nullptr, opt_help},
                                   {nullptr, 0, nullptr, 0}};
    c.start(argc, argv);
    int opt;
    while ((opt = getopt_long(argc, argv, "nf:d:h", longs, nullptr)) != -1) {
        if (c.shared_option(opt, optarg)) continue;
        switch (opt) {
        case opt_help: return -1;
        case 'n': o.dry_run = true; break;
        case 'f':
            if (!parse_format(optarg, o.format)) {
                c.error("unknown format '%s' (csv, json or xlsx)", optarg);
                return c.usage_error();
            }
            o.format_given = true;
            break;
        case opt_sheet: o.sheet = optarg; break;
        case 'd':
            if (!parse_separator(optarg, o.dialect.separator)) {
                c.error("unknown separator '%s' (',' ';' or tab)", optarg);
                return c.usage_error();
            }
            o.dialect.separator_given = true;
            break;
        case opt_decimal_comma: o.dialect.decimal_comma = true; break;
        case opt_encoding:
            if (!parse_encoding(optarg, o.dialect.encoding)) {
                c.error("unknown encoding '%s' (utf-8, cp1252 or latin1)", optarg);
                return c.usage_error();
            }
            break;
        default: return c.usage_error();
        }
    }
    if (argc - optind != 2) {
        c.error("expects a KIND and a FILE");
        return c.usage_error();
    }
    o.kind = argv[optind];
    o.file = argv[optind + 1];
    const record_kind* k = find_kind(o.kind);
    if ((!k || k->key < 0) && o.kind != "contacts") {
        c.error("cannot import '%s' (categories, vendors, products, ship-to or contacts)", o.kind.c_str());
        return c.usage_error();
    }
    if (!o.format_given && o.file.size() > 5 && o.file.compare(o.file.size() - 5, 5, ".json") == 0)
        o.format = table_format::json;
    if (!o.format_given && o.file.size() > 5 && strcasecmp(o.file.c_str() + o.file.size() - 5, ".xlsx") == 0)
        o.format = table_format::xlsx;
    if (!o.sheet.empty() && o.format_given && o.format != table_format::xlsx) {
        c.error("--sheet is for workbooks only");
        return c.usage_error();
    }
    return status_ok;
}

// The data file's records, one block at a time, each handed to `take`; false (said) when it
// cannot be read or ends in a torn record.
bool read_on_file(const cli& c, const record_kind& k, const std::function<bool(const char*, size_t)>& take) {
    const long long size = store().stored_size(k.set);
    if (size > 0 && size % static_cast<long long>(k.size)) {
        c.error("%s ends in a torn record of %zu bytes; run 'quorvane check --repair' first", k.relative,
                static_cast<size_t>(size % static_cast<long long>(k.size)));
        return false;
    }
    return stored_records(c, k, take);
}

int stopped(const cli& c) {
    c.error("stopped by %s; nothing was written", stop_signals::name());
    return stop_signals::exit_status();
}

}  // namespace

int run_import(int argc, char** argv) {
    cli c("import");
    options o;
    if (int status = parse(c, argc, argv, o)) return status < 0 ? c.print_help(help) : status;
    stop_signals signals;
    c.settle_root();
    const bool on_database = c.on_database();
    if (on_database) {
        if (!c.choose_store()) return status_problems;
    } else if (!c.data_root()) {
        return status_problems;
    }
    // The input is opened (standard input read whole) before the lock is taken.
    input_file in;
    std::string why;
    if (!in.open(o.file, why, o.format != table_format::xlsx)) {
        if (stop_signals::caught()) return stopped(c);
        c.error("cannot read %s: %s%s", o.file.c_str(), why.c_str(),
                o.file == "-" && why.find("NUL") != std::string::npos ? " (for a workbook give --format xlsx)" : "");
        return status_problems;
    }
    // A workbook is known by its first bytes too, whatever its name.
    char magic[4] = {};
    if (!o.format_given && pread(in.fd(), magic, sizeof magic, 0) == 4 && looks_like_workbook({magic, 4}))
        o.format = table_format::xlsx;
    if (o.format != table_format::xlsx && !o.sheet.empty()) {
        c.error("--sheet is for workbooks only, and %s is none", o.file.c_str());
        return status_problems;
    }
    if (o.format != table_format::csv && (o.dialect.separator_given || o.dialect.encoding != text_encoding::utf8)) {
        c.error("--delimiter and --encoding are for csv only, and %s is %s", o.file.c_str(),
                o.format == table_format::json ? "JSON" : "a workbook");
        return status_problems;
    }
    // A database needs no lock: its import is one transaction.
    if (!on_database && !o.dry_run && !c.lock()) return status_locked;
    if (o.kind == "contacts") {
        // Contacts are few: their file is read whole (it is bounded like every input).
        std::string data;
        char buffer[1 << 16];
        for (long got; (got = in.read(buffer, sizeof buffer)) != 0;) {
            if (got < 0) {
                c.error("cannot read %s: %s", o.file.c_str(), in.error().c_str());
                return status_problems;
            }
            data.append(buffer, static_cast<size_t>(got));
        }
        return import_contacts(c, o.file, data, o.format, o.dry_run);
    }
    const record_kind& k = *find_kind(o.kind);
    references refs;
    if (std::strcmp(k.kind, "products") == 0 &&
        !(file_keys(c, *find_kind("categories"), refs.categories) && file_keys(c, *find_kind("vendors"), refs.vendors)))
        return status_problems;
    // The records on file and the new ones go to a staged set; a store without one (a
    // database) takes the new ones as they come, in one transaction committed at the end.
    std::unique_ptr<staged_set> out = o.dry_run ? nullptr : store().stage_set(k.set);
    std::unique_ptr<appended_set> appended = o.dry_run || out ? nullptr : store().stage_append(k.set);
    if (out && !out->begun()) {
        c.error("cannot write %s: %s; nothing was written", out->temp_place().c_str(), std::strerror(errno));
        return status_problems;
    }
    import_checker checker(k, refs);
    read_context how;
    how.workbook = o.format == table_format::xlsx;
    how.dialect = o.dialect;
    checker.read_as(how);
    struct stat input {};
    fstat(in.fd(), &input);
    // A large CSV or JSON input bound for a data file is read in pieces on several threads,
    // which begin while the keys on file are read. A database takes the rows no faster than
    // one reader gives them: there the pieces would only hold more rows in memory.
    const std::vector<std::string> names = column_names(k);
    std::unique_ptr<row_pieces> pieces;
    if (!how.workbook && !appended && input.st_size >= threaded_input) {
        pieces = std::make_unique<row_pieces>(in.fd(), o.format, o.dialect, names, checker);
        if (!pieces->start()) pieces.reset();
    }
    {
        // The keys to come, guessed from the sizes: a record on file each, a row of 100 bytes
        // (CSV) or 200 (JSON, which names every column) or more each; at most two million are
        // guessed, and a table past that grows as it fills.
        const long long on_file = std::max(store().stored_size(k.set), 0LL);
        checker.expect(static_cast<size_t>(on_file) / k.size +
                       std::min<size_t>(
                           static_cast<size_t>(input.st_size) / (o.format == table_format::json ? 200 : 100), 2000000));
    }
    if (!read_on_file(c, k, [&](const char* bytes, size_t n) {
            for (size_t at = 0; at + k.size <= n; at += k.size) checker.on_file(bytes + at);
            if (out) out->write(bytes, n);
            return !stop_signals::caught();
        })) {
        return stop_signals::caught() ? stopped(c) : status_problems;
    }
    // Accepted records are written a block at a time; after the first refusal only checked.
    std::string block;
    block.reserve(1 << 20);
    size_t problems = 0;
    const problem_sink report = [&](problem&& p) {
        if (stop_signals::caught()) return;
        ++problems;
        if (p.column.empty())
            std::fprintf(stderr, "%s:%d: %s\n", o.file.c_str(), p.line, p.reason.c_str());
        else
            std::fprintf(stderr, "%s:%d: column %s: %s\n", o.file.c_str(), p.line, p.column.c_str(), p.reason.c_str());
    };
    std::vector<const field_rule*> rules;
    for (const member& m : k.members) rules.push_back(m.rule);
    sheet_source sheet(in.fd(), o.sheet, rules);
    std::unique_ptr<row_source> table = how.workbook ? nullptr : make_row_source(o.format, in, o.dialect);
    const import_checker::record_sink accept = [&](const char* record) {
        if (problems || o.dry_run) return;
        block.append(record, k.size);
        // A store without a staged set takes the records as they come, in one transaction
        // committed at the end.
        if (block.size() >= (1 << 20)) {
            if (out) out->write(block.data(), block.size());
            if (appended) appended->write(block.data(), block.size());
            block.clear();
        }
    };
    // A large input is read, and its rows' members checked, on threads of their own (a small
    // one is done sooner than they start).
    if (pieces)
        pieces->finish(report, accept);
    else
        check_rows(table ? *table : static_cast<row_source&>(sheet), names, checker, report, accept,
                   input.st_size >= threaded_input);
    if (stop_signals::caught()) return stopped(c);
    if (problems) {
        c.error("%zu problem%s; nothing was written", problems, problems == 1 ? "" : "s");
        return status_problems;
    }
    if (o.dry_run) {
        std::printf("%zu %s checked; nothing written (dry run)\n", checker.accepted(), k.noun);
        for (const std::string& line : sheet.notes().lines()) std::printf("%s\n", line.c_str());
        return status_ok;
    }
    if (!out) {
        if (stop_signals::caught()) return stopped(c);
        // One transaction; a key another clerk stored meanwhile refuses every record.
        std::string why;
        appended->write(block.data(), block.size());
        if (checker.accepted() && !appended->commit(why)) {
            c.error("the database %s: %s; nothing was written", c.shown_database().c_str(), why.c_str());
            return status_problems;
        }
    } else if (checker.accepted()) {
        out->write(block.data(), block.size());
        if (stop_signals::caught()) return stopped(c);
        // From here on the import completes: a signal now is answered when it is done.
        const std::string& path = out->place();
        if (!out->commit("import")) {
            const int error = errno;
            if (!out->renamed()) {
                c.error("cannot write %s: %s; nothing was written", path.c_str(), std::strerror(error));
                return status_problems;
            }
            c.error("%zu %s written to %s, but the change may not survive a crash (cannot sync its directory: %s)",
                    checker.accepted(), k.noun, path.c_str(), std::strerror(error));
            return status_problems;
        }
    }
    std::printf("%zu %s imported\n", checker.accepted(), k.noun);
    for (const std::string& line : sheet.notes().lines()) std::printf("%s\n", line.c_str());
    return std::fflush(stdout) == 0 ? status_ok : status_problems;
}

}  // namespace qv::cmd
