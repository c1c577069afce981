#pragma once
// The module quorvane-pg: the database store and the database steps of the commands, with
// libpq. The program calls it through this table, loaded when a database is first chosen.
#include <memory>
#include <string>

#include "store/data_set.h"
#include "store/db.h"
#include "store/db_blocks.h"
#include "store/storage.h"

namespace qv {

constexpr const char* pg_module_name = "quorvane-pg";

struct pg_module {
    unsigned size;  // sizeof(pg_module) where it was built
    std::unique_ptr<db::connection> (*connect)(const std::string&, std::string&);
    // What a connection's destructor does before its members go: the server's connection closed.
    void (*close)(db::connection&);
    bool (*ensure_schema)(db::connection&, std::string&);
    bool (*schema_ready)(db::connection&, std::string&);
    bool (*read_data_set)(db::connection&, data_set&, std::string&);
    bool (*write_data_set)(db::connection&, const data_set&, bool&, std::string&);
    std::string (*shown_conninfo)(const std::string&);
    std::string (*conninfo_without_password)(const std::string&, std::string&);
    std::unique_ptr<storage> (*make_store)(const std::string&, bool, std::string&);
    bool (*read_records)(db::connection&, const char*, db::record_visit, std::string&);
    bool (*write_scratch_root)(db::connection&, std::string&, bool&, std::string&);
    bool (*read_po_data)(db::connection&, data_set&, std::string&);
};

// Loads the module now; false with `error` set ("cannot load quorvane-pg.so: ...").
bool load_database_module(std::string& error);

}  // namespace qv
