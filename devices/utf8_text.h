#pragma once
// UTF-8 as the texts from outside must be written: no overlong forms, surrogates, code points
// past U+10FFFF or NUL bytes.
#include <cstddef>
#include <string_view>

namespace qv {

bool is_utf8(std::string_view text);

// The characters of a text that is_utf8 accepts.
size_t utf8_characters(std::string_view text);

}  // namespace qv
