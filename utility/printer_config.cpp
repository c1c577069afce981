// Placeholder until this screen is built: returns at once.
#include "utility/printer_config.h"

namespace qv {

int CONFIG_PRINTER() { return 0; }
void write_cfg(int) {}

}  // namespace qv
