// The table the module quorvane-archive hands the program.
#include "store/archive_module.h"
#include "store/archive_extract.h"
#include "store/module.h"

extern "C" __attribute__((visibility("default"))) const void* quorvane_module_table() {
    using namespace qv;
    static const archive_module table{sizeof(archive_module), archive_root, extract_archive, extract_into_fresh_tree};
    return &table;
}
