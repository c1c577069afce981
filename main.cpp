// Quorvane: parses the command line, takes the data root, installs the terminal driver and
// runs the program; `quorvane COMMAND ...` runs one of the non-interactive commands instead.
#include <getopt.h>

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
#include "store/root.h"
#include "store/settings.h"
#include "store/storage.h"

#ifndef QV_VERSION
#define QV_VERSION "unknown"
#endif

namespace {

constexpr int status_usage = 2;
constexpr int status_no_terminal = 32;
constexpr int status_init_failed = 33;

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
    "                        'pdf|command args' for each print run as one PDF\n"
    "                        (default: DIR/LPT1.PRN)\n"
    "      --lpt2=TARGET     the same for LPT2 (default: DIR/LPT2.PRN)\n"
    "      --archiver=PATH   the back-up archiver (default: the one installed with quorvane)\n"
    "      --backup-to=DIR   the directory that plays drive A: (default: ~/purchase-backup)\n"
    "      --backup-keep=N   dated copies of earlier back-ups kept beside the archive (default: 5)\n"
    "      --paper=SIZE      paper of the PDFs, a4 or letter (default: the locale's, else a4)\n"
    "      --pdf-layout=L    POs through a PDF target: document (plain paper) or form\n"
    "  -h, --help            display this help and exit\n"
    "      --version         output version information and exit\n";

const char version_text[] =
    "quorvane " QV_VERSION "\n"
    "Copyright (C) 2026 The Quorvane developers\n"
    "License MIT: <https://opensource.org/licenses/MIT>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Long options without a short form get codes above any character.
enum option_code : int {
    opt_help = 'h',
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
        ok = std::fputs("\nCommands (quorvane COMMAND --help for their options):\n", stdout) >= 0 && ok;
        for (const qv::cmd::command* c = qv::cmd::commands; c->name; ++c)
            ok = std::printf("  %-20s  %s\n", c->name, c->summary) >= 0 && ok;
    }
    ok = std::fflush(stdout) == 0 && ok && !std::ferror(stdout);
    if (!ok) std::fprintf(stderr, "quorvane: write error: %s\n", std::strerror(errno ? errno : EIO));
    return ok ? 0 : 1;
}

struct run_choice {
    bool init = false;
    int exit_now = -1;  // >= 0: end with this status (after --help, --version or bad usage)
};

void apply_option(int code, const char* arg, run_choice& run) {
    qv::settings& s = qv::app_settings;
    switch (code) {
        case opt_help: run.exit_now = print_and_exit_status(usage_text, true); break;
        case opt_version: run.exit_now = print_and_exit_status(version_text, false); break;
        case opt_root: s.root = arg; break;
        case opt_init: run.init = true; break;
        case opt_database:
            s.use_database = true;
            s.database = arg;
            // What ps shows of the command line keeps no password.
            qv::db::hide_password(const_cast<char*>(arg));
            break;
        case opt_lpt1: s.lpt[1] = arg; break;
        case opt_lpt2: s.lpt[2] = arg; break;
        case opt_archiver: s.archiver = arg; break;
        case opt_backup_to: s.backup_to = arg; break;
        case opt_backup_keep: {
            const std::string n = arg;
            if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos) {
                std::fprintf(stderr, "quorvane: invalid number of back-ups to keep '%s'\n", arg);
                run.exit_now = usage_error();
            } else {
                s.backup_keep = std::atoi(arg);
            }
            break;
        }
        case opt_paper: {
            qv::paper_size paper;
            s.paper = arg;
            if (!qv::parse_paper(s.paper, paper)) {
                std::fprintf(stderr, "quorvane: invalid paper size '%s' (a4 or letter)\n", arg);
                run.exit_now = usage_error();
            }
            break;
        }
        case opt_pdf_layout: {
            qv::pdf_layout layout;
            s.pdf_layout = arg;
            if (!qv::parse_layout(s.pdf_layout, layout)) {
                std::fprintf(stderr, "quorvane: invalid PDF layout '%s' (document or form)\n", arg);
                run.exit_now = usage_error();
            }
            break;
        }
        default: run.exit_now = usage_error(); break;  // getopt_long has said what was wrong
    }
}

// Fills the settings from the command line; --help and --version end the run at once.
run_choice parse_options(int argc, char** argv) {
    run_choice run;
    if (argc > 1 && argv[1][0] != '-') {
        std::fprintf(stderr, "quorvane: unknown command '%s'\n", argv[1]);
        run.exit_now = usage_error();
        return run;
    }
    argv[0] = const_cast<char*>("quorvane");  // getopt_long's messages start with it
    optind = 0;
    opterr = 1;
    int code;
    while (run.exit_now < 0 && (code = getopt_long(argc, argv, short_options, long_options, nullptr)) != -1)
        apply_option(code, optarg, run);
    if (run.exit_now < 0 && optind < argc) {
        std::fprintf(stderr, "quorvane: extra operand '%s'\n", argv[optind]);
        run.exit_now = usage_error();
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        if (const qv::cmd::command* c = qv::cmd::find_command(argv[1])) return c->run(argc - 1, argv + 1);
    run_choice run = parse_options(argc, argv);
    if (run.exit_now >= 0) return run.exit_now;
    qv::settings& s = qv::app_settings;
    qv::choose_root(s.root);
    if (run.init && !qv::make_root(s.root)) {
        std::fprintf(stderr, "quorvane: cannot create the data directory %s: %s\n", s.root.c_str(),
                     std::strerror(errno));
        return status_init_failed;
    }
    if (s.use_database) {
        std::string why;
        auto chosen = qv::make_database_store(s.database, run.init, why);
        if (!chosen) {
            std::fprintf(stderr, "quorvane: the database %s: %s\n", qv::db::shown_conninfo(s.database).c_str(),
                         why.c_str());
            return qv::db::status_database;
        }
        qv::use_store(std::move(chosen));
    } else if (!qv::lock_root()) {
        std::fprintf(stderr, "quorvane: another Quorvane is already using the data in %s\n", s.root.c_str());
        return qv::status_locked;
    }
    const qv::console_driver* terminal = qv::start_terminal();
    if (!terminal) return status_no_terminal;
    qv::install_driver(terminal);
    if (!s.use_database && !qv::root_has_data(s.root))
        qv::print_after_restore("quorvane: the data directory " + qv::data_dir_of(s.root) +
                                    " does not exist; start with --init to create it",
                                true, true);
    qv::set_signal_exit_hook([] { qv::store().close_quietly(); });
    qv::run_program();
    qv::console_shutdown();
    return 0;
}
