#pragma once
// Finding a record by its key, and the checks before a delete.

namespace qv {

// 1 when a record with the key of element [0] exists (loading its other members into
// element [0]), else 0. 2 vendors by name, 3 ship-to by sname, 4 products by vend_code,
// 11 categories by cat.
int validate_exist(int menu_item);

// 1 when a product with prods[0].vend_code exists; unlike validate_exist(4) it loads
// nothing into prods[0] (the add screen keeps what was typed).
int product_exists();

int check_cats();  // 1 when a product's category is legal_codes[0].cat
int check_vend();  // 1 when a product's supplier is vends[0].name
int check_prod();  // 1 when a pending item's v_code is prods[0].vend_code

}  // namespace qv
