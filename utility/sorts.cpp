// The DATAFILE SORT MENU: puts a master file in order (categories by code, vendors and
// ship-to addresses by name, products by category, supplier and vendor item code). The
// sort is stable, so records of equal keys keep their order; the file is replaced whole.
#include "utility/sorts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/console/console.h"
#include "shell/screen.h"
#include "store/protocols.h"
#include "store/record_io.h"
#include "utility/choice_menu.h"
#include "utility/record_order.h"

namespace qv {

namespace {

// The whole file as it is on disk; false when it could not be read to the end.
bool read_whole(FILE* f, std::string& bytes) {
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    long size = std::ftell(f);
    if (size < 0) return false;
    bytes.resize(static_cast<size_t>(size));
    std::rewind(f);
    return std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

template <class R, class Less>
void sort_file(const record_file& f, Less less) {
    std::string bytes;
    char message[64];
    if (!read_whole(*f.stream, bytes)) {
        std::snprintf(message, sizeof message, "%s Could NOT Be Sorted", f.title);
        user_message(message);
        return;
    }
    std::vector<R> records(bytes.size() / sizeof(R));
    if (!records.empty()) std::memcpy(records.data(), bytes.data(), records.size() * sizeof(R));
    // An incomplete record at the end is no record; it stays where it was, untouched.
    std::string tail = bytes.substr(records.size() * sizeof(R));
    std::stable_sort(records.begin(), records.end(), less);

    replace_records(f, [&](FILE* out) {
        return write_bytes(out, records.data(), records.size() * sizeof(R)) && write_bytes(out, tail.data(), tail.size());
    });

    std::snprintf(message, sizeof message, "%s Has Been Sorted", f.title);
    user_message(message);
}

}  // namespace

void sort_menu() {
    static const char* const choices[] = {"1.  Category File", "2.  Vendor File", "3.  Ship-To Address File",
                                          "4.  Product File"};
    draw_choice_menu("DATAFILE SORT MENU", "Choose A Datafile To Sort", choices);
    switch (wait_for_choice("1234\x1b")) {
    case '1':
        sort_file<cat_code>(categor_file, [](const cat_code& a, const cat_code& b) {
            return text_order(a.cat, b.cat) < 0;
        });
        break;
    case '2':
        sort_file<struct vendor>(vendor_file, [](const struct vendor& a, const struct vendor& b) {
            return text_order(a.name, b.name) < 0;
        });
        break;
    case '3':
        sort_file<ship_to>(shipaddr_file, [](const ship_to& a, const ship_to& b) {
            return text_order(a.sname, b.sname) < 0;
        });
        break;
    case '4':
        sort_file<inventory>(invitems_file, by_category);
        break;
    default:
        user_message("File Will NOT Be Sorted");
    }
}

}  // namespace qv
