// Placeholder until this screen is built: returns at once.
#include "master/products.h"

namespace qv {

void product() {}

}  // namespace qv
