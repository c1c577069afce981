// The ship-to screen: its layout, the special instructions, long names in the list's third
// column, and the list as PO generation opens it.
#include "master/ship_to.h"

#include <cstddef>

#include "store/globals.h"
#include "tests/address_screens.h"

namespace qv::test {

namespace {

// The shared address tests rely on these offsets, so a moved member must stop the build: the part
// they have in common ends where special begins.
static_assert(offsetof(ship_to, szip) == zip_at && offsetof(ship_to, special) == address_end);
constexpr size_t special_at = offsetof(ship_to, special);

// s{} zeroes the members before the texts go in, so that a record can be compared with the file
// byte for byte. The values are those of fill below in upper case.
std::string ship_record(const char* name) {
    ship_to s{};
    set_text(s.sname, name);
    set_text(s.sstreet, "9 DOCK RD");
    set_text(s.scity, "PEORIA");
    set_text(s.sstate, "IL");
    set_text(s.szip, "61602");
    set_text(s.special, "LEAVE AT GATE");
    return bytes_of(s);
}

// fill is typed after the name, one ENTER a field: street, city, state, zip and instructions; rest
// is the last of these alone. The prompt's 40 characters start in column (80 - 40) / 2 = 20.
const address_screen ship_screen = {
    .id = "ship_to",
    .screen = ship_address,
    .file = "data/shipaddr.dat",
    .place = "Ship-To Address",
    .name_column = 28,
    .members = 5,
    .fill = "9 dock rd\rpeoria\ril\r61602\rleave at gate\r",
    .rest = "leave at gate\r",
    .record = ship_record,
    .look_columns = {1, 30, 60},
    .prompt_column = 20,
    .prompt = "  Delete Ship-To Address?   (Y) or (N)  ",
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(ship_to, address_messages,
                         ::testing::Combine(::testing::Values(&ship_screen), ::testing::ValuesIn(message_cases)),
                         message_case_name);
INSTANTIATE_TEST_SUITE_P(ship_to, address_modes, ::testing::Values(&ship_screen));
INSTANTIATE_TEST_SUITE_P(ship_to, address_look, ::testing::Values(&ship_screen));

namespace {

class ship_only : public address_base {
  protected:
    const address_screen& screen() const override { return ship_screen; }
};

TEST_F(ship_only, layout) {
    ASSERT_TRUE(run("\x1b"));
    const struct {
        int column, row;
        const char* text;
        int attribute;
    } texts[] = {
        {31, 1, "SHIP-TO ADDRESSES", 0x74},
        {1, 2, "MODE :", 0x0E},
        {11, 2, "A = Add, D = Delete, E = Edit, V = View", 0x0E},
        {55, 6, "Press ~ For Listing", 0x0E},
        {33, 12, "LOOK-UP WINDOW", 0x0E},
        {1, 6, "Name Of SHIP-TO Location :", 0x02},
        {1, 7, "Street Address :", 0x02},
        {1, 8, "City :", 0x02},
        {40, 8, "State :", 0x02},
        {56, 8, "Zip Code :", 0x02},
        {72, 8, "-", 0x02},
        {1, 10, "Special Shipping Instructions :", 0x02},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(text_at(t.column, t.row, static_cast<int>(std::strlen(t.text))), t.text);
        EXPECT_EQ(video_attr(t.column, t.row), t.attribute) << t.text;
    }
    const struct {
        int column, row, length;
    } blocks[] = {{8, 2, 1}, {28, 6, 25}, {18, 7, 29}, {8, 8, 19}, {48, 8, 2}, {67, 8, 5}, {73, 8, 4}, {6, 11, 70}};
    // The first cell, the last cell and the one after it fix the exact width of a block: the name
    // runs from 28 to 52, and 53 must be black again.
    for (const auto& b : blocks) {
        EXPECT_EQ(video_attr(b.column, b.row), 0x1F) << b.column << "," << b.row;
        EXPECT_EQ(video_attr(b.column + b.length - 1, b.row), 0x1F) << b.column << "," << b.row;
        EXPECT_EQ(bg_at(b.column + b.length, b.row), 0) << b.column << "," << b.row;
    }
}

TEST_F(ship_only, special_instructions_are_required_and_hold_seventy_characters) {
    type_logged("a\rnew\r9 dock rd\rpeoria\ril\r61602\r\r");
    at_key([] {
        EXPECT_EQ(video.cursor_x, 6);  // ENTER on the empty field did nothing
        EXPECT_EQ(video.cursor_y, 11);
    });
    // One more than fits: the 71st w is dropped, and the cursor rests in column 76, just past the
    // field, without colouring that cell.
    type_logged(std::string(71, 'w'));
    at_key([] {
        EXPECT_EQ(text_at(6, 11, 71), std::string(70, 'W') + " ");
        EXPECT_EQ(bg_at(76, 11), 0);
        EXPECT_EQ(video.cursor_x, 76);
    });
    // ENTER stores the record and x answers the message; ESC gives up the next entry, x answers
    // again, and the last ESC leaves.
    ASSERT_TRUE(run("\rx\x1bx\x1b"));
    EXPECT_EQ(messages, (std::vector<std::string>{"Ship-To Address Added", "Ship-To Address NOT Added"}));
    EXPECT_EQ(data(), fixture() + patched(ship_record("NEW"), special_at, std::string(70, 'W').c_str()));
}

TEST_F(ship_only, edit_shift_tab_at_the_start_of_the_instructions_keeps_zip_and_instructions) {
    // After the name, four ENTERs pass street, city, state and zip unchanged, so SHIFT+TAB comes
    // at the first character of the instructions.
    type_logged("e\racme\r\r\r\r\r" + shift_tab);
    at_key([] {
        EXPECT_EQ(video.cursor_x, 67);
        EXPECT_EQ(video.cursor_y, 8);
        EXPECT_EQ(text_at(67, 8, 5), "61602");
        EXPECT_EQ(text_at(6, 11, 14), "LEAVE AT GATE ");
    });
    ASSERT_TRUE(run("\r\rx\x1bx\x1b"));
    EXPECT_EQ(messages, (std::vector<std::string>{"Ship-To Address Changed", "Ship-To Address NOT Changed"}));
    // The change is reported although nothing was retyped, so the file must still hold the same
    // bytes.
    EXPECT_EQ(data(), fixture());
}

TEST_F(ship_only, long_names_in_the_third_column_are_cut_at_the_right_edge) {
    std::vector<std::string> names;
    // The 24 names fill one page of three columns of eight. Each has 25 characters, with the Z
    // marking the last.
    for (char c = 'A'; c < 'A' + 24; ++c) names.push_back(std::string(24, c) + "Z");
    seed(names);
    type_logged("a\r~");
    at_key([] {
        // Columns 60 to 80 hold 21 characters. The other four would wrap to columns 1 to 4 of the
        // next row: over the B name here, and over the frame in row 21 for the last name.
        EXPECT_EQ(text_at(60, 13, 21), std::string(21, 'Q'));       // the 17th name, first of column 3
        EXPECT_EQ(text_at(1, 14, 25), std::string(24, 'B') + "Z");  // nothing wrapped onto it
        EXPECT_EQ(text_at(60, 20, 21), std::string(21, 'X'));
        EXPECT_EQ(static_cast<unsigned char>(text_at(1, 21, 1)[0]), 176);
        EXPECT_EQ(static_cast<unsigned char>(text_at(4, 21, 1)[0]), 176);
    });
    ASSERT_TRUE(run("\x1b\x1bx\x1b"));
}

TEST_F(ship_only, the_po_generation_list_holds_twelve_names_a_page) {
    std::vector<std::string> names;
    for (int i = 1; i <= 13; ++i) names.push_back("S" + std::to_string(i));
    seed(names);
    at_key([] {
        EXPECT_EQ(text_at(1, 17, 3), "S1 ");
        EXPECT_EQ(text_at(30, 17, 3), "S5 ");
        EXPECT_EQ(text_at(60, 20, 3), "S12");
        EXPECT_EQ(row_text(16), "");
        EXPECT_EQ(text_at(27, 23, 25), "PRESS ANY KEY TO CONTINUE");
    });
    int result = -1;
    // Four rows from row 17 in three columns make 12 a page, so S5 heads the second column. The x
    // turns to S13, and the call returns without asking for a key on that last page.
    ASSERT_TRUE(run_screen([&] { result = ship_look(4, 17); }, "x"));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(row_text(17), "S13");
    EXPECT_EQ(row_text(18), "");
    EXPECT_EQ(video.attribute & 0x0F, 15);
}

}  // namespace
}  // namespace qv::test
