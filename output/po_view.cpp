// Placeholder until this screen is built: returns at once.
#include "output/po_view.h"

namespace qv {

void view_po() {}
int valid_po_look() { return 0; }
int po_look(int, int) { return 0; }

}  // namespace qv
