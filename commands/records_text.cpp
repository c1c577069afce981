#include "commands/records_text.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "commands/code_page.h"
#include "store/records.h"

namespace qv::cmd {

namespace {

#define QV_TEXT(R, m, rule) \
    member { &rules::rule, member_type::text, offsetof(R, m), sizeof(R::m) }
#define QV_INT(R, m, rule) \
    member { &rules::rule, member_type::int16, offsetof(R, m), sizeof(R::m) }
#define QV_PRICE(R, m, rule) \
    member { &rules::rule, member_type::price, offsetof(R, m), sizeof(R::m) }

using vendor_record = struct vendor;

const record_kind kinds[] = {
    {"categories",
     file_name_of(record_set::categories),
     "categories",
     sizeof(cat_code),
     {QV_TEXT(cat_code, cat, cat), QV_TEXT(cat_code, cat_desc, cat_desc)},
     0,
     record_set::categories},
    {"vendors",
     file_name_of(record_set::vendors),
     "vendors",
     sizeof(vendor_record),
     {QV_TEXT(vendor_record, name, name), QV_TEXT(vendor_record, street, street), QV_TEXT(vendor_record, city, city),
      QV_TEXT(vendor_record, state, state), QV_TEXT(vendor_record, zip, zip), QV_TEXT(vendor_record, phone, phone),
      QV_TEXT(vendor_record, fax, fax)},
     0,
     record_set::vendors},
    {"products",
     file_name_of(record_set::products),
     "products",
     sizeof(inventory),
     {QV_TEXT(inventory, category, category), QV_TEXT(inventory, supplier, supplier),
      QV_TEXT(inventory, vend_code, vend_code), QV_INT(inventory, priority, priority),
      QV_TEXT(inventory, description, description), QV_TEXT(inventory, unit_measure, unit_measure),
      QV_PRICE(inventory, price, price), QV_INT(inventory, rop, rop), QV_INT(inventory, roq, roq)},
     2,
     record_set::products},
    {"ship-to",
     file_name_of(record_set::ship_to),
     "ship-to addresses",
     sizeof(ship_to),
     {QV_TEXT(ship_to, sname, name), QV_TEXT(ship_to, sstreet, street), QV_TEXT(ship_to, scity, city),
      QV_TEXT(ship_to, sstate, state), QV_TEXT(ship_to, szip, zip), QV_TEXT(ship_to, special, special)},
     0,
     record_set::ship_to},
    {"items",
     file_name_of(record_set::pending_items),
     "items",
     sizeof(ordered),
     {QV_TEXT(ordered, c_code, category), QV_INT(ordered, quant, quant), QV_TEXT(ordered, v_code, v_code)},
     -1,
     record_set::pending_items},
};

#undef QV_TEXT
#undef QV_INT
#undef QV_PRICE

bool lower(char c) { return c >= 'a' && c <= 'z'; }

// "must be 2 letters", "must be 5 or 9 digits".
std::string exact_reason(const field_rule& r) {
    std::string s = "must be " + std::to_string(r.exact[0]);
    if (r.exact[1] != r.exact[0]) s += " or " + std::to_string(r.exact[1]);
    s += r.kind == char_kind::digits ? " digits" : r.kind == char_kind::letters ? " letters" : " characters";
    return s;
}

// The length a typed price needs: a 0 before the point is what reading adds, never typed.
size_t typed_length(std::string_view s) {
    return s.size() >= 2 && s[0] == '0' && s[1] == '.' ? s.size() - 1 : s.size();
}

bool check_text(const field_rule& r, std::string& s, std::string& why) {
    if (r.upper)
        for (char& c : s)
            if (lower(c)) c = static_cast<char>(c - 32);
    if (r.trimmed)
        while (!s.empty() && s.back() == ' ') s.pop_back();
    if (s.empty()) {
        why = "is empty";
        return false;
    }
    const size_t length = r.kind == char_kind::price ? typed_length(s) : s.size();
    if (length > static_cast<size_t>(r.max)) {
        why = "longer than " + std::to_string(r.max) + (r.max == 1 ? " character" : " characters");
        return false;
    }
    for (size_t i = 0; i < s.size(); ++i) {
        const auto key = static_cast<unsigned char>(s[i]);
        if (!char_allowed(r.kind, key, s.c_str(), static_cast<int>(i))) {
            std::string shown;
            append_utf8(shown, &s[i], 1);
            why = "character '" + shown + "' not allowed here";
            return false;
        }
    }
    const int n = static_cast<int>(s.size());
    if (r.exact[0] && n != r.exact[0] && n != r.exact[1]) {
        why = exact_reason(r);
        return false;
    }
    return true;
}

// The place of each kind in the quick table below. Every kind must have a case: a kind added
// to char_kind without one stops the build here; the table's size is counted from these cases.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
constexpr int quick_slot(char_kind k) {
    switch (k) {
    case char_kind::letters: return 0;
    case char_kind::text: return 1;
    case char_kind::digits: return 2;
    case char_kind::letters_blank: return 3;
    case char_kind::description: return 4;
    case char_kind::price: return 5;
    }
    return -1;  // a value no kind has
}
#pragma GCC diagnostic pop

// How many kinds have a place: every value of the enumeration's byte is tried.
constexpr int count_quick_kinds() {
    int n = 0;
    for (int v = 0; v < 256; ++v) n += quick_slot(static_cast<char_kind>(v)) >= 0;
    return n;
}
constexpr int quick_kinds = count_quick_kinds();

// Each place is taken by one kind, and every place is within the table.
constexpr bool quick_slots_sound() {
    bool taken[256] = {};
    for (int v = 0; v < 256; ++v) {
        const int slot = quick_slot(static_cast<char_kind>(v));
        if (slot < 0) continue;
        if (slot >= quick_kinds || taken[slot]) return false;
        taken[slot] = true;
    }
    return true;
}
static_assert(quick_slots_sound(), "each kind needs its own place in the quick table, from 0 up");

// Which bytes a value may hold throughout, upper-cased or not, for the quick reading below:
// printable ASCII the kind takes at any place, as it is stored (a-z as A-Z where the rule
// upper-cases), 0 for any other byte. A point and a description's leading digits are left to
// the full test.
struct quick_table {
    unsigned char stored[2][quick_kinds][256] = {};
    quick_table() {
        for (int up = 0; up < 2; ++up)
            for (int v = 0; v < 256; ++v) {
                const auto k = static_cast<char_kind>(v);
                if (quick_slot(k) < 0) continue;
                for (int c = 32; c < 127; ++c) {
                    const int kept = up && lower(static_cast<char>(c)) ? c - 32 : c;
                    if (char_allowed(k, kept, "..", 2)) stored[up][quick_slot(k)][c] = static_cast<unsigned char>(kept);
                }
            }
    }
};
const quick_table quick;

// The length of the common value, printable ASCII that keeps the rule as it is (upper-cased
// where the rule says so), less the blanks a trimmed rule drops; 0 for anything else, which
// takes the full path and its message. A text's bytes are stored at `to` (when given) as they
// are read, whatever the answer: `to` has room for the rule's most.
size_t quick_length(const field_rule& r, std::string_view v, char* to) {
    if (r.trimmed)
        while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    const size_t n = v.size();
    if (n == 0 || (r.exact[0] && n != static_cast<size_t>(r.exact[0]) && n != static_cast<size_t>(r.exact[1])))
        return 0;
    if (r.kind == char_kind::price) {
        // Digits and at most one point, as typed.
        if (typed_length(v) > static_cast<size_t>(r.max)) return 0;
        int points = 0;
        for (char c : v) {
            if (c == '.')
                ++points;
            else if (c < '0' || c > '9')
                return 0;
        }
        return points <= 1 ? n : 0;
    }
    if (n > static_cast<size_t>(r.max)) return 0;
    const unsigned char* stored = quick.stored[r.upper][quick_slot(r.kind)];
    unsigned char refused = 0;
    if (to) {
        for (size_t i = 0; i < n; ++i) {
            const unsigned char c = stored[static_cast<unsigned char>(v[i])];
            refused |= c == 0;
            to[i] = static_cast<char>(c);
        }
    } else {
        for (size_t i = 0; i < n; ++i) refused |= stored[static_cast<unsigned char>(v[i])] == 0;
    }
    return refused ? 0 : n;
}

// Stores `s`, a value that keeps the member's text rules; false with `why` for a number out
// of its range.
bool store_checked(const member& m, std::string_view s, char* record, std::string& why) {
    char* at = record + m.offset;
    switch (m.type) {
    case member_type::text:
        std::memset(at, 0, m.size);
        std::memcpy(at, s.data(), s.size());
        return true;
    case member_type::int16: {
        int v = 0;
        std::from_chars(s.data(), s.data() + s.size(), v);
        const field_rule& r = *m.rule;
        if (r.low != r.high && (v < r.low || v > r.high)) {
            why = "must be " + std::to_string(r.low) + " to " + std::to_string(r.high);
            return false;
        }
        const auto stored = static_cast<int16_t>(v);
        std::memcpy(at, &stored, sizeof stored);
        return true;
    }
    case member_type::price: {
        float v = 0;
        // "." alone and "5." read as the screen reads them: 0 (not read, v stays) and 5.
        std::from_chars(s.data(), s.data() + s.size(), v);
        std::memcpy(at, &v, sizeof v);
        return true;
    }
    }
    return false;
}

}  // namespace

namespace {

// A price with at most two decimals (most are) as the shortest fixed decimal that reads back to
// it, as std::to_chars writes it; null for any other value. Below 2^17 a float's rounding
// interval is narrower than 0.01, so it holds at most one number of cents: the closest to the
// value, which then has the fewest decimals of any decimal in it; every product here is exact
// in a double.
char* short_price(char* text, float value) {
    const double a = std::fabs(static_cast<double>(value));
    if (!(a >= 0.001 && a < 131072.0)) return nullptr;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t fraction = bits & 0x7FFFFF;
    // A unit in the last place: 2 to the exponent less 150, built as a double's bits.
    const uint64_t ulp_bits = static_cast<uint64_t>(((bits >> 23) & 0xFF) - 150 + 1023) << 52;
    double ulp;
    std::memcpy(&ulp, &ulp_bits, sizeof ulp);
    const double x = a * 100;
    const auto cents = static_cast<uint32_t>(x + 0.5);
    const double n = cents, off = std::fabs(n - x);
    // Below a power of two the interval is half as wide; a bound belongs to the even mantissa.
    const double half = (n < x && fraction == 0 ? ulp / 4 : ulp / 2) * 100;
    if (off > half || (off == half && (fraction & 1))) return nullptr;
    char* to = text;
    if (std::signbit(value)) *to++ = '-';
    to = std::to_chars(to, to + 16, cents / 100).ptr;
    if (const uint32_t part = cents % 100) {
        *to++ = '.';
        *to++ = static_cast<char>('0' + part / 10);
        if (part % 10) *to++ = static_cast<char>('0' + part % 10);
    }
    return to;
}

// The shortest fixed decimal of `value` at `text`; the end of it.
char* float_chars(char* text, float value) {
    if (char* end = short_price(text, value)) return end;
    return std::to_chars(text, text + number_text_size, value, std::chars_format::fixed).ptr;
}

}  // namespace

const record_kind* find_kind(const std::string& kind) {
    for (const record_kind& k : kinds)
        if (kind == k.kind) return &k;
    return nullptr;
}

void append_float(std::string& out, float value) {
    char buffer[number_text_size];
    out.append(buffer, float_chars(buffer, value));
}

char* member_number(const member& m, const char* record, char* text) {
    if (m.type == member_type::int16) {
        int16_t v;
        std::memcpy(&v, record + m.offset, sizeof v);
        return std::to_chars(text, text + number_text_size, v).ptr;
    }
    float v;
    std::memcpy(&v, record + m.offset, sizeof v);
    return float_chars(text, v);
}

void member_text(std::string& out, const member& m, const char* record) {
    if (m.type == member_type::text) {
        append_utf8(out, record + m.offset, m.size);
        return;
    }
    char text[number_text_size];
    out.append(text, member_number(m, record, text));
}

bool store_member_fully(const member& m, std::string_view value, char* record, std::string& why) {
    thread_local std::string s;  // reused: one import checks a million values
    if (!to_cp437(value, s, why) || !check_text(*m.rule, s, why)) return false;
    return store_checked(m, s, record, why);
}

bool store_member(const member& m, std::string_view value, char* record, std::string& why) {
    const field_rule& r = *m.rule;
    char* at = record + m.offset;
    if (m.type != member_type::text) {
        if (const size_t n = quick_length(r, value, nullptr)) return store_checked(m, value.substr(0, n), record, why);
    } else if (const size_t n = quick_length(r, value, at)) {
        std::memset(at + n, 0, m.size - n);
        return true;
    }
    return store_member_fully(m, value, record, why);
}

}  // namespace qv::cmd
