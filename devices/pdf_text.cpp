// The stored bytes as text in UTF-8, for the PDFs and the mails (no PDF library needed).
#include "devices/pdf_canvas.h"
#include "shell/console/cp437.h"

namespace qv {

namespace {

void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

void append_text(std::string& out, std::string_view bytes) {
    for (unsigned char b : bytes) {
        if (b >= 0x20 && b < 0x7F)
            out.push_back(static_cast<char>(b));
        else if (b >= 0x80)
            put_utf8(out, cp437_to_unicode(b));
        else
            out.push_back(' ');
    }
}

std::string text_of(std::string_view bytes) {
    std::string out;
    append_text(out, bytes);
    return out;
}

}  // namespace qv
