#pragma once
// Ship-to maintenance, and the ship-to look-up list PO generation reuses.

namespace qv {

void ship_address();
int ship_look(int length, int y);

}  // namespace qv
