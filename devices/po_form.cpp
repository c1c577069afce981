/*
 * Lays out a purchase order as fixed-column text, and supplies the totals and short texts other
 * layouts share. po_form_bytes sizes one static buffer for the worst case, then passes a cursor
 * through the put functions, each of which writes at the cursor and moves it on. None of them
 * checks for space, so whatever is added to the form has to fit the room constants. The column
 * widths are minimums: a longer text is written whole and pushes the rest of its line to the
 * right.
 */
#include "devices/po_form.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace qv {

namespace {

constexpr int lines_per_page = 25;
const char indent[] = "                                                                ";

// The form is written through a cursor into room made beforehand (see the bounds below):
// no capacity check or padding loop per field.
using cursor = char*;

void put(cursor& out, const char* text) {
    size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    out += n;
}

void put_blanks(cursor& out, size_t n) {
    std::memset(out, ' ', n);
    out += n;
}

// "%-Ns": the text, then blanks up to `width`.
void put_left(cursor& out, const char* text, size_t width) {
    size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    out += n;
    if (n < width) put_blanks(out, width - n);
}

// "%Ns": blanks up to `width`, then the text.
void put_right(cursor& out, const char* text, size_t width) {
    size_t n = std::strlen(text);
    if (n < width) put_blanks(out, width - n);
    std::memcpy(out, text, n);
    out += n;
}

// The digits of a 64-bit long, its sign and the closing zero fit in 24 bytes.
void put_int(cursor& out, long value, size_t width = 0) {
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits - 1, value);
    *r.ptr = 0;
    put_right(out, digits, width);
}

// "%.0f" of the PO number.
void put_number(cursor& out, float value) {
    const double v = value;
    // Below 1e15 the rounded value fits a long and takes the quick path; larger numbers,
    // infinities and NaN go to snprintf.
    if (std::isfinite(v) && std::fabs(v) < 1e15) {
        const double whole = std::nearbyint(v);
        // A long has no negative zero, so -0.4, which rounds to -0, is written here as "%.0f"
        // would print it.
        if (whole == 0 && std::signbit(v)) {
            put(out, "-0");
            return;
        }
        put_int(out, static_cast<long>(whole));
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", v);
    put(out, text);
}

// Writes exactly `count` characters however short the text is, which keeps the columns after it in
// place.
void put_chars(cursor& out, const char* text, int from, int count) {
    for (int i = from; i < from + count; ++i) *out++ = text_char(text, i);
}

void put_date(cursor& out, int month, int day, int year) {
    put_int(out, month);
    *out++ = '/';
    put_int(out, day);
    *out++ = '/';
    put_int(out, year);
}

void put_phone(cursor& out, const char* label, const char* number) {
    put_blanks(out, 55);
    put(out, label);
    put(out, " (");
    put_chars(out, number, 0, 3);
    put(out, ") ");
    put_chars(out, number, 3, 3);
    *out++ = '-';
    put_chars(out, number, 6, 4);
    *out++ = '\n';
}

// Both branches below write the same number of line ends, so the addresses land on the same rows
// of the stock with or without a posting record. Without one, only the page number is filled in.
void put_heading(cursor& out, const po_document& po, int page) {
    const purchase& p = po.posting;
    const struct vendor& v = po.vendor;
    const ship_to& s = po.ship;
    *out++ = '\n';
    if (po.got.posting) {
        put(out, indent);
        put_date(out, p.omon, p.oday, p.oyear);
        *out++ = '\n';
        put(out, indent);
        put_number(out, p.pnum);
        *out++ = '\n';
        put(out, indent);
        put_int(out, page);
        *out++ = '\n';
        put(out, indent);
        put(out, p.originate);
        *out++ = '\n';
        put(out, indent);
        put_date(out, p.smon, p.sday, p.syear);
    } else {
        put(out, indent);
        *out++ = '\n';
        put(out, indent);
        *out++ = '\n';
        put(out, indent);
        put_int(out, page);
        *out++ = '\n';
        put(out, indent);
        *out++ = '\n';
        put(out, indent);
    }
    put(out, "\n\n\n\n\n\n\n\n");
    put_blanks(out, 5);
    put_left(out, s.sname, 20);
    put_blanks(out, 29);
    put(out, v.name);
    *out++ = '\n';
    put_blanks(out, 5);
    put_left(out, s.sstreet, 30);
    put_blanks(out, 20);
    put(out, v.street);
    *out++ = '\n';
    put_blanks(out, 5);
    put_left(out, s.scity, 20);
    *out++ = ' ';
    put_right(out, s.sstate, 3);
    put_blanks(out, 2);
    put_left(out, s.szip, 11);
    put_blanks(out, 13);
    // The vendor's city starts after 5 + 20 + 1 + 3 + 2 + 11 + 13 = 55 columns, in line with the
    // street above and the telephone below.
    put_left(out, v.city, 20);
    *out++ = ' ';
    put_right(out, v.state, 3);
    put_blanks(out, 2);
    put_chars(out, v.zip, 0, 5);
    *out++ = '-';
    // The dash is written for every zip, the last four characters only when there are more than
    // five: "12345" prints as "12345-".
    if (std::strlen(v.zip) > 5) put_chars(out, v.zip, 5, 4);
    *out++ = '\n';
    put_phone(out, "Telephone", v.phone);
    put_phone(out, "Facsimile", v.fax);
    *out++ = '\n';
    put_blanks(out, 5);
    put(out, s.special);
    put(out, "\n\n\n\n");
}

// " %-16s   %-35s   %-6s   %3d   $%7.2f  $%9.2f"
void put_line(cursor& out, const struct line& u) {
    char amount[48];
    *out++ = ' ';
    put_left(out, u.vend_c, 16);
    put_blanks(out, 3);
    put_left(out, u.i_des, 35);
    put_blanks(out, 3);
    put_left(out, u.u_m, 6);
    put_blanks(out, 3);
    put_int(out, u.q, 3);
    put(out, "   $");
    put_right(out, money_text(u.pr, amount), 7);
    put(out, "  $");
    // `amount` can be used again because put_right has already copied the unit price into the
    // form.
    put_right(out, money_text(u.t_l, amount), 9);
    *out++ = '\n';
}

// Room for the longest a heading, line or totals block can be: every text member at its
// longest, every number at its longest "%.0f" or "%.2f".
constexpr size_t heading_room = 2048, line_room = 256, totals_room = 512;

}  // namespace

