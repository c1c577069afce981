#pragma once
// The PostgreSQL client programs (pg_dump, pg_restore) run on the purchasing database: the
// connection handed over without its password, which reaches them through PGPASSWORD in
// their environment alone, so that ps never shows it.
#include <string>
#include <vector>

namespace qv {

// Runs `tool` (found on PATH) on the database of `conninfo` with `args`, its output and
// errors into the descriptor `output`; its exit status, or -1 when it could not be started.
int run_pg_tool(const char* tool, const std::string& conninfo, const std::vector<std::string>& args, int output);

// Dumps the database in pg_dump's custom format to DIR/purback.dump, written beside it
// first: the dump there before becomes a dated copy (purback-DATE.dump), of which the
// newest `keep` stay. False (with the dump there before untouched) when pg_dump failed.
bool dump_database(const std::string& conninfo, const std::string& dir, int keep, int output);

// The dump's name in DIR.
constexpr const char* dump_name = "purback.dump";

}  // namespace qv
