// The table the module quorvane-sheets hands the program.
#include "commands/sheets_module.h"

#include "store/module.h"

extern "C" __attribute__((visibility("default"))) const void* quorvane_module_table() {
    using namespace qv::cmd;
    static const sheets_module table{
        sizeof(sheets_module),
        read_workbook,
        read_workbook,
        make_sheet_writer,
    };
    return &table;
}
