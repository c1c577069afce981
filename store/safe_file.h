#pragma once
// Whole-file rewrites that never leave a file half written: the new content goes to a file
// beside the old one, is synced, and is renamed over it.
#include <cstdio>
#include <functional>
#include <string>

namespace qv {

// Replaces the file at `relative` (under the root) with what `write` puts into the stream it
// is given (write returns false on failure). On any failure the old file stays as it was and
// the program ends with "Error Writing  -->  TITLE". Returns when the new file is in place.
void replace_file(const char* relative, const char* title, const std::function<bool(FILE*)>& write);
// The same for a command: on failure the old file stays, `error` says what failed, and the
// caller decides what follows.
bool try_replace_file(const char* relative, const std::function<bool(FILE*)>& write, std::string& error);

// Makes a rename, creation or removal of the file at `path` durable (syncs its directory).
bool sync_directory_of(const std::string& path);

// Empties a file the same way (ORDERITM.DAT after generation, NEWPURCH.IDX after printing).
void empty_file(const char* relative, const char* title);

}  // namespace qv
