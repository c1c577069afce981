// The order-entry menu and the posting data: the menu screen, the date rules, and posting
// data kept, changed and abandoned.
#include "ordering/entry_menu.h"

#include <cstring>

#include "store/globals.h"
#include "tests/ordering_fixtures.h"

namespace qv::test {
namespace {

class entry_menu_screen : public data_root {
  protected:
    void TearDown() override {
        noted_messages().clear();
        data_root::TearDown();
    }
    // Posting data in place, as after a completed entry.
    static void enter_posting_data() {
        std::strcpy(po[0].originate, "BOB");
        po[0].omon = 7;
        po[0].oday = 4;
        po[0].oyear = 93;
        po[0].smon = 8;
        po[0].sday = 1;
        po[0].syear = 93;
    }
};

TEST_F(entry_menu_screen, draws_the_menu_and_redraws_it_for_other_keys) {
    at_key([] {
        EXPECT_EQ(text_at(1, 24, 31), "                            ESC");
        EXPECT_EQ(fg_at(1, 24), 4);
        EXPECT_EQ(bg_at(1, 24), 7);
        EXPECT_EQ(text_at(32, 24, 49), "  Exit To Main Menu                              ");
        EXPECT_EQ(fg_at(32, 24), 8);
        EXPECT_EQ(text_at(28, 6, 24), "Please Choose An Option:");
        EXPECT_EQ(fg_at(28, 6), 9);
        EXPECT_EQ(text_at(22, 10, 37), "1.  Enter Items To Order/Posting Data");
        EXPECT_EQ(text_at(22, 11, 28), "2.  Generate Purchase Orders");
        EXPECT_EQ(fg_at(22, 11), 14);
        EXPECT_EQ(wherex(), 53);
        EXPECT_EQ(wherey(), 6);
    });
    type("x");
    // The key was echoed, then the menu drawn again without it.
    at_key([] { EXPECT_EQ(text_at(53, 6, 1), " "); });
    ASSERT_TRUE(run_screen([] { EXPECT_EQ(entry_menu(), 0); }, esc));
}

// One posting-data entry typed through the screen: the keys (x answers a message box), the
// messages it must show, and the dates it must leave in po[0] (all 0 when abandoned).
struct date_case {
    const char* name;
    std::string keys;
    std::vector<std::string> messages;
    int dates[6];
};

std::string dates(const char* om, const char* od, const char* oy, const char* sm, const char* sd, const char* sy) {
    return std::string(om) + "\r" + od + "\r" + oy + "\r" + sm + "\r" + sd + "\r" + sy + "\r";
}

const date_case date_cases[] = {
    {"feb_29_in_any_year", dates("02", "29", "93", "03", "01", "93"), {}, {2, 29, 93, 3, 1, 93}},
    {"feb_30", "02\r30\rx29\r93\r03\r01\r93\r", {"Invalid Day"}, {2, 29, 93, 3, 1, 93}},
    {"apr_31", "04\r31\rx30\r93\r05\r01\r93\r", {"Invalid Day"}, {4, 30, 93, 5, 1, 93}},
    {"month_00_and_13", "00\rx13\rx01\r01\r93\r02\r01\r93\r", {"Invalid Month", "Invalid Month"}, {1, 1, 93, 2, 1, 93}},
    {"day_00", "01\r00\rx05\r93\r02\r01\r93\r", {"Invalid Day"}, {1, 5, 93, 2, 1, 93}},
    {"ship_day_00_and_32", "01\r05\r93\r03\r00\rx32\rx31\r93\r", {"Invalid Day", "Invalid Day"}, {1, 5, 93, 3, 31, 93}},
    {"earlier_month_later_year", dates("12", "15", "93", "01", "10", "94"), {}, {12, 15, 93, 1, 10, 94}},
    {"earlier_month_same_year_starts_over",
     dates("12", "15", "93", "01", "10", "93") + "x" + dates("12", "15", "93", "01", "10", "94"),
     {"Ship Date Precedes Order Date"},
     {12, 15, 93, 1, 10, 94}},
    {"same_month_earlier_day",
     "06\r15\r93\r06\r10\rx15\r94\r",
     {"Ship Day Precedes Order Day"},
     {6, 15, 93, 6, 15, 94}},
    {"same_date", dates("06", "15", "93", "06", "15", "93"), {}, {6, 15, 93, 6, 15, 93}},
    {"later_month", dates("06", "15", "93", "07", "01", "93"), {}, {6, 15, 93, 7, 1, 93}},
    {"later_month_earlier_year",
     "06\r15\r93\r07\r01\r92\rx93\r",
     {"Ship Year Precedes Order Year"},
     {6, 15, 93, 7, 1, 93}},
    {"same_month_earlier_year",
     "06\r15\r93\r06\r20\r92\rx93\r",
     {"Ship Year Precedes Order Year"},
     {6, 15, 93, 6, 20, 93}},
    {"no_century", "06\r15\r99\r07\r01\r00\rx99\r", {"Ship Year Precedes Order Year"}, {6, 15, 99, 7, 1, 99}},
    {"tab_not_taken_on_ship_year", "06\t15\t93\t07\t01\t93\t\r", {}, {6, 15, 93, 7, 1, 93}},
    {"third_digit_and_short_entry_ignored", "1\r23\r15\r93\r07\r01\r94\r", {}, {12, 15, 93, 7, 1, 94}},
    {"escape_abandons", "06\r15\r" + esc, {}, {0, 0, 0, 0, 0, 0}},
};

void PrintTo(const date_case& c, std::ostream* os) { *os << c.name; }

class date_rules : public entry_menu_screen, public ::testing::WithParamInterface<date_case> {};

TEST_P(date_rules, through_the_posting_data_screen) {
    const date_case& c = GetParam();
    type_noting("BOB\r" + c.keys);
    int result = -1;
    ASSERT_TRUE(run_screen([&] { result = order_control(); }, ""));
    EXPECT_EQ(noted_messages(), c.messages);
    const bool completed = c.dates[0] != 0;
    EXPECT_EQ(result, completed ? 1 : 0);
    EXPECT_STREQ(po[0].originate, completed ? "BOB" : "");
    const int got[6] = {po[0].omon, po[0].oday, po[0].oyear, po[0].smon, po[0].sday, po[0].syear};
    EXPECT_EQ(std::vector<int>(got, got + 6), std::vector<int>(c.dates, c.dates + 6));
    EXPECT_EQ(keys_left(), 0u);
}

INSTANTIATE_TEST_SUITE_P(cases, date_rules, ::testing::ValuesIn(date_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(entry_menu_screen, draws_the_entry_fields_and_takes_ordered_by_in_capitals) {
    at_key([] {
        EXPECT_EQ(text_at(26, 6, 29), "Input Data To Post With Items");
        EXPECT_EQ(fg_at(26, 6), 9);
        EXPECT_EQ(text_at(1, 10, 11), "Ordered By:");
        EXPECT_EQ(text_at(30, 10, 21), "Order Date ==>   /  /");
        EXPECT_EQ(text_at(55, 10, 18), "Ship By ==>   /  /");
        for (int column : {13, 27, 45, 46, 48, 51, 67, 70, 73, 74}) EXPECT_EQ(bg_at(column, 10), 1) << column;
        EXPECT_EQ(bg_at(28, 10), 0);
        EXPECT_EQ(text_at(10, 22, 14), "ALL ENTRIES AR");
    });
    // Digits and marks are not taken, a fifteenth character is not taken, SHIFT+TAB is not
    // taken in the first field.
    type("ann 1!lee" + shift_tab + "abcdefghij");
    at_key([] {
        EXPECT_EQ(text_at(13, 10, 15), "ANN LEEABCDEFG ");
        EXPECT_EQ(wherex(), 27);
    });
    type("\r");
    type(dates("07", "04", "93", "08", "01", "93"));
    ASSERT_TRUE(run_screen([] { EXPECT_EQ(order_control(), 1); }, ""));
    EXPECT_STREQ(po[0].originate, "ANN LEEABCDEFG");
}

TEST_F(entry_menu_screen, going_back_to_the_order_month_blanks_all_date_fields) {
    type("BOB\r06\r15\r93\r07\r01");
    // Back from the ship day to the ship month keeps the order date as typed.
    type(shift_tab);
    at_key([] { EXPECT_EQ(text_at(45, 10, 8), "06/15/93"); });
    type("07\r01\r");
    // Back field by field from the ship year to the order day: the order month still shows.
    type(shift_tab + shift_tab + shift_tab + shift_tab);
    at_key([] { EXPECT_EQ(text_at(45, 10, 2), "06"); });
    // Into the order month: all six blocks blanked.
    type(shift_tab);
    at_key([] {
        EXPECT_EQ(text_at(45, 10, 8), "  /  /  ");
        EXPECT_EQ(text_at(67, 10, 8), "  /  /  ");
    });
    // SHIFT+TAB from the order month returns to Ordered By, which starts from its first cell.
    type(shift_tab + "TOM\r" + dates("05", "05", "95", "05", "06", "95"));
    ASSERT_TRUE(run_screen([] { EXPECT_EQ(order_control(), 1); }, ""));
    EXPECT_STREQ(po[0].originate, "TOM");
    EXPECT_EQ(+po[0].omon, 5);
    EXPECT_EQ(+po[0].sday, 6);
}

TEST_F(entry_menu_screen, posting_data_kept_with_n_opens_the_item_screen) {
    enter_posting_data();
    type("1");
    at_key([] {
        EXPECT_EQ(text_at(23, 6, 34), "Do You Wish To Change Posting Data");
        EXPECT_EQ(fg_at(23, 6), 9);
        EXPECT_EQ(text_at(22, 11, 28), "          (Y)es or (N)o     ");
        EXPECT_EQ(row_text(10), "");
        EXPECT_EQ(row_text(24), "");
        EXPECT_EQ(wherex(), 42);
        EXPECT_EQ(wherey(), 11);
    });
    // Keys other than Y and N are ignored; N opens the items with the same posting data.
    type("qN");
    at_key([] {
        EXPECT_EQ(text_at(1, 4, 15), "Ordered By: BOB");
        EXPECT_EQ(text_at(30, 4, 21), "Order Date ==> 7/4/93");
        EXPECT_EQ(text_at(55, 4, 18), "Ship By ==> 8/1/93");
    });
    type(esc);
    ASSERT_TRUE(run_screen([] { entry_menu(); }, esc));
    EXPECT_STREQ(po[0].originate, "BOB");
}

TEST_F(entry_menu_screen, posting_data_changed_with_y) {
    enter_posting_data();
    type("1y");
    at_key([] { EXPECT_EQ(text_at(26, 6, 29), "Input Data To Post With Items"); });
    type("SUE\r" + dates("09", "09", "94", "10", "10", "94"));
    type(esc);  // the item screen's mode prompt
    ASSERT_TRUE(run_screen([] { entry_menu(); }, esc));
    EXPECT_STREQ(po[0].originate, "SUE");
    EXPECT_EQ(+po[0].omon, 9);
    EXPECT_EQ(+po[0].syear, 94);
}

TEST_F(entry_menu_screen, posting_data_abandoned_after_y_blocks_generation) {
    enter_posting_data();
    entered_items = 1;
    type_noting("1Y" + esc + "2x" + esc);
    ASSERT_TRUE(run_screen([] { entry_menu(); }, ""));
    EXPECT_EQ(+po[0].originate[0], 0);
    EXPECT_EQ(noted_messages(), std::vector<std::string>{"You Must First Enter Posting Data"});
}

}  // namespace
}  // namespace qv::test
