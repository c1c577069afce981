/*
 * Builds the bytes of PO files and number lists in memory, so that tests can write them under a
 * data root. The record builders start from zeroed structs and fill in fixed values, leaving to
 * the caller just what the tests vary, such as the PO number or the zip. po_file_bytes then joins
 * a purchase, a vendor, a ship-to and the lines into one file image. Expected totals in the tests
 * follow from the quantities and prices given here.
 */
#pragma once
// Building PO files and number lists for the PO output tests, from the record structs.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "store/records.h"
#include "tests/harness.h"

namespace qv::test {

inline std::string floats(std::initializer_list<float> values) {
    std::string out;
    for (float v : values) out.append(reinterpret_cast<const char*>(&v), sizeof v);
    return out;
}

template <size_t N>
void set_text(char (&to)[N], const char* text) {
    // Clearing first leaves no stray bytes after the text. At most N - 1 characters are copied, so
    // a terminator always remains: with N = 6, "627011234" is kept as "62701".
    std::memset(to, 0, N);
    std::memcpy(to, text, std::min(std::strlen(text), N - 1));
}

inline purchase posting_of(float pnum) {
    purchase p{};
    p.omon = 3;
    p.oday = 14;
    p.oyear = 1994;
    p.pnum = pnum;
    p.smon = 4;
    p.sday = 1;
    p.syear = 1994;
    set_text(p.originate, "J SMITH");
    return p;
}

inline struct vendor vendor_of(const char* zip) {
    struct vendor v {};
    set_text(v.name, "ACME SUPPLY");
    set_text(v.street, "12 MAIN ST");
    set_text(v.city, "SPRINGFIELD");
    set_text(v.state, "IL");
    set_text(v.zip, zip);
    set_text(v.phone, "2175550123");
    set_text(v.fax, "2175550199");
    return v;
}

// vendor_of("62701") under another name.
inline struct vendor named_vendor(const char* name) {
    struct vendor v = vendor_of("62701");
    set_text(v.name, name);
    return v;
}

inline ship_to ship_to_of() {
    ship_to s{};
    set_text(s.sname, "WAREHOUSE 2");
    set_text(s.sstreet, "400 DOCK RD");
    set_text(s.scity, "PEORIA");
    set_text(s.sstate, "IL");
    set_text(s.szip, "61602");
    set_text(s.special, "LEAVE AT DOCK B");
    return s;
}

inline struct line line_of(const char* code, const char* description, int q, float pr) {
    struct line l {};
    set_text(l.vend_c, code);
    set_text(l.i_des, description);
    set_text(l.u_m, "EA");
    l.q = static_cast<int16_t>(q);
    l.pr = pr;
    // The line total is stored, not left to the reader: 3 at 2.50 gives 7.50.
    l.t_l = static_cast<float>(q * pr);
    return l;
}

// `count` lines: item k (from 1) is "P<k>", "PART <k>", quantity k, price 1.00.
inline std::vector<struct line> numbered_lines(int count) {
    std::vector<struct line> lines;
    for (int k = 1; k <= count; ++k) {
        std::string code = "P" + std::to_string(k), desc = "PART " + std::to_string(k);
        lines.push_back(line_of(code.c_str(), desc.c_str(), k, 1.0f));
    }
    return lines;
}

inline std::string po_file_bytes(const purchase& p, const struct vendor& v, const ship_to& s,
                                 const std::vector<struct line>& lines) {
    std::string out = bytes_of(p) + bytes_of(v) + bytes_of(s);
    // Lines follow without a count or separator, so an empty vector gives just the three leading
    // records.
    for (const auto& l : lines) out += bytes_of(l);
    return out;
}

}  // namespace qv::test
