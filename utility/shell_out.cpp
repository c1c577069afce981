// Placeholder until this screen is built: returns at once.
#include "utility/shell_out.h"

namespace qv {

void shell_out() {}

}  // namespace qv
