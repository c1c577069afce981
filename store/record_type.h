#pragma once
// The record type behind each record set, for the stores' code that is the same for every set.
#include <cstddef>
#include <type_traits>

#include "store/records.h"
#include "store/storage.h"

namespace qv {

// Calls `f` with the record type of `set`.
template <class F>
decltype(auto) with_type(record_set set, F&& f) {
    switch (set) {
    case record_set::categories: return f(std::type_identity<cat_code>{});
    case record_set::vendors: return f(std::type_identity<struct vendor>{});
    case record_set::ship_to: return f(std::type_identity<ship_to>{});
    case record_set::products: return f(std::type_identity<inventory>{});
    case record_set::pending_items: break;
    }
    return f(std::type_identity<ordered>{});
}

// The size of one record of `set`.
inline size_t record_size(record_set set) {
    return with_type(set, []<class R>(std::type_identity<R>) { return sizeof(R); });
}

}  // namespace qv
