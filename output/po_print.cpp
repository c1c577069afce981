// Placeholder until this screen is built: returns at once.
#include "output/po_print.h"

namespace qv {

int print_po() { return 0; }
void printer_error() {}

}  // namespace qv
