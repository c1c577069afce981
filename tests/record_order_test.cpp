// The product order against a stable sort by the documented keys, on keys short enough for
// one word and on keys that need several, texts filling their members among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

#include "utility/record_order.h"

namespace qv {
namespace {

std::vector<inventory> random_products(int count, int alphabet, int length, unsigned seed) {
    std::mt19937 random(seed);
    auto text = [&](char* to, size_t size) {
        const size_t n = std::min<size_t>(random() % (length + 1), size - 1);
        for (size_t i = 0; i < n; ++i)
            to[i] = static_cast<char>(i % 3 == 2 ? 0x80 + random() % alphabet : 'A' + random() % alphabet);
        // Bytes behind the NUL are not part of the key.
        for (size_t i = n + 1; i < size; ++i) to[i] = static_cast<char>(random());
        to[n] = 0;
        to[size - 1] = 0;
        // A text as stored may fill its member without a NUL: one in eight does.
        if (random() % 8 == 0)
            for (size_t i = 0; i < size; ++i) to[i] = static_cast<char>('A' + random() % alphabet);
    };
    std::vector<inventory> products(count);
    for (inventory& p : products) {
        text(p.category, sizeof p.category);
        text(p.supplier, sizeof p.supplier);
        text(p.vend_code, sizeof p.vend_code);
    }
    return products;
}

TEST(product_order, is_a_stable_sort_by_the_keys) {
    struct shape {
        int count, alphabet, length;
    };
    // Few values in short texts (one word with the position), more (one word), long varied
    // texts (several words), one product, and none; then files large enough for the arrays
    // to be kept in large pages.
    for (const shape s : {shape{3000, 2, 3}, shape{3000, 3, 6}, shape{3000, 26, 25}, shape{1, 5, 5}, shape{0, 1, 1},
                          shape{300000, 3, 6}, shape{300000, 26, 25}})
        for (bool category_first : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << s.count << " " << s.alphabet << " " << s.length << " " << category_first);
            const std::vector<inventory> products = random_products(s.count, s.alphabet, s.length, 7u + s.alphabet);
            std::vector<uint32_t> expected(products.size());
            std::iota(expected.begin(), expected.end(), 0u);
            // Compared as a read delivers them: each text cut at its member's last byte.
            std::vector<inventory> read = products;
            for (inventory& p : read) terminate_texts(p);
            std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
                return category_first ? by_category(read[a], read[b]) : by_supplier(read[a], read[b]);
            });
            EXPECT_EQ(product_order(products, category_first), expected);
        }
}

}  // namespace
}  // namespace qv
