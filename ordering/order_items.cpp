// Placeholder until this screen is built: returns at once.
#include "ordering/order_items.h"

namespace qv {

void order() {}

}  // namespace qv
