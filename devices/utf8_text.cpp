/*
 * Checks UTF-8 by decoding each sequence to its code point, and counts characters by skipping
 * continuation bytes (10xxxxxx), without checking them again.
 */
#include "devices/utf8_text.h"

namespace qv {

bool is_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b == 0) return false;
        if (b < 0x80) {
            ++p;
            continue;
        }
        size_t more;
        char32_t c, least;
        if ((b & 0xE0) == 0xC0) {
            more = 1, c = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            more = 2, c = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            more = 3, c = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // Keeps the loop below inside the text: E2 82 at the end leaves 2 bytes with `more` 2, and
        // is refused before p[2] is read.
        if (static_cast<size_t>(end - p) <= more) return false;
        for (size_t i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            c = (c << 6) | (p[i] & 0x3F);
        }
        // C0 80 decodes to 0, below its `least` of 0x80, so it is refused as overlong.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        p += more + 1;
    }
    return true;
}

size_t utf8_characters(std::string_view text) {
    size_t n = 0;
    for (char ch : text) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return n;
}

}  // namespace qv
