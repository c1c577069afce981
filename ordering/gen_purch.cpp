// Placeholder until this screen is built: returns at once.
#include "ordering/gen_purch.h"

namespace qv {

int gen_purch() { return 0; }

}  // namespace qv
