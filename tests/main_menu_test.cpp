// The main menu: its drawing, the selection key table and the dispatch.
#include "shell/main_menu.h"
#include "store/globals.h"
#include "tests/harness.h"

namespace qv::test {
namespace {

// Unsigned, so it compares equal to what cell() returns; as a plain char on a signed-char
// platform, 176 would be -80.
constexpr unsigned char shade = 176;

// Goes through unsigned char so that codes above 127, such as the box pieces, compare as positive
// numbers.
unsigned char cell(int column, int row) { return static_cast<unsigned char>(text_at(column, row, 1)[0]); }

class main_menu : public data_root {};

TEST_F(main_menu, draws_the_box_texts_and_colours) {
    const char empty = static_cast<char>(shade);
    menu(empty, empty, empty);
    EXPECT_EQ(cell(5, 5), 201);
    EXPECT_EQ(cell(74, 5), 187);
    EXPECT_EQ(cell(5, 20), 200);
    EXPECT_EQ(cell(74, 20), 188);
    EXPECT_EQ(cell(6, 5), 205);
    EXPECT_EQ(cell(73, 20), 205);
    EXPECT_EQ(cell(5, 6), 186);
    EXPECT_EQ(cell(74, 19), 186);
    EXPECT_EQ(cell(5, 7), 204);
    EXPECT_EQ(cell(74, 7), 185);
    EXPECT_EQ(cell(40, 7), 205);
    // Column 39 divides the two lists of selections: it joins the rule at row 7 and the bottom
    // edge at row 20.
    EXPECT_EQ(cell(39, 7), 203);
    EXPECT_EQ(cell(39, 13), 186);
    EXPECT_EQ(cell(39, 20), 202);
    EXPECT_EQ(fg_at(5, 5), 15);
    EXPECT_EQ(text_at(24, 2, 20), "Quorvane Version 1.2");
    EXPECT_EQ(fg_at(24, 2), 9);
    EXPECT_EQ(text_at(17, 6, 38), "Enter Selection Number and Press ENTER");
    EXPECT_EQ(fg_at(17, 6), 2);
    EXPECT_EQ(text_at(5, 21, 39), "Press BACKSPACE To Correct Typing Error");
    EXPECT_EQ(text_at(57, 21, 17), "Press ESC to Exit");
    EXPECT_EQ(fg_at(57, 21), 130);
    EXPECT_EQ(video_attr(56, 6), 0x1E);
    EXPECT_EQ(video_attr(58, 6), 0x1E);
    EXPECT_EQ(cell(57, 6), shade);
    EXPECT_EQ(text_at(8, 8, 26), " 1.  Order Inventory Items");
    EXPECT_EQ(text_at(8, 18, 24), " 6.  Ship-To Maintenance");
    EXPECT_EQ(text_at(43, 14, 27), "10.  Set Starting PO Number");
    EXPECT_EQ(text_at(43, 18, 21), "12.  Shell Out To DOS");
    EXPECT_EQ(fg_at(43, 18), 15);
}

// The selection state machine on its own: the cells and exitvalue after some keys.
struct keys_case {
    std::string keys;
    // Also the state while keys are read: 3, 2 or 1 picks the input function to call, 0 means
    // entered and -1 means left with ESC.
    int exitvalue;
    std::string cells;  // (56,6)-(58,6) afterwards, '#' for the shade
};

class selection_keys : public ::testing::TestWithParam<keys_case> {
  protected:
    void SetUp() override {
        install_scripted_console();
        // exitvalue is global and the case before leaves it at 0 or -1, at which the loop below
        // would read no key.
        reset_globals();
    }
};

TEST_P(selection_keys, state_and_cells) {
    const keys_case& c = GetParam();
    char input[4] = {static_cast<char>(shade), static_cast<char>(shade), static_cast<char>(shade), 0};
    menu(input[0], input[1], input[2]);
    type(c.keys);
    // Drive the loop as the main loop does, until the keys are used up.
    try {
        // A backspace can raise exitvalue again, so the outer loop goes back to an earlier cell.
        // With "12\b3\r" it runs 3, 2, 1, back to 2, then 1 and 0, leaving "13#".
        while (exitvalue > 0) {
            while (exitvalue == 3) input[0] = input_1();
            while (exitvalue == 2) input[1] = input_2();
            while (exitvalue == 1) input[2] = input_3();
        }
    } catch (const script_exhausted&) {
        ::testing::Test::RecordProperty("exhausted", 1);
    }
    EXPECT_EQ(exitvalue, c.exitvalue);
    std::string cells;
    for (int col = 56; col <= 58; ++col) cells += cell(col, 6) == shade ? '#' : static_cast<char>(cell(col, 6));
    EXPECT_EQ(cells, c.cells);
}

// Enter and backspace do nothing on an empty first cell, letters are ignored, a third digit is not
// taken, and ESC leaves the digits already drawn.
INSTANTIATE_TEST_SUITE_P(table, selection_keys,
                         ::testing::Values(keys_case{"1\r", 0, "1##"}, keys_case{"01\r", 0, "01#"},
                                           keys_case{"\r\b7\r", 0, "7##"}, keys_case{"123\r", 0, "12#"},
                                           keys_case{"12\b3\r", 0, "13#"}, keys_case{"1\b\x1b", -1, "###"},
                                           keys_case{"12\x1b", -1, "12#"}, keys_case{"a1x\r", 0, "1##"}),
                         [](const auto& info) { return "keys" + std::to_string(info.index); });

// Whole selections through the main loop: the invalid ones show the message.
struct dispatch_case {
    std::string keys;
    bool invalid;
};

class dispatch : public data_root, public ::testing::WithParamInterface<dispatch_case> {};

TEST_P(dispatch, invalid_entries_show_the_message) {
    bool shown = false;
    type(GetParam().keys);
    // Runs when the program asks for the key after the selection, while the message is still up;
    // the "x" queued next dismisses it.
    at_key([&] {
        shown = text_at(19, 21, 42) == "INVALID ENTRY, ENTER A NUMBER FROM 1 TO 12";
        if (shown) {
            EXPECT_EQ(fg_at(19, 21), 12);
            EXPECT_EQ(text_at(27, 23, 25), "PRESS ANY KEY TO CONTINUE");
        }
    });
    type("x");
    // The message covers columns 19 to 60, but the menu's own texts on row 21 end at 43 and resume
    // at 57. Only blanking can clear the 13 columns from 44 to 56, so they show that it happened
    // before the redraw.
    at_key([] {
        // Blanked, then the menu drawn over it again.
        EXPECT_EQ(text_at(44, 21, 13), std::string(13, ' '));
        EXPECT_EQ(text_at(5, 21, 39), "Press BACKSPACE To Correct Typing Error");
    });
    // These keys are read after the queued ones, so the check above runs as the ESC is asked for.
    run_screen(run_program, "\x1bn");
    files_open = false;
    EXPECT_EQ(shown, GetParam().invalid);
}

// Both edges of 1 to 12: 0 with one and two digits, 13 just above, and 99 as the largest that two
// cells hold.
INSTANTIATE_TEST_SUITE_P(selections, dispatch,
                         ::testing::Values(dispatch_case{"0\r", true}, dispatch_case{"00\r", true},
                                           dispatch_case{"13\r", true}, dispatch_case{"99\r", true},
                                           dispatch_case{"20\r", true}),
                         [](const auto& info) { return "selection" + std::to_string(info.index); });

}  // namespace
}  // namespace qv::test
