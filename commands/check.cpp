// quorvane check [--repair]: every file of the data root read and judged, one line per problem.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/cli.h"
#include "commands/command.h"
#include "commands/data_bytes.h"
#include "commands/root_check.h"
#include "store/db.h"
#include "store/db_blocks.h"
#include "store/lock.h"
#include "store/root_files.h"
#include "store/settings.h"

namespace qv::cmd {

namespace {

const char help[] =
    "Usage: quorvane check [--repair] [--root DIR]\n"
    "Read every file of the data root and report, one line each, what is wrong: torn\n"
    "records, texts without their end, lower case, repeated keys, missing categories,\n"
    "vendors and products, a bad PO counter or list, damaged PO files, leftovers of an\n"
    "interrupted write. Exit status 0 when sound, 1 when problems remain.\n"
    "\n"
    "      --repair    also make the repairs that lose nothing typed (cut a torn tail,\n"
    "                  end a text, set a leftover aside); each file changed is kept\n"
    "                  first as NAME.bak beside it\n"
    "      --root DIR  the data root (default: ~/purchase)\n"
    "      --database URI  judge a PostgreSQL database's records instead, as the files\n"
    "                  of a data root would hold them (no repair is needed there)\n"
    "  -h, --help      show this help and exit\n";

// The database's records written as a data root in a scratch directory, a block at a time
// from one snapshot, and judged there.
int check_database(const cli& c) {
    std::unique_ptr<db::connection> conn;
    // open_database has already printed the reason, so only the status is left to return.
    if (!c.open_database(conn)) return status_problems;
    std::string scratch, why;
    bool unread = false;
    if (!db::write_scratch_root(*conn, scratch, unread, why)) {
        // `unread` tells the two failures apart: the database could not be read, or the scratch
        // directory could not be made.
        if (unread)
            c.error("the database %s: %s", c.shown_database().c_str(), why.c_str());
        else
            c.error("cannot make a scratch directory: %s", why.c_str());
        return status_problems;
    }
    // check_root is given no path, so the scratch copy has to be made the current root before the
    // call.
    app_settings.root = scratch;
    // Never repairs: the files judged are a copy that is deleted on the next line.
    const check_counts counts = check_root(stdout, false);
    root_files::remove_scratch_root(scratch);
    // Set before the summary is built, so the root goes by the database's name without its
    // password and not by a directory that is gone.
    app_settings.root = "the database " + c.shown_database();
    std::printf("%s\n", check_summary(counts).c_str());
    // A report that could not be written, as on a full disk, must not end with status 0.
    if (std::fflush(stdout) != 0) return status_problems;
    return counts.found ? status_problems : status_ok;
}

}  // namespace

// Parses the options, then takes one of two ways: a database is judged through a scratch copy, a
// directory in place. Only the second way uses `repair`.
int run_check(int argc, char** argv) {
    cli c("check");
    static const option longs[] = {{"repair", no_argument, nullptr, 'r'},
                                   {"root", required_argument, nullptr, opt_root},
                                   {"database", required_argument, nullptr, opt_database},
                                   {"help", no_argument, nullptr, opt_help},
                                   {nullptr, 0, nullptr, 0}};
    c.start(argc, argv);
    bool repair = false;
    int opt;
    while ((opt = getopt_long(argc, argv, "h", longs, nullptr)) != -1) {
        // The shared options are tried first; what remains is help, 'r', or the mark getopt_long
        // returns for an error it has already printed.
        if (c.shared_option(opt, optarg)) continue;
        if (opt == opt_help) return c.print_help(help);
        if (opt != 'r') return c.usage_error();
        repair = true;
    }
    if (!c.no_operands(argc, argv)) return c.usage_error();
    if (c.on_database()) return check_database(c);
    // Must come before the directory test: it sets the root and finishes a restore that was cut
    // short.
    c.settle_root();
    // Asks only for a directory, not for a data directory in it as data_root() does, so a root
    // without one still reaches check_root.
    if (!is_directory(app_settings.root)) {
        c.error("%s is not a directory", app_settings.root.c_str());
        return status_problems;
    }
    // Only a repair writes, so a plain check takes no lock and is not refused while the data is in
    // use.
    if (repair && !c.lock()) return status_locked;
    const check_counts counts = check_root(stdout, repair);
    std::printf("%s\n", check_summary(counts).c_str());
    if (std::fflush(stdout) != 0) return status_problems;
    // Repaired problems no longer count: 3 found and 3 repaired gives status 0, 3 found and 2
    // repaired gives 1.
    return counts.found > counts.repaired ? status_problems : status_ok;
}

}  // namespace qv::cmd
