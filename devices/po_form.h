#pragma once
// One stored PO as the printer sees it: its records as read from its file, and its printed
// form for the pre-printed stock (line ends as '\n'; the printer device makes them CR LF).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "store/po_files.h"
#include "store/records.h"

namespace qv {

struct po_document {
    purchase posting;
    struct vendor vendor;
    ship_to ship;
    po_header got;                  // which header records were there whole
    std::vector<struct line> lines;  // every whole line record
    bool partial_line = false;       // the file ends inside a line record
    bool read_failed = false;        // reading stopped on an error, not at the end
};

// Reads the rest of the open PO file `f` into `po`: the header records, each blank when
// missing, then the whole line records.
void read_po(FILE* f, po_document& po);

// True when the file held all three header records and whole lines only.
bool po_complete(const po_document& po);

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

}  // namespace qv
