#pragma once
// restore's way on a database (--database): from a dump of pg_dump's custom format.
#include <string>

#include "commands/cli.h"

namespace qv::cmd {

// The local time as YYYYMMDD-HHMMSS, in the names of what a restore keeps aside.
std::string restore_stamp();

// Restores `dump` into the database `c` names, its data dumped into `backup_dir` first.
int restore_database(const cli& c, const std::string& dump, const std::string& backup_dir);

}  // namespace qv::cmd
