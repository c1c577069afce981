// Placeholder until this screen is built: returns at once.
#include "master/vendors.h"

namespace qv {

void vendor() {}
int vend_look(int, int) { return 0; }

}  // namespace qv
