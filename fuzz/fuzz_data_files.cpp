// The five record files as start-up and every scan read them. The first input byte picks the
// file, the rest is its content; the file set is opened on it, the pending items counted, and
// every look-up and dependency check run, keyed by the file's own first and last records so
// that both hits and misses happen; then the file's look-up list, its printed reports, its
// sort, and for the pending items and the products the item screen's views. Whatever the
// bytes, the counts must be those of the complete records, every record a reader delivered
// must have its texts terminated, and a sort must keep the records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "master/categories.h"
#include "master/ship_to.h"
#include "master/vendors.h"
#include "ordering/order_screen.h"
#include "store/files.h"
#include "store/globals.h"
#include "store/lookup.h"
#include "store/paths.h"
#include "store/protocols.h"
#include "store/records.h"
#include "store/settings.h"
#include "tests/layout_check.h"
#include "utility/reports.h"
#include "utility/sorts.h"

namespace {

using qv::fuzz::require;
namespace t = qv::test;

struct data_file {
    const char* relative;
    const t::record_layout* layout;
    void* element0;  // the buffer a screen fills with the key before a look-up
    void* element1;  // the buffer a scan reads into
    int selector;    // validate_exist's, 0 for none
    const qv::record_file* protocol;
    int (*look)(int length, int y);  // its look-up list
    const char* reports[2];          // report-menu keys that print it
    const char* sort;                // sort-menu key that sorts it
    void (*more)(size_t records);    // the item screen's views of it
};

// The pending items: their list, and the first and the last shown with their products.
void show_items(size_t records) {
    qv::i_num_look(6, 15);
    for (size_t i : {size_t{1}, records}) {
        qv::i_number = static_cast<int>(i);
        qv::display_order();
    }
}

// The products of the category the last look-up left in the item being entered.
void list_products(size_t) {
    std::memcpy(qv::select[0].c_code, qv::prods[0].category, sizeof qv::select[0].c_code);
    qv::v_item_look(6, 15);
}

const data_file files[] = {
    {qv::vendor_dat,
     &t::vendor_layout,
     &qv::vends[0],
     &qv::vends[1],
     2,
     &qv::vendor_file,
     qv::vend_look,
     {"1"},
     "2",
     nullptr},
    {qv::shipaddr_dat,
     &t::ship_to_layout,
     &qv::shipad[0],
     &qv::shipad[1],
     3,
     &qv::shipaddr_file,
     qv::ship_look,
     {"3"},
     "3",
     nullptr},
    {qv::invitems_dat,
     &t::inventory_layout,
     &qv::prods[0],
     &qv::prods[1],
     4,
     &qv::invitems_file,
     nullptr,
     {"21", "22"},
     "4",
     list_products},
    {qv::categor_dat,
     &t::cat_code_layout,
     &qv::legal_codes[0],
     &qv::legal_codes[1],
     11,
     &qv::categor_file,
     qv::cat_look,
     {"4"},
     "1",
     nullptr},
    {qv::orderitm_dat,
     &t::ordered_layout,
     &qv::select[0],
     &qv::select[1],
     0,
     &qv::orderitm_file,
     nullptr,
     {},
     "",
     show_items},
};

void require_terminated(const data_file& f, const void* record, const char* what) {
    require(t::check_record(*f.layout, record, false).empty(), what);
}

void all_buffers_terminated() {
    for (const auto& f : files) {
        require_terminated(f, f.element0, "a key buffer lost its terminator");
        require_terminated(f, f.element1, "a scanned record lost its terminator");
    }
}

// Puts the record at `index` of the content into every element [0] of its type, with the
// texts ended as a screen would have them, then runs the look-up and the checks.
void look_up_with(const data_file& f, const uint8_t* content, size_t records, size_t index) {
    const size_t size = f.layout->size;
    if (index < records) {
        std::memcpy(f.element0, content + index * size, size);
        auto* b = static_cast<char*>(f.element0);
        for (const auto& m : f.layout->texts) b[m.offset + m.size - 1] = '\0';
    }
    for (const auto& g : files)
        if (g.selector) require(qv::validate_exist(g.selector) <= 1, "validate_exist beyond 1");
    all_buffers_terminated();
    qv::check_cats();
    qv::check_vend();
    qv::check_prod();
    all_buffers_terminated();
}

// The complete records of a file's bytes as readers see them, in a fixed order.
std::vector<std::string> records_of(const data_file& f, const std::string& bytes) {
    std::vector<std::string> r;
    for (size_t at = 0; at + f.layout->size <= bytes.size(); at += f.layout->size)
        r.push_back(t::normalized_record(*f.layout, bytes.data() + at));
    std::sort(r.begin(), r.end());
    return r;
}

// The list on the screen, each printed report (to /dev/null), then the sort.
void list_print_and_sort(const data_file& f, size_t records) {
    if (f.look) {
        f.look(8, 13);
        f.look(4, 17);
    }
    if (f.more) f.more(records);
    for (const char* keys : f.reports) {
        if (!keys) continue;
        qv::fuzz::script_keys(keys);
        qv::print_report();
        require(qv::PRINTER_STATUS == 0, "a report left the printer open");
    }
    if (!*f.sort) return;
    std::string before = qv::fuzz::file_bytes(f.relative);
    qv::fuzz::script_keys(f.sort);
    qv::sort_menu();
    require(*f.protocol->stream != nullptr, "the sort left the file's stream closed");
    std::string after = qv::fuzz::file_bytes(f.relative);
    require(after.size() == before.size() || after.size() % f.layout->size == 0, "the sort tore the file");
    require(records_of(f, after) == records_of(f, before), "the sort lost or changed records");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const data_file& f = files[data[0] % (sizeof files / sizeof files[0])];
    const uint8_t* content = data + 1;
    const size_t length = size - 1;
    const size_t records = length / f.layout->size;

    qv::fuzz::fresh_root();
    qv::fuzz::put_file(f.relative, content, length);
    qv::fuzz::put_file(qv::printer_cfg, std::string("\1\0", 2));
    qv::open_files();
    require(qv::entered_items == (f.relative == qv::orderitm_dat ? static_cast<int>(records) : 0),
            "entered_items is not the number of complete records");
    look_up_with(f, content, records, 0);
    if (records > 1) look_up_with(f, content, records, records - 1);
    list_print_and_sort(f, records);
    qv::close_files();
    return 0;
}
