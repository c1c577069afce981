// Placeholder until this screen is built: returns at once.
#include "output/po_number.h"

namespace qv {

void set_po() {}
int check_po(float) { return 0; }

}  // namespace qv
