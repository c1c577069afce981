// Placeholder until this screen is built: returns at once.
#include "utility/reports.h"

namespace qv {

void print_report() {}

}  // namespace qv
