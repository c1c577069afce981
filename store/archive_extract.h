#pragma once
// A back-up archive read with libzip: the data root it records, and its files and
// directories put into a new tree (a restore's fresh tree beside the root, root_swap.h). Only regular files and
// directories are taken; an archive with links, devices or names that leave the tree is refused before anything is
// written.
#include <functional>
#include <string>

namespace qv {

// The text of the line the back-up records in the archive's comment.
constexpr const char* archive_root_label = "quorvane data root: ";

// The data root the archive was made from, or "" when it does not say (or cannot be read).
std::string archive_root(const std::string& archive);

// Extracts `archive` into the directory `into` (which exists and is empty). `stop` is asked
// between entries; when it returns true the extraction ends (false, `error` empty). False
// with `error` set when the archive is refused or a file cannot be written.
bool extract_archive(const std::string& archive, const std::string& into, const std::function<bool()>& stop,
                     std::string& error);

// The fresh tree of the swap place `place` made anew and empty: what an earlier restore left
// there (with no journal it is only a copy) removed first. False with `error`.
bool make_fresh_tree(const std::string& place, std::string& error);
// `archive` extracted into the fresh tree of `place` (as extract_archive), then the root's two
// directories made where the archive had none.
bool extract_into_fresh_tree(const std::string& archive, const std::string& place, const std::function<bool()>& stop,
                             std::string& error);
// The fresh tree of `place` removed with all it holds (nothing when there is none).
void remove_fresh_tree(const std::string& place);

}  // namespace qv
