#pragma once
// The orders the sorts and the product lists put records in: texts compared byte by byte up
// to their terminating NUL.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "store/records.h"
#include "store/text.h"

namespace qv {

// The length of a member's text: up to its NUL, never past the member. Eight bytes at a time.
template <size_t n>
size_t text_length(const char (&text)[n]) {
    static_assert(std::endian::native == std::endian::little);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, text + i, 8);
        // The lowest byte that is zero sets the high bit of its place (higher ones may be false).
        const uint64_t zero = (w - 0x0101010101010101u) & ~w & 0x8080808080808080u;
        if (zero) return i + static_cast<size_t>(__builtin_ctzll(zero)) / 8;
    }
    for (; i < n; ++i)
        if (text[i] == 0) return i;
    return n;
}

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
// they have; the records themselves are not moved. Their texts may be as stored: each is
// taken up to its NUL or its member's last byte, as a read terminates it.
std::vector<uint32_t> product_order(std::span<const inventory> products, bool category_first);

}  // namespace qv
