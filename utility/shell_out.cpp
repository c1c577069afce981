// Main-menu choice 12: the console handed to the user's command interpreter in the program's
// working directory, and taken back when it ends (the main menu then redraws itself).
#include "utility/shell_out.h"

#include <cstdlib>
#include <string>

#include "devices/child_program.h"
#include "shell/console/console.h"
#include "shell/screen.h"
#include "store/settings.h"

namespace qv {

void shell_out() {
    std::string shell = app_settings.shell;
    if (shell.empty()) {
        const char* login = std::getenv("SHELL");
        shell = login && *login ? login : "/bin/sh";
    }
    if (run_child(shell, {}).started) return;
    textbackground(0);
    clrscr();
    user_message("Command Interpreter Could NOT Be Started");
}

}  // namespace qv
