#pragma once
// Code page 437 as Unicode: how the terminal shows the bytes of the text screen.

#include <cstdint>
#include <string>

namespace qv {

// The character a CP437 byte stands for; byte 0 is shown as a blank.
char32_t cp437_to_unicode(uint8_t byte);

// Appends a character as UTF-8.
void append_utf8(std::string& out, char32_t c);

}  // namespace qv
