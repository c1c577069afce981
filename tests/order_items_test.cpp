// The "ENTER ORDER ITEMS" screen: items added, deleted, edited and viewed by position, the
// checks of the vendor item code, the quantity field and the two look-up lists.
#include "ordering/order_items.h"

#include <cstdio>
#include <cstring>

#include "store/globals.h"
#include "tests/ordering_fixtures.h"

namespace qv::test {
namespace {

class order_items : public data_root {
  protected:
    void SetUp() override {
        data_root::SetUp();
        write_file("data/categor.dat", bytes_of(make_category("HW")) + bytes_of(make_category("TL", "TOOLS")));
        write_file("data/invitems.dat", bytes_of_all(products));
        restart();
        std::strcpy(po[0].originate, "BOB");
    }
    void TearDown() override {
        noted_messages().clear();
        data_root::TearDown();
    }
    void pending(const std::vector<ordered>& items) {
        write_file("data/orderitm.dat", bytes_of_all(items));
        restart();
        std::strcpy(po[0].originate, "BOB");
    }
    // Runs the screen with the keys (x answers message boxes), then ESC at the mode prompt.
    void run(const std::string& keys) {
        type_noting(keys + esc);
        ASSERT_TRUE(run_screen(order, ""));
        EXPECT_EQ(keys_left(), 0u);
    }
    std::string pending_bytes() { return file_bytes("data/orderitm.dat"); }

