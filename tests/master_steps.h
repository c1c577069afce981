#pragma once
// Shared pieces of the master-data screen tests: records for fixtures, and key scripts in
// which a message box is expected at given points.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "store/records.h"
#include "tests/harness.h"

namespace qv::test {

template <size_t n>
void set_text(char (&member)[n], const char* text) {
    size_t length = std::min(std::strlen(text), n - 1);
    std::memcpy(member, text, length);
    member[length] = '\0';
}

inline cat_code cat_rec(const char* code, const char* desc) {
    cat_code c{};
    set_text(c.cat, code);
    set_text(c.cat_desc, desc);
    return c;
}

inline struct vendor vendor_rec(const char* name) {
    struct vendor v {};
    set_text(v.name, name);
    set_text(v.street, "1 MAIN ST");
    set_text(v.city, "SPRINGFIELD");
    set_text(v.state, "IL");
    set_text(v.zip, "62701");
    set_text(v.phone, "2175550100");
    set_text(v.fax, "2175550101");
    return v;
}

inline inventory product_rec(const char* category, const char* supplier, const char* code, int priority,
                             const char* description, const char* unit, float price, int rop, int roq) {
    inventory p{};
    set_text(p.category, category);
    set_text(p.supplier, supplier);
    set_text(p.vend_code, code);
    p.priority = static_cast<int16_t>(priority);
    set_text(p.description, description);
    set_text(p.unit_measure, unit);
    p.price = price;
    p.rop = static_cast<int16_t>(rop);
    p.roq = static_cast<int16_t>(roq);
    return p;
}

inline ordered ordered_rec(const char* category, int quant, const char* code) {
    ordered o{};
    set_text(o.c_code, category);
    o.quant = static_cast<int16_t>(quant);
    set_text(o.v_code, code);
    return o;
}

// The message box of row 15 shows `message` (and waits for a key).
inline void expect_message(const std::string& message) {
    const int column = (80 - static_cast<int>(message.size())) / 2 - 5;
    EXPECT_EQ(row_text(15), std::string(column - 1, ' ') + " . . " + message + " . .") << screen_dump();
    EXPECT_EQ(video_attr(column, 15), 0x40);
}

// Queues a script: an item starting with '!' is a message expected when the next key is
// read, every other item is keys.
inline void queue(const std::vector<std::string>& items) {
    for (const std::string& item : items) {
        if (!item.empty() && item[0] == '!') {
            std::string message = item.substr(1);
            at_key([message] { expect_message(message); });
        } else {
            type(item);
        }
    }
}

template <class R>
std::string bytes_of_all(std::initializer_list<R> records) {
    std::string out;
    for (const R& r : records) out += bytes_of(r);
    return out;
}

}  // namespace qv::test
