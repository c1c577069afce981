#pragma once
// The printer ports LPT1 and LPT2 mapped to their targets (settings.h): a file or device
// path, appended to, or "|command args", run without a shell, fed on its standard input
// (default: LPT1.PRN / LPT2.PRN in the data root). The stream behaves as a text device:
// every byte 10 written goes out as 13, 10; tabs and form feeds pass unchanged.
#include <cstdio>

namespace qv {

// Opens the target of port 1 or 2; nullptr when it cannot be opened (or started).
FILE* open_printer(int port);
// Closes it: true only when every byte reached the target (a spool file synced, a command
// that took all its input and ended with success).
bool close_printer(FILE* printer);

}  // namespace qv
