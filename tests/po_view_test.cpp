// Viewing a stored PO: the blocks, the lines six to a page, the totals, the range of printed
// numbers, missing and short PO files, and the look-up window of printed numbers.
#include <string>

#include "output/po_view.h"
#include "store/globals.h"
#include "tests/po_fixture.h"

namespace qv {
namespace {

using namespace test;

// Tests of view_po that write PO files and the list of printed numbers, queue keys with checks
// between them, and then run the screen until ESC on the entry field ends it. A view goes from the
// entry field to the pages of lines, if there are any, then to the totals and back to an empty
// entry field, with one key for each step, so the spaces in a key string must match the number of
// pages. The list must be written before the restart that loads the range of accepted numbers,
// while PO files may be written after it.
class po_view : public data_root {
  protected:
    void printed(std::initializer_list<float> numbers) {
        write_file("porders.idx", floats(numbers));
        restart();
    }
    void store_po(float number, const std::vector<struct line>& lines) {
        // The number goes into the record as well as the file name, so a test can tell from
        // po[1].pnum which PO was read.
        write_file(po_name(number).c_str(), po_file_bytes(posting_of(number), vendor_of("62701"), ship_to_of(), lines));
    }
    // The cast drops the decimals that to_string would print for a float: 1000.0f becomes
    // purch/1000.PUR.
    static std::string po_name(float number) { return "purch/" + std::to_string(static_cast<int>(number)) + ".PUR"; }
    static void expect_box(const std::string& message) {
        at_key([message] {
            EXPECT_NE(row_text(15).find(" . . " + message + " . ."), std::string::npos) << screen_dump();
        });
        // Queued after the check, so the box is still up when the check runs and is closed by this
        // key.
        type(" ");
    }
};

TEST_F(po_view, shows_the_blocks_lines_and_totals) {
    store_po(1000, {line_of("A100", "WIDGET", 3, 2.50f), line_of("B200", "GASKET SET", 2, 1.25f)});
    printed({1000});
    // Marks the slot used for posting. The PO being viewed is read into po[1], and the check at
    // the end shows that po[0] was left alone.
    set_text(po[0].originate, "CLERK");
    type("1000\r");
    at_key([] {
        // On screen the day is padded to two characters, "4/ 1/1994", whereas the printed form has
        // "4/1/1994".
        EXPECT_EQ(row_text(4), "Ordered By: J SMITH" + std::string(10, ' ') + "Order Date ==>  3/14/1994" +
                                   "Ship By ==>  4/ 1/1994");
        EXPECT_EQ(row_text(6), "SHIP TO" + std::string(32, ' ') + "VENDOR INFORMATION");
        EXPECT_EQ(row_text(7), "WAREHOUSE 2" + std::string(28, ' ') + "ACME SUPPLY");
        EXPECT_EQ(row_text(8), "400 DOCK RD" + std::string(28, ' ') + "12 MAIN ST");
        EXPECT_EQ(row_text(9), "PEORIA IL  61602" + std::string(23, ' ') + "SPRINGFIELD IL  62701");
        EXPECT_EQ(row_text(10), std::string(39, ' ') + "(217) 555-0123");
        EXPECT_EQ(row_text(11), std::string(39, ' ') + "(217) 555-0199");
        EXPECT_EQ(row_text(12), "SPECIAL INSTRUCTIONS");
        EXPECT_EQ(row_text(13), " LEAVE AT DOCK B");
        EXPECT_EQ(fg_at(13, 4), 15);
        EXPECT_EQ(fg_at(1, 4), 14);
        EXPECT_EQ(row_text(15), "A100            WIDGET                               3 $   2.50 $     7.50");
        EXPECT_EQ(row_text(16), "B200            GASKET SET                           2 $   1.25 $     2.50");
        EXPECT_EQ(row_text(17), "");
        EXPECT_EQ(text_at(27, 23, 25), "PRESS ANY KEY TO CONTINUE");
    });
    type(" ");
    at_key([] {
        // The totals replace the lines, so row 15, which held the first item, must be blank again.
        EXPECT_EQ(row_text(15), "");
        EXPECT_EQ(row_text(16), std::string(23, ' ') + "TOTAL COST OF THIS ORDER: 10.00");
        EXPECT_EQ(row_text(17), std::string(18, ' ') + "DIFFERENT ITEMS ON THIS ORDER: 2");
        EXPECT_EQ(row_text(18), std::string(19, ' ') + "TOTAL PIECE COUNT THIS ORDER: 5");
        EXPECT_EQ(text_at(27, 23, 25), "PRESS ANY KEY TO CONTINUE");
    });
    type(" ");
    at_key([] {
        EXPECT_EQ(row_text(1).substr(29), "VIEW PURCHASE ORDERS");
        EXPECT_EQ(row_text(2), "Purchase Order To View :");
        EXPECT_EQ(bg_at(26, 2), 1);
        EXPECT_EQ(field, 1);
    });
    ASSERT_TRUE(run_screen(view_po, esc));
    // -1 is the value of `field` after leaving by ESC; while the entry field waits it is 1.
    EXPECT_EQ(field, -1);
    EXPECT_STREQ(po[0].originate, "CLERK");  // the posting data stays
    EXPECT_EQ(float{po[1].pnum}, 1000.0f);
}

TEST_F(po_view, lines_six_to_a_page) {
    struct paging_case {
        int lines;
        std::vector<int> first_of_page;  // the item shown first on each page of lines
        std::string cost, pieces;
    };
    // Six lines fill one page exactly and must not bring up an empty second one. 13 lines start
    // pages at items 1, 7 and 13. With no lines the totals come at once. Cost and pieces are both
    // the sum 1 to n: 21 for 6, 91 for 13.
    const paging_case cases[] = {
        {6, {1}, "21.00", "21"},
        {13, {1, 7, 13}, "91.00", "91"},
        {0, {}, "0.00", "0"},
    };
    for (const auto& c : cases) {
        store_po(1000, numbered_lines(c.lines));
        printed({1000});
        type("1000\r");
        for (int first : c.first_of_page) {
            // `first` is copied because its loop ends before run_screen plays the checks; `c` may
            // be a reference because run_screen is called within the same pass.
            at_key([first, &c] {
                EXPECT_EQ(row_text(15).substr(0, 16),
                          "P" + std::to_string(first) + std::string(first < 10 ? 14 : 13, ' '));
                // For 13 lines the page from item 13 shows min(6, 13 - 13 + 1) = 1 line, so row 15
                // is filled and row 16 must be blank.
                int shown = std::min(6, c.lines - first + 1);
                EXPECT_NE(row_text(14 + shown), "") << c.lines;
                if (shown < 6) {
                    EXPECT_EQ(row_text(15 + shown), "") << c.lines;
                }
            });
            type(" ");
        }
        at_key([&c] {
            EXPECT_EQ(row_text(16), std::string(23, ' ') + "TOTAL COST OF THIS ORDER: " + c.cost) << c.lines;
            EXPECT_EQ(row_text(17), std::string(18, ' ') + "DIFFERENT ITEMS ON THIS ORDER: " + std::to_string(c.lines));
            EXPECT_EQ(row_text(18), std::string(19, ' ') + "TOTAL PIECE COUNT THIS ORDER: " + c.pieces);
        });
        type(" ");
        // The next key goes to the entry field of a fresh screen: no further wait.
        at_key([] { EXPECT_EQ(video.cursor_y, 2) << screen_dump(); });
        ASSERT_TRUE(run_screen(view_po, esc)) << c.lines;
        // A key left over would mean that the screen waited fewer times than there are pages.
        EXPECT_EQ(keys_left(), 0u);
    }
}

TEST_F(po_view, numbers_outside_the_printed_range_or_without_a_file) {
    store_po(1000, numbered_lines(1));
    store_po(1002, numbered_lines(1));
    store_po(1005, numbered_lines(1));  // generated, not yet printed
    printed({1000, 1001, 1002});
    // 1005 has a file but is not printed, and 1001 is printed but has no file. Both get the same
    // message as numbers outside the range.
    for (const char* typed : {"999", "1003", "1005", "1001"}) {
        type(typed);
        type(enter);
        expect_box("Purchase Order Does NOT Exist");
        at_key([] { EXPECT_EQ(text_at(26, 2, 6), "      "); });
    }
    type("1002\r");
    at_key([] { EXPECT_EQ(text_at(40, 7, 11), "ACME SUPPLY"); });
    // One key for the page of lines and one for the totals.
    type("  ");
    ASSERT_TRUE(run_screen(view_po, esc));
    EXPECT_EQ(min_po, 1000.0f);
    EXPECT_EQ(max_po, 1002.0f);
}

TEST_F(po_view, nothing_printed_yet_leaves_only_po_zero) {
    // With nothing printed the range is 0 to 0: PO 1 is refused although its file exists, and PO 0
    // is accepted.
    store_po(0, {});
    store_po(1, {});
    type("1\r");
    expect_box("Purchase Order Does NOT Exist");
    type("0\r");
    at_key([] { EXPECT_EQ(text_at(1, 7, 11), "WAREHOUSE 2"); });
    type(" ");
    ASSERT_TRUE(run_screen(view_po, esc));
}

TEST_F(po_view, short_files_show_blanks_not_the_po_before) {
    store_po(1000, numbered_lines(1));
    // The posting record is whole, but the vendor record stops after 50 bytes. The orderer is
    // therefore shown, while the vendor and what would follow it stay blank.
    write_file("purch/1001.PUR", bytes_of(posting_of(1001)) + bytes_of(vendor_of("62701")).substr(0, 50));
    write_file("purch/1002.PUR", "");
    printed({1000, 1001, 1002});
    // 1000 is viewed in full first, its two spaces passing lines and totals, so that its data is
    // in memory when the short file is read.
    type("1000\r  1001\r");
    at_key([] {
        EXPECT_EQ(text_at(13, 4, 7), "J SMITH");
        EXPECT_EQ(row_text(7), "");
        EXPECT_EQ(row_text(9), "");
        EXPECT_EQ(row_text(10), "");
        EXPECT_EQ(row_text(13), "");
        EXPECT_EQ(row_text(16), std::string(23, ' ') + "TOTAL COST OF THIS ORDER: 0.00");
        EXPECT_EQ(row_text(17), std::string(18, ' ') + "DIFFERENT ITEMS ON THIS ORDER: 0");
        EXPECT_EQ(row_text(18), std::string(19, ' ') + "TOTAL PIECE COUNT THIS ORDER: 0");
    });
    type(" 1002\r");
    at_key([] {
        // The slashes belong to the screen and remain when the date is empty.
        EXPECT_EQ(row_text(4), "Ordered By:" + std::string(18, ' ') + "Order Date ==>   /  /    Ship By ==>   /  /");
        EXPECT_EQ(row_text(7), "");
        EXPECT_EQ(row_text(16), std::string(23, ' ') + "TOTAL COST OF THIS ORDER: 0.00");
    });
    type(" ");
    ASSERT_TRUE(run_screen(view_po, esc));
    // The records in memory are cleared too, not just the screen.
    EXPECT_STREQ(vends[0].name, "");
    EXPECT_EQ(float{po[1].pnum}, 0.0f);
}

TEST_F(po_view, look_up_pages_of_sixty_six) {
    std::string numbers;
    // 70 numbers, 1000 to 1069, are one full window of 66 and four more.
    for (int k = 0; k < 70; ++k) numbers += floats({1000.0f + k});
    write_file("porders.idx", numbers);
    restart();
    store_po(1000, {});
    type("12~");
    at_key([] {
        // Eleven columns of six rows, seven characters apart: the last column starts at 1 + 10 * 7
        // = 71 and holds 1060 to 1065.
        EXPECT_EQ(text_at(1, 15, 4), "1000");
        EXPECT_EQ(text_at(1, 20, 4), "1005");
        EXPECT_EQ(text_at(8, 15, 4), "1006");
        EXPECT_EQ(text_at(71, 15, 4), "1060");
        EXPECT_EQ(text_at(71, 20, 4), "1065");
        EXPECT_EQ(text_at(27, 23, 25), "PRESS ANY KEY TO CONTINUE");
        EXPECT_EQ(row_text(14).substr(32, 14), "LOOK-UP WINDOW");
    });
    type(" ");
    at_key([] {
        // The remaining four numbers fill rows 15 to 18. A page that is not full does not wait for
        // a key, so control is already back in the entry field and row 23 has no prompt.
        EXPECT_EQ(row_text(15), "1066");
        EXPECT_EQ(row_text(18), "1069");
        EXPECT_EQ(row_text(19), "");
        EXPECT_EQ(row_text(23), "");
        // Back in the entry field, emptied: the typed 12 is gone.
        EXPECT_EQ(video.cursor_x, 26);
        EXPECT_EQ(video.cursor_y, 2);
        EXPECT_EQ(text_at(26, 2, 6), "      ");
    });
    type("1000\r");
    at_key([] { EXPECT_EQ(text_at(1, 7, 11), "WAREHOUSE 2"); });
    type(" ");
    ASSERT_TRUE(run_screen(view_po, esc));
}

}  // namespace
}  // namespace qv