std::string po_number_text(float number) {
    char text[64];
    cursor c = text;
    // The cursor marks the end of the text, so no closing zero is needed.
    put_number(c, number);
    return std::string(text, c);
}

std::string po_date_text(const po_document& po, int month, int day, int year) {
    if (!po.got.posting) return "";
    return std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year);
}

namespace {

// A zip of 9 digits as 5-4; any other as stored.
std::string zip_text(const char* zip) {
    size_t n = std::strlen(zip);
    bool digits = std::all_of(zip, zip + n, [](char c) { return c >= '0' && c <= '9'; });
    // "123456789" becomes "12345-6789"; "12345" or a zip with letters passes unchanged.
    if (n == 9 && digits) return std::string(zip, 5) + "-" + std::string(zip + 5, 4);
    return zip;
}

}  // namespace

std::string phone_text(const char* number) {
    if (!*number) return "";
    std::string out = "(";
    // Ten characters are taken whatever the length; the marks follow the third and the sixth,
    // giving "(123) 456-7890".
    for (int i = 0; i < 10; ++i) {
        out.push_back(text_char(number, i));
        if (i == 2) out += ") ";
        if (i == 5) out += "-";
    }
    return out;
}

// A separator is added only when something stands before it: "Troy", "NY", "12180" gives "Troy, NY
// 12180", while an empty city gives "NY 12180".
std::string place_text(const char* city, const char* state, const char* zip) {
    std::string out = city;
    if (*state) out += (out.empty() ? "" : ", ") + std::string(state);
    std::string z = zip_text(zip);
    if (!z.empty()) out += (out.empty() ? "" : " ") + z;
    return out;
}

po_totals totals_of(const po_document& po) {
    po_totals t{0, 0, 0};
    for (const struct line& u : po.lines) {
        // Summed in float and in line order, so the cost carries float rounding: near 200,000 the
        // steps are 1/64. A wider type or another order could change the printed cents.
        t.cost += u.t_l;
        ++t.items;
        t.pieces += u.q;
    }
    return t;
}

std::string_view po_form_bytes(const po_document& po) {
    // The whole PO into one buffer, kept between calls.
    static std::vector<char> scratch;
    const size_t lines = po.lines.size();
    // One heading for the first page and one more after every 25th line: 60 lines need 60 / 25 + 1
    // = 3. This count has to match the page breaks in the loop below.
    const size_t room = heading_room * (lines / lines_per_page + 1) + line_room * lines + totals_room;
    // The buffer grows and is never shrunk, and every call writes from its start, so a view from
    // an earlier call must not be used after this.
    if (scratch.size() < room) scratch.resize(room);
    cursor c = scratch.data();
    int page = 1, line_ct = 0;
    put_heading(c, po, page);
    for (const struct line& u : po.lines) {
        put_line(c, u);
        // Checked after the line is written, so an order of exactly 25 lines still gets a second
        // page, with a heading and the totals alone.
        if (++line_ct == lines_per_page) {
            ++page;
            line_ct = 0;
            put(c, "\n\n\t\t\t\t\t\t   ** ORDER CONTINUED TO NEXT PAGE **\f");
            put_heading(c, po, page);
        }
    }
    const po_totals t = totals_of(po);
    char cost[48];
    put(c, "\n\n\n\t\t\t\t\t\t\t TOTAL COST OF THIS ORDER: $");
    put(c, money_text(t.cost, cost));
    put(c, "\n\t\t\t\t\t\t    DIFFERENT ITEMS ON THIS ORDER: ");
    put_int(c, t.items);
    put(c, "\n\t\t\t\t\t\t     TOTAL PIECE COUNT THIS ORDER: ");
    put_int(c, t.pieces);
    *c++ = '\f';
    // The length comes from the cursor; the bytes are not zero-terminated, and older text may
    // follow them in the buffer.
    return std::string_view(scratch.data(), static_cast<size_t>(c - scratch.data()));
}

// The copy in `out` stays good after the shared buffer is written again.
void format_po_form(const po_document& po, std::string& out) { out.append(po_form_bytes(po)); }

}  // namespace qv
