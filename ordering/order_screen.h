#pragma once
// The pieces of the "ENTER ORDER ITEMS" screen that show items and products: shared by its
// modes (order_items.cpp) and kept with the lists (order_lists.cpp).

namespace qv {

// Loads item i_number into select[1] and shows it with its product.
void display_order();
// Blanks the product columns and draws the four empty blocks.
void clear_order();
// The pending items, and the products of the item's category, in the look-up window.
int i_num_look(int length, int y);
int v_item_look(int length, int y);

}  // namespace qv
