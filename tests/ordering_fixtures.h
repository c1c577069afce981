#pragma once
// What the ordering tests share: records to build fixture files from, and a key script that
// notes every message shown in the message box while it runs.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"
#include "tests/harness.h"

namespace qv::test {

// The messages shown in the row-15 box, in order, while keys queued by type_noting ran.
inline std::vector<std::string>& noted_messages() {
    static std::vector<std::string> seen;
    return seen;
}

inline void note_message() {
    const std::string row = row_text(15);
    const auto start = row.find(" . . ");
    const auto end = row.rfind(" . .");
    if (start == std::string::npos || end == std::string::npos || end <= start) return;
    noted_messages().push_back(row.substr(start + 5, end - start - 5));
}

// Queues keys, each preceded by a look at the message box.
inline void type_noting(std::string_view keys) {
    for (char c : keys) {
        at_key(note_message);
        type(std::string_view(&c, 1));
    }
}

inline struct vendor make_vendor(const char* name, const char* city = "TOWN") {
    struct vendor v {};
    std::strcpy(v.name, name);
    std::strcpy(v.street, "1 MAIN ST");
    std::strcpy(v.city, city);
    std::strcpy(v.state, "NY");
    std::strcpy(v.zip, "12345");
    std::strcpy(v.phone, "5551234567");
    std::strcpy(v.fax, "5557654321");
    return v;
}

inline inventory make_product(const char* code, const char* supplier, float price = 2.5f, int priority = 1,
                              const char* category = "HW", const char* description = "WIDGET") {
    inventory p{};
    std::strcpy(p.supplier, supplier);
    p.priority = static_cast<int16_t>(priority);
    std::strcpy(p.vend_code, code);
    std::strcpy(p.category, category);
    std::strcpy(p.description, description);
    std::strcpy(p.unit_measure, "EA");
    p.price = price;
    return p;
}

inline ordered make_item(const char* code, int quant, const char* category = "HW") {
    ordered o{};
    std::strcpy(o.c_code, category);
    o.quant = static_cast<int16_t>(quant);
    std::strcpy(o.v_code, code);
    return o;
}

inline ship_to make_ship_to(const char* name) {
    ship_to s{};
    std::strcpy(s.sname, name);
    std::strcpy(s.sstreet, "9 DOCK RD");
    std::strcpy(s.scity, "PORT");
    std::strcpy(s.sstate, "NJ");
    std::strcpy(s.szip, "07001");
    std::strcpy(s.special, "REAR DOOR");
    return s;
}

inline cat_code make_category(const char* code, const char* description = "HARDWARE") {
    cat_code c{};
    std::strcpy(c.cat, code);
    std::strcpy(c.cat_desc, description);
    return c;
}

template <class R>
std::string bytes_of_all(const std::vector<R>& records) {
    std::string out;
    for (const R& r : records) out += bytes_of(r);
    return out;
}

}  // namespace qv::test
