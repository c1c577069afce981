// Placeholder until this screen is built: returns at once.
#include "utility/sorts.h"

namespace qv {

void sort_menu() {}

}  // namespace qv
