// The field-entry routine every screen uses: one table of key scripts and what they leave.
#include <cstring>

#include "shell/field.h"
#include "shell/screen.h"
#include "tests/harness.h"

namespace qv::test {
namespace {

// Each spec gives the screen row, the runs of cells as column and width, the most characters
// taken, the character class, two lengths at which the entry may complete, and flags. Lengths {0,
// 0} accept any typed entry of one character or more; the zip's {5, 9} accepts exactly 5 or 9
// digits, and its runs of 5 and 4 cells add up to the maximum of 9.
const field_spec name_spec = {6, {{15, 25}}, 25, cls_text, {0, 0}, ff_none};
const field_spec state_spec = {8, {{48, 2}}, 2, cls_letters, {2, 2}, ff_none};
const field_spec zip_spec = {8, {{67, 5}, {73, 4}}, 9, cls_digits, {5, 9}, ff_none};
const field_spec phone_spec = {10, {{21, 3}, {26, 3}, {30, 4}}, 10, cls_digits, {10, 10}, ff_none};
// ff_no_tab stops TAB from completing the field: with "93\t\r" the tab is dropped and the \r ends
// the entry.
const field_spec year_spec = {10, {{73, 2}}, 2, cls_digits, {2, 2}, ff_no_tab};
const field_spec edit_spec = {7, {{18, 29}}, 29, cls_text, {0, 0}, ff_empty_exit};
const field_spec quiet_spec = {13, {{42, 4}}, 4, cls_digits, {0, 0}, ff_quiet};

struct field_case {
    const char* what;
    const field_spec* spec;
    const char* before;  // the text the field holds when it becomes current
    // A std::string because SHIFT+TAB arrives as a NUL followed by 0x0f, which a C string would
    // cut short.
    std::string keys;
    field_event event;
    const char* text;  // the text afterwards (up to its NUL)
    // Counts characters typed and not erased, so it differs from the text's length when an old
    // value is kept: "MAIN ST" with index 0.
    int index;
};

class field_entry : public ::testing::TestWithParam<field_case> {
  protected:
    void SetUp() override { install_scripted_console(); }
};

TEST_P(field_entry, leaves_the_text_and_event) {
    const field_case& c = GetParam();
    char text[128] = {};
    std::strcpy(text, c.before);
    type(c.keys);
    // No case expects -1, so an index that take_field does not store shows up even where 0 is
    // expected.
    int index = -1;
    field_event event = take_field(*c.spec, text, &index);
    EXPECT_EQ(event, c.event);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(index, c.index);
}

// In "abc\b\bx\r" the index goes back from 3 to 1, X replaces B, and ENTER cuts at 2, which drops
// the C. The punctuation case uses the ASCII neighbours of the digits and letters, where a range
// test off by one would let them in.
const field_case cases[] = {
    {"lower case is stored upper", &name_spec, "", "acme co\r", fe_next, "ACME CO", 7},
    {"tab completes like enter", &name_spec, "", "x\t", fe_next, "X", 1},
    {"enter on an empty field does nothing", &name_spec, "", "\r\rb\r", fe_next, "B", 1},
    {"characters outside the class are dropped", &name_spec, "", "a:;<=>?@[`{b\r", fe_next, "AB", 2},
    {"backspace erases, the byte stays until cut", &name_spec, "", "abc\b\bx\r", fe_next, "AX", 2},
    {"backspace at the start does nothing", &name_spec, "", "\b\ba\r", fe_next, "A", 1},
    {"a full field ignores more characters", &name_spec, "", std::string(27, 'q') + "\r", fe_next,
     "QQQQQQQQQQQQQQQQQQQQQQQQQ", 25},
    {"escape abandons", &name_spec, "", "ab\x1b", fe_escape, "AB", 2},
    {"shift+tab cuts at the index", &name_spec, "OLD NAME", std::string("ne\0\x0f", 4), fe_prev, "NE", 2},
    {"fixed length: one letter and enter does nothing", &state_spec, "", "t\r\bt1 x\r", fe_next, "TX", 2},
    {"zip: 5 digits complete", &zip_spec, "", "12345\r", fe_next, "12345", 5},
    {"zip: 9 digits complete", &zip_spec, "", "123456789\r", fe_next, "123456789", 9},
    {"zip: 4, 6 to 8 digits do not", &zip_spec, "", "1234\r56\r78\r9\r", fe_next, "123456789", 9},
    {"phone needs ten digits", &phone_spec, "", "555123456\r7\r", fe_next, "5551234567", 10},
    {"enter only: tab is not taken", &year_spec, "", "93\t\r", fe_next, "93", 2},
    {"edit: enter at once keeps the value", &edit_spec, "MAIN ST", "\r", fe_next, "MAIN ST", 0},
    {"edit: typed and erased keeps the value", &edit_spec, "MAIN ST", "xy\b\b\r", fe_next, "MAIN ST", 0},
    {"edit: shift+tab at once keeps the value", &edit_spec, "MAIN ST", std::string("\0\x0f", 2), fe_prev, "MAIN ST", 0},
    {"edit: typing replaces from the first cell", &edit_spec, "MAIN ST", "ELM\r", fe_next, "ELM", 3},
    {"quiet field ignores letters", &quiet_spec, "", "1a2\r", fe_next, "12", 2},
};

// Named by position because gtest does not allow the spaces and punctuation of the descriptions;
// inserting a case renumbers those after it.
INSTANTIATE_TEST_SUITE_P(rules, field_entry, ::testing::ValuesIn(cases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

class field_screen : public ::testing::Test {
  protected:
    void SetUp() override { install_scripted_console(); }
};

TEST_F(field_screen, masked_cells_skip_the_separators) {
    char text[16] = {};
    type("123456789\r");
    take_field(zip_spec, text);
    EXPECT_EQ(text_at(67, 8, 10), "12345 6789");
    char phone[16] = {};
    at_key([] {});
    type("5551234567\r");
    take_field(phone_spec, phone);
    EXPECT_EQ(text_at(21, 10, 3) + text_at(26, 10, 3) + text_at(30, 10, 4), "5551234567");
    EXPECT_EQ(text_at(24, 10, 2), "  ");
}

TEST_F(field_screen, echo_is_white_on_blue_and_rest_is_blanked) {
    char text[32] = {};
    std::strcpy(text, "OLD VALUE");
    show_field(edit_spec, text);
    // Keys and checks are queued first and run in order once take_field reads, so this one sees
    // the old value before N blanks it.
    at_key([] { EXPECT_EQ(text_at(18, 7, 9), "OLD VALUE"); });
    type("N");
    at_key([] {
        EXPECT_EQ(text_at(18, 7, 9), "N        ");
        EXPECT_EQ(fg_at(18, 7), 15);
        EXPECT_EQ(bg_at(18, 7), 1);
        EXPECT_EQ(video.cursor_x, 19);
        EXPECT_EQ(video.cursor_y, 7);
    });
    type("\r");
    take_field(edit_spec, text);
}

TEST_F(field_screen, a_full_field_keeps_the_cursor_after_the_last_character) {
    char text[8] = {};
    type("ab");
    // Two letters from column 48 leave the cursor at 50, one past the last cell; the c typed next
    // is dropped.
    at_key([] { EXPECT_EQ(video.cursor_x, 50); });
    type("c\r");
    take_field(state_spec, text);
    EXPECT_STREQ(text, "AB");
}

TEST(trim, drops_trailing_blanks_only) {
    char a[] = "  AB C  ";
    trim_trailing_blanks(a);
    EXPECT_STREQ(a, "  AB C");
    char b[] = "   ";
    trim_trailing_blanks(b);
    EXPECT_STREQ(b, "");
}

}  // namespace
}  // namespace qv::test
