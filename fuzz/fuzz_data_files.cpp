// The five record files as start-up and every scan read them. The first input byte picks the
// file, the rest is its content; the file set is opened on it, the pending items counted, and
// every look-up and dependency check run, keyed by the file's own first and last records so
// that both hits and misses happen. Whatever the bytes, the counts must be those of the
// complete records and every record a reader delivered must have its texts terminated.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/support.h"
#include "store/files.h"
#include "store/globals.h"
#include "store/lookup.h"
#include "store/paths.h"
#include "store/records.h"
#include "tests/layout_check.h"

namespace {

using qv::fuzz::require;
namespace t = qv::test;

struct data_file {
    const char* relative;
    const t::record_layout* layout;
    void* element0;  // the buffer a screen fills with the key before a look-up
    void* element1;  // the buffer a scan reads into
    int selector;    // validate_exist's, 0 for none
};

const data_file files[] = {
    {qv::vendor_dat, &t::vendor_layout, &qv::vends[0], &qv::vends[1], 2},
    {qv::shipaddr_dat, &t::ship_to_layout, &qv::shipad[0], &qv::shipad[1], 3},
    {qv::invitems_dat, &t::inventory_layout, &qv::prods[0], &qv::prods[1], 4},
    {qv::categor_dat, &t::cat_code_layout, &qv::legal_codes[0], &qv::legal_codes[1], 11},
    {qv::orderitm_dat, &t::ordered_layout, &qv::select[0], &qv::select[1], 0},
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const data_file& f = files[data[0] % (sizeof files / sizeof files[0])];
    const uint8_t* content = data + 1;
    const size_t length = size - 1;
    const size_t records = length / f.layout->size;

    qv::fuzz::fresh_root();
    qv::fuzz::put_file(f.relative, content, length);
    qv::open_files();
    require(qv::entered_items == (f.relative == qv::orderitm_dat ? static_cast<int>(records) : 0),
            "entered_items is not the number of complete records");
    look_up_with(f, content, records, 0);
    if (records > 1) look_up_with(f, content, records, records - 1);
    qv::close_files();
    return 0;
}
