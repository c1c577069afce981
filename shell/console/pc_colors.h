#pragma once
// PC text attributes as terminal colours. The PC numbers its colours blue-green-red
// (1 blue, 4 red); terminals number them red-green-blue (1 red, 4 blue).

#include <cstdint>

namespace qv {

struct terminal_style {
    int fg;     // terminal colour number: 0-7, or 0-15 with sixteen colours
    int bg;     // 0-7
    bool bold;  // stands in for a bright foreground on an eight-colour terminal
    bool blink;
};

// The terminal colour of a PC colour 0-7.
int ansi_color(int pc_color);
terminal_style style_of(uint8_t attribute, bool sixteen_colors);

// A colour-pair number for each foreground/background: light grey on black, the normal
// state, is pair 0, the one the terminal has without set-up.
inline int pair_of(int fg, int bg) { return ((fg ^ 7) << 3) | bg; }

}  // namespace qv
