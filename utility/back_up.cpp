// The DATA BACK-UP OPTION screen of the way out: the archiver started in the data root with
// the data files closed, and its outcome reported.
#include "utility/back_up.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "devices/child_program.h"
#include "devices/pg_tools.h"
#include "shell/console/console.h"
#include "shell/screen.h"
#include "store/db.h"
#include "store/module.h"
#include "store/settings.h"

namespace qv {

namespace {

constexpr const char* archiver_name = "quorvane-archiver";
constexpr const char* archive_name = "purback.zip";
constexpr const char* log_name = "purback.log";

// Paths given on the command line are taken from where the program was started; the
// archiver itself runs in the data root.
std::string absolute(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

// The log beside the archive; in the data root when the back-up directory was never made
// (the shipped archiver leaves it out of the archive).
std::string log_path() { return log_directory() + "/" + log_name; }

std::string now_text() {
    char text[32] = "";
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Appends one run of the archiver to the log: the call, what it wrote, how it ended.
bool write_log(const std::string& path, const std::string& call, FILE* output, const child_outcome& run) {
    FILE* log = std::fopen(path.c_str(), "ab");
    if (!log) return false;
    std::fprintf(log, "== %s %s\n", now_text().c_str(), call.c_str());
    if (output) {
        std::rewind(output);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, output)) > 0) std::fwrite(buf, 1, n, log);
    }
    if (run.started)
        std::fprintf(log, "== exit status %d\n", run.status);
    else
        std::fprintf(log, "== could not be started: %s\n", std::strerror(run.error));
    return std::fclose(log) == 0;
}

// Runs the archiver with its output kept off the screen; the line for after the end says
// where the archive is, or which log tells why there is none.
bool run_archiver() {
    const std::string path = archiver_path();
    const std::vector<std::string> args = {"-u", "-&rP", "a:\\purback.zip", "*.*"};
    std::string call = path;
    for (const auto& a : args) call += " " + a;
    FILE* output = std::tmpfile();
    int fd = output ? fileno(output) : open("/dev/null", O_WRONLY | O_CLOEXEC);
    // 12 is "nothing to do": the archive already held every file as it is.
    child_outcome run = run_child(path, args, app_settings.root,
                                  {"QUORVANE_BACKUP_DIR=" + backup_directory(),
                                   "QUORVANE_BACKUP_KEEP=" + std::to_string(app_settings.backup_keep)},
                                  fd);
    bool backed_up = run.started && (run.status == 0 || run.status == 12);
    const std::string log = log_path();
    bool logged = write_log(log, call, output, run);
    if (output)
        std::fclose(output);
    else if (fd >= 0)
        close(fd);
    if (backed_up)
        print_after_restore("quorvane: data backed up to " + backup_directory() + "/" + archive_name, false);
    else if (logged)
        print_after_restore("quorvane: the data back-up failed; see " + log, true);
    else
        print_after_restore("quorvane: the data back-up failed, and its log " + log + " could not be written", true);
    return backed_up;
}

// On a database: pg_dump into the back-up directory instead of the archiver, logged the same.
bool run_dump() {
    FILE* output = std::tmpfile();
    const std::string dir = backup_directory();
    const bool dumped =
        dump_database(app_settings.database, dir, app_settings.backup_keep, output ? fileno(output) : -1);
    const std::string log = log_path();
    const bool logged = write_log(log, "pg_dump --format=custom " + db::shown_conninfo(app_settings.database), output,
                                  child_outcome{true, dumped ? 0 : 1});
    if (output) std::fclose(output);
    if (dumped)
        print_after_restore("quorvane: data backed up to " + dir + "/" + dump_name, false);
    else
        print_after_restore("quorvane: the data back-up failed" + (logged ? "; see " + log : std::string()), true);
    return dumped;
}

}  // namespace

// The shipped one: where it is installed relative to the program (a build tree has the same
// shape).
std::string archiver_path() {
    if (!app_settings.archiver.empty()) return absolute(app_settings.archiver);
    return libexec_dir() + "/" + archiver_name;
}

std::string backup_directory() { return chosen_backup_directory(); }

void back_up() {
    textbackground(3);
    clrscr();
    header("DATA BACK-UP OPTION");
    textcolor(0);
    textbackground(3);
    gotoxy(25, 10);
    cprintf("Do You Wish To Back Up Your Data");
    gotoxy(33, 11);
    cprintf("( )es or ( )o");
    textcolor(128);
    gotoxy(34, 11);
    cprintf("Y");
    gotoxy(43, 11);
    cprintf("N");
    gotoxy(34, 11);
    bool yes = ask_yes_no();
    if (yes) {
        textcolor(0);
        blank_cells(25, 10, 32);
        blank_cells(33, 11, 13);
        gotoxy(27, 10);
        cprintf("Insert Diskette In Drive A:");
        gotoxy(28, 23);
        cprintf("Press Any Key To Continue");
        drop_extended_tail();
        getch();
        drop_extended_tail();
        gotoxy(26, 23);
        cprintf("STAND BY....Backing Up Your Data");

        bool backed_up = app_settings.use_database ? run_dump() : run_archiver();
        textbackground(0);
        clrscr();
        user_message(backed_up ? "Data Has Been Backed-Up" : "Data Back-Up FAILED");
    }
    textbackground(0);
    textcolor(7);
    clrscr();
}

}  // namespace qv
