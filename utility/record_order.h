#pragma once
// The orders the sorts and the product lists put records in: texts compared byte by byte up
// to their terminating NUL.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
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

namespace order_detail {

// A product's three keys laid end to end, each cut at its NUL and filled with zeros to its
// member's size, as six big-endian words: comparing the words compares as text_order does,
// key by key. The first two words are sorted with the product's index; the other four are
// looked at through the index only when the first two are equal.
struct product_head {
    uint64_t words[2];
    uint32_t index;
};
using product_tail = std::array<uint64_t, 4>;

template <size_t N>
void put_key(unsigned char*& at, const char (&text)[N]) {
    for (size_t i = 0; i < N && text[i] != '\0'; ++i) at[i] = static_cast<unsigned char>(text[i]);
    at += N;
}

inline void key_of(const inventory& p, bool category_first, uint64_t (&words)[6]) {
    unsigned char bytes[48] = {};
    unsigned char* at = bytes;
    if (category_first) {
        put_key(at, p.category);
        put_key(at, p.supplier);
    } else {
        put_key(at, p.supplier);
        put_key(at, p.category);
    }
    put_key(at, p.vend_code);
    for (int i = 0; i < 6; ++i) {
        uint64_t w;
        std::memcpy(&w, bytes + 8 * i, 8);
        words[i] = __builtin_bswap64(w);
    }
}

}  // namespace order_detail

// The positions of `products` in by_category (or by_supplier) order, equal ones in the order
// they have; the records themselves are not moved.
inline std::vector<uint32_t> product_order(const std::vector<inventory>& products, bool category_first) {
    using namespace order_detail;
    const size_t n = products.size();
    std::vector<product_head> heads(n), spare(n);
    std::vector<product_tail> tails(n);
    uint64_t varies[2] = {0, 0};
    for (size_t i = 0; i < n; ++i) {
        uint64_t words[6];
        key_of(products[i], category_first, words);
        heads[i] = {{words[0], words[1]}, static_cast<uint32_t>(i)};
        tails[i] = {words[2], words[3], words[4], words[5]};
        varies[0] |= words[0] ^ heads[0].words[0];
        varies[1] |= words[1] ^ heads[0].words[1];
    }
    // The first two words by a radix sort, last byte first, over the bytes that differ
    // somewhere; each pass keeps the order of equal bytes, so equal heads stay in file order.
    for (int byte = 15; byte >= 0; --byte) {
        const int word = byte / 8, shift = 56 - 8 * (byte % 8);
        if (((varies[word] >> shift) & 0xff) == 0) continue;
        size_t start[256] = {};
        for (const product_head& h : heads) ++start[(h.words[word] >> shift) & 0xff];
        size_t at = 0;
        for (size_t& s : start) at += std::exchange(s, at);
        for (const product_head& h : heads) spare[start[(h.words[word] >> shift) & 0xff]++] = h;
        heads.swap(spare);
    }
    // Runs of equal heads by the rest of the key, then by position.
    for (size_t first = 0; first < n;) {
        size_t last = first + 1;
        while (last < n && heads[last].words[0] == heads[first].words[0] && heads[last].words[1] == heads[first].words[1])
            ++last;
        if (last - first > 1)
            std::sort(heads.begin() + first, heads.begin() + last, [&](const product_head& a, const product_head& b) {
                const product_tail &x = tails[a.index], &y = tails[b.index];
                for (int i = 0; i < 4; ++i)
                    if (x[i] != y[i]) return x[i] < y[i];
                return a.index < b.index;
            });
        first = last;
    }
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = heads[i].index;
    return order;
}

}  // namespace qv
