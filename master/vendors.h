#pragma once
// Vendor maintenance, and the vendor look-up list the product screen reuses.

namespace qv {

void vendor();
int vend_look(int length, int y);

}  // namespace qv
