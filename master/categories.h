#pragma once
// Category maintenance, and the category code field and list other screens reuse.

namespace qv {

void categories();
// One key of the category code field at (17,6); returns the new index.
int category_input_cat(int x, char i_mode, int length, int ystart);
int cat_look(int length, int y);

}  // namespace qv
