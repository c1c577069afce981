#pragma once
// Where a record's NULs and lower-case letters are, found sixteen bytes at a time, so that the
// check can judge every text member of a million records with a few bit operations each.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::cmd {

// The text members of a record kind as bits over its bytes (bit i for byte i): each text's
// first byte, its last byte, and all its bytes.
struct text_layout {
    static constexpr size_t words_most = 256 / 64 + 1;
    size_t words = 0;
    uint64_t first[words_most] = {}, last[words_most] = {}, texts[words_most] = {};

    void add(size_t offset, size_t size) {
        words = std::max(words, (offset + size + 63) / 64);
        for (size_t i = offset; i < offset + size; ++i) texts[i / 64] |= uint64_t{1} << (i % 64);
        first[offset / 64] |= uint64_t{1} << (offset % 64);
        last[(offset + size - 1) / 64] |= uint64_t{1} << ((offset + size - 1) % 64);
    }
};

struct text_marks {
    static constexpr size_t most = 256;  // the longest record marked
    uint64_t zero[most / 64 + 1] = {}, lower[most / 64 + 1] = {};
    uint64_t ends[most / 64 + 1] = {};  // of each text of the layout last found sound: its NUL

    // Marks the `words` * 64 bytes at `record` (a record of at most that many bytes, and the
    // bytes after it, which are read but judge nothing), in registers word by word.
    template <size_t words>
    void mark(const char* record) {
        static_assert(words * 64 <= most);
#pragma GCC unroll 4
        for (size_t w = 0; w < words; ++w) {
            uint64_t zeros = 0, lowers = 0;
#if defined(__SSE2__)
            const __m128i nul = _mm_setzero_si128(), a = _mm_set1_epi8('a'), z = _mm_set1_epi8(25);
#pragma GCC unroll 4
            for (size_t c = 0; c < 4; ++c) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + w * 64 + c * 16));
                const __m128i t = _mm_sub_epi8(v, a);
                zeros |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nul)))} << (16 * c);
                lowers |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(t, z), t)))}
                          << (16 * c);
            }
#else
            for (size_t i = 0; i < 64; ++i) {
                const auto c = static_cast<unsigned char>(record[w * 64 + i]);
                zeros |= uint64_t{c == 0} << i;
                lowers |= uint64_t{c >= 'a' && c <= 'z'} << i;
            }
#endif
            zero[w] = zeros;
            lower[w] = lowers;
        }
    }

    // How the text of `size` bytes at `offset` stands: whether it holds a NUL, and whether
    // it holds lower case before its end (the NUL, or its last byte when it has none); its
    // length up to that end. Texts longer than 64 bytes are judged byte by byte.
    size_t judge(const char* record, size_t offset, size_t size, bool& ended, bool& has_lower) const {
        if (size > 64) {
            const char* text = record + offset;
            const void* nul = std::memchr(text, '\0', size);
            ended = nul != nullptr;
            const size_t length = ended ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size - 1;
            has_lower = false;
            for (size_t i = 0; i < length; ++i) has_lower |= text[i] >= 'a' && text[i] <= 'z';
            return length;
        }
        const uint64_t nuls = bits(zero, offset, size);
        ended = nuls != 0;
        const size_t length = ended ? static_cast<size_t>(__builtin_ctzll(nuls)) : size - 1;
        has_lower = (bits(lower, offset, size) & below(length)) != 0;
        return length;
    }

    // Whether every text of `layout` (of `words` words) in the record marked holds a NUL and no lower case before
    // it, judged for all the texts at once: each text's NUL (or its last byte when it has none)
    // taken from its first byte, a borrow that runs through the bytes before it.
    template <size_t words>
    bool sound(const text_layout& layout) {
        uint64_t borrow = 0, bad = 0;
#pragma GCC unroll 4
        for (size_t w = 0; w < words; ++w) {
            const uint64_t end = (zero[w] & layout.texts[w]) | layout.last[w];
            const uint64_t taken = end - layout.first[w];
            const uint64_t next = (end < layout.first[w]) | (taken < borrow);
            const uint64_t span = (taken - borrow) ^ end;  // up to and with each text's end
            borrow = next;
            bad |= (span & ~end & lower[w]) | (span & end & ~zero[w]);
            ends[w] = end;
        }
        return bad == 0;
    }
    // The length of the text at `offset` of a record found sound: its end is the first end at
    // or after its first byte.
    size_t length(size_t offset) const {
        const size_t word = offset / 64, shift = offset % 64;
        const uint64_t here = ends[word] >> shift;
        return here ? static_cast<size_t>(__builtin_ctzll(here))
                    : 64 - shift + static_cast<size_t>(__builtin_ctzll(ends[word + 1]));
    }

  private:
    static uint64_t below(size_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }
    static uint64_t bits(const uint64_t* words, size_t offset, size_t n) {
        const size_t word = offset / 64, shift = offset % 64;
        uint64_t v = words[word] >> shift;
        if (shift) v |= words[word + 1] << (64 - shift);
        return v & below(n);
    }
};

}  // namespace qv::cmd
