#pragma once
// Printing POs on LPT1/LPT2.

namespace qv {

int print_po();
void printer_error();

}  // namespace qv
