#pragma once
// The printed form of one stored PO for the pre-printed stock (line ends as '\n'; the
// printer device makes them CR LF).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "store/po_files.h"
#include "store/records.h"

namespace qv {

// Appends the printed form of `po` to `out`: the heading block on every page, 25 lines a
// page, then the totals and a form feed.
void format_po_form(const po_document& po, std::string& out);
// The same in a buffer of its own, valid until the next call.
std::string_view po_form_bytes(const po_document& po);

// The totals as the printed form computes them: the line totals summed in float.
struct po_totals {
    float cost;
    int items;
    int pieces;
};
po_totals totals_of(const po_document& po);

// The PO number as the form prints it ("%.0f").
std::string po_number_text(float number);

// The texts of a PO written out on plain paper and in mail: a date as M/D/YYYY (empty when
// the posting record is missing), a telephone number as (123) 456-7890 (empty without one),
// and "CITY, ST 12345-6789".
std::string po_date_text(const po_document& po, int month, int day, int year);
std::string phone_text(const char* number);
std::string place_text(const char* city, const char* state, const char* zip);

}  // namespace qv
