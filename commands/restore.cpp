// quorvane restore [ARCHIVE]: the data root replaced by a back-up archive: extracted and
// checked in a new tree beside the root, which then takes the root's place in one journaled
// swap; the data the root held is kept aside.
#include <spawn.h>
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
#include "commands/root_check.h"
#include "commands/stop_signals.h"
#include "devices/pg_tools.h"
#include "store/archive_extract.h"
#include "store/fault.h"
#include "store/lock.h"
#include "store/root.h"
#include "store/root_swap.h"
#include "store/settings.h"

// POSIX leaves this declaration to the program; unzip is started with it and so gets our own
// environment.
extern char** environ;

namespace qv::cmd {

namespace {

namespace fsys = std::filesystem;

const char help[] =
    "Usage: quorvane restore [ARCHIVE] [--backup-to DIR] [--root DIR] [--other-root]\n"
    "                        [--despite-problems]\n"
    "Put back the data of a back-up archive (default: purback.zip in the back-up\n"
    "directory). The archive is tested, its files and directories are extracted into\n"
    "ROOT.restore-new beside the root and checked there as 'quorvane check' does; only\n"
    "then does that tree take the root's place, the data the root held moving to\n"
    "ROOT.before-restore-DATE (never deleted by the program). A restore cut short is\n"
    "finished or undone by the next start-up or command. An archive holding links,\n"
    "devices or names outside the root is refused. Ctrl-C, SIGTERM and SIGHUP stop it\n"
    "before the swap with nothing changed.\n"
    "\n"
    "      --backup-to DIR      the back-up directory (default: ROOT-backup, that is\n"
    "                           ~/purchase-backup for ~/purchase)\n"
    "      --root DIR           the data root (default: ~/purchase)\n"
    "      --other-root         put back an archive made from another data root\n"
    "      --despite-problems   put the data back even when the check finds problems\n"
    "      --database URI       restore a PostgreSQL database instead, from DUMP (default:\n"
    "                           purback.dump in the back-up directory) as the back-up\n"
    "                           made it; its data is dumped to\n"
    "                           purback-before-restore-DATE.dump there first, and the\n"
    "                           restore is one transaction\n"
    "  -h, --help               show this help and exit\n";

// Runs unzip with `args`, its output going where ours goes; its exit status, or -1.
int unzip(const std::vector<std::string>& args) {
    // The spawn call wants pointers to writable characters, so the arguments are copied first.
    // `copies` must not grow after this loop, or the pointers already taken would dangle.
    std::vector<char*> argv;
    std::string name = "unzip";
    argv.push_back(name.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    // No shell is involved, so blanks and quotes in an archive's name reach unzip unchanged.
    if (posix_spawnp(&pid, "unzip", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status;
    // A signal handled during the wait ends waitpid with EINTR; waiting again keeps the child's
    // status from being lost.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A directory beside `place`, not yet taken, to keep the current data in.
std::string aside_name(const std::string& place) {
    // When the stamped name is taken, "-2" is appended to it, then "-3" and so on, so that data
    // kept by an earlier restore is not touched.
    const std::string base = place + ".before-restore-" + restore_stamp();
    std::string name = base;
    for (int n = 2; path_taken(name); ++n) name = base + "-" + std::to_string(n);
    return name;
}

std::string default_archive(const std::string& backup_to) {
    return (backup_to.empty() ? default_backup_directory(app_settings.root) : backup_to) + "/purback.zip";
}

// weakly_canonical resolves links in the part of the path that exists and only normalises the
// rest, so a root that has not been made yet can still be compared. On an error the path comes
// back as given.
std::string canonical(const std::string& path) {
    std::error_code ec;
    const fsys::path p = fsys::weakly_canonical(fsys::absolute(path, ec), ec);
    return ec ? path : p.string();
}

// The check of the new tree, its lines kept to be printed once the outcome is known.
struct tree_check {
    check_counts counts;
    std::string lines;
};

// The check works on the root named in the settings, so they point at the new tree while it runs
// and are put back afterwards. Nothing else may use app_settings.root in between.
tree_check check_tree(const std::string& tree) {
    tree_check t;
    char* text = nullptr;
    size_t size = 0;
    // The stream's buffer and size are final only after fclose, hence the close before the copy;
    // the buffer is then ours to free. If the stream cannot be opened, the lines go to stderr at
    // once and `lines` stays empty.
    FILE* out = open_memstream(&text, &size);
    const std::string root = app_settings.root;
    app_settings.root = tree;
    // Repair is off: the archive's data is judged as it is and goes into place unaltered.
    t.counts = check_root(out ? out : stderr, false);
    app_settings.root = root;
    if (out) std::fclose(out);
    if (text) t.lines.assign(text, size);
    std::free(text);
    return t;
}

}  // namespace

// The order matters: the archive is tested and its origin compared before the root is made or
// locked, and the new tree is extracted and checked before the swap. Up to the swap, a failure
// leaves the present data as it was.
int run_restore(int argc, char** argv) {
    cli c("restore");
    // Values above the character codes cannot collide with a short option such as 'b'.
    constexpr int opt_other_root = 1001, opt_despite = 1002;
    static const option longs[] = {{"backup-to", required_argument, nullptr, 'b'},
                                   {"root", required_argument, nullptr, opt_root},
                                   {"other-root", no_argument, nullptr, opt_other_root},
                                   {"despite-problems", no_argument, nullptr, opt_despite},
                                   {"database", required_argument, nullptr, opt_database},
                                   {"help", no_argument, nullptr, opt_help},
                                   {nullptr, 0, nullptr, 0}};
    c.start(argc, argv);
    std::string backup_to;
    bool root_given = false, other_root = false, despite = false;
    int opt;
    while ((opt = getopt_long(argc, argv, "h", longs, nullptr)) != -1) {
        if (c.shared_option(opt, optarg)) {
            root_given = true;
            continue;
        }
        if (opt == opt_help) return c.print_help(help);
        if (opt == opt_other_root)
            other_root = true;
        else if (opt == opt_despite)
            despite = true;
        else if (opt == 'b')
            backup_to = optarg;
        else
            return c.usage_error();
    }
    if (argc - optind > 1) {
        c.error("one archive at a time");
        return c.usage_error();
    }
    std::error_code ec;
    // The database branch returns here, so none of the root, unzip and swap steps below apply to
    // it.
    if (c.on_database()) {
        const std::string dir = backup_to.empty() ? in_home("purchase-backup") : backup_to;
        const std::string dump = optind < argc ? argv[optind] : dir + "/" + dump_name;
        return restore_database(c, fsys::absolute(dump, ec).lexically_normal().string(),
                                fsys::absolute(dir, ec).lexically_normal().string());
    }
    c.settle_root();
    const std::string root = app_settings.root;
    // Absolute, so that no archive name can be taken for an option of unzip.
    const std::string archive =
        fsys::absolute(optind < argc ? argv[optind] : default_archive(backup_to), ec).lexically_normal().string();
    if (!root_given)
        std::printf("restoring %s into the data root %s (--root DIR names another)\n", archive.c_str(), root.c_str());
    // unzip writes to the same output by itself, so our buffered line has to leave first to appear
    // before it.
    std::fflush(stdout);
    if (!fsys::is_regular_file(archive)) {
        c.error("no archive %s", archive.c_str());
        return status_problems;
    }
    // With -t unzip reads and verifies the members without writing any; -qq keeps it quiet. A
    // failure to start unzip (-1) is refused just like a bad archive.
    if (unzip({"-tqq", archive}) != 0) {
        c.error("%s failed its test; nothing was changed", archive.c_str());
        return status_problems;
    }
    // An archive that names no origin is accepted. Otherwise the origin is compared with the
    // resolved root, so a root reached through a symbolic link still matches an archive that
    // records the link's target.
    const std::string from = archive_root(archive);
    if (!from.empty() && from != canonical(root) && !other_root) {
        c.error(
            "%s is a back-up of the data root %s, not of %s; nothing was changed (--other-root puts it back all the "
            "same)",
            archive.c_str(), from.c_str(), root.c_str());
        return status_problems;
    }
    if (!make_root_directory(root) || !is_directory(root)) {
        c.error("cannot make the data root %s", root.c_str());
        return status_problems;
    }
    if (!c.lock()) return status_locked;
    // From here a stop signal is polled for, during the extraction and once more after the check,
    // so that the partial tree can be removed before leaving.
    stop_signals stop;
    const std::string place = swap_place(root);
    const std::string fresh = fresh_tree_of(place);
    std::string error;
    // Only for use while the root is still untouched, as its message promises. A caught signal
    // takes precedence over `why`, because an extraction that it stopped also comes back as a
    // failure.
    auto give_up = [&](const std::string& why) {
        remove_fresh_tree(place);
        if (stop_signals::caught()) {
            c.error("stopped by %s; nothing was changed", stop_signals::name());
            return stop_signals::exit_status();
        }
        c.error("%s; nothing was changed", why.c_str());
        return status_problems;
    };
    if (!make_fresh_tree(place, error)) return give_up(error);
    if (!extract_into_fresh_tree(
            archive, place, [] { return stop_signals::caught() != 0; }, error))
        return give_up(error);
    const tree_check checked = check_tree(fresh);
    fault::reached("restore.checked");
    // The reason can stay empty, since with a signal caught give_up prints the signal's name
    // instead.
    if (stop_signals::caught()) return give_up("");
    // With --despite-problems the restore goes on, but the exit status at the end still reports
    // the problems.
    if (checked.counts.found && !despite) {
        std::fputs(checked.lines.c_str(), stdout);
        return give_up(archive + " holds data with " + std::to_string(checked.counts.found) +
                       " problems (listed above; --despite-problems puts it back all the same)");
    }
    const std::string aside = aside_name(place);
    // A false result with the new tree gone from its own place means it has already moved, so that
    // counts as swapped too, with `error` still printed below.
    const bool swapped = swap_root(place, fresh, aside, error) || !fsys::exists(fresh);
    if (!error.empty()) {
        // With its journal left, the next start-up finishes the swap: the new tree must stay.
        if (!swapped && !fsys::exists(swap_journal_of(place))) return give_up(error);
        c.error("%s", error.c_str());
        if (!swapped) return status_problems;
    }
    std::printf("restored %s into %s; the data it held is in %s\n", archive.c_str(), root.c_str(), aside.c_str());
    std::fputs(checked.lines.c_str(), stdout);
    std::printf("%s\n", check_summary(checked.counts).c_str());
    // Three things spoil the exit status even after a completed swap: output that could not be
    // written, problems in the data, and an error left by the swap.
    return std::fflush(stdout) == 0 && checked.counts.found == 0 && error.empty() ? status_ok : status_problems;
}

}  // namespace qv::cmd
