/*
 * Splits a PC attribute byte into terminal colours, bold and blink, keeping no state.
 */
#include "shell/console/pc_colors.h"

namespace qv {

int ansi_color(int pc_color) {
    static constexpr int table[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // The mask drops the bright bit, so 12 reads entry 4.
    return table[pc_color & 7];
}

terminal_style style_of(uint8_t attribute, bool sixteen_colors) {
    terminal_style s{};
    int fg = attribute & 0x0F;
    bool bright = fg & 8;
    // Attribute 0x0C gives 1 + 8 = 9, or 1 with bold when sixteen_colors is false.
    s.fg = ansi_color(fg) + (bright && sixteen_colors ? 8 : 0);
    s.bg = ansi_color((attribute >> 4) & 7);
    s.bold = bright && !sixteen_colors;
    s.blink = attribute & 0x80;
    return s;
}

}  // namespace qv
