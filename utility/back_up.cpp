// The DATA BACK-UP OPTION screen of the way out: the archiver started in the data root with
// the data files closed, and its outcome reported.
#include "utility/back_up.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "shell/console/console.h"
#include "shell/screen.h"
#include "store/settings.h"
#include "devices/child_program.h"

#ifndef QV_TOOLS_DIR
#define QV_TOOLS_DIR ""
#endif

namespace qv {

namespace {

constexpr const char* archiver_name = "quorvane-archiver";

// Paths given on the command line are taken from where the program was started; the
// archiver itself runs in the data root.
std::string absolute(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

bool executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string program_dir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

}  // namespace

// The shipped one: beside the program (installed), in its tools/ (the build tree),
// then where QV_TOOLS_DIR names.
std::string archiver_path() {
    if (!app_settings.archiver.empty()) return absolute(app_settings.archiver);
    std::string dir = program_dir();
    std::string candidates[] = {dir, dir + "/tools", "", QV_TOOLS_DIR};
    if (const char* env = std::getenv("QV_TOOLS_DIR")) candidates[2] = env;
    for (const auto& c : candidates) {
        if (c.empty()) continue;
        std::string path = c + "/" + archiver_name;
        if (executable(path)) return path;
    }
    return dir + "/" + archiver_name;
}

std::string backup_directory() {
    if (!app_settings.backup_to.empty()) return absolute(app_settings.backup_to);
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/purchase-backup";
}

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

        // 12 is "nothing to do": the archive already held every file as it is.
        child_outcome run = run_child(archiver_path(), {"-u", "-&rP", "a:\\purback.zip", "*.*"}, app_settings.root,
                                      {"QUORVANE_BACKUP_DIR=" + backup_directory(),
                                       "QUORVANE_BACKUP_KEEP=" + std::to_string(app_settings.backup_keep)});
        bool backed_up = run.started && (run.status == 0 || run.status == 12);
        textbackground(0);
        clrscr();
        user_message(backed_up ? "Data Has Been Backed-Up" : "Data Back-Up FAILED");
    }
    textbackground(0);
    textcolor(7);
    clrscr();
}

}  // namespace qv
