#include "utility/record_order.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "store/in_parts.h"
#include "store/large_pages.h"

namespace qv {

namespace {

// A product's three keys laid end to end, each cut at its NUL and filled with zeros to its
// member's size: comparing these bytes compares as the orders above do.
constexpr size_t key_size = sizeof inventory::category + sizeof inventory::supplier + sizeof inventory::vend_code;
constexpr size_t key_words = (key_size + 7) / 8;
struct key_row {
    unsigned char bytes[8 * key_words];
};

// A text that fills its member without a NUL is cut at its last byte, as a read terminates it.
template <size_t n>
[[gnu::always_inline]] inline unsigned char* put_field(unsigned char* to, const char (&member)[n]) {
    std::memcpy(to, member, n);
    const size_t length = std::min(text_length(member), n - 1);
    std::memset(to + length, 0, n - length);
    return to + n;
}

[[gnu::always_inline]] inline key_row key_of(const inventory& p, bool category_first) {
    key_row row;
    unsigned char* at = row.bytes;
    if (category_first) {
        at = put_field(at, p.category);
        at = put_field(at, p.supplier);
    } else {
        at = put_field(at, p.supplier);
        at = put_field(at, p.category);
    }
    at = put_field(at, p.vend_code);
    std::memset(at, 0, sizeof row.bytes - key_size);
    return row;
}

// One key byte that differs between products: where it is, the rank of each byte value
// among the values seen there, and how many bits the ranks need. Replacing every byte by its
// rank keeps the order, and the bytes that never differ can be left out, so most keys shrink
// into one 64-bit word.
struct varying_byte {
    unsigned at, bits;
    uint8_t rank[256];
};

// The keys are made again on each read of the products rather than kept: making one costs
// less than the memory to keep them all in. Each pass over the products runs in `parts` parts.
std::vector<varying_byte> varying_bytes(std::span<const inventory> products, bool category_first, unsigned parts) {
    uint64_t first[key_words];
    std::memcpy(first, key_of(products[0], category_first).bytes, sizeof first);
    uint64_t part_differs[most_parts][key_words] = {};
    in_parts(products.size(), parts, [&](size_t begin, size_t end, unsigned part) {
        uint64_t* differs = part_differs[part];
        for (size_t i = begin; i < end; ++i) {
            const key_row row = key_of(products[i], category_first);
            uint64_t words[key_words];
            std::memcpy(words, row.bytes, sizeof words);
            for (size_t w = 0; w < key_words; ++w) differs[w] |= words[w] ^ first[w];
        }
    });
    uint64_t differs[key_words] = {};
    for (unsigned p = 0; p < parts; ++p)
        for (size_t w = 0; w < key_words; ++w) differs[w] |= part_differs[p][w];
    unsigned char mask[sizeof differs];
    std::memcpy(mask, differs, sizeof mask);
    std::vector<varying_byte> varying;
    for (unsigned at = 0; at < key_size; ++at)
        if (mask[at]) varying.push_back({at, 0, {}});
    std::vector<std::array<bool, 256>> part_seen(static_cast<size_t>(parts) * varying.size());
    in_parts(products.size(), parts, [&](size_t begin, size_t end, unsigned part) {
        std::array<bool, 256>* seen = part_seen.data() + part * varying.size();
        for (size_t i = begin; i < end; ++i) {
            const key_row row = key_of(products[i], category_first);
            for (size_t v = 0; v < varying.size(); ++v) seen[v][row.bytes[varying[v].at]] = true;
        }
    });
    for (size_t v = 0; v < varying.size(); ++v) {
        unsigned values = 0;
        for (int b = 0; b < 256; ++b) {
            varying[v].rank[b] = static_cast<uint8_t>(values);
            bool seen = false;
            for (unsigned p = 0; p < parts; ++p) seen |= part_seen[p * varying.size() + v][b];
            values += seen;
        }
        while ((1u << varying[v].bits) < values) ++varying[v].bits;
    }
    return varying;
}

// The ranks of one product's varying bytes as a bit string, most significant first, in
// `words` words (the last one filled with zeros).
void packed_key(const key_row& row, const std::vector<varying_byte>& varying, uint64_t* words) {
    uint64_t word = 0;
    unsigned used = 0;
    for (const varying_byte& v : varying) {
        const uint64_t rank = v.rank[row.bytes[v.at]];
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
template <class Items, class Key>
void radix_sort(Items& items, unsigned low, Key key) {
    using T = typename Items::value_type;
    constexpr unsigned digit = 11, values = 1u << digit;
    const size_t n = items.size();
    const unsigned passes = (64 - low + digit - 1) / digit;
    std::vector<size_t> counts(static_cast<size_t>(passes) * values);
    for (const T& item : items) {
        const uint64_t k = key(item);
        for (unsigned pass = 0; pass < passes; ++pass)
            ++counts[pass * values + ((k >> (low + pass * digit)) & (values - 1))];
    }
    Items spare(n);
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

std::vector<uint32_t> product_order(std::span<const inventory> products, bool category_first) {
    const size_t n = products.size();
    std::vector<uint32_t> order(n);
    if (n == 0) return order;
    // Threads pay for themselves from about a hundred thousand products.
    const unsigned parts = parts_for(n, 50000);
    const std::vector<varying_byte> varying = varying_bytes(products, category_first, parts);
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
        std::vector<uint64_t, large_pages<uint64_t>> items(n);
        in_parts(n, parts, [&](size_t begin, size_t end, unsigned) {
            for (size_t i = begin; i < end; ++i) {
                uint64_t key;
                packed_key(key_of(products[i], category_first), varying, &key);
                items[i] = key | i;
            }
        });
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
    std::vector<head, large_pages<head>> heads(n);
    std::vector<uint64_t, large_pages<uint64_t>> keys(n * words);
    in_parts(n, parts, [&](size_t begin, size_t end, unsigned) {
        for (size_t i = begin; i < end; ++i) {
            packed_key(key_of(products[i], category_first), varying, &keys[i * words]);
            heads[i] = {keys[i * words], static_cast<uint32_t>(i)};
        }
    });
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
