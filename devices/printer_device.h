#pragma once
// The printer ports LPT1 and LPT2 mapped to their targets (settings.h): a file or device
// path, appended to, or "|command args", run without a shell, fed on its standard input
// (default: LPT1.PRN / LPT2.PRN in the data root). The stream behaves as a text device:
// every byte 10 written goes out as 13, 10; tabs and form feeds pass unchanged.
// A target "pdf:PATH" or "pdf|command args" makes the job, everything from open to close,
// one PDF: written to PATH (a new file by date and time when PATH ends in '/'), or fed to
// the command. POs are set in the document layout (unless --pdf-layout form), anything
// else written in the form layout; a renderer or command failure fails the close. A job
// that printed nothing makes no file and starts no command.
// The target "mail" sends each PO of the job to its vendor by e-mail instead (see mail_po.h);
// a hand-off that fails fails the close.
#include <cstdio>

#include "devices/po_form.h"

namespace qv {

// Opens the target of port 1 or 2; nullptr when it cannot be opened (or started).
FILE* open_printer(int port);
// Closes it: true only when every byte reached the target (a spool file synced, a command
// that took all its input and ended with success).
bool close_printer(FILE* printer);
// Prints one PO: its printed form, or the PO itself to a PDF target in the document layout.
void print_po_on(FILE* printer, const po_document& po);

}  // namespace qv
