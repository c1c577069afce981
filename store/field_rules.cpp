/*
 * Judges one key at a time by its ASCII code, with the position mattering for descriptions and
 * prices and the earlier text for prices alone.
 */
#include "store/field_rules.h"

#include <cstring>

namespace qv {

namespace {

bool letter(int key) { return (key >= 65 && key <= 90) || (key >= 97 && key <= 122); }
bool digit(int key) { return key >= 48 && key <= 57; }

}  // namespace

bool char_allowed(char_kind kind, int key, const char* text, int index) {
    switch (kind) {
    case char_kind::letters: return letter(key);
    case char_kind::text: return (key >= 32 && key <= 57) || letter(key);
    case char_kind::digits: return digit(key);
    case char_kind::letters_blank: return key == 32 || letter(key);
    case char_kind::description: return key == 32 || letter(key) || (index < 2 && digit(key));
    case char_kind::price:
        // Only the first `index` bytes are searched: after "1.5" a second point is refused, while
        // at index 0 one is taken.
        if (key == '.') return std::memchr(text, '.', static_cast<size_t>(index)) == nullptr;
        return digit(key);
    }
    return false;
}

}  // namespace qv
