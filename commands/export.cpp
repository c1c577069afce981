// quorvane export KIND: the records of one file, or the lines of the stored POs, as CSV or
// JSON. Reads only whole records and takes no lock.
#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/cli.h"
#include "commands/command.h"
#include "commands/code_page.h"
#include "commands/data_bytes.h"
#include "commands/records_text.h"
#include "commands/table_io.h"
#include "store/data_set.h"
#include "store/db.h"
#include "store/db_data_set.h"
#include "store/db_schema.h"
#include "store/paths.h"
#include "store/records.h"
#include "store/settings.h"

namespace qv::cmd {

namespace {

const char help[] =
    "Usage: quorvane export KIND [--format csv|json] [-o FILE] [--po N|FROM-TO] [--root DIR]\n"
    "Write the records of one kind to standard output (or FILE) as CSV or JSON.\n"
    "KIND is one of categories, vendors, products, ship-to, items (pending),\n"
    "pos (one row per PO line), printed, new (the PO numbers of the two lists).\n"
    "\n"
    "  -f, --format FORMAT  csv (default) or json\n"
    "  -o, --output FILE    write to FILE instead of standard output\n"
    "      --po N|FROM-TO   pos: the POs numbered N, or FROM to TO (default: every PO\n"
    "                       listed as new or printed)\n"
    "      --root DIR       the data root (default: ~/purchase)\n"
    "      --database URI   the records of a PostgreSQL database instead (read as one\n"
    "                       snapshot)\n"
    "  -h, --help           show this help and exit\n";

struct options {
    table_format format = table_format::csv;
    std::string output;
    std::string kind;
    bool po_range = false;
    long po_from = 0, po_to = 0;
};

const std::vector<std::string> po_columns = {
    "po",        "order_date",  "ship_by",     "ordered_by",   "vendor",      "vendor_street",
    "vendor_city", "vendor_state", "vendor_zip", "vendor_phone", "vendor_fax", "ship_to",
    "ship_street", "ship_city",  "ship_state",  "ship_zip",     "special",     "code",
    "description", "unit",       "quantity",    "price",        "total"};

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

// With --database: everything, read at the start as one snapshot.
const data_set* from_database = nullptr;

// Whole records of `relative` into `bytes`; a torn tail is reported and left out.
bool read_records(const cli& c, const char* relative, size_t size, std::string& bytes) {
    if (from_database) return file_bytes_of(*from_database, relative, bytes);
    if (!read_whole(data_path(relative), bytes)) {
        c.error("cannot read %s: %s", data_path(relative).c_str(), std::strerror(errno));
        return false;
    }
    if (const size_t tail = bytes.size() % size) {
        c.error("%s: a torn tail of %zu bytes was not exported", relative, tail);
        bytes.resize(bytes.size() - tail);
    }
    return true;
}

bool export_records(const cli& c, const record_kind& k, table_writer& w) {
    std::string bytes;
    if (!read_records(c, k.relative, k.size, bytes)) return false;
    std::vector<std::string> row(k.members.size());
    for (size_t at = 0; at < bytes.size(); at += k.size) {
        for (size_t i = 0; i < k.members.size(); ++i) {
            row[i].clear();
            member_text(row[i], k.members[i], bytes.data() + at);
        }
        w.row(row);
    }
    return true;
}

// The numbers of an index file, whole floats only.
bool read_numbers(const cli& c, const char* relative, std::vector<float>& numbers) {
    std::string bytes;
    if (!read_records(c, relative, sizeof(float), bytes)) return false;
    numbers.resize(bytes.size() / sizeof(float));
    if (!bytes.empty()) std::memcpy(numbers.data(), bytes.data(), bytes.size());
    return true;
}

bool export_numbers(const cli& c, const char* relative, table_writer& w) {
    std::vector<float> numbers;
    if (!read_numbers(c, relative, numbers)) return false;
    std::vector<std::string> row(1);
    for (float n : numbers) {
        row[0].clear();
        append_float(row[0], n);
        w.row(row);
    }
    return true;
}

std::string date_text(int16_t m, int16_t d, int16_t y) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", m, d, y);
    return text;
}

template <size_t n>
std::string utf8(const char (&text)[n]) {
    std::string s;
    append_utf8(s, text, n);
    return s;
}

// One row per line of the PO file of `number`; false when it cannot be read or is not whole.
bool export_po(const cli& c, float number, table_writer& w) {
    std::string bytes;
    const std::string path = from_database ? "the database" : po_path(number);
    if (from_database) {
        const stored_po* po = find_po(*from_database, number);
        if (!po) {
            c.error("PO %.0f: not in the database", number);
            return false;
        }
        bytes = po_file_bytes(*po);
    } else if (!read_whole(path, bytes, false)) {
        c.error("PO %.0f: cannot read %s: %s", number, path.c_str(), std::strerror(errno));
        return false;
    }
    constexpr size_t head = sizeof(purchase) + sizeof(struct vendor) + sizeof(ship_to);
    if (bytes.size() < head) {
        if (!bytes.empty()) c.error("PO %.0f: %s is only %zu bytes, not exported", number, path.c_str(), bytes.size());
        return bytes.empty();
    }
    purchase p;
    struct vendor v;
    ship_to s;
    std::memcpy(&p, bytes.data(), sizeof p);
    std::memcpy(&v, bytes.data() + sizeof p, sizeof v);
    std::memcpy(&s, bytes.data() + sizeof p + sizeof v, sizeof s);
    std::string po_number;
    append_float(po_number, number);
    const std::vector<std::string> header = {
        po_number,      date_text(p.omon, p.oday, p.oyear), date_text(p.smon, p.sday, p.syear),
        utf8(p.originate), utf8(v.name), utf8(v.street), utf8(v.city), utf8(v.state), utf8(v.zip),
        utf8(v.phone),  utf8(v.fax),  utf8(s.sname), utf8(s.sstreet), utf8(s.scity), utf8(s.sstate),
        utf8(s.szip),   utf8(s.special)};
    const size_t tail = (bytes.size() - head) % sizeof(line);
    if (tail) c.error("PO %.0f: a torn tail of %zu bytes was not exported", number, tail);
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
        row[i].clear();
        append_float(row[i++], l.pr);
        row[i].clear();
        append_float(row[i++], l.t_l);
        w.row(row);
    }
    return true;
}

