// quorvane import KIND FILE: records from CSV or JSON, each checked by the rules the entry
// screens apply, appended all together or not at all.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/cli.h"
#include "commands/command.h"
#include "commands/data_bytes.h"
#include "commands/import_check.h"
#include "commands/records_text.h"
#include "commands/table_io.h"
#include "store/data_set.h"
#include "store/db.h"
#include "store/db_data_set.h"
#include "store/db_schema.h"
#include "store/files.h"
#include "store/paths.h"
#include "store/records.h"
#include "store/settings.h"

namespace qv::cmd {

namespace {

const char help[] =
    "Usage: quorvane import KIND FILE [--dry-run] [--format csv|json] [--root DIR]\n"
    "Append the records in FILE (CSV with a header row, or a JSON array of objects) to the\n"
    "data file of KIND: categories, vendors, products or ship-to. Every row is checked as\n"
    "the entry screen checks a typed record; if any row is refused, every refusal is listed\n"
    "and nothing is written. FILE - reads standard input.\n"
    "\n"
    "  -n, --dry-run        check only, write nothing\n"
    "  -f, --format FORMAT  csv or json (default: json for a FILE ending in .json, else csv)\n"
    "      --root DIR       the data root (default: ~/purchase)\n"
    "      --database URI   import into a PostgreSQL database instead, in one transaction\n"
    "  -h, --help           show this help and exit\n";

struct options {
    std::string kind, file;
    bool dry_run = false;
    bool format_given = false;
    table_format format = table_format::csv;
};

// With --database: everything, read at the start as one snapshot.
const data_set* from_database = nullptr;

// The bytes of the data file of a kind (from the snapshot on a database).
bool kind_bytes(const cli& c, const record_kind& k, std::string& bytes) {
    if (from_database) return file_bytes_of(*from_database, k.relative, bytes);
    if (read_whole(data_path(k.relative), bytes)) return true;
    c.error("cannot read %s: %s", data_path(k.relative).c_str(), std::strerror(errno));
    return false;
}

// The keys (first member) of the records of another kind's file.
bool file_keys(const cli& c, const record_kind& k, text_set& keys) {
    std::string bytes;
    if (!kind_bytes(c, k, bytes)) return false;
    for (size_t at = 0; at + k.size <= bytes.size(); at += k.size) keys.insert(key_of(bytes.data() + at, k.members[0]));
    return true;
}

// Appends the records in one write and syncs them; on failure the file is cut back.
bool append_all(const std::string& path, const std::string& records, off_t old_size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < records.size()) {
        ssize_t n = write(fd, records.data() + done, records.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    bool ok = done == records.size() && fsync(fd) == 0;
    if (!ok) {
        const int saved = errno;
        if (ftruncate(fd, old_size) == 0) fsync(fd);
        errno = saved;
    }
    return close(fd) == 0 && ok;
}

int parse(cli& c, int argc, char** argv, options& o) {
    static const option longs[] = {{"dry-run", no_argument, nullptr, 'n'},
                                   {"format", required_argument, nullptr, 'f'},
                                   {"root", required_argument, nullptr, opt_root},
                                   {"database", required_argument, nullptr, opt_database},
                                   {"help", no_argument, nullptr, opt_help},
                                   {nullptr, 0, nullptr, 0}};
    c.start(argc, argv);
    int opt;
    while ((opt = getopt_long(argc, argv, "nf:h", longs, nullptr)) != -1) {
        if (c.shared_option(opt, optarg)) continue;
        switch (opt) {
        case opt_help: return -1;
        case 'n': o.dry_run = true; break;
        case 'f':
            if (!parse_format(optarg, o.format)) {
                c.error("unknown format '%s' (csv or json)", optarg);
                return c.usage_error();
            }
            o.format_given = true;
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
    if (!k || k->key < 0) {
        c.error("cannot import '%s' (categories, vendors, products or ship-to)", o.kind.c_str());
        return c.usage_error();
    }
    if (!o.format_given && o.file.size() > 5 && o.file.compare(o.file.size() - 5, 5, ".json") == 0)
        o.format = table_format::json;
    return status_ok;
}

bool read_input(const std::string& file, std::string& data) {
    if (file != "-") return read_whole(file, data, false);
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) data.append(buffer, n);
    return !std::ferror(stdin);
}

}  // namespace

int run_import(int argc, char** argv) {
    cli c("import");
    options o;
    if (int status = parse(c, argc, argv, o)) return status < 0 ? c.print_help(help) : status;
    c.settle_root();
    const record_kind& k = *find_kind(o.kind);
    data_set snapshot;
    std::unique_ptr<db::connection> conn;
    struct forget {
        ~forget() { from_database = nullptr; }
    } forget_snapshot;
    if (c.on_database()) {
        std::string why;
        conn = db::connection::connect(c.database(), why);
        if (!conn || !db::schema_ready(*conn, why) || !db::read_data_set(*conn, snapshot, why)) {
            c.error("the database %s: %s", c.shown_database().c_str(), why.c_str());
            return status_problems;
        }
        from_database = &snapshot;
    } else if (!is_directory(app_settings.root + "/data")) {
        c.error("%s is not a data root (no data directory)", app_settings.root.c_str());
        return status_problems;
    } else if (!o.dry_run && !c.lock()) {
        return status_locked;
    }
    std::string data, existing;
    if (!read_input(o.file, data)) {
        c.error("cannot read %s: %s", o.file.c_str(), std::strerror(errno));
        return status_problems;
    }
    const std::string path = data_path(k.relative);
    if (!kind_bytes(c, k, existing)) return status_problems;
    if (existing.size() % k.size) {
        c.error("%s ends in a torn record of %zu bytes; run 'quorvane check --repair' first", k.relative,
                existing.size() % k.size);
        return status_problems;
    }
    references refs;
    if (std::strcmp(k.kind, "products") == 0 &&
        !(file_keys(c, *find_kind("categories"), refs.categories) && file_keys(c, *find_kind("vendors"), refs.vendors)))
        return status_problems;
    import_result result;
    check_import(k, data, o.format, existing, refs, result);
    if (!result.problems.empty()) {
        std::stable_sort(result.problems.begin(), result.problems.end(),
                         [](const problem& a, const problem& b) { return a.line < b.line; });
        for (const problem& p : result.problems) {
            if (p.column.empty())
                std::fprintf(stderr, "%s:%d: %s\n", o.file.c_str(), p.line, p.reason.c_str());
            else
                std::fprintf(stderr, "%s:%d: column %s: %s\n", o.file.c_str(), p.line, p.column.c_str(), p.reason.c_str());
        }
        c.error("%zu problem%s; nothing was written", result.problems.size(), result.problems.size() == 1 ? "" : "s");
        return status_problems;
    }
    if (o.dry_run) {
        std::printf("%zu %s checked; nothing written (dry run)\n", result.count, k.noun);
        return status_ok;
    }
    if (conn) {
        // One transaction; a key another clerk stored meanwhile refuses every record.
        std::string why;
        if (result.count && !db::append_records(*conn, k.relative, result.records, why)) {
            c.error("the database %s: %s; nothing was written", c.shown_database().c_str(), why.c_str());
            return status_problems;
        }
    } else if (result.count && !append_all(path, result.records, static_cast<off_t>(existing.size()))) {
        c.error("cannot write %s: %s; nothing was written", path.c_str(), std::strerror(errno));
        return status_problems;
    }
    std::printf("%zu %s imported\n", result.count, k.noun);
    return std::fflush(stdout) == 0 ? status_ok : status_problems;
}

}  // namespace qv::cmd
