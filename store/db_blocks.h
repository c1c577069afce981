#pragma once
// Whole tables read a block of rows at a time through a cursor, from one snapshot, for the
// commands that go through a table without holding it all: export, and check, which judges
// the database's records as the files of a data root would hold them.
#include <string>

#include "store/db.h"
#include "store/function_ref.h"

namespace qv::db {

// Gets a block of whole records (`count` of the table's type); answers the index of the
// record to stop at, or `count` to go on.
using record_visit = function_ref<size_t(const void* records, size_t count)>;

// Hands the records of the data file `relative` (paths.h: a record file) to `visit` in file
// order, a block at a time, from one read-only snapshot. False with `why` set (a text the
// code page lacks names its table, column and value, as read_data_set does).
bool read_records(connection& c, const char* relative, record_visit visit, std::string& why);

// Writes the database's data, read from one snapshot a block at a time, as the files of a
// data root (the layout write_root gives) in a fresh directory /tmp/quorvane-check.XXXXXX,
// whose root goes to `root` (remove it with root_files::remove_scratch_root). False with
// `why` set and nothing left behind; `unread` tells a database that could not be read from a
// file that could not be written.
bool write_scratch_root(connection& c, std::string& root, bool& unread, std::string& why);

}  // namespace qv::db
