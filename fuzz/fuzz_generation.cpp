// PO generation over data files that were written elsewhere: the input holds a few vendor,
// product and ship-to records, the next PO number and the pending items (see split below).
// A ship-to address DOCK is always present and typed for every PO, so that each generation
// runs to its end. Afterwards every PO file must be whole (309 + 67k bytes) with its texts
// terminated, NEWPURCH.IDX must list whole floats, and the pending items must be gone; a
// counter the program does not accept is refused with nothing written.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz/support.h"
#include "ordering/gen_purch.h"
#include "store/files.h"
#include "store/globals.h"
#include "store/paths.h"
#include "store/po_commit.h"
#include "store/records.h"
#include "tests/layout_check.h"

namespace {

using qv::fuzz::require;
namespace t = qv::test;

struct reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    std::string take(size_t n) {
        n = std::min(n, size - at);
        std::string s(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return s;
    }
};

std::string dock() {
    qv::ship_to s{};
    std::strcpy(s.sname, "DOCK");
    std::strcpy(s.sstreet, "1 PIER");
    std::strcpy(s.scity, "PORT");
    std::strcpy(s.sstate, "IL");
    std::strcpy(s.szip, "60601");
    std::strcpy(s.special, "NONE");
    return std::string(reinterpret_cast<const char*>(&s), sizeof s);
}

void posting_data() {
    std::strcpy(qv::po[0].originate, "FUZZ");
    qv::po[0].omon = 1, qv::po[0].oday = 2, qv::po[0].oyear = 96;
    qv::po[0].smon = 3, qv::po[0].sday = 4, qv::po[0].syear = 96;
}

void check_po_files() {
    for (const auto& entry : std::filesystem::directory_iterator(qv::data_path("purch"))) {
        std::string b = qv::fuzz::file_bytes_at(entry.path().string());
        if (b.empty()) continue;
        require(b.size() >= 309 && (b.size() - 309) % 67 == 0, "a PO file is not 309 + 67k bytes");
        require(t::check_record(t::purchase_layout, b.data(), false).empty(), "a PO header lost a terminator");
        require(t::check_record(t::vendor_layout, b.data() + 32, false).empty(), "a PO vendor lost a terminator");
        require(t::check_record(t::ship_to_layout, b.data() + 148, false).empty(), "a PO ship-to lost a terminator");
        for (size_t at = 309; at < b.size(); at += 67)
            require(t::check_record(t::line_layout, b.data() + at, false).empty(), "a PO line lost a terminator");
    }
}

}  // namespace

// Input: three counts (vendors, products, ship-tos, each 0-7), their records, 4 bytes of
// POSTART.DAT, then ORDERITM.DAT to the end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    reader in{data, size, 3};
    std::string vendors = in.take((data[0] % 8) * 116);
    std::string products = in.take((data[1] % 8) * 96);
    std::string ship_tos = dock() + in.take((data[2] % 8) * 161);
    std::string postart = in.take(4);
    std::string pending = in.take(size);

    qv::fuzz::fresh_root();
    qv::fuzz::put_file(qv::vendor_dat, vendors);
    qv::fuzz::put_file(qv::invitems_dat, products);
    qv::fuzz::put_file(qv::shipaddr_dat, ship_tos);
    qv::fuzz::put_file(qv::postart_dat, postart);
    qv::fuzz::put_file(qv::orderitm_dat, pending);
    qv::open_files();
    posting_data();
    std::string keys;
    // Enough for every PO, even when VENDOR.DAT names one vendor several times.
    for (int i = 0; i < 64; ++i) keys += "DOCK\r";
    qv::fuzz::script_keys(keys);
    const bool items = qv::entered_items > 0;
    const float counter = qv::current_po;
    qv::gen_purch();

    check_po_files();
    std::string listed = qv::fuzz::file_bytes(qv::newpurch_idx);
    require(listed.size() % 4 == 0, "NEWPURCH.IDX is not whole floats");
    // At most eight vendors, so at most eight numbers from a counter the program accepts.
    if (items && qv::usable_counter(counter) && counter + 8 <= qv::max_counter) {
        require(qv::entered_items == 0, "entered_items after generation");
        require(qv::fuzz::file_bytes(qv::orderitm_dat).empty(), "ORDERITM.DAT not emptied");
    }
    if (!qv::usable_counter(counter)) {
        require(qv::fuzz::file_bytes(qv::orderitm_dat) == pending, "a damaged counter was used");
        require(std::filesystem::is_empty(qv::data_path("purch")), "a damaged counter named a PO file");
    }
    qv::close_files();
    return 0;
}
