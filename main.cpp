// Quorvane: parses the few options, takes the data root, installs the terminal driver and
// runs the program.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/command.h"
#include "devices/pdf_render.h"
#include "shell/console/console.h"
#include "shell/main_menu.h"
#include "shell/console/terminal.h"
#include "store/files.h"
#include "store/settings.h"

namespace {

constexpr int status_usage = 2;
constexpr int status_no_terminal = 32;
constexpr int status_init_failed = 33;

const char usage_text[] =
    "usage: quorvane [--root DIR] [--init] [--lpt1 TARGET] [--lpt2 TARGET]\n"
    "                [--archiver PATH] [--backup-to DIR] [--paper a4|letter]\n"
    "                [--pdf-layout document|form] [--help] [--version]\n"
    "\n"
    "  --root DIR        the data directory (default: ~/purchase); it holds data/ and purch/\n"
    "  --init            create DIR, DIR/data and DIR/purch where missing, then start\n"
    "  --lpt1 TARGET     where port LPT1 prints: a file or device path (appended to), or\n"
    "                    '|command args' whose standard input receives the bytes;\n"
    "                    'pdf:PATH' (a new file per job when PATH ends in /) or\n"
    "                    'pdf|command args' for each print run as one PDF\n"
    "                    (default: DIR/LPT1.PRN)\n"
    "  --lpt2 TARGET     the same for LPT2 (default: DIR/LPT2.PRN)\n"
    "  --archiver PATH   the back-up archiver (default: the one installed with quorvane)\n"
    "  --backup-to DIR   the directory that plays drive A: (default: ~/purchase-backup)\n"
    "  --paper SIZE      paper of the PDFs, a4 or letter (default: the locale's, else a4)\n"
    "  --pdf-layout L    POs through a PDF target: document (plain paper) or form\n"
    "  --help            this text\n"
    "  --version         the version\n";

std::string home_dir() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : ".";
}

bool make_dir(const std::string& path) {
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

// Fills the settings from the command line; exits on --help, --version and bad usage.
bool parse_options(int argc, char** argv, bool& init) {
    qv::settings& s = qv::app_settings;
    qv::paper_size paper;
    qv::pdf_layout layout;
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (opt == "--help") {
            std::fputs(usage_text, stdout);
            std::exit(0);
        } else if (opt == "--version") {
            std::puts("Quorvane Version 1.2");
            std::exit(0);
        } else if (opt == "--init") {
            init = true;
        } else if (opt == "--root") {
            if (!value(s.root)) return false;
        } else if (opt == "--lpt1") {
            if (!value(s.lpt[1])) return false;
        } else if (opt == "--lpt2") {
            if (!value(s.lpt[2])) return false;
        } else if (opt == "--archiver") {
            if (!value(s.archiver)) return false;
        } else if (opt == "--backup-to") {
            if (!value(s.backup_to)) return false;
        } else if (opt == "--paper") {
            if (!value(s.paper) || !qv::parse_paper(s.paper, paper)) return false;
        } else if (opt == "--pdf-layout") {
            if (!value(s.pdf_layout) || !qv::parse_layout(s.pdf_layout, layout)) return false;
        } else {
            std::fprintf(stderr, "quorvane: unknown option '%s'\n", opt.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        if (const qv::cmd::command* c = qv::cmd::find_command(argv[1])) return c->run(argc - 1, argv + 1);
    bool init = false;
    if (!parse_options(argc, argv, init)) {
        std::fputs(usage_text, stderr);
        return status_usage;
    }
    qv::settings& s = qv::app_settings;
    if (s.root.empty()) s.root = home_dir() + "/purchase";
    while (s.root.size() > 1 && s.root.back() == '/') s.root.pop_back();
    if (init && !(make_dir(s.root) && make_dir(s.root + "/data") && make_dir(s.root + "/purch"))) {
        std::fprintf(stderr, "quorvane: cannot create the data directory %s: %s\n", s.root.c_str(),
                     std::strerror(errno));
        return status_init_failed;
    }
    if (!qv::lock_root()) {
        std::fprintf(stderr, "quorvane: another Quorvane is already using the data in %s\n", s.root.c_str());
        return qv::status_locked;
    }
    const qv::console_driver* terminal = qv::start_terminal();
    if (!terminal) return status_no_terminal;
    qv::install_driver(terminal);
    qv::set_signal_exit_hook(qv::close_files_quietly);
    qv::run_program();
    qv::console_shutdown();
    return 0;
}
