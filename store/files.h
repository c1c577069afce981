#pragma once
// Opening and closing the file set, and the start-up state it loads.
#include <cstddef>
#include <cstdio>

#include "store/lock.h"

namespace qv {

// Opens a file under the root (by default "ab+"), or ends the program with
// "Error Opening  -->  TITLE".
FILE* open_or_end(const char* relative, const char* title, int status, const char* mode = "ab+");
// A record file opened "ab+" the same way, its stream buffered in whole records.
FILE* open_records(const char* relative, const char* title, int status, size_t record_size);
// Closes the stream and clears the handle first (a signal's way out must not close it again),
// or ends the program with "Error Closing  -->  TITLE"; a handle already clear is an error too.
void close_or_end(FILE*& f, const char* title, int status);
// The same, with the message left on the console (POSTART.DAT's closing message).
void close_or_end_on_console(FILE*& f, const char* title, int status);

void open_files();
void close_files();
int get_current_printer();
float get_po();
void get_items();

// Closes whatever long-lived streams are open, without any message; for the way out on
// a signal (registered with set_signal_exit_hook).
void close_files_quietly();

}  // namespace qv
