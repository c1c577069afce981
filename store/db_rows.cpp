/*
 * Converts records to and from the text PostgreSQL exchanges, driven by tables that give each
 * column's name, kind, offset and size. Writing takes a member's bytes through value_text into a
 * parameter list or a COPY row; reading takes a query result or a COPY row through value_from back
 * into the member. Column order in a layout is the contract between the halves: the SQL column
 * list, the fields sent and the fields read all follow it. The readers zero a member before
 * filling it, which value_from depends on.
 */
#include "store/db_rows.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "store/code_page.h"

namespace qv::db {

namespace {

using vendor_record = struct vendor;
using line_record = struct line;

// The member's name is also the column's name in SQL, so renaming a member changes the statements.
// The kind must fit the member's type: int16 copies 2 bytes and real copies 4, whatever size is
// recorded here.
#define QV_COL(R, m, k) \
    column { #m, kind::k, offsetof(R, m), sizeof(R::m) }

// The order within the braces sets the order in column_list, in COPY rows and in results. A column
// added here must exist in the table under the same name.
const table_layout category_layout{"category", {QV_COL(cat_code, cat, text), QV_COL(cat_code, cat_desc, text)}};
const table_layout vendor_layout{
    "vendor",
    {QV_COL(vendor_record, name, text), QV_COL(vendor_record, street, text), QV_COL(vendor_record, city, text),
     QV_COL(vendor_record, state, text), QV_COL(vendor_record, zip, text), QV_COL(vendor_record, phone, text),
     QV_COL(vendor_record, fax, text)}};
const table_layout product_layout{
    "product",
    {QV_COL(inventory, supplier, text), QV_COL(inventory, priority, int16), QV_COL(inventory, vend_code, text),
     QV_COL(inventory, category, text), QV_COL(inventory, description, text), QV_COL(inventory, unit_measure, text),
     QV_COL(inventory, price, real), QV_COL(inventory, rop, int16), QV_COL(inventory, roq, int16)}};
const table_layout ship_to_layout{
    "ship_to",
    {QV_COL(ship_to, sname, text), QV_COL(ship_to, sstreet, text), QV_COL(ship_to, scity, text),
     QV_COL(ship_to, sstate, text), QV_COL(ship_to, szip, text), QV_COL(ship_to, special, text)}};
const table_layout ordered_layout{
    "ordered_item", {QV_COL(ordered, c_code, text), QV_COL(ordered, quant, int16), QV_COL(ordered, v_code, text)}};
// omon has to stay first: po_header_from looks at the first column for NULL to tell a PO without a
// header. The other header columns of po_document come from the vendor and ship-to layouts.
const table_layout purchase_layout{
    "po_document",
    {QV_COL(purchase, omon, int16), QV_COL(purchase, oday, int16), QV_COL(purchase, oyear, int16),
     QV_COL(purchase, pnum, real), QV_COL(purchase, smon, int16), QV_COL(purchase, sday, int16),
     QV_COL(purchase, syear, int16), QV_COL(purchase, originate, text)}};
// number and line_no are columns of po_line but not members of the record, so the statements that
// use this layout add them in front.
const table_layout line_layout{
    "po_line",
    {QV_COL(line_record, vend_c, text), QV_COL(line_record, i_des, text), QV_COL(line_record, u_m, text),
     QV_COL(line_record, q, int16), QV_COL(line_record, pr, real), QV_COL(line_record, t_l, real)}};

#undef QV_COL

// Numbers are copied out with memcpy, which works at any alignment of the record's bytes. Text is
// handed over with the member's full size and comes back as UTF-8.
std::string value_text(const column& c, const char* bytes) {
    switch (c.type) {
    case kind::text: {
        std::string s;
        append_utf8(s, bytes + c.offset, c.size);
        return s;
    }
    case kind::int16: {
        int16_t v;
        std::memcpy(&v, bytes + c.offset, 2);
        return std::to_string(v);
    }
    case kind::real: {
        float f;
        std::memcpy(&f, bytes + c.offset, 4);
        return real_text(f);
    }
    }
    return "";
}

}  // namespace

// These specializations return references to objects that last as long as the program, so callers
// may keep them. The objects are built during start-up, so the initializer of a static in another
// source file must not count on them.
template <>
const table_layout& layout<cat_code>() {
    return category_layout;
}
template <>
const table_layout& layout<struct vendor>() {
    return vendor_layout;
}
template <>
const table_layout& layout<inventory>() {
    return product_layout;
}
template <>
const table_layout& layout<ship_to>() {
    return ship_to_layout;
}
template <>
const table_layout& layout<ordered>() {
    return ordered_layout;
}
template <>
const table_layout& layout<purchase>() {
    return purchase_layout;
}
template <>
const table_layout& layout<struct line>() {
    return line_layout;
}

std::string table_layout::column_list() const {
    std::string s;
    for (const column& c : columns) {
        if (!s.empty()) s += ", ";
        s += c.name;
    }
    return s;
}

// NaN and the infinities get the spellings PostgreSQL itself prints. Other values go through
// to_chars: 0.1f becomes "0.1", not the longer decimal expansion of the float.
std::string real_text(float f) {
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
    // The shortest text that reads back as this float, with a point in every locale.
    char buf[32];
    // to_chars writes no terminating zero, so the returned end marks the text's length. The
    // shortest form of a float fits easily in 32 characters.
    const auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
    return std::string(buf, end);
}

// from_chars reads "NaN" and "Infinity" too, in any letter case, so it undoes real_text. Text that
// is no number leaves f at 0.
float real_of(const char* v) {
    float f = 0;
    std::from_chars(v, v + std::strlen(v), f);
    return f;
}

// The order purchase, vendor, ship-to is the one po_header_from counts its offsets by; change both
// together. No column name occurs in two of the three layouts, so the list can stand in one
// SELECT.
std::string po_header_columns() {
    return layout<purchase>().column_list() + ", " + layout<struct vendor>().column_list() + ", " +
           layout<ship_to>().column_list();
}

// Finds the three records by counting columns: with `first` 1, purchase starts at 1, vendor at 1 +
// 8 = 9 and ship-to at 9 + 7 = 16. Without a header the records in `po` are left as they were.
bool po_header_from(const result& r, int row, int first, stored_po& po, std::string& why) {
    const int vendor_at = first + static_cast<int>(layout<purchase>().columns.size());
    const int ship_at = vendor_at + static_cast<int>(layout<struct vendor>().columns.size());
    po.has_header = !r.null(row, first);
    return !po.has_header ||
           (record_from(r, row, first, po.posting, why) && record_from(r, row, vendor_at, po.vendor, why) &&
            record_from(r, row, ship_at, po.ship, why));
}

// The values stand in the order of column_list, so the two can be paired by position.
std::vector<std::string> values_of(const table_layout& l, const void* record) {
    std::vector<std::string> values;
    values.reserve(l.columns.size());
    for (const column& c : l.columns) values.push_back(value_text(c, static_cast<const char*>(record)));
    return values;
}

// `more` lets several records share one row: the last column then ends in a tab, and the next call
// continues the row.
void append_copy_fields(std::string& row, const table_layout& l, const void* record, bool more) {
    for (size_t i = 0; i < l.columns.size(); ++i) {
        const bool last = i + 1 == l.columns.size();
        copy_field(row, value_text(l.columns[i], static_cast<const char*>(record)), last && !more ? '\n' : '\t');
    }
}

namespace {

// One column's value (its text form) into its member of `bytes`; `stored` is scratch.
bool value_from(const table_layout& l, const column& c, std::string_view v, char* bytes, std::string& stored,
                std::string& why) {
    switch (c.type) {
    case kind::text: {
        std::string problem;
        // The size is checked after conversion, since a letter such as é takes two bytes in UTF-8
        // and one in code page 437. A member of 10 bytes takes at most 9 characters, which leaves
        // a zero at the end; a zero inside the text would cut it short.
        if (!to_cp437(v, stored, problem) || stored.size() >= c.size || stored.find('\0') != std::string::npos) {
            why = std::string(l.table) + "." + c.name + " '" + std::string(v) +
                  "': " + (problem.empty() ? "longer than " + std::to_string(c.size - 1) + " characters" : problem);
            return false;
        }
        // Copies the text alone; the zeros after it are those the caller has just written over the
        // whole member.
        std::memcpy(bytes + c.offset, stored.data(), stored.size());
        break;
    }
    case kind::int16: {
        int n = 0;
        std::from_chars(v.data(), v.data() + v.size(), n);
        // A smallint column's values fit in 16 bits, so the narrowing loses nothing for them.
        const auto n16 = static_cast<int16_t>(n);
        std::memcpy(bytes + c.offset, &n16, 2);
        break;
    }
    case kind::real: {
        float f = 0;
        std::from_chars(v.data(), v.data() + v.size(), f);
        std::memcpy(bytes + c.offset, &f, 4);
        break;
    }
    }
    return true;
}

// A field of COPY's text format with its escapes undone, into `out`.
void unescape(std::string_view field, std::string& out) {
    out.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash in the last place has nothing to escape and is kept as it is.
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char e = field[++i];
        switch (e) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        // Takes up to two hex digits: \x41 gives 4 * 16 + 1 = 65, the letter A. The ++i in the
        // condition moves to the digit before either branch reads it, and | 0x20 makes a letter
        // lower case, so B counts as 11. Without a digit the x stands for itself.
        case 'x': {
            int n = 0, digits = 0;
            for (; digits < 2 && i + 1 < field.size() && std::isxdigit(static_cast<unsigned char>(field[i + 1]));
                 ++digits)
                n = n * 16 + (std::isdigit(static_cast<unsigned char>(field[++i])) ? field[i] - '0'
                                                                                   : (field[i] | 0x20) - 'a' + 10);
            out += digits ? static_cast<char>(n) : 'x';
            break;
        }
        default:
            // Takes up to three octal digits, the first already in e: \101 gives 1, then 8, then
            // 65.
            if (e >= '0' && e <= '7') {
                int n = e - '0';
                for (int digits = 1; digits < 3 && i + 1 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '7';
                     ++digits)
                    n = n * 8 + (field[++i] - '0');
                out += static_cast<char>(n);
            } else {
                // Any other character stands for itself, which is how a doubled backslash becomes
                // one.
                out += e;
            }
        }
    }
}

}  // namespace

