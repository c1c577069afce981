// Placeholder until this screen is built: returns at once.
#include "utility/back_up.h"

namespace qv {

void back_up() {}

}  // namespace qv
