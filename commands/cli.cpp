/*
 * Carries a command from its option scan to the data it works on, printing each failure under the
 * command's own name. start() readies getopt_long, shared_option() stores the root or database
 * asked for, and later calls act on those values, so the scan must be finished first. For files,
 * settle_root() sets the global root that data_root() and lock() then use. For a database, a
 * command opens a connection, reads a whole snapshot or puts a database store in place of the
 * default one. Failures come back as false or a status, except that a blocked restore ends the
 * process.
 */
#include "commands/cli.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "commands/command.h"
#include "commands/data_bytes.h"
#include "store/data_set.h"
#include "store/db.h"
#include "store/db_data_set.h"
#include "store/db_schema.h"
#include "store/db_store.h"
#include "store/lock.h"
#include "store/root_swap.h"
#include "store/settings.h"
#include "store/storage.h"

namespace qv::cmd {

cli::cli(const char* command_name) : prefix(std::string("quorvane ") + command_name), name(command_name) {}

void cli::start(int argc, char** argv) {
    (void)argc;
    // getopt_long starts its messages with argv[0]. The pointer leads into `prefix`, so this
    // object must outlive the use of argv.
    argv[0] = prefix.data();
    optind = 0;  // a fresh scan, also when a test runs several commands in one process
    // Lets getopt_long print its own complaint, to which usage_error() adds only the Try line.
    opterr = 1;
}

bool cli::shared_option(int opt, const char* arg) {
    if (opt == opt_database) {
        use_database_ = true;
        // Copied first, because the call below overwrites the password in the argument itself.
        database_ = arg;
        // What ps shows of the command line keeps no password.
        db::hide_password(const_cast<char*>(arg));
        return true;
    }
    if (opt != opt_root) return false;
    root_ = arg;
    return true;
}

std::string cli::shown_database() const { return db::shown_conninfo(database()); }

bool cli::choose_store() const {
    if (!on_database()) return true;
    std::string why;
    auto chosen = make_database_store(database(), false, why);
    if (!chosen) {
        error("the database %s: %s", shown_database().c_str(), why.c_str());
        return false;
    }
    use_store(std::move(chosen));
    return true;
}

bool cli::no_operands(int argc, char** argv) const {
    // After the scan optind stands at the first word that is not an option, or at argc when there
    // is none.
    if (optind >= argc) return true;
    error("unexpected argument '%s'", argv[optind]);
    return false;
}

bool cli::read_source(data_set& snapshot, std::unique_ptr<db::connection>* conn) const {
    if (!on_database()) return data_root();
    std::unique_ptr<db::connection> own;
    // Without a caller's pointer the connection lives in `own` and closes on return; otherwise the
    // caller keeps it open.
    std::unique_ptr<db::connection>& c = conn ? *conn : own;
    if (!open_database(c)) return false;
    std::string why;
    if (!db::read_data_set(*c, snapshot, why)) {
        error("the database %s: %s", shown_database().c_str(), why.c_str());
        return false;
    }
    return true;
}

bool cli::open_database(std::unique_ptr<db::connection>& c) const {
    std::string why;
    c = db::connection::connect(database(), why);
    // `why` is filled by whichever step failed. When the tables are at fault, c still holds a
    // connection although the result is false.
    if (!c || !db::schema_ready(*c, why)) {
        error("the database %s: %s", shown_database().c_str(), why.c_str());
        return false;
    }
    return true;
}

int cli::usage_error() const {
    std::fprintf(stderr, "Try '%s --help' for more information.\n", prefix.c_str());
    return status_usage;
}

int cli::print_help(const char* text) const {
    bool ok = std::fputs(text, stdout) >= 0;
    // The flush stands first so that it runs even after a failed fputs. Buffered text can seem
    // written until then, as with /dev/full.
    ok = std::fflush(stdout) == 0 && ok && !std::ferror(stdout);
    if (!ok) std::fprintf(stderr, "%s: cannot write the help text\n", prefix.c_str());
    return ok ? status_ok : status_problems;
}

void cli::error(const char* format, ...) const {
    std::fprintf(stderr, "%s: ", prefix.c_str());
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

// --root, else the root of the settings, else ~/purchase.
void cli::settle_root() const {
    // An empty --root counts as none given.
    choose_root(root_.empty() ? app_settings.root : root_);
    const swap_outcome swap = finish_root_swap(app_settings.root);
    // A message can come without `blocked`; it is then shown and the command goes on.
    if (!swap.message.empty()) error("%s", swap.message.c_str());
    // A root left half-way is never worked on.
    if (swap.blocked) std::exit(status_problems);
}

bool cli::data_root() const {
    if (is_directory(app_settings.root + "/data")) return true;
    error("%s is not a data root (no data directory)", app_settings.root.c_str());
    return false;
}

bool cli::lock() const {
    if (lock_root()) return true;
    error("the data in %s is in use by Quorvane or another command", app_settings.root.c_str());
    return false;
}

}  // namespace qv::cmd
