// What the terminal shows for the bytes and colours of the text screen.
#include <gtest/gtest.h>

#include <set>

#include "shell/console/cp437.h"
#include "shell/console/pc_colors.h"
#include "shell/console/text_screen.h"

namespace qv {
namespace {

TEST(cp437, box_shade_and_plain_characters) {
    // Byte 0 and the blank both give a blank, while 255 gives the no-break space U+00A0, which
    // counts as a different character in the next test.
    const std::pair<int, char32_t> expected[] = {
        {176, 0x2591}, {201, 0x2554}, {187, 0x2557}, {200, 0x255A}, {188, 0x255D}, {205, 0x2550},
        {186, 0x2551}, {203, 0x2566}, {202, 0x2569}, {204, 0x2560}, {185, 0x2563}, {0, U' '},
        {' ', U' '},   {'A', U'A'},   {'~', U'~'},   {128, 0x00C7}, {219, 0x2588}, {255, 0x00A0},
    };
    for (auto [byte, code] : expected) EXPECT_EQ(cp437_to_unicode(byte), code) << byte;
}

TEST(cp437, every_byte_but_blank_has_its_own_character) {
    // insert() returns false for a character already in the set, so a repeat fails at its second
    // byte. The loop starts at 1 because byte 0 shares its blank with byte 32.
    std::set<char32_t> seen;
    for (int b = 1; b < 256; ++b) EXPECT_TRUE(seen.insert(cp437_to_unicode(b)).second) << b;
}

TEST(pc_colors, attributes_as_terminal_styles) {
    struct row {
        uint8_t attr;
        bool sixteen;
        terminal_style want;
    };
    // PC colours keep blue in bit 0 and red in bit 2, terminal colours the reverse. So 14 is 8 +
    // 6, the 6 becomes 3, and the bright bit gives 11 with sixteen colours or bold 3 without. In
    // 130 the 128 is blink, and green stays 2.
    const row rows[] = {
        {make_attr(9, 0), true, {12, 0, false, false}},   // light blue
        {make_attr(9, 0), false, {4, 0, true, false}},    // blue, bold
        {make_attr(14, 1), true, {11, 4, false, false}},  // yellow on blue
        {make_attr(14, 1), false, {3, 4, true, false}},
        {make_attr(130, 0), true, {2, 0, false, true}},  // blinking green
        {make_attr(4, 7), true, {1, 7, false, false}},   // red on light grey
        {make_attr(8, 7), false, {0, 7, true, false}},   // dark grey on light grey
        {make_attr(0, 4), true, {0, 1, false, false}},   // black on red
        {make_attr(3, 6), true, {6, 3, false, false}},   // cyan on brown
    };
    for (const auto& r : rows) {
        terminal_style s = style_of(r.attr, r.sixteen);
        EXPECT_EQ(s.fg, r.want.fg) << int(r.attr);
        EXPECT_EQ(s.bg, r.want.bg) << int(r.attr);
        EXPECT_EQ(s.bold, r.want.bold) << int(r.attr);
        EXPECT_EQ(s.blink, r.want.blink) << int(r.attr);
    }
}

TEST(pc_colors, pairs_are_distinct_and_grey_on_black_is_pair_zero) {
    std::set<int> pairs;
    for (int fg = 0; fg < 16; ++fg)
        for (int bg = 0; bg < 8; ++bg) {
            // 16 foregrounds by 8 backgrounds make 128 pairs, so distinct numbers below 128 fill
            // the range exactly. The eight dark foregrounds have to fit in the first 64.
            int p = pair_of(fg, bg);
            EXPECT_TRUE(p >= 0 && p < 128);
            EXPECT_TRUE(pairs.insert(p).second);
            if (fg < 8) {
                EXPECT_LT(p, 64);
            }
        }
    EXPECT_EQ(pair_of(7, 0), 0);
}

}  // namespace
}  // namespace qv
