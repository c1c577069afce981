// Placeholder until this screen is built: returns at once.
#include "ordering/entry_menu.h"

namespace qv {

int entry_menu() { return 0; }
int order_control() { return 0; }
int date_validate(const char*, const char*, const char*, int) { return 0; }

}  // namespace qv
