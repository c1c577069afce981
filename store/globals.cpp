/*
 * Gives the shared streams, record buffers and counters their storage, and can put them all back
 * to their starting values. Statics without an initializer start as zero or null, so a variable
 * added here also needs a line in reset_globals.
 */
#include "store/globals.h"

#include <cstring>

namespace qv {

FILE* vendors;
FILE* items;
FILE* categ;
FILE* sadd;
FILE* limbo_items;
FILE* purchos;
FILE* number;
FILE* cfg;
FILE* npo;
FILE* sysmaint;
FILE* c_purch;
FILE* fs;

cat_code legal_codes[2];
purchase po[2];
inventory prods[2];
struct vendor vends[2];
ship_to shipad[2];
ordered select[2];
struct line unit[2];

int exitvalue = 3;
int field = 0;
int printer_port;
int PRINTER_STATUS;
int entered_items;
int i_number;
float current_po;
float min_po;
float max_po;

void reset_globals() {
    // Nulling closes nothing: a stream still open must be closed before this call.
    vendors = items = categ = sadd = limbo_items = purchos = nullptr;
    number = cfg = npo = sysmaint = c_purch = fs = nullptr;
    // Clearing raw bytes requires the record types to stay plain data.
    std::memset(legal_codes, 0, sizeof legal_codes);
    std::memset(po, 0, sizeof po);
    std::memset(prods, 0, sizeof prods);
    std::memset(vends, 0, sizeof vends);
    std::memset(shipad, 0, sizeof shipad);
    std::memset(select, 0, sizeof select);
    std::memset(unit, 0, sizeof unit);
    exitvalue = 3;
    field = printer_port = PRINTER_STATUS = entered_items = i_number = 0;
    current_po = min_po = max_po = 0;
}

}  // namespace qv
