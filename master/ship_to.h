#pragma once
// Ship-to maintenance, and the ship-to look-up list PO generation reuses.

namespace qv {

void ship_address();
// One key of the location name field at (28,6): `x` the index, `i_mode` 'A', 'D', 'E' or
// 'V', `length` and `ystart` the rows of the list opened with ~. Returns the new index.
int ship_to_input(int x, char i_mode, int length, int ystart);
// The ship-to names in the look-up window, `length` rows from row `y`; returns 0.
int ship_look(int length, int y);

}  // namespace qv
