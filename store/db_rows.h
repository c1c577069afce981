#pragma once
// How each record type lies in its table: one column per member, texts converted between
// code page 437 and UTF-8, 16-bit ints as smallint, floats as real. Written once for every
// record type, for the stores and for copy.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/data_set.h"
#include "store/db.h"
#include "store/records.h"

namespace qv::db {

enum class kind { text, int16, real };

struct column {
    const char* name;
    kind type;
    size_t offset;
    size_t size;
};

struct table_layout {
    const char* table;
    std::vector<column> columns;
    // "a, b, c"
    std::string column_list() const;
};

// The table of each record type; the PO header records (purchase, and the vendor and ship-to
// copies) are columns of po_document, the lines of po_line.
template <class R>
const table_layout& layout();
template <>
const table_layout& layout<cat_code>();
template <>
const table_layout& layout<struct vendor>();
template <>
const table_layout& layout<inventory>();
template <>
const table_layout& layout<ship_to>();
template <>
const table_layout& layout<ordered>();
template <>
const table_layout& layout<purchase>();
template <>
const table_layout& layout<struct line>();

// The text form of a float that reads back as the same value.
std::string real_text(float f);
// The float a real column's text gives.
float real_of(const char* v);

// The members of `record` as text values, one per column.
std::vector<std::string> values_of(const table_layout& l, const void* record);
// Appends `record` to a COPY text row (then '\t' when `more`, else '\n').
void append_copy_fields(std::string& row, const table_layout& l, const void* record, bool more);
// Fills `record` (zeroed first) from the columns of `r`'s row `row` starting at `first`;
// false with `why` set when a value does not fit its member or has no code page 437 form.
bool record_from(const result& r, int row, int first, const table_layout& l, void* record, std::string& why);

// The same from one row of COPY's text format, as PQgetCopyData gives it (its line end
// included).
bool record_from_copy(std::string_view row, const table_layout& l, void* record, std::string& why);

template <class R>
bool record_from(const result& r, int row, int first, R& record, std::string& why) {
    return record_from(r, row, first, layout<R>(), &record, why);
}

// The columns of a PO's three header records in po_document: "omon, ..., special".
std::string po_header_columns();
// A PO's header records from those columns of `r`'s row `row` starting at `first` (all NULL:
// a PO left empty, without a header); false with `why` set as record_from.
bool po_header_from(const result& r, int row, int first, stored_po& po, std::string& why);

}  // namespace qv::db
