/*
 * Ends the program with a message: the screen is cleared first, the text goes out before the
 * console is shut down, and the exit comes last.
 */
#include "store/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/console/console.h"

namespace qv {

void fatal(const char* message, int status) {
    clrscr();
    plain_print(message);
    console_shutdown();
    std::exit(status);
}

namespace {

// std::exit does not unwind the stack, so callers' local objects are never destroyed.
[[noreturn]] void fatal_named(const char* what, const char* name, int status) {
    std::string message = std::string(what) + "  -->  " + name;
    fatal(message.c_str(), status);
}

}  // namespace

void fatal_open(const char* name, int status) { fatal_named("Error Opening", name, status); }
void fatal_close(const char* name, int status) { fatal_named("Error Closing", name, status); }
void fatal_close_on_console(const char* name, int status) {
    clrscr();
    cprintf("Error Closing  -->  %s", name);
    const console_driver* d = active_driver();
    // The driver may be absent or lack this hook, so both are tested before the repeat.
    if (d && d->plain_output) d->plain_output((std::string("Error Closing  -->  ") + name).c_str());
    console_shutdown();
    std::exit(status);
}

void fatal_write(const char* name) { fatal_named("Error Writing", name, status_write_failed); }

}  // namespace qv
