#pragma once
// Texts between the outside (UTF-8) and the stored bytes (code page 437).
#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// The stored text (up to its NUL, at most `size` bytes) as UTF-8.
void append_utf8(std::string& out, const char* text, size_t size);

// The UTF-8 `text` as code-page-437 bytes into `out`; false with `why` set when the text is
// not UTF-8 or holds a character the code page lacks (the reason names the character).
bool to_cp437(std::string_view text, std::string& out, std::string& why);

}  // namespace qv
