#pragma once
// A data root replaced as a whole: a complete new tree is built beside it (ROOT.restore-new),
// then takes the root's name while the old tree takes another, under a journal beside the
// root (ROOT.restore-journal) that the next start-up or command reads to finish a swap that
// was cut short. Every write, sync and rename passes the fault seam.
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

namespace qv {

// The directory a swap of `root` renames: the root itself, or the directory its symbolic
// link leads to (the link stays as the user made it).
std::string swap_place(const std::string& root);
// Where the new tree of `root` (a swap place) is built.
std::string fresh_tree_of(const std::string& root);
// The journal of a swap of `root`.
std::string swap_journal_of(const std::string& root);

// Creates the file `path`, which must not exist (nor be a link), fills it through `write`
// (which returns false on failure and writes with write_bytes), syncs it and gives it the
// modification time `mtime` (when not 0). False with errno set; the file is then removed.
bool write_new_file(const std::string& path, const std::function<bool(FILE*)>& write, std::time_t mtime);

// Replaces `root` by the complete tree `fresh`, the old root becoming `aside`: journal, the
// two renames, the journal removed. The new tree's lock file is taken first and held until
// the process ends. On failure the root is as it was (the swap undone) and `error` says why;
// when even the undo failed the journal stays for the next start-up and `error` says so.
bool swap_root(const std::string& root, const std::string& fresh, const std::string& aside, std::string& error);

// What finishing a cut-short swap found.
struct swap_outcome {
    std::string message;   // a line for the user; empty when there was no journal
    bool blocked = false;  // the directories are not where the journal says: do not start
};

// Finishes (or undoes, when it had not begun) a swap of `root` (followed to its swap place)
// found cut short. Waits while
// a restore in progress holds the journal.
swap_outcome finish_root_swap(const std::string& root);

}  // namespace qv
