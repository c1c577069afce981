#pragma once
// What viewing, printing and the starting-number check share about stored POs.
#include <cstdio>
#include <vector>

#include "store/records.h"

namespace qv {

// True when a PO numbered `number` or above is stored: listed in NEWPURCH.IDX, or present
// as a file NNN.PUR in purch/. Generation hands out the counter and the numbers after it,
// so such a PO would be overwritten.
bool stored_po_at_or_above(float number);

// Which of the three header records of a PO file were read whole.
struct po_header {
    bool posting;
    bool vendor;
    bool ship_to;
};

// Reads the header records of the open PO file into the buffers given, each zero-filled
// first: a short file leaves blanks, never the data of a PO shown before.
po_header read_po_header(FILE* f, purchase& posting, struct vendor& v, ship_to& s);

// One stored PO as read from its file.
struct po_document {
    purchase posting;
    struct vendor vendor;
    ship_to ship;
    po_header got;                   // which header records were there whole
    std::vector<struct line> lines;  // every whole line record
    bool partial_line = false;       // the file ends inside a line record
    bool read_failed = false;        // reading stopped on an error, not at the end
};

// Reads the rest of the open PO file `f` into `po`: the header records, each blank when
// missing, then the whole line records.
void read_po(FILE* f, po_document& po);

// True when the file held all three header records and whole lines only.
bool po_complete(const po_document& po);

// Character `i` (from 0) of a text, or a blank past its end. Zip, telephone and fax
// numbers are shown and printed one character at a time.
char text_char(const char* text, int i);

// The text "%.2f" gives for `value`, made without the general float formatter: the
// printed form writes two amounts a line. Returns `out`.
char* money_text(float value, char (&out)[48]);

}  // namespace qv
