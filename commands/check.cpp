// quorvane check [--repair]: every file of the data root read and judged, one line per problem.
#include <cstdio>

#include "commands/cli.h"
#include "commands/command.h"
#include "commands/data_bytes.h"
#include "commands/root_check.h"
#include "store/files.h"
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
    "  -h, --help      show this help and exit\n";

}  // namespace

int run_check(int argc, char** argv) {
    cli c("check");
    static const option longs[] = {{"repair", no_argument, nullptr, 'r'},
                                   {"root", required_argument, nullptr, opt_root},
                                   {"help", no_argument, nullptr, opt_help},
                                   {nullptr, 0, nullptr, 0}};
    c.start(argc, argv);
    bool repair = false;
    int opt;
    while ((opt = getopt_long(argc, argv, "h", longs, nullptr)) != -1) {
        if (c.shared_option(opt, optarg)) continue;
        if (opt == opt_help) return c.print_help(help);
        if (opt != 'r') return c.usage_error();
        repair = true;
    }
    if (optind != argc) {
        c.error("unexpected argument '%s'", argv[optind]);
        return c.usage_error();
    }
    c.settle_root();
    if (!is_directory(app_settings.root)) {
        c.error("%s is not a directory", app_settings.root.c_str());
        return status_problems;
    }
    if (repair && !c.lock()) return status_locked;
    const check_counts counts = check_root(stdout, repair);
    std::printf("%s\n", check_summary(counts).c_str());
    if (std::fflush(stdout) != 0) return status_problems;
    return counts.found > counts.repaired ? status_problems : status_ok;
}

}  // namespace qv::cmd
