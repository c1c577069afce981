#pragma once
// The one way the program ends on a file failure: clear the screen, the one-line message at
// the top left, the terminal restored with the message left visible, exit with the status.

namespace qv {

[[noreturn]] void fatal(const char* message, int status);
// "Error Opening  -->  NAME" and "Error Closing  -->  NAME".
[[noreturn]] void fatal_open(const char* name, int status);
[[noreturn]] void fatal_close(const char* name, int status);
// The one closing message written through the console, in the colours of the moment
// (POSTART.DAT after writing it); it is left on the terminal as the others are.
[[noreturn]] void fatal_close_on_console(const char* name, int status);
// "Error Writing  -->  NAME": a write or flush that did not complete (see README).
[[noreturn]] void fatal_write(const char* name);
constexpr int status_write_failed = 31;

}  // namespace qv
