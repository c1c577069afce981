#pragma once
// The fields of the product screen, taken one at a time while `field` holds their value:
// 2 category, 1 supplier, 7 vendor item code, 6 priority, 5 description, 4 unit of measure,
// 3 unit price, 15 reorder point, 14 reorder quantity; 0 save, -1 abandoned.

namespace qv {

// One key of the supplier field; returns the new count.
int prod_supply(int x);
// One key of the vendor item code field with the check of mode 'A', 'D', 'E' or 'V'.
int prod_vcode(int x, char i_mode);
// The stored priority to reorder quantity of prods[0] in their blocks.
void display_prod();
// The nine empty field blocks.
void prod_clear();
// The six value blocks, priority to reorder quantity, drawn empty.
void clear_values();
// The products of the category and supplier just entered, one a row.
int item_look(int length, int y);

// The value field whose number `field` holds (6, 5, 4, 3, 15 or 14). In edit, an empty
// entry keeps the stored value.
void take_value(bool edit);

}  // namespace qv
