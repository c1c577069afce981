// Placeholder until this screen is built: returns at once.
#include "master/ship_to.h"

namespace qv {

void ship_address() {}
int ship_look(int, int) { return 0; }

}  // namespace qv
