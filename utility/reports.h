#pragma once
// The management report menu.
#include <cstdio>

namespace qv {

void print_report();

// The product list, in category order or vendor order, written to `out` as printed.
void product_list(FILE* out, bool in_category_order);

}  // namespace qv
