// Quorvane: parses the command line, takes the data root, installs the terminal driver and
// runs the program; `quorvane COMMAND ...` runs one of the non-interactive commands instead.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/command.h"
#include "devices/pdf_render.h"
#include "shell/console/console.h"
#include "shell/console/terminal.h"
#include "shell/main_menu.h"
#include "store/db.h"
#include "store/db_store.h"
#include "store/lock.h"
#include "store/pg_module.h"
#include "store/root.h"
#include "store/root_swap.h"
#include "store/settings.h"
#include "store/settings_file.h"
#include "store/storage.h"

#ifndef QV_VERSION
// Must be a string literal, because version_text joins it to its neighbours by writing them side
// by side.
#define QV_VERSION "unknown"
#endif

namespace {

// Status 2 is returned for a wrong command line and also when settle_settings() fails.
constexpr int status_usage = 2;
constexpr int status_no_terminal = 32;
constexpr int status_init_failed = 33;

// Nothing ties this text to the parser. A new option needs its lines here as well as a code, a row
// in long_options and a case in apply_option().
const char usage_text[] =
    "Usage: quorvane [OPTION]...\n"
    "  or:  quorvane COMMAND [OPTION]...\n"
    "Keep vendors, products and orders, and print purchase orders, on a full-screen terminal.\n"
    "\n"
    "      --root=DIR        the data directory (default: ~/purchase); it holds data/ and purch/\n"
    "      --init            create DIR, DIR/data and DIR/purch where missing (and the\n"
    "                        database's tables with --database), then start\n"
    "      --database=URI    keep the data in PostgreSQL for several clerks at once: a libpq\n"
    "                        URI or keyword string; empty: libpq's PG* variables\n"
    "      --lpt1=TARGET     where port LPT1 prints: a file or device path (appended to), or\n"
    "                        '|command args' whose standard input receives the bytes;\n"
    "                        'pdf:PATH' (a new file per job when PATH ends in /) or\n"
    "                        'pdf|command args' for each print run as one PDF;\n"
    "                        'mail' to send each PO to its vendor (see quorvane mail)\n"
    "                        (default: DIR/LPT1.PRN)\n"
    "      --lpt2=TARGET     the same for LPT2 (default: DIR/LPT2.PRN)\n"
    "      --archiver=PATH   the back-up archiver (default: the one installed with quorvane)\n"
    "      --backup-to=DIR   the directory that plays drive A: (default: DIR-backup)\n"
    "      --backup-keep=N   dated copies of earlier back-ups kept beside the archive (default: 5)\n"
    "      --paper=SIZE      paper of the PDFs, a4 or letter (default: the locale's, else a4)\n"
    "      --pdf-layout=L    POs through a PDF target: document (plain paper) or form\n"
    "      --wait-on-error   when the program ends with an error, wait for ENTER first\n"
    "                        (for a terminal window that closes when it ends)\n"
    "  -h, --help            display this help and exit\n"
    "      --version         output version information and exit\n"
    "\n"
    "Each option but --init and --wait-on-error can be set once in ~/.config/quorvane/config\n"
    "(or /etc/quorvane/config), as 'lpt1 = \"pdf|lp -d office\"'; 'quorvane config' shows\n"
    "the settings in effect.\n";

const char version_text[] = "quorvane " QV_VERSION
                            "\n"
                            "Copyright (C) 2026 The Quorvane developers\n"
                            "License MIT: <https://opensource.org/licenses/MIT>\n"
                            "This is free software: you are free to change and redistribute it.\n"
                            "There is NO WARRANTY, to the extent permitted by law.\n";

// Long options without a short form get codes above any character.
enum option_code : int {
    opt_help = 'h',
    // The codes after this one count up from 1001, so none can be mistaken for 'h' or for the '?'
    // with which getopt_long() reports an error.
    opt_version = 1000,
    opt_root,
    opt_init,
    opt_lpt1,
    opt_lpt2,
    opt_archiver,
    opt_backup_to,
    opt_backup_keep,
    opt_paper,
    opt_pdf_layout,
    opt_wait_on_error,
    opt_database,
};

// One row per option; its case in apply_option() says what it does.
const option long_options[] = {
    {"help", no_argument, nullptr, opt_help},
    {"version", no_argument, nullptr, opt_version},
    {"root", required_argument, nullptr, opt_root},
    {"init", no_argument, nullptr, opt_init},
    {"lpt1", required_argument, nullptr, opt_lpt1},
    {"lpt2", required_argument, nullptr, opt_lpt2},
    {"archiver", required_argument, nullptr, opt_archiver},
    {"backup-to", required_argument, nullptr, opt_backup_to},
    {"backup-keep", required_argument, nullptr, opt_backup_keep},
    {"paper", required_argument, nullptr, opt_paper},
    {"pdf-layout", required_argument, nullptr, opt_pdf_layout},
    {"wait-on-error", no_argument, nullptr, opt_wait_on_error},
    {"database", required_argument, nullptr, opt_database},
    {nullptr, 0, nullptr, 0},
};
const char short_options[] = "h";

int usage_error() {
    std::fputs("Try 'quorvane --help' for more information.\n", stderr);
    return status_usage;
}

// Writes the text (and, for the help, the command table) to standard output: 0, or 1 when
// it could not be written (a full disk, /dev/full, a closed pipe).
int print_and_exit_status(const char* text, bool with_commands) {
    bool ok = std::fputs(text, stdout) >= 0;
    if (with_commands && qv::cmd::commands[0].name) {
        // `ok` stands last so that the write is tried even after an earlier one has failed.
        ok = std::fputs("\nCommands (quorvane COMMAND --help for their options):\n", stdout) >= 0 && ok;
        for (const qv::cmd::command* c = qv::cmd::commands; c->name; ++c)
            ok = std::printf("  %-20s  %s\n", c->name, c->summary) >= 0 && ok;
    }
    // Output to a file or pipe is buffered, so a full disk may show only at the flush. Without it
    // the status would be 0 for a text that was never stored.
    ok = std::fflush(stdout) == 0 && ok && !std::ferror(stdout);
    // EIO stands in when errno is 0, so that the message does not end in "Success".
    if (!ok) std::fprintf(stderr, "quorvane: write error: %s\n", std::strerror(errno ? errno : EIO));
    return ok ? 0 : 1;
}

// What the command line decides apart from the settings. apply_option() fills it, parse_options()
// stops as soon as exit_now is set, and main() then returns that status.
struct run_choice {
    bool init = false;
    bool wait_on_error = false;
    int exit_now = -1;  // >= 0: end with this status (after --help, --version or bad usage)
};

// The name of the long option with `code`.
const char* option_name(int code) {
    // The long name doubles as the key of the setting: opt_backup_to gives "backup-to". This lets
    // one case in apply_option() serve all the options that are plain settings.
    for (const option* o = long_options; o->name; ++o)
        if (o->val == code) return o->name;
    return "";
}

void apply_option(int code, const char* arg, run_choice& run) {
    switch (code) {
    case opt_help: run.exit_now = print_and_exit_status(usage_text, true); break;
    case opt_version: run.exit_now = print_and_exit_status(version_text, false); break;
    case opt_init: run.init = true; break;
    case opt_wait_on_error: run.wait_on_error = true; break;
    // The order matters: `arg` points into argv and hide_password() is handed that very memory, so
    // the value has to be taken first. A refused value goes on to the lines below too, so its
    // password does not stay visible while the program ends.
    case opt_database: {
        std::string error;
        if (!qv::set_from_command_line("database", arg, error)) {
            std::fprintf(stderr, "quorvane: %s\n", error.c_str());
            run.exit_now = usage_error();
        }
        // Even empty: libpq's PG* variables then say which database.
        qv::app_settings.use_database = true;
        // What ps shows of the command line keeps no password.
        qv::db::hide_password(const_cast<char*>(arg));
        break;
    }
    case opt_root:
    case opt_lpt1:
    case opt_lpt2:
    case opt_archiver:
    case opt_backup_to:
    case opt_backup_keep:
    case opt_paper:
    case opt_pdf_layout: {
        // The options that are settings: checked as the settings files are.
        std::string error;
        if (!qv::set_from_command_line(option_name(code), arg, error)) {
            std::fprintf(stderr, "quorvane: %s\n", error.c_str());
            run.exit_now = usage_error();
        }
        break;
    }
    // Reached with '?', for an unknown option or a missing or unwanted argument.
    default: run.exit_now = usage_error(); break;  // getopt_long has said what was wrong
    }
}

// Fills the settings from the command line; --help and --version end the run at once.
run_choice parse_options(int argc, char** argv) {
    run_choice run;
    // main() has already looked the first word up as a command, so one that arrives here without a
    // dash is no command at all.
    if (argc > 1 && argv[1][0] != '-') {
        std::fprintf(stderr, "quorvane: unknown command '%s'\n", argv[1]);
        run.exit_now = usage_error();
        return run;
    }
    argv[0] = const_cast<char*>("quorvane");  // getopt_long's messages start with it
    // With 0 rather than 1, glibc's getopt_long() sets up its whole internal state anew.
    optind = 0;
    opterr = 1;
    int code;
    // exit_now is tested before the next option is fetched. In `--help --bogus` the help sets it
    // to 0 and the second option is never looked at.
    while (run.exit_now < 0 && (code = getopt_long(argc, argv, short_options, long_options, nullptr)) != -1)
        apply_option(code, optarg, run);
    // By default getopt_long() moves operands behind the options, so optind is the first word that
    // belongs to no option, wherever it stood on the line.
    if (run.exit_now < 0 && optind < argc) {
        std::fprintf(stderr, "quorvane: extra operand '%s'\n", argv[optind]);
        run.exit_now = usage_error();
    }
    return run;
}

// With --wait-on-error: a run that ends in failure keeps its window open until ENTER.
void wait_for_enter(int status, void*) {
    // Both ends must be a terminal, stderr to show the prompt and stdin to answer it. A run from a
    // script or a pipe therefore never waits here.
    if (status == 0 || !isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) return;
    std::fputs("quorvane: press ENTER to close\n", stderr);
    // Drops whatever was typed before ENTER; end of input also ends the wait.
    for (int c = std::getchar(); c != EOF && c != '\n' && c != '\r';) c = std::getchar();
}

// The settings files and the environment under the command line; false after saying what
// is wrong with them.
bool settle_settings() {
    std::string error;
    // The settings are applied only after they have loaded without an error. On failure `error`
    // holds the reason, and the caller has just the status left to return.
    if (qv::load_settings(error)) {
        qv::apply_settings();
        return true;
    }
    std::fprintf(stderr, "quorvane: %s\n", error.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // A command is recognised only as the first argument, before any option is parsed.
    if (argc > 1)
        if (const qv::cmd::command* c = qv::cmd::find_command(argv[1])) {
            // `config` reads the files itself, to show (and mend) what is in them.
            if (std::strcmp(c->name, "config") != 0 && !settle_settings()) return status_usage;
            // The command sees its own name as argv[0]: `quorvane config --help` runs it with argc
            // 2 and the words "config" and "--help".
            return c->run(argc - 1, argv + 1);
        }
    run_choice run = parse_options(argc, argv);
    if (run.exit_now >= 0) return run.exit_now;
    // on_exit() hands the handler the exit status, whether main() returns or exit() is called
    // elsewhere. Registered here, it covers the failures below but not a wrong option, which has
    // returned already.
    if (run.wait_on_error) on_exit(wait_for_enter, nullptr);
    if (!settle_settings()) return status_usage;
    qv::settings& s = qv::app_settings;
    // The root has to be settled first, as the steps below work on s.root.
    qv::choose_root(s.root);
    // Comes before make_root(), which could otherwise create directories where a swap is still to
    // be finished. A message alone is only printed; the run ends just when the swap is blocked.
    const qv::swap_outcome swap = qv::finish_root_swap(s.root);
    if (!swap.message.empty()) std::fprintf(stderr, "quorvane: %s\n", swap.message.c_str());
    if (swap.blocked) return 1;
    // Without --init nothing is created here. errno is read straight after the failed call, before
    // another one can change it.
    if (run.init && !qv::make_root(s.root)) {
        std::fprintf(stderr, "quorvane: cannot create the data directory %s: %s\n", s.root.c_str(),
                     std::strerror(errno));
        return status_init_failed;
    }
    if (s.use_database) {
        std::string why;
        // The module is loaded before the store that depends on it is made. The same `why` carries
        // the reason of whichever step fails.
        if (!qv::load_database_module(why)) {
            std::fprintf(stderr, "quorvane: %s\n", why.c_str());
            return 1;
        }
        // run.init is passed on, so --init creates the missing tables as well as the directories.
        auto chosen = qv::make_database_store(s.database, run.init, why);
        if (!chosen) {
            std::fprintf(stderr, "quorvane: the database %s: %s\n", qv::db::shown_conninfo(s.database).c_str(),
                         why.c_str());
            return qv::db::status_database;
        }
        // Later calls of qv::store() reach the database. The root is not locked on this path,
        // since several clerks may work at once; without a database lock_root() admits one program
        // only.
        qv::use_store(std::move(chosen));
    } else if (!qv::lock_root()) {
        std::fprintf(stderr, "quorvane: another Quorvane is already using the data in %s\n", s.root.c_str());
        return qv::status_locked;
    }
    // Started after the checks above, so that their messages are plain lines on stderr and not
    // lost on a full screen.
    const qv::console_driver* terminal = qv::start_terminal();
    if (!terminal) return status_no_terminal;
    qv::install_driver(terminal);
    // Not asked with a database, because the data is then not in this directory.
    if (!s.use_database && !qv::root_has_data(s.root))
        qv::print_after_restore("quorvane: the data directory " + qv::data_dir_of(s.root) +
                                    " does not exist; start with --init to create it",
                                true, true);
    // The hook calls qv::store() when it runs, so it closes the store chosen above. It is set
    // before run_program(), so a signal during the session finds it in place.
    qv::set_signal_exit_hook([] { qv::store().close_quietly(); });
    qv::run_program();
    // Follows run_program() on the normal way out. The status is then 0, with which
    // wait_for_enter() returns at once.
    qv::console_shutdown();
    return 0;
}
