#pragma once
// The flat files of a data root as bytes, for the check of a root (quorvane check, restore):
// the reads that judge them and the repairs that lose nothing, each repair keeping the file as
// it was beside it first. Names are relative to the root (app_settings.root).
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qv::root_files {

// The root's files the check names that no interface operation does.
const char* counter_file();  // the PO counter
const char* commit_file();   // the record of a generation cut short
// The file of PO `number`, relative to the root ("purch/1005.PUR").
std::string po_file(float number);

// True when `relative` names a directory.
bool is_directory(const std::string& relative);
// True when `relative` names anything.
bool exists(const std::string& relative);

// The size of the file; 0 when it is missing (`missing` then true). False with errno when it
// cannot be opened or told.
bool size_of(const std::string& relative, long& size, bool& missing);
// The whole file into `bytes`; a missing file reads as empty. False with errno.
bool read(const std::string& relative, std::string& bytes);
// The file a block at a time: `take` gets each block (up to `block_bytes`, in a buffer with
// `slack` spare bytes behind it) to read and change in place. False when it cannot be opened.
bool read_blocks(const std::string& relative, size_t block_bytes, size_t slack,
                 const std::function<void(char* block, size_t size)>& take);
// The `size` bytes from `offset` read into `block` (of `block_bytes`), each block given to
// `take`: each but the last full, the last short where the file ends. Threads may read ranges
// of one file at once. False when it cannot be opened or read.
bool read_range(const std::string& relative, size_t offset, size_t size, char* block, size_t block_bytes,
                const std::function<void(char* block, size_t size)>& take);
// `size` bytes at `offset` into `into`; false when they are not there.
bool read_at(const std::string& relative, size_t offset, size_t size, char* into);

// One entry of a directory of the root.
struct entry {
    std::string name;
    bool regular;  // a regular file
};
// The entries of the directory `relative` ("" for the root itself), sorted by name; false with
// `error` when it cannot be listed.
bool list(const std::string& relative, std::vector<entry>& entries, std::string& error);

// Keeps the file as it was under a free name beside it (NAME.bak, NAME.bak.2, ...), then puts
// it in its place passed through `fix` (which changes a block of whole records of
// `record_size` in place and answers its new size), each through a staged file (stop points
// repair.kept.*, repair.*). `kept`: the kept name, relative to the root. False with errno.
bool replace_keeping(const std::string& relative, size_t record_size, const std::function<size_t(char*, size_t)>& fix,
                     std::string& kept);
// The file moved aside under a free name beside it (`kept`, relative to the root), durably;
// false with errno.
bool set_aside(const std::string& relative, std::string& kept);

// The new tree of a restore cut short before its swap began (no journal): its path, or ""
// when there is none.
std::string restore_leftover();
// Removes that tree; false with `error`.
bool remove_restore_leftover(const std::string& path, std::string& error);

// The scratch directory of a database's records written as a data root (/tmp/quorvane-check.XXXXXX,
// holding `root`) removed, with everything in it.
void remove_scratch_root(const std::string& root);

}  // namespace qv::root_files
