// Stand-in for the message box until the shell's screen helpers are in this tree; the real
// definition replaces it at link time.
#include "shell/console.h"
#include "shell/screen.h"

namespace qv {
__attribute__((weak)) void user_message(const char* message) {
    gotoxy(1, 15);
    cprintf("%s", message);
}
}  // namespace qv
