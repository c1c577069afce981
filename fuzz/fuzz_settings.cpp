// The two settings files and the two PO-number lists. The first input byte picks the file,
// the rest is its content. Start-up must load PRINTER.CFG and POSTART.DAT exactly as their
// bytes say (0 when no complete value), and the readers of the two PO-number lists (the
// starting-number check, the range, the look-up lists of viewing and reprinting, printing all
// new POs) and the screens that show the settings must survive any content: numbers that are not whole, NaN,
// infinities, a torn last entry, pages and pages of numbers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/support.h"
#include "output/po_number.h"
#include "output/po_print.h"
#include "output/po_view.h"
#include "store/files.h"
#include "store/globals.h"
#include "store/paths.h"
#include "utility/printer_config.h"

namespace {

using qv::fuzz::require;

const char* const targets[] = {qv::printer_cfg, qv::postart_dat, qv::porders_idx, qv::newpurch_idx};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* target = targets[data[0] % (sizeof targets / sizeof targets[0])];
    const uint8_t* content = data + 1;
    const size_t length = size - 1;

    qv::fuzz::fresh_root();
    if (target != qv::printer_cfg) qv::fuzz::put_file(qv::printer_cfg, std::string("\1\0", 2));
    qv::fuzz::put_file(target, content, length);
    qv::open_files();

    if (target == qv::printer_cfg) {
        int16_t port = 0;
        if (length >= 2) std::memcpy(&port, content, 2);
        require(qv::printer_port == port, "printer_port is not the stored int");
    }
    if (target == qv::postart_dat) {
        float next = 0;
        if (length >= 4) std::memcpy(&next, content, 4);
        require(std::memcmp(&qv::current_po, &next, 4) == 0, "current_po is not the stored float");
    }

    float candidate = qv::current_po;
    if (length >= 4) std::memcpy(&candidate, content, 4);
    int verdict = qv::check_po(candidate);
    require(verdict >= 0 && verdict <= 2, "check_po beyond 0-2");
    qv::valid_po_look();

    // The screens that show the two settings, left with ESC.
    qv::CONFIG_PRINTER();
    qv::set_po();

    // The look-up lists page through every number; ESC ends them and the screens.
    qv::fuzz::script_keys("~");
    qv::view_po();
    qv::fuzz::script_keys("2~");
    qv::print_po();
    if (target == qv::newpurch_idx) {
        qv::fuzz::script_keys("1");
        qv::print_po();
        require(qv::PRINTER_STATUS == 0, "the printer was left open");
    }
    qv::close_files();
    return 0;
}
