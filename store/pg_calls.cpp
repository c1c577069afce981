// The program's side of the module quorvane-pg: each call loads it on first use, and a module
// that cannot be loaded fails the call with the loader's words.
#include "store/db_blocks.h"
#include "store/db_data_set.h"
#include "store/db_schema.h"
#include "store/db_store.h"
#include "store/module.h"
#include "store/pg_module.h"

namespace qv {

namespace {

const pg_module* pg(std::string& error) { return module_table<pg_module>(pg_module_name, error); }

// A connection text as shown when the module that reads it is missing: its password blanked.
std::string blanked(const std::string& conninfo) {
    std::string shown = conninfo;
    db::hide_password(shown.data());
    return shown;
}

}  // namespace

bool load_database_module(std::string& error) { return pg(error) != nullptr; }

std::unique_ptr<storage> make_database_store(const std::string& conninfo, bool init, std::string& why) {
    const pg_module* m = pg(why);
    return m ? m->make_store(conninfo, init, why) : nullptr;
}

namespace db {

std::unique_ptr<connection> connection::connect(const std::string& conninfo, std::string& why) {
    const pg_module* m = pg(why);
    return m ? m->connect(conninfo, why) : nullptr;
}

// A connection exists only once the module is loaded.
connection::~connection() {
    std::string error;
    pg(error)->close(*this);
}

bool ensure_schema(connection& c, std::string& why) { return pg(why)->ensure_schema(c, why); }

bool schema_ready(connection& c, std::string& why) { return pg(why)->schema_ready(c, why); }

bool read_data_set(connection& c, data_set& set, std::string& why) { return pg(why)->read_data_set(c, set, why); }

bool read_po_data(connection& c, data_set& set, std::string& why) { return pg(why)->read_po_data(c, set, why); }

bool write_data_set(connection& c, const data_set& set, bool& refused, std::string& why) {
    return pg(why)->write_data_set(c, set, refused, why);
}

bool read_records(connection& c, const char* relative, record_visit visit, std::string& why) {
    return pg(why)->read_records(c, relative, visit, why);
}

bool write_scratch_root(connection& c, std::string& root, bool& unread, std::string& why) {
    return pg(why)->write_scratch_root(c, root, unread, why);
}

std::string shown_conninfo(const std::string& conninfo) {
    std::string error;
    const pg_module* m = pg(error);
    return m ? m->shown_conninfo(conninfo) : blanked(conninfo);
}

std::string conninfo_without_password(const std::string& conninfo, std::string& password) {
    std::string error;
    const pg_module* m = pg(error);
    if (m) return m->conninfo_without_password(conninfo, password);
    password.clear();
    return blanked(conninfo);
}

}  // namespace db

}  // namespace qv
