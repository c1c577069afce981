#pragma once
// Vendor maintenance, and the vendor look-up list the product screen reuses.

namespace qv {

void vendor();
// One key of the vendor name field at (15,6): `x` the index, `i_mode` 'A', 'D', 'E' or 'V',
// `length` and `ystart` the rows of the list opened with ~. Returns the new index.
int vendor_input_vend(int x, char i_mode, int length, int ystart);
// The vendor names in the look-up window, `length` rows from row `y`; returns 0.
int vend_look(int length, int y);

}  // namespace qv
