#pragma once
// The process-global state every screen works on: the streams, the two-element record
// buffers ([0] the record being built, edited or deleted; [1] the record last read by a
// scan) and the counters. All zero-filled at start.
#include <cstdio>

#include "store/records.h"

namespace qv {

extern FILE* vendors;      // VENDOR.DAT
extern FILE* items;        // INVITEMS.DAT
extern FILE* categ;        // CATEGOR.DAT
extern FILE* sadd;         // SHIPADDR.DAT
extern FILE* limbo_items;  // ORDERITM.DAT
extern FILE* purchos;      // PORDERS.IDX
extern FILE* number;       // POSTART.DAT, open only while read or written
extern FILE* cfg;          // PRINTER.CFG, open only while read or written
extern FILE* npo;          // NEWPURCH.IDX, open only within one operation
extern FILE* sysmaint;     // SYSMAINT.TMP, open only within one operation
extern FILE* c_purch;      // the current PO file
extern FILE* fs;           // the printer

extern cat_code legal_codes[2];
extern purchase po[2];
extern inventory prods[2];
extern struct vendor vends[2];
extern ship_to shipad[2];
extern ordered select[2];
extern struct line unit[2];

extern int exitvalue;       // main-menu key state, 3 at start
extern int field;           // field-entry state of the current screen
extern int printer_port;    // 0 none, 1 LPT1, 2 LPT2
extern int PRINTER_STATUS;  // 1 while the printer stream is open
extern int entered_items;   // records in ORDERITM.DAT
extern int i_number;        // 1-based position of the ordered item being worked on
extern float current_po;    // the next PO number
extern float min_po;        // first number in PORDERS.IDX, as last looked up
extern float max_po;        // last number in PORDERS.IDX, as last looked up

// Back to the start state: buffers zero-filled, counters as at program start. For tests.
void reset_globals();

}  // namespace qv
