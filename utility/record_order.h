#pragma once
// The orders the sorts and the product lists put records in: texts compared byte by byte up
// to their terminating NUL.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "store/records.h"
#include "store/text.h"

namespace qv {

// Products by category, then supplier, then vendor item code.
inline bool by_category(const inventory& a, const inventory& b) {
    if (int c = text_order(a.category, b.category)) return c < 0;
    if (int c = text_order(a.supplier, b.supplier)) return c < 0;
    return text_order(a.vend_code, b.vend_code) < 0;
}

// Products by supplier, then category, then vendor item code.
inline bool by_supplier(const inventory& a, const inventory& b) {
    if (int c = text_order(a.supplier, b.supplier)) return c < 0;
    if (int c = text_order(a.category, b.category)) return c < 0;
    return text_order(a.vend_code, b.vend_code) < 0;
}

// The positions of `products` in by_category (or by_supplier) order, equal ones in the order
// they have; the records themselves are not moved.
std::vector<uint32_t> product_order(const std::vector<inventory>& products, bool category_first);

}  // namespace qv
