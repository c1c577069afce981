/*
 * Converts both ways through one table, built on first use from cp437_to_unicode: by byte for
 * output, by character for input. Each direction first looks for text that is all printable ASCII,
 * which is the same in both encodings and is copied without the table. Otherwise append_utf8
 * copies ready-made forms, while to_cp437 decodes with next_char and looks each character up.
 */
#include "store/code_page.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "shell/console/cp437.h"

namespace qv {

namespace {

// Each byte's UTF-8 form (at most 3 bytes), made once.
struct utf8_table {
    char form[256][4] = {};
    uint8_t length[256] = {};
    std::unordered_map<char32_t, uint8_t> back;
    utf8_table() {
        // Byte 0 is left out: it ends a stored text, so it has no form and no way back.
        for (int b = 1; b < 256; ++b) {
            char32_t c = b >= 32 && b < 127 ? static_cast<char32_t>(b) : cp437_to_unicode(static_cast<uint8_t>(b));
            std::string s;
            append_utf8(s, c);
            std::memcpy(form[b], s.data(), s.size());
            length[b] = static_cast<uint8_t>(s.size());
            // emplace keeps the first entry, so if two bytes show the same character the lower
            // byte is the one stored.
            back.emplace(c, static_cast<uint8_t>(b));
        }
    }
};

const utf8_table& table() {
    static const utf8_table t;
    return t;
}

// Decodes one character at `i`; false when the bytes there are not UTF-8.
bool next_char(std::string_view s, size_t& i, char32_t& c) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // The last continuation byte, at i + extra, must lie inside the text; the added 1 lets a
    // single-byte character at the very end pass.
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) return false;
    // Keeps the lead byte's payload bits: for E2 82 AC, 0xE2 & 0x0F is 2, and the loop makes 0x82,
    // then 0x20AC.
    c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto n = static_cast<unsigned char>(s[i + k]);
        if ((n & 0xC0) != 0x80) return false;
        c = (c << 6) | (n & 0x3F);
    }
    // The smallest value each length may carry. C0 80 decodes to 0, below 0x80, and is refused as
    // overlong; surrogates are refused too.
    static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += static_cast<size_t>(extra) + 1;
    return true;
}

}  // namespace

void append_utf8(std::string& out, const char* text, size_t size) {
    // Printable ASCII is copied as it is (the test is written to run many bytes at a time).
    const size_t length = strnlen(text, size);
    bool plain = true;
    // The unsigned subtraction folds both bounds into one test: 32 to 126 become 0 to 94, while 10
    // wraps to 234.
    for (size_t i = 0; i < length; ++i) plain &= static_cast<unsigned char>(text[i] - 32) < 95;
    if (plain) {
        out.append(text, length);
        return;
    }
    const utf8_table& t = table();
    size_t at = out.size();
    // Room for the longest case, so that 3 bytes can be copied each time whatever the true length.
    // The next character overwrites the surplus and the last resize cuts it off.
    out.resize(at + 3 * length);
    for (size_t i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::memcpy(&out[at], t.form[b], 3);
        at += t.length[b];
    }
    out.resize(at);
}

bool to_cp437(std::string_view text, std::string& out, std::string& why) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c < 127; })) {
        out.assign(text);
        return true;
    }
    // `text` must not be a view of `out`, which is emptied before the text is read. After a
    // failure `out` holds the part converted so far.
    out.clear();
    const utf8_table& t = table();
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 32 && b < 127) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        const size_t start = i;
        char32_t c;
        if (!next_char(text, i, c)) {
            why = "not valid UTF-8";
            return false;
        }
        auto found = t.back.find(c);
        // A NUL is refused by name, since in a stored text it would end the text early.
        if (c == 0 || found == t.back.end()) {
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
            why = std::string("character ") + name;
            // Control characters are named by number only, so they never reach the message raw.
            if (c >= 32) why += " '" + std::string(text.substr(start, i - start)) + "'";
            why += " has no code page 437 form";
            return false;
        }
        out += static_cast<char>(found->second);
    }
    return true;
}

}  // namespace qv