// Stops at the first value that does not fit, with the columns before it already filled, so the
// record is usable only after true. Bytes of the record that belong to no column are not touched.
bool record_from(const result& r, int row, int first, const table_layout& l, void* record, std::string& why) {
    char* bytes = static_cast<char*>(record);
    std::string stored;
    for (size_t i = 0; i < l.columns.size(); ++i) {
        const column& c = l.columns[i];
        const int col = first + static_cast<int>(i);
        // Clears the full member, so a reused record keeps no tail of a longer text, and a NULL
        // reads as an empty text or 0.
        std::memset(bytes + c.offset, 0, c.size);
        if (r.null(row, col)) continue;
        const char* v = r.get(row, col);
        if (!value_from(l, c, v, bytes, stored, why)) return false;
    }
    return true;
}

// Splits at raw tabs, which is sound because COPY writes a tab inside a value as an escape.
// Undoing escapes before splitting would break this.
bool record_from_copy(std::string_view row, const table_layout& l, void* record, std::string& why) {
    char* bytes = static_cast<char*>(record);
    // Kept from row to row: a table's rows are decoded without an allocation each.
    thread_local std::string stored, plain;
    if (!row.empty() && row.back() == '\n') row.remove_suffix(1);
    size_t at = 0;
    for (size_t i = 0; i < l.columns.size(); ++i) {
        const column& c = l.columns[i];
        // `at` lies one past the last separator, so it exceeds the size once the fields are used
        // up. "a", tab, "b" has size 3, and after b `at` is 4: a third column is missing. "a" and
        // a tab has size 2 and `at` 2, which is an empty second field.
        if (at > row.size()) {
            why = std::string(l.table) + ": a row of fewer columns than " + std::to_string(l.columns.size());
            return false;
        }
        // The field's end, and whether it is printable ASCII without escapes (stored as it is).
        size_t end = at;
        bool plain_ascii = true;
        for (; end < row.size() && row[end] != '\t'; ++end) {
            const auto b = static_cast<unsigned char>(row[end]);
            plain_ascii = plain_ascii && b >= 32 && b < 127 && b != '\\';
        }
        const std::string_view field = row.substr(at, end - at);
        at = end + 1;
        std::memset(bytes + c.offset, 0, c.size);
        // Printable ASCII has the same bytes in UTF-8 and code page 437, so it needs no
        // conversion. A text too long for its member goes on to value_from, which words the
        // refusal.
        if (c.type == kind::text && plain_ascii && field.size() < c.size) {
            if (!field.empty()) std::memcpy(bytes + c.offset, field.data(), field.size());
            continue;
        }
        // Compared before escapes are undone: a text that really consists of \N arrives with its
        // backslash doubled, and would look like NULL afterwards.
        if (field == "\\N") continue;
        std::string_view v = field;
        if (field.find('\\') != std::string_view::npos) {
            // `plain` has to be a different buffer from `stored`, because value_from writes
            // `stored` while v still points into `plain`.
            unescape(field, plain);
            v = plain;
        }
        if (!value_from(l, c, v, bytes, stored, why)) return false;
    }
    return true;
}

}  // namespace qv::db
