#pragma once
// A set of fixed-width keys, each with a number (the line or the record that brought it), for
// the importers and the check. Keys are compared as their bytes, NUL-padded to the width:
// no string per key, no allocation per key. Open addressing over slots that carry the hash
// beside the index, so that a probe reads an entry only for a likely match; the entries live
// in fixed blocks, so that growing never copies them. A key is held as whole 8-byte words
// (the width rounded up), which the hash reads. About 40 bytes a key of 16.
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "store/large_pages.h"

namespace qv::cmd {

// `f` given the number of words of a key of `width` bytes, a constant for the common widths:
// the loops over the words of a key are then unrolled.
template <class F>
[[gnu::always_inline]] inline auto by_words(size_t width, F&& f) {
    switch (width) {
    case 8: return f(std::integral_constant<size_t, 1>{});
    case 16: return f(std::integral_constant<size_t, 2>{});
    case 24: return f(std::integral_constant<size_t, 3>{});
    case 32: return f(std::integral_constant<size_t, 4>{});
    default: return f(width / 8);
    }
}

// How keys of up to a width are held: NUL-padded to whole 8-byte words, which are hashed and
// compared.
class key_form {
  public:
    explicit key_form(size_t width) : text_width_(width), width_((width + 7) / 8 * 8) {}

    // The bytes a key is held in: at least the width asked for, whole words.
    size_t width() const { return width_; }

    // The key's `width()` bytes: each word multiplied on its own (the products are made side by
    // side), their sum mixed once.
    [[gnu::always_inline]] uint32_t hash(const char* key) const {
        return by_words(
            width_, [&](auto words) __attribute__((always_inline)) {
                static constexpr uint64_t odd[] = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u,
                                                   0xD6E8FEB86659FD93u, 0xFF51AFD7ED558CCDu, 0xC4CEB9FE1A85EC53u,
                                                   0x8CB92BA72F3D8DD7u, 0xA0761D6478BD642Fu};
                uint64_t h = width_;
                for (size_t i = 0; i < words; ++i) {
                    uint64_t w;
                    std::memcpy(&w, key + 8 * i, sizeof w);
                    h += (w ^ odd[(i + 3) % 8]) * odd[i % 8];
                }
                h ^= h >> 33;
                h *= 0xFF51AFD7ED558CCDu;
                h ^= h >> 33;
                h *= 0xC4CEB9FE1A85EC53u;
                h ^= h >> 33;
                return static_cast<uint32_t>(h);
            });
    }

    // The text up to its NUL of `size` bytes at `text` as a key of this form, into `key`
    // (which holds width() bytes); false when the text is longer than the form's keys.
    bool pad(const char* text, size_t size, char* key) const {
        const size_t n = strnlen(text, size);
        if (n > text_width_) return false;
        std::memcpy(key, text, n);
        std::memset(key + n, 0, width_ - n);
        return true;
    }
    // The same for a text whose length `n` is known, read a word at a time: up to width() bytes
    // from `text` are read whatever its length, so they must be there to read.
    [[gnu::always_inline]] bool pad_known(const char* text, size_t n, char* key) const {
        if (n > text_width_) return false;
        if (width_ <= 32) {
            // Byte j of the word at `mask + 32 - n` is 0xFF when j < n.
            static constexpr unsigned char ones_then_zeros[64] = {
                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
            const unsigned char* mask = ones_then_zeros + 32 - n;
            by_words(
                width_, [&](auto words) __attribute__((always_inline)) {
                    for (size_t i = 0; i < words; ++i) {
                        uint64_t w, m;
                        std::memcpy(&w, text + 8 * i, sizeof w);
                        std::memcpy(&m, mask + 8 * i, sizeof m);
                        w &= m;
                        std::memcpy(key + 8 * i, &w, sizeof w);
                    }
                    return true;
                });
            return true;
        }
        for (size_t i = 0; i < width_; i += 8) {
            uint64_t w;
            std::memcpy(&w, text + i, sizeof w);
            const size_t keep = n > i ? n - i : 0;  // bytes of the text in this word
            if (keep < 8)
                w &= std::endian::native == std::endian::little ? (uint64_t{1} << (8 * keep)) - 1
                                                                : ~(~uint64_t{0} >> (8 * keep));
            std::memcpy(key + i, &w, sizeof w);
        }
        return true;
    }

    // Whether the keys (width() bytes each) are the same.
    bool same(const char* a, const char* b) const {
        return by_words(
            width_, [&](auto words) __attribute__((always_inline)) {
                uint64_t diff = 0;
                for (size_t i = 0; i < words; ++i) {
                    uint64_t x, y;
                    std::memcpy(&x, a + 8 * i, sizeof x);
                    std::memcpy(&y, b + 8 * i, sizeof y);
                    diff |= x ^ y;
                }
                return diff == 0;
            });
    }

  protected:
    size_t text_width_;
    size_t width_;
};

class key_table : public key_form {
  public:
    // Keys of up to `width` bytes.
    explicit key_table(size_t width) : key_form(width), stride_(width_ + sizeof(int)), slots_(1024, 0) {}

