#pragma once
// Printing POs on LPT1/LPT2: all new ones, or a range again.

namespace qv {

int print_po();
void printer_error();
// Opens the printer stream `fs` unless it is open; PRINTER_STATUS tells whether it is.
void printer_initialize();
// Prints PO number start + inc on `fs`; a number without a PO file prints nothing.
void po_print_process(float start, int inc);

}  // namespace qv