bool file_exists(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

bool export_pos(const cli& c, const options& o, table_writer& w) {
    std::vector<float> chosen;
    bool ok = true;
    if (o.po_range) {
        for (long n = o.po_from; n <= o.po_to; ++n)
            if (from_database ? find_po(*from_database, static_cast<float>(n)) != nullptr
                              : file_exists(po_path(static_cast<float>(n))))
                chosen.push_back(static_cast<float>(n));
        if (chosen.empty()) {
            c.error("no PO file numbered %ld%s%s", o.po_from, o.po_to != o.po_from ? " to " : "",
                    o.po_to != o.po_from ? std::to_string(o.po_to).c_str() : "");
            ok = false;
        }
    } else {
        std::vector<float> printed, fresh;
        ok = read_numbers(c, porders_idx, printed) && read_numbers(c, newpurch_idx, fresh);
        for (const auto* list : {&printed, &fresh})
            for (float n : *list)
                if (std::isfinite(n) && std::find(chosen.begin(), chosen.end(), n) == chosen.end()) chosen.push_back(n);
    }
    for (float n : chosen) ok = export_po(c, n, w) && ok;
    return ok;
}

int parse(cli& c, int argc, char** argv, options& o) {
    static const option longs[] = {{"format", required_argument, nullptr, 'f'},
                                   {"output", required_argument, nullptr, 'o'},
                                   {"po", required_argument, nullptr, 'p'},
                                   {"root", required_argument, nullptr, opt_root},
                                   {"database", required_argument, nullptr, opt_database},
                                   {"help", no_argument, nullptr, opt_help},
                                   {nullptr, 0, nullptr, 0}};
    c.start(argc, argv);
    int opt;
    while ((opt = getopt_long(argc, argv, "f:o:h", longs, nullptr)) != -1) {
        if (c.shared_option(opt, optarg)) continue;
        switch (opt) {
        case opt_help: return -1;
        case 'f':
            if (!parse_format(optarg, o.format)) {
                c.error("unknown format '%s' (csv or json)", optarg);
                return c.usage_error();
            }
            break;
        case 'o': o.output = optarg; break;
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
        c.error(optind == argc ? "which kind of records? (categories, vendors, products, ship-to, items, pos, printed, new)"
                               : "one kind at a time");
        return c.usage_error();
    }
    o.kind = argv[optind];
    if (!find_kind(o.kind) && o.kind != "pos" && o.kind != "printed" && o.kind != "new") {
        c.error("unknown kind '%s'", o.kind.c_str());
        return c.usage_error();
    }
    if (o.po_range && o.kind != "pos") {
        c.error("--po is for pos only");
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
    struct forget {
        ~forget() { from_database = nullptr; }
    } forget_snapshot;
    if (c.on_database()) {
        std::string why;
        auto conn = db::connection::connect(c.database(), why);
        if (!conn || !db::schema_ready(*conn, why) || !db::read_data_set(*conn, snapshot, why)) {
            c.error("the database %s: %s", c.shown_database().c_str(), why.c_str());
            return status_problems;
        }
        from_database = &snapshot;
    } else if (!is_directory(app_settings.root + "/data")) {
        c.error("%s is not a data root (no data directory)", app_settings.root.c_str());
        return status_problems;
    }
    FILE* out = stdout;
    if (!o.output.empty() && !(out = std::fopen(o.output.c_str(), "wb"))) {
        c.error("cannot write %s: %s", o.output.c_str(), std::strerror(errno));
        return status_problems;
    }
    const record_kind* k = find_kind(o.kind);
    std::vector<std::string> names;
    std::vector<bool> numeric;
    if (k) {
        for (const member& m : k->members) {
            names.push_back(m.rule->column);
            numeric.push_back(m.type != member_type::text);
        }
    } else if (o.kind == "pos") {
        names = po_columns;
        for (const std::string& n : names) numeric.push_back(n == "po" || n == "quantity" || n == "price" || n == "total");
    } else {
        names = {"po"};
        numeric = {true};
    }
    table_writer w(out, o.format, names, numeric);
    bool ok = k                    ? export_records(c, *k, w)
              : o.kind == "pos"     ? export_pos(c, o, w)
              : o.kind == "printed" ? export_numbers(c, porders_idx, w)
                                    : export_numbers(c, newpurch_idx, w);
    if (!w.finish() || (out != stdout && std::fclose(out) != 0)) {
        c.error("cannot write %s", o.output.empty() ? "the standard output" : o.output.c_str());
        return status_problems;
    }
    return ok ? status_ok : status_problems;
}

}  // namespace qv::cmd
