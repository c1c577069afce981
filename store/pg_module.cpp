// The table the module quorvane-pg hands the program.
#include "store/pg_module.h"

#include "store/db_blocks.h"
#include "store/db_data_set.h"
#include "store/db_schema.h"
#include "store/db_store.h"
#include "store/module.h"

// Unmangled and visible, because load_module finds it with dlsym under the name QV_MODULE_ENTRY.
extern "C" __attribute__((visibility("default"))) const void* quorvane_module_table() {
    using namespace qv;
    // Filled by position, so the order must follow pg_module's members, with the size first for
    // load_module to compare. Static, so the pointer outlives the call.
    static const pg_module table{
        sizeof(pg_module),   db::connection::connect, [](db::connection& c) { PQfinish(c.raw()); },
        db::ensure_schema,   db::schema_ready,        db::read_data_set,
        db::write_data_set,  db::shown_conninfo,      db::conninfo_without_password,
        make_database_store, db::read_records,        db::write_scratch_root,
        db::read_po_data,
    };
    return &table;
}
