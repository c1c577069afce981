// Placeholder until the printer device is built.
#include "output/printer_device.h"

namespace qv {

FILE* open_printer(int) { return nullptr; }
bool close_printer(FILE*) { return true; }

}  // namespace qv
