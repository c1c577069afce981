#pragma once
// The row writers' output bytes: a buffer written in place, and what a stored text's bytes ask
// of a format (nothing, quotes or escapes, the code-page conversion), found many bytes at a time.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace qv::cmd {

// The bytes of the output, written in place: room(n) makes n bytes free at the end, where the
// caller writes and then says where it ended.
class byte_buffer {
  public:
    explicit byte_buffer(size_t capacity) : bytes_(std::make_unique_for_overwrite<char[]>(capacity)), size_(capacity) {}
    char* room(size_t n) {
        if (size_ - used_ < n) grow(used_ + n);
        return bytes_.get() + used_;
    }
    void end_at(const char* end) { used_ = static_cast<size_t>(end - bytes_.get()); }
    void put(std::string_view s) {
        std::memcpy(room(s.size()), s.data(), s.size());
        used_ += s.size();
    }
    void put(char c) {
        *room(1) = c;
        ++used_;
    }
    // put() for short texts, copied in whole pieces of 16 bytes: `s` must be readable that far.
    void put_padded(std::string_view s) {
        char* to = room(s.size() + 16);
        for (size_t at = 0; at < s.size(); at += 16) std::memcpy(to + at, s.data() + at, 16);
        used_ += s.size();
    }
    size_t size() const { return used_; }
    std::string_view view() const { return {bytes_.get(), used_}; }
    void clear() { used_ = 0; }

  private:
    void grow(size_t least) {
        size_ = std::max(least, 2 * size_);
        auto bigger = std::make_unique_for_overwrite<char[]>(size_);
        std::memcpy(bigger.get(), bytes_.get(), used_);
        bytes_ = std::move(bigger);
    }
    std::unique_ptr<char[]> bytes_;
    size_t size_, used_ = 0;
};

class byte_needs {
  public:
    // What a stored byte of a text member asks of a writer: nothing (printable ASCII written as it
    // is), quotes or escapes (the separator, a quote, a backslash: as the format says), or the
    // code-page conversion (any other byte, whose UTF-8 form is never ASCII).
    enum need : uint8_t { as_is = 0, marked = 1, converted = 2 };

    // `first` and `second`: the two bytes the format marks (the same one twice for one).
    byte_needs(char first, char second)
        : first_word_(ones * static_cast<unsigned char>(first)),
          second_word_(ones * static_cast<unsigned char>(second)),
          first_byte_(static_cast<unsigned char>(first)),
          second_byte_(static_cast<unsigned char>(second)) {
        for (int b = 0; b < 256; ++b) need_[b] = b >= 32 && b < 127 ? as_is : converted;
        for (char c : {first, second})
            if (need_[static_cast<unsigned char>(c)] == as_is) need_[static_cast<unsigned char>(c)] = marked;
    }
    // The stored text (up to its NUL, at most `size` bytes): its length, and what its bytes ask
    // together.
    uint8_t of(const char* text, size_t size, size_t& length) const { return from(text, 0, size, length); }
    // The same, the text copied to `to` (room for `size` bytes) when it asks nothing: sixteen or
    // eight bytes at a time, the first byte of a piece that is not plain found at once. The last
    // piece of a member ends at its end, over bytes already seen (plain, so never flagged).
    uint8_t copy(const char* text, size_t size, char* to, size_t& length) const {
        if constexpr (std::endian::native == std::endian::little) {
            if (size >= 16) {
                for (size_t i = 0;; i += 16) {
                    i = std::min(i, size - 16);
                    bytes16 v;
                    std::memcpy(&v, text + i, sizeof v);
                    std::memcpy(to + i, &v, sizeof v);
                    const auto odd = (v < 32) | (v >= 127) | (v == first_byte_) | (v == second_byte_);
                    uint64_t low, high;
                    std::memcpy(&low, &odd, sizeof low);
                    std::memcpy(&high, reinterpret_cast<const char*>(&odd) + 8, sizeof high);
                    if (low) return found(text, i + static_cast<size_t>(std::countr_zero(low)) / 8, size, length);
                    if (high) return found(text, i + 8 + static_cast<size_t>(std::countr_zero(high)) / 8, size, length);
                    if (i + 16 == size) break;
                }
                length = size;
                return as_is;
            }
            if (size >= 8) {
                for (size_t i = 0;; i += 8) {
                    i = std::min(i, size - 8);
                    uint64_t w;
                    std::memcpy(&w, text + i, sizeof w);
                    std::memcpy(to + i, &w, sizeof w);
                    if (const uint64_t odd = not_plain(w))
                        return found(text, i + static_cast<size_t>(std::countr_zero(odd)) / 8, size, length);
                    if (i + 8 == size) break;
                }
                length = size;
                return as_is;
            }
        }
        size_t i = 0;
        for (; i < size && text[i]; ++i) {
            if (need_[static_cast<unsigned char>(text[i])] != as_is) return from(text, i, size, length);
            to[i] = text[i];
        }
        length = i;
        return as_is;
    }

  private:
    using bytes16 = unsigned char __attribute__((vector_size(16)));
    // The high bit of each byte of `w` that is not plain, exact up to the first one.
    uint64_t not_plain(uint64_t w) const {
        return below(w, 32) | (w & highs) | equal(w, ones * 0x7F) | equal(w, first_word_) | equal(w, second_word_);
    }
    // The end of copy() at `at`, the first byte that is not plain: the NUL, or one that asks.
    uint8_t found(const char* text, size_t at, size_t size, size_t& length) const {
        if (text[at] != 0) return from(text, at, size, length);
        length = at;
        return as_is;
    }
    // of(), its first `plain` bytes known to ask nothing.
    uint8_t from(const char* text, size_t plain, size_t size, size_t& length) const {
        length = plain + strnlen(text + plain, size - plain);
        uint8_t all = as_is;
        for (size_t i = plain; i < length; ++i) all |= need_[static_cast<unsigned char>(text[i])];
        return all;
    }
    static constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    // The high bit of each byte of `w` below `n` (at most 128), or equal to the byte of `pattern`;
    // exact up to the first byte flagged, which is all that is asked of them.
    static uint64_t below(uint64_t w, unsigned n) { return (w - ones * n) & ~w & highs; }
    static uint64_t equal(uint64_t w, uint64_t pattern) { return below(w ^ pattern, 1); }
    uint64_t first_word_, second_word_;
    unsigned char first_byte_, second_byte_;
    uint8_t need_[256];
};

}  // namespace qv::cmd
