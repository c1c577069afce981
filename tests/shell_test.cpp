// The console operations and the shared screen helpers.
#include "shell/console/console.h"
#include "shell/screen.h"
#include "store/globals.h"
#include "tests/harness.h"

namespace qv::test {
namespace {

class console_ops : public ::testing::Test {
  protected:
    void SetUp() override { install_scripted_console(); }
};

// The text starts three cells from the right edge: a, b and c take columns 78 to 80, and d goes to
// column 1 of row 4.
TEST_F(console_ops, cprintf_wraps_from_column_80_and_backspace_pair_blanks) {
    gotoxy(78, 3);
    textcolor(14);
    textbackground(1);
    cprintf("abcd");
    EXPECT_EQ(text_at(78, 3, 3), "abc");
    EXPECT_EQ(text_at(1, 4, 1), "d");
    EXPECT_EQ(video.cursor_x, 2);
    EXPECT_EQ(video.cursor_y, 4);
    EXPECT_EQ(video_attr(1, 4), 0x1E);
    gotoxy(10, 5);
    cprintf("X");
    gotoxy(10, 5);
    // The space overwrites the X and moves the cursor to 11; the backspace then only steps back to
    // 10.
    cprintf(" \b");
    EXPECT_EQ(text_at(10, 5, 1), " ");
    EXPECT_EQ(video.cursor_x, 10);
}

TEST_F(console_ops, colours_and_blink) {
    textbackground(3);
    textcolor(130);
    gotoxy(1, 1);
    cprintf("Z");
    EXPECT_EQ(video_attr(1, 1), 0x80 | 0x30 | 2);
    // Blinking with colour 0; background 3 is still in force, so the attribute is 0xB0.
    textcolor(128);
    cprintf("Y");
    EXPECT_EQ(video_attr(2, 1), 0x80 | 0x30);
    textbackground(0);
    clrscr();
    EXPECT_EQ(video.cursor_x, 1);
    EXPECT_EQ(bg_at(40, 12), 0);
}

TEST_F(console_ops, extended_keys_arrive_as_zero_then_a_code) {
    // A driver reports an arrow as key_scan + 72 and SHIFT+TAB as key_scan + 15.
    static std::vector<int> keys;
    keys = {key_scan + 15, key_scan + 72, 'a'};
    // The lambdas become plain function pointers and so cannot capture, which is why keys is
    // static.
    static const console_driver d = {[](const text_screen&) {},
                                     [] {
                                         // front() needs a key in the list. The five getch calls
                                         // below take just three: two codes for each extended key,
                                         // one for the letter.
                                         int k = keys.front();
                                         keys.erase(keys.begin());
                                         return k;
                                     },
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
    install_driver(&d);
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(getch(), 15);
    EXPECT_EQ(getch(), 0);
    // 72 is also the letter H, so this scan code comes back with bit 7 set, negative as a signed
    // char; 15 above stays plain.
    EXPECT_LT(getch(), 0);  // never mistaken for 'H'
    EXPECT_EQ(getch(), 'a');
}

class helpers : public ::testing::Test {
  protected:
    void SetUp() override { install_scripted_console(); }
};

TEST_F(helpers, header_centres_the_title_on_a_grey_bar) {
    header("VENDOR MAINTENANCE");
    // (80 - 18) / 2 = 31, so the title ends in column 48.
    EXPECT_EQ(text_at(31, 1, 18), "VENDOR MAINTENANCE");
    EXPECT_EQ(video_attr(31, 1), 0x74);
    EXPECT_EQ(bg_at(1, 1), 7);
    EXPECT_EQ(bg_at(80, 1), 7);
    EXPECT_EQ(bg_at(1, 2), 0);
}

TEST_F(helpers, message_box_of_fourteen_characters) {
    // The box is on screen only while user_message waits, so its look is checked when the key is
    // asked for; after the key both rows must be blank.
    at_key([] {
        // Five characters on each side make the 14 into 24, and (80 - 24) / 2 = 28.
        EXPECT_EQ(text_at(28, 15, 24), " . . Category Added . . ");
        EXPECT_EQ(video_attr(28, 15), 0x40);
        EXPECT_EQ(text_at(27, 23, 25), "PRESS ANY KEY TO CONTINUE");
        EXPECT_EQ(fg_at(27, 23), 3);
        EXPECT_EQ(video.cursor_x, 52);
        EXPECT_EQ(video.cursor_y, 23);
    });
    ASSERT_TRUE(run_screen([] { user_message("Category Added"); }, "x"));
    EXPECT_EQ(row_text(15), "");
    EXPECT_EQ(row_text(23), "");
}

TEST_F(helpers, footer_line_fills_row_24) {
    footer_line();
    EXPECT_EQ(text_at(10, 22, 60), "ALL ENTRIES ARE REQUIRED BEFORE CONTINUING TO THE NEXT FIELD");
    EXPECT_EQ(fg_at(10, 22), 130);
    EXPECT_EQ(text_at(1, 24, 80), " TAB  Next Field       SHIFT+TAB  Previous Field      ESC  Exit To Main Menu    ");
    EXPECT_EQ(video_attr(2, 24), 0x74);
    EXPECT_EQ(video_attr(6, 24), 0x78);
}

TEST_F(helpers, an_arrow_at_press_any_key_is_one_key) {
    // The terminal driver reports an arrow as one code; getch gives 0 and then a second code.
    type_key(key_scan + 72);
    at_key([] { EXPECT_EQ(text_at(27, 23, 25), "PRESS ANY KEY TO CONTINUE"); });
    ASSERT_TRUE(run_screen(
        [] {
            // The first call must take both codes of the arrow. If it took only the 0, the second
            // call would use up the other code and leave the x over.
            presskey();
            presskey();
        },
        "x"));
    EXPECT_EQ(keys_left(), 0u);
}

TEST_F(helpers, look_window_frame_and_look_presskey) {
    look_window(12);
    EXPECT_EQ(static_cast<unsigned char>(text_at(1, 12, 1)[0]), 176);
    EXPECT_EQ(text_at(33, 12, 14), "LOOK-UP WINDOW");
    EXPECT_EQ(static_cast<unsigned char>(text_at(80, 21, 1)[0]), 176);
    int result = -1;
    ASSERT_TRUE(run_screen([&] { result = look_presskey(); }, esc));
    EXPECT_EQ(result, 1);
    ASSERT_TRUE(run_screen([&] { result = look_presskey(); }, "q"));
    EXPECT_EQ(result, 0);
}

struct mode_case {
    std::string keys;
    int mode;
};

class mode_selection : public ::testing::TestWithParam<mode_case> {
  protected:
    void SetUp() override { install_scripted_console(); }
};

TEST_P(mode_selection, returns_the_mode) {
    int mode = -9;
    ASSERT_TRUE(run_screen([&] { mode = Mode_Selection(); }, GetParam().keys));
    EXPECT_EQ(mode, GetParam().mode);
    EXPECT_EQ(bg_at(1, 1), 0);
    // 0x70 covers the background bits alone: whichever way the selection ends, black must be in
    // force again.
    EXPECT_EQ(video.attribute & 0x70, 0);
}

// A, D, E and V give modes 1 to 4, and ESC gives 0 even after a letter. ENTER without a letter is
// ignored, as are other keys; a second letter counts only after a backspace, so dE stays at D.
// Tests are named by index because the keys hold characters a test name cannot.
INSTANTIATE_TEST_SUITE_P(keys, mode_selection,
                         ::testing::Values(mode_case{"\ra\r", 1}, mode_case{"a\bv\r", 4}, mode_case{"dE\r", 2},
                                           mode_case{"xz9e\r", 3}, mode_case{"\x1b", 0}, mode_case{"a\x1b", 0}),
                         [](const auto& info) { return "keys" + std::to_string(info.index); });

TEST_F(helpers, mode_letter_is_echoed_upper_case) {
    type("a");
    // Queued between the two keys, this runs after the a is handled and before ENTER.
    at_key([] { EXPECT_EQ(text_at(8, 2, 1), "A"); });
    ASSERT_TRUE(run_screen([] { Mode_Selection(); }, "\r"));
    EXPECT_EQ(field, -1);
}

}  // namespace
}  // namespace qv::test
