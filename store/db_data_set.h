#pragma once
// A whole data set read from or written to the database, each in one transaction: what
// `copy` does with a database at either end.
#include <memory>
#include <string>

#include "store/data_set.h"
#include "store/db.h"
#include "store/db_rows.h"
#include "store/storage.h"

namespace qv::db {

// True when any table holds a record, a number, a port or a PO; -1 on error.
int holds_data(connection& c, std::string& why);

// Reads everything, as one snapshot, in file order. False with `why` set (a text the code
// page lacks names its table, column and value).
bool read_data_set(connection& c, data_set& set, std::string& why);
// The same without the five record tables (left empty): the lists, the POs, the counter and
// the port.
bool read_po_data(connection& c, data_set& set, std::string& why);

// Writes everything in one transaction into tables that hold no data (refused otherwise,
// with `refused` set and nothing changed). False with `why` set.
bool write_data_set(connection& c, const data_set& set, bool& refused, std::string& why);

// Appends `records` (whole records of the type of the data file `relative`, paths.h) after
// the table's rows in one transaction; a key stored meanwhile refuses them all. False with
// `why` set.
bool append_records(connection& c, const char* relative, const std::string& records, std::string& why);

// The same a block at a time, for the records of `l` (each `record_size` bytes): sent as they
// come, stored at commit, not at all when the appender goes without it.
std::unique_ptr<appended_set> append_stream(connection& c, const table_layout& l, size_t record_size);

}  // namespace qv::db
