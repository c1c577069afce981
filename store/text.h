#pragma once
// The text members of the records: key comparison and order, copying, and the bytes behind a
// text's NUL cleared before a record is written, so that nothing of an earlier text typed into
// the buffer reaches the file.
#include <cstddef>
#include <cstring>

#include "store/records.h"

namespace qv {

// Exact, case-sensitive, and never past the member when a record from elsewhere has no NUL.
template <size_t n>
bool same_key(const char (&a)[n], const char (&b)[n]) {
    return std::strncmp(a, b, n) == 0;
}

// Byte order up to the terminating NUL, never past the member: the order of the sorts and lists.
template <size_t n>
int text_order(const char (&a)[n], const char (&b)[n]) {
    return std::strncmp(a, b, n);
}

// A terminated text into a member of the same size.
template <size_t n>
void copy_text(char (&to)[n], const char (&from)[n]) {
    std::memcpy(to, from, strnlen(from, n - 1) + 1);
    to[n - 1] = 0;
}

template <size_t n>
void clear_tail(char (&text)[n]) {
    const size_t length = strnlen(text, n);
    if (length < n) std::memset(text + length, 0, n - length);
}

inline void clear_tails(cat_code& r) {
    clear_tail(r.cat);
    clear_tail(r.cat_desc);
}

inline void clear_tails(inventory& r) {
    clear_tail(r.supplier);
    clear_tail(r.vend_code);
    clear_tail(r.category);
    clear_tail(r.description);
    clear_tail(r.unit_measure);
}

}  // namespace qv
