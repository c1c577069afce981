#pragma once
// What every command's option parsing shares: getopt_long with messages that start with
// "quorvane COMMAND:", --root and --help, and the "Try ... --help" line.
#include <getopt.h>

#include <memory>
#include <string>
#include "store/settings.h"

namespace qv {
struct data_set;
namespace db {
class connection;
}
}  // namespace qv

namespace qv::cmd {

// Standard options every command takes, added to a command's own getopt_long table.
constexpr int opt_root = 1000;
// --database=URI, for the commands that work on a database too.
constexpr int opt_database = 1900;
constexpr int opt_help = 'h';

// A command's parse state: the name used in messages ("quorvane export") and the root.
struct cli {
    explicit cli(const char* command_name);
    std::string prefix;  // "quorvane NAME"
    std::string name;

    // Prepares getopt_long for argv (its own error messages then start with `prefix`).
    void start(int argc, char** argv);
    // Handles --root and --database; returns false when `opt` is not one of the shared options.
    bool shared_option(int opt, const char* arg);
    // After the options: false when words follow them (the first said on standard error).
    bool no_operands(int argc, char** argv) const;
    // "quorvane NAME: unrecognized ..." was printed by getopt: adds the Try line, returns 2.
    int usage_error() const;
    // Writes `text` to standard output; 0, or 1 when it could not be written (e.g. /dev/full).
    int print_help(const char* text) const;
    // "quorvane NAME: " + the formatted message + line end, on standard error.
    void error(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    // Makes app_settings.root the chosen root (--root, else the settings' root, else
    // ~/purchase), without trailing slashes, after finishing a restore of it that was cut
    // short (ends the command when it cannot).
    void settle_root() const;
    // Says so and returns false when the root holds no data directory.
    bool data_root() const;
    // settle_root, then data_root: the opening step of the commands that read a data root.
    bool settle_data_root() const {
        settle_root();
        return data_root();
    }
    // Takes the data root's lock; on refusal says so and returns false (exit with status_locked).
    bool lock() const;

    // True when --database was given, or the settings choose a database.
    bool on_database() const { return use_database_ || app_settings.use_database; }
    // The connection text given (never to be shown: see shown_database).
    const std::string& database() const { return use_database_ ? database_ : app_settings.database; }
    // It as it may be shown, without its password.
    std::string shown_database() const;
    // With --database: the database store chosen for the command's store() calls; false
    // (said why) when the database cannot be reached or has no tables. True without.
    bool choose_store() const;
    // What a command that reads whole files reads: with --database, every record of the
    // database read into `snapshot` (the connection kept in `*conn` when given); without, the
    // root, which must hold its data directory. False after saying why.
    bool read_source(data_set& snapshot, std::unique_ptr<db::connection>* conn = nullptr) const;
    // With --database: a connection to it in `conn`, its tables checked; false after saying why.
    bool open_database(std::unique_ptr<db::connection>& conn) const;

  private:
    std::string root_;
    std::string database_;
    bool use_database_ = false;
};

}  // namespace qv::cmd