    size_t size() const { return count_; }

    // Makes room for `n` keys at once, so that the table does not grow key by key to them.
    void reserve(size_t n) {
        size_t slots = slots_.size();
        while (4 * n > 3 * slots) slots *= 2;
        if (slots == slots_.size()) return;
        if (count_ == 0)
            slots_.assign(slots, 0);
        else
            while (slots_.size() < slots) grow();
    }

    // Asks for the first slot of `hash` ahead of its use: the table is larger than the caches.
    void prefetch(uint32_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }

    // Adds the `width()` bytes at `key` with `value`; false, with the value it came with, when
    // it is there already.
    bool add(const char* key, uint32_t hash, int value, int& earlier) {
        const size_t mask = slots_.size() - 1;
        size_t at = hash & mask;
        for (; slots_[at]; at = (at + 1) & mask) {
            const uint64_t slot = slots_[at];
            if (slot >> 32 != hash) continue;
            const char* e = entry(static_cast<uint32_t>(slot) - 1);
            if (same(e, key)) {
                std::memcpy(&earlier, e + width_, sizeof earlier);
                return false;
            }
        }
        if (count_ == capacity_) {
            // Blocks of 256, 512, ... entries up to 65,536: a small table stays small.
            const size_t n = std::min(block_entries, std::max<size_t>(256, capacity_));
            blocks_.push_back(std::unique_ptr<char[]>(new char[n * stride_]));
            starts_.push_back(capacity_);
            capacity_ += n;
        }
        char* e = entry(count_);
        std::memcpy(e, key, width_);
        std::memcpy(e + width_, &value, sizeof value);
        slots_[at] = uint64_t{hash} << 32 | ++count_;
        if (4 * count_ > 3 * slots_.size()) grow();
        return true;
    }

    // Whether the key is in the table.
    bool contains(const char* key, uint32_t hash) const {
        const size_t mask = slots_.size() - 1;
        for (size_t at = hash & mask; slots_[at]; at = (at + 1) & mask) {
            const uint64_t slot = slots_[at];
            if (slot >> 32 == hash && same(entry(static_cast<uint32_t>(slot) - 1), key)) return true;
        }
        return false;
    }

  private:
    static constexpr size_t block_entries = 1 << 16;

    // Block b holds entries from starts_[b]: 256 at 0 and at 256, then 512 at 512, 1,024 at
    // 1,024 and so on to 65,536 at 65,536, and 65,536 at each multiple of 65,536 from there.
    char* entry(size_t i) const {
        const size_t b = i >= block_entries ? i / block_entries + 8
                         : i < 512          ? i / 256
                                            : static_cast<size_t>(std::bit_width(i)) - 8;
        return blocks_[b].get() + (i - starts_[b]) * stride_;
    }

    void grow() {
        slot_vector old(2 * slots_.size(), 0);
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (uint64_t slot : old) {
            if (!slot) continue;
            size_t at = (slot >> 32) & mask;
            while (slots_[at]) at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    size_t stride_;  // an entry: the key's bytes, then its value
    // Read at random: in huge pages where the system gives them, a page walk for each otherwise.
    using slot_vector = std::vector<uint64_t, large_pages<uint64_t>>;
    slot_vector slots_;  // the key's hash, then 1 + the index of its entry; 0: free
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<size_t> starts_;  // the index of each block's first entry
    size_t capacity_ = 0;
    size_t count_ = 0;
};

}  // namespace qv::cmd
