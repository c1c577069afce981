// quorvane restore [ARCHIVE]: the data root replaced by a back-up archive, the data it held
// kept aside, then checked.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/cli.h"
#include "commands/command.h"
#include "commands/data_bytes.h"
#include "commands/db_restore.h"
#include "devices/pg_tools.h"
#include "commands/root_check.h"
#include "store/lock.h"
#include "store/root.h"
#include "store/settings.h"

extern char** environ;

namespace qv::cmd {

namespace {

namespace fsys = std::filesystem;

const char help[] =
    "Usage: quorvane restore [ARCHIVE] [--backup-to DIR] [--root DIR]\n"
    "Put back the data of a back-up archive (default: purback.zip in the back-up\n"
    "directory). The archive is tested and extracted beside the root first; then\n"
    "the data the root holds is moved to ROOT.before-restore-DATE (never deleted by\n"
    "the program) and the extracted data into the root, as one job that the next\n"
    "start finishes if it is cut short; then the data is checked as 'quorvane check'\n"
    "does.\n"
    "\n"
    "      --backup-to DIR  the back-up directory (default: ~/purchase-backup)\n"
    "      --root DIR       the data root (default: ~/purchase)\n"
    "      --database URI   restore a PostgreSQL database instead, from DUMP (default:\n"
    "                       purback.dump in the back-up directory) as the back-up made\n"
    "                       it; its data is dumped to purback-before-restore-DATE.dump\n"
    "                       there first, and the restore is one transaction\n"
    "  -h, --help           show this help and exit\n";

// Runs unzip with `args`, its output going where ours goes; its exit status, or -1.
int unzip(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string name = "unzip";
    argv.push_back(name.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "unzip", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string stamp() {
    char text[32];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// A name beside the root, not yet taken: for the current data, or the archive's unpacked.
std::string aside_name(const char* what) {
    const std::string base = app_settings.root + what + stamp();
    std::string name = base;
    for (int n = 2; path_taken(name); ++n) name = base + "-" + std::to_string(n);
    return name;
}

std::string default_archive(const std::string& backup_to) {
    return (backup_to.empty() ? in_home("purchase-backup") : backup_to) + "/purback.zip";
}

}  // namespace

int run_restore(int argc, char** argv) {
    cli c("restore");
    static const option longs[] = {{"backup-to", required_argument, nullptr, 'b'},
                                   {"root", required_argument, nullptr, opt_root},
                                   {"database", required_argument, nullptr, opt_database},
                                   {"help", no_argument, nullptr, opt_help},
                                   {nullptr, 0, nullptr, 0}};
    c.start(argc, argv);
    std::string backup_to;
    int opt;
    while ((opt = getopt_long(argc, argv, "h", longs, nullptr)) != -1) {
        if (c.shared_option(opt, optarg)) continue;
        if (opt == opt_help) return c.print_help(help);
        if (opt != 'b') return c.usage_error();
        backup_to = optarg;
    }
    if (argc - optind > 1) {
        c.error("one archive at a time");
        return c.usage_error();
    }
    std::error_code ec;
    if (c.on_database()) {
        const std::string dir = backup_to.empty() ? in_home("purchase-backup") : backup_to;
        const std::string dump = optind < argc ? argv[optind] : dir + "/" + dump_name;
        return restore_database(c, fsys::absolute(dump, ec).lexically_normal().string(),
                                fsys::absolute(dir, ec).lexically_normal().string());
    }
    // Absolute, so that no archive name can be taken for an option of unzip.
    const std::string archive =
        fsys::absolute(optind < argc ? argv[optind] : default_archive(backup_to), ec).lexically_normal().string();
    c.settle_root();
    const std::string root = app_settings.root;
    if (!fsys::is_regular_file(archive)) {
        c.error("no archive %s", archive.c_str());
        return status_problems;
    }
    if (unzip({"-tqq", archive}) != 0) {
        c.error("%s failed its test; nothing was changed", archive.c_str());
        return status_problems;
    }
    if (!make_root_directory(root) || !is_directory(root)) {
        c.error("cannot make the data root %s", root.c_str());
        return status_problems;
    }
    if (!c.lock()) return status_locked;
    const std::string aside = aside_name(".before-restore-");
    const std::string staging = aside_name(".restoring-");
    switch (restore_root(root, staging, aside, [&] { return unzip({"-qq", archive, "-d", staging}) == 0; }, ec)) {
    case restore_result::done: break;
    case restore_result::unpack_failed:
        c.error("%s could not be extracted; the data as it was is back in place", archive.c_str());
        return status_problems;
    case restore_result::aside_failed:
        c.error("cannot move the current data to %s: %s", aside.c_str(), ec.message().c_str());
        return status_problems;
    case restore_result::move_in_failed:
        c.error("cannot move the restored data into %s: %s; the next start finishes it, the data it held is in %s",
                root.c_str(), ec.message().c_str(), aside.c_str());
        return status_problems;
    }
    make_root(root);
    std::printf("restored %s into %s; the data it held is in %s\n", archive.c_str(), root.c_str(), aside.c_str());
    const check_counts counts = check_root(stdout, false);
    std::printf("%s\n", check_summary(counts).c_str());
    return std::fflush(stdout) == 0 && counts.found == 0 ? status_ok : status_problems;
}

}  // namespace qv::cmd
