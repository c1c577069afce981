#pragma once
// The parts of the program kept in shared modules beside the archiver (libexec/quorvane/):
// the PDF renderer, the workbooks and the back-up archives' reader, whose libraries are loaded only when a command or a
// printer first needs them, so that the screens start without them.
// The program carries its own copy of the C++ library while a module loads the shared one:
// each keeps its own exception state, so no exception may leave a module's functions.
#include <string>

namespace qv {

// The directory of the program's helpers and modules: libexec/quorvane seen from the program
// (a build tree has the same shape).
std::string libexec_dir();

// The table of functions of the module `name` (quorvane-pdf for quorvane-pdf.so), loaded
// once; nullptr with `error` set ("cannot load quorvane-pdf.so: PATH: why") when it cannot be loaded.
const void* load_module(const char* name, unsigned table_size, std::string& error);

// The module's table as its type; the failure is remembered, so each call says it again.
template <class Table>
const Table* module_table(const char* name, std::string& error) {
    static std::string failure;
    static const Table* table = static_cast<const Table*>(load_module(name, sizeof(Table), failure));
    if (!table) error = failure;
    return table;
}

}  // namespace qv

// What each module exports: its table, which begins with the table's size.
#define QV_MODULE_ENTRY "quorvane_module_table"