    const std::vector<inventory> products = {
        make_product("A100", "ACME SUPPLY CO", 2.5f, 1, "HW", "HAMMER"),
        make_product("B200", "BOLT", 1.25f, 2, "HW", "NAILS"),
        make_product("C300", "COG", 4.0f, 0, "TL", "SAW"),
        make_product("D400", "ACME SUPPLY CO", 9.5f, 1, "TL", "DRILL"),
    };
};

using messages = std::vector<std::string>;

TEST_F(order_items, draws_the_screen) {
    po[0].omon = 7;
    po[0].oday = 4;
    po[0].oyear = 93;
    at_key([] {
        EXPECT_EQ(text_at(1, 2, 6), "Mode :");
        EXPECT_EQ(fg_at(1, 2), 14);
        EXPECT_EQ(text_at(11, 2, 39), "A = Add, D = Delete, E = Edit, V = View");
        EXPECT_EQ(text_at(1, 5, 12), "Enter Item #");
        EXPECT_EQ(text_at(27, 5, 49), "Press ~ For Lookup While On Category Or Item Code");
        EXPECT_EQ(text_at(33, 10, 14), "LOOK-UP WINDOW");
        EXPECT_EQ(fg_at(1, 10), 14);
        EXPECT_EQ(text_at(1, 4, 15), "Ordered By: BOB");
        EXPECT_EQ(fg_at(1, 4), 2);
        EXPECT_EQ(text_at(30, 4, 21), "Order Date ==> 7/4/93");
        EXPECT_EQ(text_at(1, 6, 16), "Category Code : ");
        EXPECT_EQ(text_at(1, 7, 19), "Vendor Item Code : ");
        EXPECT_EQ(text_at(1, 8, 19), "Quantity To Order :");
        for (auto [column, row] :
             {std::pair{8, 2}, {14, 5}, {16, 5}, {17, 6}, {18, 6}, {20, 7}, {34, 7}, {21, 8}, {24, 8}})
            EXPECT_EQ(bg_at(column, row), 1) << column << "," << row;
        EXPECT_EQ(bg_at(35, 7), 0);
        EXPECT_EQ(bg_at(25, 8), 0);
    });
    run("");
}

TEST_F(order_items, added_items_take_the_next_numbers_and_a_delete_renumbers) {
    type_noting("A\r");
    at_key([] { EXPECT_EQ(text_at(14, 5, 3), "1  "); });
    // Lower case and trailing blanks: looked up and stored in capitals without them.
    std::string keys = "hw\ra100  \r5\rx";
    keys += "HW\rD400\r0\rx";  // another category's product: stored with the typed category
    keys += "TL\rB200\rY";     // priority 2: the question, then the override
    keys += "x7\rx" + esc + "x" + esc;
    type_noting(keys);
    ASSERT_TRUE(run_screen(order, ""));
    EXPECT_EQ(noted_messages(), (messages{"Item Placed For Order", "Item Placed For Order", "Priority Overridden",
                                          "Item Placed For Order", "Item NOT Placed For Order"}));
    EXPECT_EQ(pending_bytes(),
              bytes_of(make_item("A100", 5)) + bytes_of(make_item("D400", 0)) + bytes_of(make_item("B200", 7, "TL")));
    EXPECT_EQ(entered_items, 3);

    // Item 2 deleted: the former item 3 is item 2.
    noted_messages().clear();
    type_noting("D\r2\r");
    at_key([] { EXPECT_EQ(text_at(22, 15, 36), "  Delete Ordered Item?  (Y) or (N)  "); });
    run("Yx2\rnx" + esc + "V\r2\rx" + esc);
    EXPECT_EQ(noted_messages(), (messages{"Ordered Item Deleted", "Ordered Item NOT Deleted"}));
    EXPECT_EQ(pending_bytes(), bytes_of(make_item("A100", 5)) + bytes_of(make_item("B200", 7, "TL")));
    EXPECT_EQ(entered_items, 2);
    EXPECT_TRUE(std::filesystem::exists(path("data/sysmaint.tmp")));
}

TEST_F(order_items, view_shows_the_item_with_its_product) {
    pending({make_item("A100", 5), make_item("B200", 12, "TL")});
    type_noting("V\r2\r");
    at_key([] {
        EXPECT_EQ(text_at(17, 6, 2), "TL");
        EXPECT_EQ(text_at(20, 7, 15), "B200           ");
        EXPECT_EQ(text_at(21, 8, 4), "12  ");
        EXPECT_EQ(text_at(21, 6, 4), "BOLT");
        EXPECT_EQ(fg_at(21, 6), 14);
        EXPECT_EQ(bg_at(21, 6), 0);
        EXPECT_EQ(text_at(37, 7, 5), "NAILS");
        EXPECT_EQ(text_at(26, 8, 6), "$1.250");
        EXPECT_EQ(text_at(27, 23, 25), "PRESS ANY KEY TO CONTINUE");
    });
    type("x");
    at_key([] {
        EXPECT_EQ(text_at(17, 6, 30), std::string(30, ' '));
        EXPECT_EQ(text_at(26, 8, 6), "      ");
    });
    run(esc);
}

TEST_F(order_items, an_item_whose_product_is_gone_shows_blank_product_columns) {
    pending({make_item("GONE", 4)});
    type_noting("V\r1\r");
    at_key([] {
        EXPECT_EQ(text_at(20, 7, 4), "GONE");
        EXPECT_EQ(text_at(21, 8, 1), "4");
        EXPECT_EQ(text_at(21, 6, 40), std::string(40, ' '));
        EXPECT_EQ(text_at(26, 8, 13), std::string(13, ' '));
    });
    type_noting("x~");
    at_key([] {
        EXPECT_EQ(text_at(1, 11, 10), "  1 : HW  ");
        EXPECT_EQ(text_at(11, 11, 37), std::string(37, ' '));
        EXPECT_EQ(text_at(48, 11, 32), "QTY ==>    4                    ");
    });
    run(esc);
}

TEST_F(order_items, item_numbers_outside_the_list_do_not_exist) {
    // With no items every number is refused; with two, 0 and 3 are.
    run("V\r1\rx" + esc + "D\r5\rx" + esc);
    pending({make_item("A100", 5), make_item("B200", 12)});
    run("E\r0\rx3\rx" + esc + "x");
    EXPECT_EQ(noted_messages(), (messages{"Entry Does NOT Exist", "Entry Does NOT Exist", "Entry Does NOT Exist",
                                          "Entry Does NOT Exist", "Item NOT Changed"}));
}

TEST_F(order_items, the_category_must_exist_and_lists_in_the_window) {
    type_noting("A\r~");
    at_key([] {
        EXPECT_EQ(text_at(1, 11, 12), "HW  HARDWARE");
        EXPECT_EQ(text_at(1, 12, 9), "TL  TOOLS");
    });
    run("ZZ\rxtl\rc300\ryx2\rx" + esc + "x");
    EXPECT_EQ(noted_messages(), (messages{"Category Does NOT Exist", "Priority Overridden", "Item Placed For Order",
                                          "Item NOT Placed For Order"}));
    EXPECT_EQ(pending_bytes(), bytes_of(make_item("C300", 2, "TL")));
}

TEST_F(order_items, the_code_checks_in_their_order) {
    // GONE is pending but has no product: both refusals, then back to the category.
    pending({make_item("A100", 5), make_item("GONE", 1)});
    std::string keys = "A\rHW\rzzz\rx";  // unknown: typed again
    keys += "gone\rxx";                  // unknown and pending: back to the category
    keys += "HW\ra100\rx";               // pending: back to the category
    keys += "HW\rc300\r";                // priority 0: the question; N gives an empty code field
    type_noting(keys);
    at_key([] { EXPECT_EQ(text_at(16, 15, 41), "  Override Product Priority  (Y) or (N)  "); });
    type_noting("qn");
    at_key([] {
        EXPECT_EQ(text_at(16, 15, 41), std::string(41, ' '));
        EXPECT_EQ(wherex(), 20);
        EXPECT_EQ(wherey(), 7);
    });
    run("b200\ry" + std::string("x3\rx") + esc + "x");
    EXPECT_EQ(noted_messages(),
              (messages{"Item NOT Found", "Item NOT Found", "Item Already Ordered", "Item Already Ordered",
                        "Priority Overridden", "Item Placed For Order", "Item NOT Placed For Order"}));
    EXPECT_EQ(pending_bytes().substr(42), bytes_of(make_item("B200", 3)));
}

TEST_F(order_items, shift_tab_goes_back_and_the_quantity_takes_four_digits) {
    std::string keys = "A\rHW\rB2" + shift_tab;  // the code ends at the cursor, back to the category
    keys += "TL\rA100\r" + shift_tab;            // from the quantity back to the code
    keys += "d400\r12a345" + bs + "9\rx";        // a fifth digit and a letter are not taken
    run(keys + esc + "x");
    EXPECT_EQ(pending_bytes(), bytes_of(make_item("D400", 1239, "TL")));
}

TEST_F(order_items, edit_keeps_the_stored_code_and_quantity_on_empty_fields) {
    pending({make_item("A100", 5), make_item("B200", 12)});
    // Item 1: new category, code kept, quantity kept.
    std::string keys = "E\r1\rTL\r\r\rx";
    // Item 2: a new code, then the quantity kept.
    keys += "2\rHW\rD400\r\rx";
    // Item 1's own code typed again is pending; ESC then abandons.
    keys += "1\rHW\rA100\rxHW\r" + esc + "x";
    run(keys);
    EXPECT_EQ(noted_messages(), (messages{"Item Changed", "Item Changed", "Item Already Ordered", "Item NOT Changed"}));
    EXPECT_EQ(pending_bytes(), bytes_of(make_item("A100", 5, "TL")) + bytes_of(make_item("D400", 12)));
    EXPECT_EQ(entered_items, 2);
}

TEST_F(order_items, edit_shows_the_stored_item_again_after_going_back) {
    pending({make_item("A100", 5)});
    type_noting("E\r1\r");
    at_key([] { EXPECT_EQ(text_at(20, 7, 4), "A100"); });
    // Back from the code to the category starts a new pass, showing the stored item again.
    type_noting("HW\rxy" + bs + bs + shift_tab);
    at_key([] {
        EXPECT_EQ(text_at(20, 7, 4), "A100");
        EXPECT_EQ(text_at(37, 7, 6), "HAMMER");
    });
    // From the quantity with nothing typed: back to the code, keeping the quantity.
    type_noting("HW\rB200\ryx" + shift_tab + "b200\ryx\rx");
    run(esc + "x");
    EXPECT_EQ(pending_bytes(), bytes_of(make_item("B200", 5)));
}

TEST_F(order_items, item_list_pages_ten_rows_from_row_11) {
    std::vector<ordered> many;
    for (int i = 0; i < 12; ++i) many.push_back(make_item(i % 2 ? "B200" : "A100", i + 1));
    pending(many);
    type_noting("V\r~");
    at_key([] {
        EXPECT_EQ(text_at(1, 11, 18), "  1 : HW  HAMMER  ");
        EXPECT_EQ(text_at(48, 11, 13), "QTY ==>    1 ");
        EXPECT_EQ(text_at(61, 11, 15), "ACME SUP $2.500");
        EXPECT_EQ(text_at(1, 12, 17), "  2 : HW  NAILS  ");
        EXPECT_EQ(text_at(61, 12, 15), "BOLT     $1.250");
        EXPECT_EQ(fg_at(1, 11), 15);
        EXPECT_EQ(text_at(1, 20, 6), " 10 : ");
        EXPECT_EQ(text_at(27, 23, 25), "PRESS ANY KEY TO CONTINUE");
    });
    type("x");
    // The last page ends the list at once and the item number is typed from its first cell.
    at_key([] {
        EXPECT_EQ(text_at(1, 11, 6), " 11 : ");
        EXPECT_EQ(text_at(1, 12, 6), " 12 : ");
        EXPECT_EQ(row_text(13), "");
        EXPECT_EQ(wherex(), 14);
        EXPECT_EQ(wherey(), 5);
    });
    run(esc);
}

TEST_F(order_items, product_list_shows_the_category_in_pages) {
    std::vector<inventory> catalogue = products;
    for (int i = 0; i < 23; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "P%02d", i);
        catalogue.push_back(make_product(code, "ZED", 1.5f, 3, "PL", "PLANK"));
    }
    write_file("data/invitems.dat", bytes_of_all(catalogue));
    write_file("data/categor.dat",
               bytes_of(make_category("HW")) + bytes_of(make_category("PL")) + bytes_of(make_category("EM", "EMPTY")));
    restart();
    std::strcpy(po[0].originate, "BOB");
    type_noting("A\rHW\r~");
    at_key([] {
        EXPECT_EQ(text_at(1, 11, 6), "A100  ");
        EXPECT_EQ(text_at(18, 11, 8), "HAMMER  ");
        EXPECT_EQ(text_at(54, 11, 24), "ACME SUP 1  EA     2.500");
        EXPECT_EQ(text_at(54, 12, 24), "BOLT     2  EA     1.250");
        EXPECT_EQ(row_text(13), "");
        EXPECT_EQ(wherex(), 20);
    });
    type_noting(shift_tab + "PL\r~");
    at_key([] { EXPECT_EQ(text_at(1, 20, 3), "P09"); });
    type("x");
    at_key([] { EXPECT_EQ(text_at(1, 20, 3), "P19"); });
    type("x");
    at_key([] {
        EXPECT_EQ(text_at(1, 13, 3), "P22");
        EXPECT_EQ(row_text(14), "");
    });
    // A category without products leaves the window blank.
    type_noting(shift_tab + "EM\r~");
    at_key([] { EXPECT_EQ(row_text(11), ""); });
    run(esc + "x");
}

}  // namespace
}  // namespace qv::test
