// A PO file as viewing and printing read it. The first input byte picks the reader (view,
// print all new, reprint a range), the rest is the file 1005.PUR, listed as printed and as
// new. Any header values (NaN and huge numbers, unterminated texts, dates out of range) and
// any length (torn records, hundreds of lines) must be shown and printed without harm; the
// screens are driven by a short key list and then ESC, so none can wait forever.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support.h"
#include "output/po_print.h"
#include "output/po_view.h"
#include "store/files.h"
#include "store/globals.h"
#include "store/paths.h"

namespace {

std::string float_bytes(float f) { return std::string(reinterpret_cast<const char*>(&f), sizeof f); }

struct reader {
    const char* keys;
    int (*run)();
};

const reader readers[] = {
    {"1005\r",
     [] {
         qv::view_po();
         return 0;
     }},
    {"1", [] { return qv::print_po(); }},
    {"21005\r1005\r", [] { return qv::print_po(); }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const reader& r = readers[data[0] % (sizeof readers / sizeof readers[0])];

    qv::fuzz::fresh_root();
    qv::fuzz::put_file("purch/1005.PUR", data + 1, size - 1);
    qv::fuzz::put_file(qv::porders_idx, float_bytes(1005));
    qv::fuzz::put_file(qv::newpurch_idx, float_bytes(1005));
    qv::fuzz::put_file(qv::printer_cfg, std::string("\1\0", 2));
    qv::open_files();
    qv::fuzz::script_keys(r.keys);
    r.run();
    qv::fuzz::require(qv::PRINTER_STATUS == 0, "the printer was left open");
    qv::close_files();
    return 0;
}
