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
#include "store/storage.h"
#include "utility/choice_menu.h"
#include "utility/record_order.h"

namespace qv {

namespace {

template <class R, class Less>
void sort_file(Less less) {
    const char* title = title_of(set_of<R>());
    std::string bytes;
    char message[64];
    if (!store().read_all(set_of<R>(), bytes)) {
        std::snprintf(message, sizeof message, "%s Could NOT Be Sorted", title);
        user_message(message);
        return;
    }
    std::vector<R> records(bytes.size() / sizeof(R));
    if (!records.empty()) std::memcpy(records.data(), bytes.data(), records.size() * sizeof(R));
    // An incomplete record at the end is no record; it stays where it was, untouched.
    std::stable_sort(records.begin(), records.end(), less);
    if (!records.empty()) std::memcpy(bytes.data(), records.data(), records.size() * sizeof(R));
    store().replace_all(set_of<R>(), bytes.data(), bytes.size());

    std::snprintf(message, sizeof message, "%s Has Been Sorted", title);
    user_message(message);
}

}  // namespace

void sort_menu() {
    static const char* const choices[] = {"1.  Category File", "2.  Vendor File", "3.  Ship-To Address File",
                                          "4.  Product File"};
    draw_choice_menu("DATAFILE SORT MENU", "Choose A Datafile To Sort", choices);
    switch (wait_for_choice("1234\x1b")) {
    case '1':
        sort_file<cat_code>([](const cat_code& a, const cat_code& b) { return text_order(a.cat, b.cat) < 0; });
        break;
    case '2':
        sort_file<struct vendor>(
            [](const struct vendor& a, const struct vendor& b) { return text_order(a.name, b.name) < 0; });
        break;
    case '3':
        sort_file<ship_to>([](const ship_to& a, const ship_to& b) { return text_order(a.sname, b.sname) < 0; });
        break;
    case '4': sort_file<inventory>(by_category); break;
    default: user_message("File Will NOT Be Sorted");
    }
}

}  // namespace qv
