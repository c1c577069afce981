/*
 * Splits the embedded schema script into one part per version and compares the version stored in
 * the database with schema_current. ensure_schema runs the missing parts in order and records the
 * new version in the same transaction, while schema_ready changes nothing and turns any mismatch
 * into a message. Both start from schema_version, whose -1 means the query failed and c.error()
 * has the reason.
 */
#include "store/db_schema.h"

#include <string_view>

#include "store/db_schema_sql.h"

namespace qv::db {

std::string schema_part(int version) {
    const std::string_view all = db_schema_sql;
    constexpr std::string_view marker = "\n-- upgrade to ";
    size_t begin = 0;
    for (int v = 1; v < version; ++v) {
        // Resuming one past the newline that opens the last marker keeps it from matching again:
        // version 3 takes two searches, version 1 none.
        begin = all.find(marker, begin);
        if (begin == std::string_view::npos) return "";
        ++begin;  // the part starts with its comment line
    }
    const size_t end = all.find(marker, begin == 0 ? 0 : begin + 1);
    return std::string(all.substr(begin, end == std::string_view::npos ? all.size() - begin : end - begin));
}

int schema_version(connection& c) {
    // to_regclass gives NULL for an absent table, where selecting from it would raise an error and
    // abort the transaction ensure_schema has open.
    result exists = c.run("SELECT to_regclass('schema_version') IS NOT NULL");
    if (!exists.ok()) return -1;
    if (std::string_view(exists.get(0, 0)) != "t") return 0;
    result v = c.run("SELECT coalesce(max(version), 0) FROM schema_version");
    if (!v.ok()) return -1;
    return std::stoi(v.get(0, 0));
}

bool ensure_schema(connection& c, std::string& why) {
    transaction t(c);
    // Two --init at once: the second waits, then finds the tables made.
    if (!t.begun() || !c.exec("SELECT pg_advisory_xact_lock(hashtext('quorvane schema'))")) {
        why = c.error();
        return false;
    }
    const int found = schema_version(c);
    if (found < 0) {
        why = c.error();
        return false;
    }
    if (found > schema_current) {
        why = "the tables are at version " + std::to_string(found) + ", newer than this program's " +
              std::to_string(schema_current) + ": use a newer quorvane";
        return false;
    }
    // From version 1 to 3 this runs parts 2 and 3; from 0, all three.
    for (int v = found + 1; v <= schema_current; ++v) {
        if (!c.exec(schema_part(v).c_str())) {
            why = "making the tables of version " + std::to_string(v) + ": " + c.error();
            return false;
        }
    }
    // Comes after the parts because on a new database schema_version does not exist before them.
    // The old rows give way to a single one.
    if (found < schema_current) {
        const std::string version = std::to_string(schema_current);
        if (!c.exec("DELETE FROM schema_version") ||
            !c.exec("INSERT INTO schema_version (version) VALUES ($1::integer)", {version.c_str()})) {
            why = c.error();
            return false;
        }
    }
    if (!t.commit()) {
        why = c.error();
        return false;
    }
    return true;
}

bool schema_ready(connection& c, std::string& why) {
    const int found = schema_version(c);
    if (found < 0) {
        why = c.error();
        return false;
    }
    // Tested before the upgrade case, since 0 is also below schema_current and would get the wrong
    // advice.
    if (found == 0) {
        why = "the database holds no purchasing tables: make them with quorvane --database=URI --init";
        return false;
    }
    if (found < schema_current) {
        why =
            "the tables are at version " + std::to_string(found) + ": upgrade them with quorvane --database=URI --init";
        return false;
    }
    if (found > schema_current) {
        why = "the tables are at version " + std::to_string(found) + ", newer than this program's " +
              std::to_string(schema_current) + ": use a newer quorvane";
        return false;
    }
    return true;
}

}  // namespace qv::db
