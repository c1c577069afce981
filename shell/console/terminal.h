#pragma once
// The ncursesw driver of the real terminal.
#include "shell/console/console.h"

namespace qv {

// Sets up the terminal (raw keys, colours, signal handling) and returns the driver, or
// nullptr with a message on standard error when standard input/output is not a terminal.
const console_driver* start_terminal();

}  // namespace qv
