#pragma once
// The purchasing tables: made or upgraded by --init, checked at every start on a database.
#include <string>

#include "store/db.h"

namespace qv::db {

// The version this program's tables are at.
constexpr int schema_current = 3;

// Creates the tables where missing and upgrades older ones, in one transaction (harmless
// when they are current). False with `why` set.
bool ensure_schema(connection& c, std::string& why);

// True when the tables are at this program's version; otherwise `why` says what to do.
bool schema_ready(connection& c, std::string& why);

// The version the database is at: 0 without the tables, -1 when it cannot be read.
int schema_version(connection& c);

// The schema script's part that takes version `version` - 1 to `version` (1: the tables).
std::string schema_part(int version);

}  // namespace qv::db
