#pragma once
// Key comparison of two text members of the same size: exact and case-sensitive, and never
// reading past the member when a record from elsewhere holds no NUL.
#include <cstddef>
#include <cstring>

namespace qv {

template <size_t n>
bool same_key(const char (&a)[n], const char (&b)[n]) {
    return std::strncmp(a, b, n) == 0;
}

}  // namespace qv
