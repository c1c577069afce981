// The starting PO number: the check against printed numbers, the refusal of numbers that
// would overwrite a stored PO, the six-digit field and what POSTART.DAT holds afterwards.
#include <limits>
#include <string>

#include "output/po_number.h"
#include "store/globals.h"
#include "tests/po_fixture.h"

namespace qv {
namespace {

using namespace test;

class po_number : public data_root {
  protected:
    void printed(std::initializer_list<float> numbers) {
        write_file("porders.idx", floats(numbers));
        restart();
    }
    // Queues a check that the message box shows `message` while it waits, and the key.
    static void expect_box(const std::string& message) {
        at_key([message] {
            EXPECT_NE(row_text(15).find(" . . " + message + " . ."), std::string::npos) << screen_dump();
        });
        type(" ");
    }
};

TEST_F(po_number, check_po_against_printed_numbers) {
    struct check_case {
        std::vector<float> printed;
        float candidate;
        int verdict;
    };
    const check_case cases[] = {
        {{}, 0, 0},
        {{}, 999999, 0},
        {{1000, 1001, 1002}, 1001, 1},
        {{1000, 1001, 1002}, 999, 2},
        {{1000, 1001, 1002}, 1003, 0},
        {{1000, 1001, 1002}, 5000, 0},
        {{5, 3}, 3, 2},
        {{5, 3}, 6, 0},
    };
    for (const auto& c : cases) {
        std::string bytes;
        for (float f : c.printed) bytes += floats({f});
        write_file("porders.idx", bytes);
        restart();
        EXPECT_EQ(check_po(c.candidate), c.verdict) << c.candidate << " against " << c.printed.size() << " numbers";
    }
}

TEST_F(po_number, screen_layout_and_accepted_number) {
    write_file("data/postart.dat", floats({7}));
    restart();
    type("000123");
    at_key([] {
        EXPECT_EQ(row_text(1).substr(24), "SET STARTING PURCHASE ORDER #");
        EXPECT_EQ(row_text(6), "Current Starting PO # ==> 7");
        EXPECT_EQ(fg_at(1, 6), 14);
        EXPECT_EQ(row_text(10), "Enter New Starting PO # ==> 000123");
        EXPECT_EQ(fg_at(1, 10), 2);
        EXPECT_EQ(bg_at(29, 10), 1);
        EXPECT_EQ(bg_at(34, 10), 1);
        EXPECT_EQ(text_at(30, 24, 3), "ESC");
        EXPECT_EQ(fg_at(30, 24), 4);
        EXPECT_EQ(text_at(33, 24, 19), "  Exit To Main Menu");
        EXPECT_EQ(fg_at(33, 24), 8);
        EXPECT_EQ(bg_at(80, 24), 7);
        EXPECT_EQ(video.cursor_x, 35);
    });
    type("9\r");  // a seventh digit is not taken
    at_key([] {
        EXPECT_EQ(text_at(21, 15, 38), "Starting Purchase Order Number Changed");
        EXPECT_EQ(row_text(16), std::string(20, ' ') + "New Starting Number Will Be 123");
        EXPECT_EQ(fg_at(21, 16), 15);
        EXPECT_EQ(bg_at(21, 16), 0);
        EXPECT_EQ(text_at(27, 23, 25), "PRESS ANY KEY TO CONTINUE");
    });
    ASSERT_TRUE(run_screen(set_po, " "));
    EXPECT_EQ(current_po, 123.0f);
    EXPECT_EQ(field, -1);
    EXPECT_EQ(file_bytes("data/postart.dat"), floats({123}));
    restart();
    EXPECT_EQ(current_po, 123.0f);
}

TEST_F(po_number, refusals_then_retyping) {
    struct refusal_case {
        const char* typed;
        const char* message;
    };
    // Printed 1000-1002; generated and not printed 1003 and 1004; a PO file 2000.PUR.
    printed({1000, 1001, 1002});
    write_file("newpurch.idx", floats({1003, 1004}));
    write_file("purch/2000.PUR", "");
    const refusal_case cases[] = {
        {"1001", "Purchase Order Number Exists"},
        {"999", "New PO # Can't Be Less Than Existing PO #s"},
        {"1003", "Purchase Order Number Exists"},  // the next generation would overwrite 1003
        {"1004", "Purchase Order Number Exists"},
        {"1500", "Purchase Order Number Exists"},  // ... and 2000 once it had handed out 500
        {"2000", "Purchase Order Number Exists"},
    };
    for (const auto& c : cases) {
        type(c.typed);
        type("\r");
        expect_box(c.message);
        at_key([] { EXPECT_EQ(text_at(29, 10, 6), "      "); });
        type(enter);  // ENTER on the empty field does nothing
    }
    type("2001\r");
    at_key([] { EXPECT_EQ(row_text(16), std::string(20, ' ') + "New Starting Number Will Be 2001"); });
    ASSERT_TRUE(run_screen(set_po, " "));
    EXPECT_EQ(current_po, 2001.0f);
    EXPECT_EQ(file_bytes("data/postart.dat"), floats({2001}));
    // The check itself consults the printed numbers only.
    EXPECT_EQ(check_po(1003), 0);
}

TEST_F(po_number, any_number_while_nothing_is_stored) {
    write_file("data/postart.dat", floats({500}));
    restart();
    ASSERT_TRUE(run_screen(set_po, "0\r "));
    EXPECT_EQ(current_po, 0.0f);
    EXPECT_EQ(file_bytes("data/postart.dat"), floats({0}));
}

TEST_F(po_number, escape_leaves_the_number) {
    write_file("data/postart.dat", floats({7}));
    restart();
    type("12");
    type(bs);
    type(esc);
    at_key([] {
        EXPECT_EQ(text_at(21, 15, 39), "    Starting Purchase Order Number     ");
        EXPECT_EQ(text_at(21, 16, 34), " Was NOT Changed, and Remains : 7 ");
        EXPECT_EQ(fg_at(21, 16), 0);
        EXPECT_EQ(bg_at(54, 16), 4);
        EXPECT_EQ(bg_at(55, 16), 0);
    });
    ASSERT_TRUE(run_screen(set_po, " "));
    EXPECT_EQ(current_po, 7.0f);
    EXPECT_EQ(file_bytes("data/postart.dat"), floats({7}));
}

// A counter this screen could not have set is not shown as a number: the screen says it is
// damaged, and a typed number replaces it; ESC leaves it (refused by generation).
TEST_F(po_number, a_damaged_counter_is_refused_and_can_be_replaced) {
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), -3.0f, 12.25f, 16777216.0f}) {
        SCOPED_TRACE(bad);
        for (bool replace : {true, false}) {
            write_file("data/postart.dat", floats({bad}));
            restart();
            at_key([] { EXPECT_EQ(row_text(6), "Current Starting PO # ==>"); });
            expect_box("POSTART.DAT Is Damaged - Enter A New Starting PO #");
            type(replace ? "1500\r" : esc);
            at_key([replace] {
                EXPECT_EQ(row_text(16), replace ? "                    New Starting Number Will Be 1500"
                                                : "                     Was NOT Changed, and Remains :");
            });
            ASSERT_TRUE(run_screen(set_po, " "));
            EXPECT_EQ(file_bytes("data/postart.dat"), floats({replace ? 1500.0f : bad}));
        }
    }
}

TEST_F(po_number, postart_that_cannot_be_reopened_ends_the_program) {
    std::filesystem::remove(path("data/postart.dat"));
    EXPECT_EXIT(run_screen(set_po, "5\r "), ::testing::ExitedWithCode(6), "^Error Opening  -->  POSTART.DAT$");
}

}  // namespace
}  // namespace qv
