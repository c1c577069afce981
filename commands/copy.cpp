// quorvane copy SOURCE DEST: every record, both PO-number lists, the counter, the printer
// port and every PO from a data root or database into another that holds no data.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands/cli.h"
#include "commands/command.h"
#include "store/data_set.h"
#include "store/db.h"
#include "store/db_data_set.h"
#include "store/db_schema.h"
#include "store/lock.h"
#include "store/settings.h"

namespace qv::cmd {

namespace {

const char help[] =
    "Usage: quorvane copy SOURCE DEST\n"
    "Copy every record, both PO-number lists, the PO counter, the printer port and every\n"
    "purchase order from SOURCE to DEST. Each is a data directory or a PostgreSQL database:\n"
    "a URI (postgresql:///purchasing?host=/run/postgresql) or a libpq keyword string\n"
    "(\"dbname=purchasing\"). DEST must hold no data; a database's tables are made when\n"
    "missing, and the copy into it is one transaction. A directory is written beside DEST\n"
    "and put in its place when complete.\n"
    "Records a database cannot keep as they are stored (bytes after a text's end, a key\n"
    "stored twice, a record cut short) are listed, and nothing is copied.\n"
    "\n"
    "  -h, --help   show this help and exit\n"
    "\n"
    "Exit status: 0 copied, 1 nothing copied (DEST holds data, records listed, an error),\n"
    "2 usage, 30 a data directory in use.\n";

// `conninfo` is what connects and may hold a password; messages must use `text` only. For a
// directory `conninfo` stays empty and `text` is the path itself.
struct end_point {
    std::string text;  // as given (for a directory) or as it may be shown (for a database)
    std::string conninfo;
    bool database = false;
};

// Says why itself when it fails, so the callers only test for null and return.
std::unique_ptr<db::connection> connect(const cli& c, const end_point& e) {
    std::string why;
    auto conn = db::connection::connect(e.conninfo, why);
    if (!conn) c.error("cannot connect to %s: %s", e.text.c_str(), why.c_str());
    return conn;
}

// c.lock() takes no path, so the root in the shared settings is set first. The setting stays
// changed afterwards: once the destination is locked it names the destination, no longer the
// source.
bool lock_root_at(const cli& c, const std::string& root) {
    app_settings.root = root;
    return c.lock();
}

// Fills `set` completely or returns a status other than status_ok; run_copy does not touch the
// destination in that case.
int read_source(const cli& c, const end_point& from, data_set& set) {
    std::string why;
    if (!from.database) {
        if (!lock_root_at(c, from.text)) return status_locked;
        std::vector<std::string> problems;
        if (!read_root(from.text, set, problems, why)) {
            c.error("%s", why.c_str());
            return status_problems;
        }
        // Every problem is listed before giving up, so that all of them can be seen in one run. A
        // single one is enough to stop the copy.
        for (const std::string& p : problems) c.error("%s", p.c_str());
        if (!problems.empty()) {
            c.error("%zu record%s cannot be copied as stored; nothing copied", problems.size(),
                    problems.size() == 1 ? "" : "s");
            return status_problems;
        }
        return status_ok;
    }
    auto conn = connect(c, from);
    if (!conn) return status_problems;
    // The source's tables are only checked, never made; write_dest calls ensure_schema instead,
    // which makes them when missing. `why` comes from whichever of the two calls failed.
    if (!db::schema_ready(*conn, why) || !db::read_data_set(*conn, set, why)) {
        c.error("%s: %s", from.text.c_str(), why.c_str());
        return status_problems;
    }
    return status_ok;
}

int write_dest(const cli& c, const end_point& to, const data_set& set) {
    std::string why;
    if (!to.database) {
        struct stat st;
        // Only a path that exists is locked and looked into; a new one has no data to protect and
        // goes straight to write_root.
        if (stat(to.text.c_str(), &st) == 0) {
            // Locked before looking, so that no other command that takes the lock can add data
            // between the look and the writing.
            if (!lock_root_at(c, to.text)) return status_locked;
            if (root_holds_data(to.text)) {
                c.error("%s already holds data; nothing copied", to.text.c_str());
                return status_problems;
            }
        }
        if (!write_root(to.text, set, why)) {
            c.error("%s; nothing copied", why.c_str());
            return status_problems;
        }
        return status_ok;
    }
    auto conn = connect(c, to);
    if (!conn) return status_problems;
    bool refused = false;
    // A destination that holds data and a failed write both come back as false with `why`, and
    // both end with the same status here.
    if (!db::ensure_schema(*conn, why) || !db::write_data_set(*conn, set, refused, why)) {
        c.error("%s: %s; nothing copied", to.text.c_str(), why.c_str());
        return status_problems;
    }
    return status_ok;
}

}  // namespace

int run_copy(int argc, char** argv) {
    cli c("copy");
    static const option longs[] = {{"help", no_argument, nullptr, opt_help}, {nullptr, 0, nullptr, 0}};
    c.start(argc, argv);
    int opt;
    while ((opt = getopt_long(argc, argv, "h", longs, nullptr)) != -1) {
        if (opt == opt_help) return c.print_help(help);
        return c.usage_error();
    }
    // Whatever is left after the options must be exactly the source and the destination, in this
    // order.
    if (argc - optind != 2) {
        c.error(argc - optind < 2 ? "a source and a destination are needed" : "one source and one destination");
        return c.usage_error();
    }
    end_point ends[2];
    for (int i = 0; i < 2; ++i) {
        char* arg = argv[optind + i];
        end_point& e = ends[i];
        e.database = db::is_conninfo(arg);
        if (e.database) {
            // Copied before hide_password alters the argument in place: the connection needs the
            // string as it was given, while the argument vector should no longer show the
            // password.
            e.conninfo = arg;
            e.text = db::shown_conninfo(e.conninfo);
            db::hide_password(arg);
        } else {
            // Trailing slashes go, so "/srv/data/" becomes "/srv/data" and a name made beside it
            // does not land inside it; the size test keeps "/" itself.
            e.text = arg;
            while (e.text.size() > 1 && e.text.back() == '/') e.text.pop_back();
        }
    }
    // The whole source is held in memory between the two steps, so an unreadable source is found
    // before anything is written.
    data_set set;
    if (int status = read_source(c, ends[0], set); status != status_ok) return status;
    if (int status = write_dest(c, ends[1], set); status != status_ok) return status;
    std::printf("copied %zu categories, %zu vendors, %zu products, %zu ship-to addresses, %zu ordered items, %zu POs\n",
                set.categories.size(), set.vendors.size(), set.products.size(), set.ship_tos.size(),
                set.ordered_items.size(), set.pos.size());
    return status_ok;
}

}  // namespace qv::cmd
