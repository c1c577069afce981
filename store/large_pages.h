#pragma once
// An allocator for arrays read out of order (a report's products in sorted order, the slots of
// a key table): a large array gets a mapping of its own, aligned to and asked for in 2 MiB
// pages, so that a visit far from the last does not miss the address cache each time and the
// kernel maps it in few faults. Small arrays come from the heap as usual.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace qv {

namespace large_pages_detail {

constexpr size_t page = size_t{1} << 21;
// Below this an array is left to malloc: a mapping of its own would waste more than it saves.
constexpr size_t least = page;

inline void* map(size_t bytes) {
    const size_t length = (bytes + page - 1) / page * page;
    // A page more than needed, to cut an aligned run out of it.
    void* got = mmap(nullptr, length + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (got == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(got);
    const uintptr_t aligned = (start + page - 1) / page * page;
    if (aligned > start) munmap(got, aligned - start);
    if (const uintptr_t tail = start + length + page - (aligned + length))
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    // Only a hint: where the kernel gives no large pages the mapping works as any other.
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

inline void unmap(void* at, size_t bytes) { munmap(at, (bytes + page - 1) / page * page); }

}  // namespace large_pages_detail

template <class T>
struct large_pages {
    using value_type = T;
    large_pages() = default;
    template <class U>
    large_pages(const large_pages<U>&) {}

    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes < large_pages_detail::least) return std::allocator<T>().allocate(n);
        return static_cast<T*>(large_pages_detail::map(bytes));
    }
    void deallocate(T* p, size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes < large_pages_detail::least)
            std::allocator<T>().deallocate(p, n);
        else
            large_pages_detail::unmap(p, bytes);
    }
    // An element made without a value is left as the memory comes: these arrays are written
    // whole before they are read, and filling them first would cost a pass over all of it.
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(at)) U;
        else
            ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const large_pages<U>&) const {
        return true;
    }
};

// An array of a fixed number of elements from large_pages, left unfilled.
template <class T>
struct large_pages_release {
    size_t n = 0;
    void operator()(T* p) const { large_pages<T>().deallocate(p, n); }
};
template <class T>
using large_array = std::unique_ptr<T[], large_pages_release<T>>;
template <class T>
large_array<T> make_large_array(size_t n) {
    return large_array<T>(large_pages<T>().allocate(n), large_pages_release<T>{n});
}

}  // namespace qv
