#include "utility/record_order.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace qv {

namespace {

// A product's three keys laid end to end, each cut at its NUL and filled with zeros to its
// member's size: comparing these bytes compares as the orders above do.
constexpr size_t key_bytes = sizeof inventory::category + sizeof inventory::supplier + sizeof inventory::vend_code;

struct key_field {
    size_t offset, size;
};

struct key_layout {
    key_field fields[3];
};

key_layout layout_of(bool category_first) {
    const key_field category{offsetof(inventory, category), sizeof inventory::category};
    const key_field supplier{offsetof(inventory, supplier), sizeof inventory::supplier};
    const key_field code{offsetof(inventory, vend_code), sizeof inventory::vend_code};
    return category_first ? key_layout{{category, supplier, code}} : key_layout{{supplier, category, code}};
}

// One key byte that differs between products: which field and where, the rank of each byte
// value among the values seen there, and how many bits the ranks need. Replacing every byte
// by its rank keeps the order, and the bytes that never differ can be left out, so most keys
// shrink into one 64-bit word.
struct varying_byte {
    unsigned field, at, bits;
    uint8_t rank[256];
};

std::vector<varying_byte> varying_bytes(const std::vector<inventory>& products, const key_layout& layout) {
    std::vector<std::array<bool, 256>> seen(key_bytes);
    size_t shortest[3] = {key_bytes, key_bytes, key_bytes};
    for (const inventory& p : products) {
        const char* base = reinterpret_cast<const char*>(&p);
        size_t first = 0;
        for (int f = 0; f < 3; ++f) {
            const char* text = base + layout.fields[f].offset;
            const size_t length = strnlen(text, layout.fields[f].size);
            for (size_t i = 0; i < length; ++i) seen[first + i][static_cast<unsigned char>(text[i])] = true;
            shortest[f] = std::min(shortest[f], length);
            first += layout.fields[f].size;
        }
    }
    std::vector<varying_byte> varying;
    size_t first = 0;
    for (unsigned f = 0; f < 3; ++f) {
        for (size_t i = shortest[f]; i < layout.fields[f].size; ++i) seen[first + i][0] = true;
        for (unsigned i = 0; i < layout.fields[f].size; ++i) {
            varying_byte v{f, i, 0, {}};
            unsigned values = 0;
            for (int b = 0; b < 256; ++b) {
                v.rank[b] = static_cast<uint8_t>(values);
                values += seen[first + i][b];
            }
            if (values < 2) continue;
            while ((1u << v.bits) < values) ++v.bits;
            varying.push_back(v);
        }
        first += layout.fields[f].size;
    }
    return varying;
}

// The ranks of one product's varying bytes as a bit string, most significant first, in
// `words` words (the last one filled with zeros).
void packed_key(const inventory& p, const key_layout& layout, const std::vector<varying_byte>& varying,
                uint64_t* words) {
    const char* base = reinterpret_cast<const char*>(&p);
    const char* texts[3];
    size_t lengths[3];
    for (int f = 0; f < 3; ++f) {
        texts[f] = base + layout.fields[f].offset;
        lengths[f] = strnlen(texts[f], layout.fields[f].size);
    }
    uint64_t word = 0;
    unsigned used = 0;
    for (const varying_byte& v : varying) {
        const unsigned char c = v.at < lengths[v.field] ? static_cast<unsigned char>(texts[v.field][v.at]) : 0;
        const uint64_t rank = v.rank[c];
        if (used + v.bits <= 64) {
            word = (word << v.bits) | rank;
            used += v.bits;
        } else {
            const unsigned spill = used + v.bits - 64;
            *words++ = (word << (64 - used)) | (rank >> spill);
            word = rank & ((uint64_t{1} << spill) - 1);
            used = spill;
        }
        if (used == 64) {
            *words++ = word;
            word = 0;
            used = 0;
        }
    }
    if (used > 0) *words = word << (64 - used);
}

// A stable radix sort of `items` on bits [low, 64) of key(item), 11 bits a pass from the
// lowest; the counts of every pass are taken in one read first.
template <class T, class Key>
void radix_sort(std::vector<T>& items, unsigned low, Key key) {
    constexpr unsigned digit = 11, values = 1u << digit;
    const size_t n = items.size();
    const unsigned passes = (64 - low + digit - 1) / digit;
    std::vector<size_t> counts(static_cast<size_t>(passes) * values);
    for (const T& item : items) {
        const uint64_t k = key(item);
        for (unsigned pass = 0; pass < passes; ++pass) ++counts[pass * values + ((k >> (low + pass * digit)) & (values - 1))];
    }
    std::vector<T> spare(n);
    for (unsigned pass = 0; pass < passes; ++pass) {
        size_t* start = counts.data() + pass * values;
        const unsigned shift = low + pass * digit;
        // Every item with the same digit: nothing to move.
        if (start[(key(items[0]) >> shift) & (values - 1)] == n) continue;
        size_t at = 0;
        for (unsigned d = 0; d < values; ++d) at += std::exchange(start[d], at);
        for (const T& item : items) spare[start[(key(item) >> shift) & (values - 1)]++] = item;
        items.swap(spare);
    }
}

unsigned bit_width_of(uint64_t value) { return value == 0 ? 0 : 64 - static_cast<unsigned>(__builtin_clzll(value)); }

}  // namespace

std::vector<uint32_t> product_order(const std::vector<inventory>& products, bool category_first) {
    const size_t n = products.size();
    std::vector<uint32_t> order(n);
    if (n == 0) return order;
    const key_layout layout = layout_of(category_first);
    const std::vector<varying_byte> varying = varying_bytes(products, layout);
    unsigned bits = 0;
    for (const varying_byte& v : varying) bits += v.bits;
    const size_t words = (bits + 63) / 64;
    const unsigned index_bits = bit_width_of(n - 1);
    if (bits == 0) {
        for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
        return order;
    }
    if (words == 1 && bits + index_bits <= 64) {
        // The key in the high bits and the position in the low ones: one word an item.
        std::vector<uint64_t> items(n);
        for (size_t i = 0; i < n; ++i) {
            uint64_t key;
            packed_key(products[i], layout, varying, &key);
            items[i] = key | i;
        }
        radix_sort(items, 64 - bits, [](uint64_t item) { return item; });
        const uint64_t mask = index_bits == 0 ? 0 : (uint64_t{1} << index_bits) - 1;
        for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(items[i] & mask);
        return order;
    }
    // Longer keys: the first word with the position, the rest looked at through the position
    // only when the first words are equal.
    struct head {
        uint64_t word;
        uint32_t index;
    };
    std::vector<head> heads(n);
    std::vector<uint64_t> keys(n * words);
    for (size_t i = 0; i < n; ++i) {
        packed_key(products[i], layout, varying, &keys[i * words]);
        heads[i] = {keys[i * words], static_cast<uint32_t>(i)};
    }
    radix_sort(heads, bits >= 64 ? 0 : 64 - bits, [](const head& h) { return h.word; });
    for (size_t first = 0; first < n;) {
        size_t last = first + 1;
        while (last < n && heads[last].word == heads[first].word) ++last;
        if (last - first > 1)
            std::sort(heads.begin() + first, heads.begin() + last, [&](const head& a, const head& b) {
                const uint64_t* x = &keys[a.index * words + 1];
                const uint64_t* y = &keys[b.index * words + 1];
                for (size_t i = 0; i + 1 < words; ++i)
                    if (x[i] != y[i]) return x[i] < y[i];
                return a.index < b.index;
            });
        first = last;
    }
    for (size_t i = 0; i < n; ++i) order[i] = heads[i].index;
    return order;
}

}  // namespace qv
