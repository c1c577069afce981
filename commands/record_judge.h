#pragma once
// The records of one data file judged for the check of a root: texts without their NUL or
// with lower case, repeated keys, references to keys not on file. A large file is judged by
// several threads, each a range of whole records; what they find is put in record order, the
// same lines as one thread finds.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "commands/file_keys.h"
#include "commands/records_text.h"
#include "store/records.h"

namespace qv::cmd {

// The keys the references are checked against, filled as the files are judged.
struct known_keys {
    file_keys categories{sizeof(cat_code::cat)}, vendors{sizeof(vendor::name)}, products{sizeof(inventory::vend_code)};
    std::vector<std::pair<std::string, std::string>> later;  // the reference problems, reported after every file
};

// What the records of one file hold.
struct judged_file {
    std::vector<std::pair<std::string, std::string>> problems;  // of the texts (where, what), in record order
    std::vector<std::pair<size_t, int>> repeats;  // a record and the first one with its key, in record order
    int unterminated = 0;                         // texts without their NUL
};

// Judges the first `records` records of the data file of `k`, adding their keys to `table`
// (null: none kept) and the reference problems, in record order, to `keys.later`.
void judge_records(const record_kind& k, size_t records, file_keys* table, known_keys& keys, judged_file& out);

// How a large file is shared among threads: at most `threads` (0: one for each processor
// this process may run on, at most 8), each given at least `least` records.
struct record_sharing {
    unsigned threads = 0;
    size_t least = size_t{1} << 14;
};
extern record_sharing sharing;

}  // namespace qv::cmd
