#pragma once
// The store on PostgreSQL, for several clerks at once: each operation one transaction, the
// tables' unique keys deciding between two clerks adding the same key.
#include <memory>
#include <string>

#include "store/storage.h"

namespace qv {

// Connects with `conninfo` (a URI, a keyword string, or empty for libpq's PG* variables and
// service file) and checks the tables, making them first when `init`; nullptr with `why` set.
std::unique_ptr<storage> make_database_store(const std::string& conninfo, bool init, std::string& why);

}  // namespace qv
