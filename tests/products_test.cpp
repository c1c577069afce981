// The product screen: its modes through the real screen, the field rules, the code list,
// and the refusal to delete a product that is on order.
#include <string>
#include <vector>

#include "master/products.h"
#include "store/globals.h"
#include "store/paths.h"
#include "tests/master_steps.h"

namespace qv::test {
namespace {

// The two products differ in category, vendor and code, so a record picked by the wrong one of
// them shows up in the result. They must stay above the case tables, which copy them: objects in
// one source file are initialised in the order they are defined.
const inventory hammer = product_rec("AA", "ACME SUPPLY", "X1", 1, "HAMMER", "EA", 12.5f, 10, 20);
const inventory paper = product_rec("CC", "BOLT CO", "Y7", 2, "COPY PAPER", "BOX", 3.25f, 5, 50);

// Builds the expected INVITEMS.DAT as the records' bytes one after another, with nothing between
// them. Comparing it with the file therefore checks the order and number of the records as well as
// their values.
std::string products_bytes(const std::vector<inventory>& records) {
    std::string out;
    for (const inventory& p : records) out += bytes_of(p);
    return out;
}

// Gives every test two categories, two vendors and one product for each pair. A test changes files
// with write_file or with_products, queues keys and checks, and then calls run, which plays the
// whole queue.
class product_screen : public data_root {
  protected:
    // The categories and vendors are written before with_products because that call ends in
    // restart(), after which the program works from the new files.
    void SetUp() override {
        data_root::SetUp();
        write_file(categor_dat, bytes_of(cat_rec("AA", "TOOLS")) + bytes_of(cat_rec("CC", "PAPER")));
        write_file(vendor_dat, bytes_of(vendor_rec("ACME SUPPLY")) + bytes_of(vendor_rec("BOLT CO")));
        with_products({hammer, paper});
    }
    // Both files are replaced, so orders left by an earlier call are gone unless they are passed
    // again. The restart comes last so that the program starts from the new contents.
    void with_products(const std::vector<inventory>& records, const std::string& orders = "") {
        write_file(invitems_dat, products_bytes(records));
        write_file(orderitm_dat, orders);
        restart();
    }
    std::string products_file() const { return file_bytes(invitems_dat); }
    // Plays the script after whatever is already queued, so a test can queue keys and checks first
    // and finish with run. No key may be left over: a screen that returns too early fails here
    // even if the file is right. A failed ASSERT_TRUE leaves only this helper, and the calling
    // test goes on.
    void run(const std::vector<std::string>& script) {
        queue(script);
        ASSERT_TRUE(run_screen(product, ""));
        EXPECT_EQ(keys_left(), 0u);
    }
};

// The keys of one field each, ENTER after every one.
std::string fields(const std::vector<std::string>& values) {
    // The values are joined into one string with ENTER after each: {"aa", "x1"} becomes
    // "aa\rx1\r". An empty value is a bare ENTER.
    std::string out;
    for (const std::string& v : values) out += v + "\r";
    return out;
}

TEST_F(product_screen, draws_the_layout) {
    at_key([] {
        EXPECT_EQ(text_at(30, 1, 19), "PRODUCT MAINTENANCE");
        EXPECT_EQ(video_attr(30, 1), make_attr(4, 7));
        const struct {
            int column, row;
            const char* text;
            int colour;
        } texts[] = {
            {1, 2, "MODE :", 14},
            {11, 2, "A = Add, D = Delete, E = Edit, V = View", 14},
            {22, 9, "Enter 1 - 9, 1 Indicates Vendor With Highest Priority", 14},
            {21, 6, "Press ~ For A List Of Valid Categories", 14},
            {60, 7, "Press ~ For Listing", 14},
            {37, 8, "Press ~ For Listing Of Valid Codes", 14},
            {33, 14, "LOOK-UP WINDOW", 14},
            {1, 6, "Category Code :", 2},
            {1, 7, "Vendor Supplying This Product :", 2},
            {1, 8, "Vendor Item Code :", 2},
            {1, 9, "Vendor Priority :", 2},
            {1, 11, "Product Description :", 2},
            {1, 12, "Unit Of Measure :", 2},
            {1, 13, "Unit Price :", 2},
            {26, 13, "Reorder Point :", 2},
            {52, 13, "Reorder Quantity :", 2},
        };
        for (const auto& t : texts) {
            EXPECT_EQ(text_at(t.column, t.row, static_cast<int>(std::strlen(t.text))), t.text);
            EXPECT_EQ(video_attr(t.column, t.row), make_attr(t.colour, 0)) << t.text;
        }
        // The cast is needed because 176 doesn't fit a signed char; without it the cell could
        // compare as a negative number.
        EXPECT_EQ(static_cast<unsigned char>(text_at(1, 14, 1)[0]), 176);
        EXPECT_EQ(static_cast<unsigned char>(text_at(80, 21, 1)[0]), 176);
        const struct {
            int column, row, length;
        } blocks[] = {{8, 2, 1},    {17, 6, 2},  {20, 8, 15}, {33, 7, 25}, {19, 9, 1},
                      {23, 11, 34}, {19, 12, 5}, {14, 13, 7}, {42, 13, 4}, {71, 13, 4}};
        // Each block is checked cell by cell together with its neighbours on both sides, so one
        // that is a cell too long or too short fails. For {17, 6, 2}, columns 17 and 18 must have
        // background 1, and columns 16 and 19 background 0.
        for (const auto& b : blocks) {
            EXPECT_EQ(bg_at(b.column - 1, b.row), 0) << b.column << "," << b.row;
            for (int c = b.column; c < b.column + b.length; ++c) EXPECT_EQ(bg_at(c, b.row), 1) << c << "," << b.row;
            EXPECT_EQ(bg_at(b.column + b.length, b.row), 0) << b.column << "," << b.row;
        }
        EXPECT_EQ(text_at(10, 22, 11), "ALL ENTRIES");
        EXPECT_EQ(text_at(1, 24, 4), " TAB");
    });
    // A single Esc at the mode prompt ends the screen, which is why the longer scripts end in one
    // as well.
    run({esc});
}

// One script with the product file it must leave behind. The orders come last and have a default,
// so a case that needs no pending order can leave them out.
struct mode_case {
    const char* name;
    std::vector<std::string> script;
    std::vector<inventory> after;
    std::string orders = "";
};

// The fixture is already a test class, so the parameter is added through WithParamInterface;
// GetParam() then gives the current case.
class product_modes : public product_screen, public ::testing::WithParamInterface<mode_case> {};

TEST_P(product_modes, messages_and_file) {
    // The files are written again here because the case's orders are not known to SetUp, which has
    // already written the products without any.
    with_products({hammer, paper}, GetParam().orders);
    run(GetParam().script);
    EXPECT_EQ(products_file(), products_bytes(GetParam().after));
}

const std::string add_end = "";
// Entries that begin with "!" are the messages expected at that point, and the "x" after each one
// dismisses it. Add and edit begin another round after a save, so their scripts need an Esc, the
// "NOT" message and its "x", and then a last Esc at the mode prompt. Delete and view leave with
// two plain Escs. In edit_keeps_the_stored_category_and_supplier, X1 is typed under CC and BOLT CO
// but finds the hammer by code alone; five ENTERs keep its values, 99 becomes the reorder
// quantity, and the record keeps AA and ACME SUPPLY.
const mode_case mode_cases[] = {
    {"add_appends",
     {"a\r", fields({"cc", "bolt co", "z9", "0", "a4 pad", "pk", "1.75", "3", "12"}), "!Product Added", "x", esc,
      "!Product NOT Added", "x", esc},
     {hammer, paper, product_rec("CC", "BOLT CO", "Z9", 0, "A4 PAD", "PK", 1.75f, 3, 12)}},
    {"add_refuses_a_missing_category",
     {"a\r", "zz\r", "!Category Does NOT Exist", "x", esc, "!Product NOT Added", "x", esc},
     {hammer, paper}},
    {"add_refuses_a_missing_vendor",
     {"a\r", "aa\r", "nobody\r", "!Vendor Does NOT Exist", "x", esc, "!Product NOT Added", "x", esc},
     {hammer, paper}},
    {"add_supplier_keeps_its_trailing_blank",
     {"a\r", "aa\r", "bolt co \r", "!Vendor Does NOT Exist", "x", esc, "!Product NOT Added", "x", esc},
     {hammer, paper}},
    {"add_refuses_a_code_of_another_category_and_vendor",
     {"a\r", "cc\r", "bolt co\r", "x1\r", "!Vendor Product Code Exists", "x",
      fields({"x2", "1", "nails", "box", "4", "1", "2"}), "!Product Added", "x", esc, "!Product NOT Added", "x", esc},
     {hammer, paper, product_rec("CC", "BOLT CO", "X2", 1, "NAILS", "BOX", 4.0f, 1, 2)}},
    {"add_escape_in_the_last_field",
     {"a\r", fields({"aa", "acme supply", "n1", "1", "x", "x", "1", "1"}), "5", esc, "!Product NOT Added", "x", esc},
     {hammer, paper}},
    {"delete_refuses_a_missing_code",
     {"d\r", fields({"aa", "acme supply", "q1"}), "!Item NOT Found", "x", esc, esc},
     {hammer, paper}},
    {"delete_declined",
     {"d\r", fields({"aa", "acme supply", "x1"}), "n", "!Product NOT Deleted", "x", esc, esc},
     {hammer, paper}},
    {"delete_confirmed", {"d\r", fields({"aa", "acme supply", "x1"}), "y", "!Product Deleted", "x", esc, esc}, {paper}},
    {"delete_refused_while_on_order",
     {"d\r", fields({"cc", "bolt co", "y7"}), "!An Order Is Pending For This Product", "x",
      "!Finish PO Processing, Or Delete From Order", "x", esc, esc},
     {hammer, paper},
     bytes_of(ordered_rec("AA", 3, "X9")) + bytes_of(ordered_rec("CC", 4, "Y7"))},
    {"delete_of_a_product_not_on_order",
     {"d\r", fields({"aa", "acme supply", "x1"}), "Y", "!Product Deleted", "x", esc, esc},
     {paper},
     bytes_of(ordered_rec("CC", 4, "Y7"))},
    {"edit_changes_the_values",
     {"e\r", fields({"aa", "acme supply", "x1", "3", "claw hammer", "each", "13.99", "15", "25"}), "!Product Changed",
      "x", esc, "!Product NOT Changed", "x", esc},
     {product_rec("AA", "ACME SUPPLY", "X1", 3, "CLAW HAMMER", "EACH", 13.99f, 15, 25), paper}},
    {"edit_enter_everywhere_rewrites_unchanged",
     {"e\r", fields({"aa", "acme supply", "x1"}), "\r\r\r\r\r\r", "!Product Changed", "x", esc, "!Product NOT Changed",
      "x", esc},
     {hammer, paper}},
    {"edit_typed_and_erased_everywhere_keeps_the_values",
     {"e\r", fields({"aa", "acme supply", "x1"}), "5" + bs + "\r", "ab" + bs + bs + "\r", "c" + bs + "\t",
      "1." + bs + bs + "\r", "2" + bs + "\r", "3" + bs + "\r", "!Product Changed", "x", esc, "!Product NOT Changed",
      "x", esc},
     {hammer, paper}},
    {"edit_keeps_the_stored_category_and_supplier",
     {"e\r", fields({"cc", "bolt co", "x1"}), "\r\r\r\r\r", "99\r", "!Product Changed", "x", esc,
      "!Product NOT Changed", "x", esc},
     {product_rec("AA", "ACME SUPPLY", "X1", 1, "HAMMER", "EA", 12.5f, 10, 99), paper}},
    {"edit_escape_changes_nothing",
     {"e\r", fields({"aa", "acme supply", "x1", "5"}), "new", esc, "!Product NOT Changed", "x", esc},
     {hammer, paper}},
    {"edit_refuses_a_missing_code",
     {"e\r", fields({"aa", "acme supply", "x7"}), "!Item NOT Found", "x", esc, "!Product NOT Changed", "x", esc},
     {hammer, paper}},
    {"view_refuses_a_missing_code",
     {"v\r", fields({"aa", "acme supply", "x7"}), "!Item NOT Found", "x", esc, esc},
     {hammer, paper}},
    {"view_escape_in_the_category", {"v\r", "a", esc, esc}, {hammer, paper}},
};

// The case's name becomes part of the test's name, so googletest needs it to be unique within the
// table and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(table, product_modes, ::testing::ValuesIn(mode_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The twin shares the code X1 with the hammer but has another category and vendor. The test shows
// that codes are looked up without regard to either, and that edit and delete act on every record
// with the code.
TEST_F(product_screen, a_code_stored_twice_is_edited_twice_and_deleted_twice) {
    const inventory twin = product_rec("CC", "BOLT CO", "X1", 4, "TWIN", "EA", 1.0f, 1, 1);
    with_products({hammer, paper, twin});
    // The typed category and vendor are the twin's, yet the hammer is shown because it comes first
    // in the file.
    queue({"v\r", fields({"cc", "bolt co", "x1"})});
    at_key([] { EXPECT_EQ(text_at(23, 11, 6), "HAMMER"); });  // the first in file order
    run({"x", esc, esc});

    run({"e\r", fields({"aa", "acme supply", "x1", "7"}), "\r\r\r\r\r", "!Product Changed", "x", esc,
         "!Product NOT Changed", "x", esc});
    inventory edited = hammer;
    edited.priority = 7;
    // Both X1 records end up as the edited hammer, so the twin's own category, vendor, description
    // and price are overwritten. Paper keeps its place between them.
    EXPECT_EQ(products_file(), products_bytes({edited, paper, edited}));

    // One confirmation removes both copies, and the record between them moves to the front of the
    // file.
    run({"d\r", fields({"aa", "acme supply", "x1"}), "y", "!Product Deleted", "x", esc, esc});
    EXPECT_EQ(products_file(), products_bytes({paper}));
    // Appends still go to the end.
    run({"a\r", fields({"aa", "acme supply", "x1", "1", "hammer", "ea", "12.5", "10", "20"}), "!Product Added", "x",
         esc, "!Product NOT Added", "x", esc});
    EXPECT_EQ(products_file(), products_bytes({paper, hammer}));
}

// The check is queued between the code and the answer, so it sees the product while the question
// is still open.
TEST_F(product_screen, delete_shows_the_product_and_asks) {
    queue({"d\r", fields({"cc", "bolt co", "y7"})});
    at_key([] {
        EXPECT_EQ(text_at(19, 9, 1), "2");
        EXPECT_EQ(text_at(23, 11, 10), "COPY PAPER");
        EXPECT_EQ(text_at(19, 12, 3), "BOX");
        EXPECT_EQ(text_at(14, 13, 4), "3.25");
        EXPECT_EQ(text_at(42, 13, 1), "5");
        EXPECT_EQ(text_at(71, 13, 2), "50");
        EXPECT_EQ(video_attr(71, 13), make_attr(15, 1));
        EXPECT_EQ(text_at(25, 15, 32), "  Delete Product?   (Y) or (N)  ");
        EXPECT_EQ(video_attr(25, 15), make_attr(0, 4));
    });
    // The "x" is neither Y nor N and leaves the question open; the "N" after it is the answer.
    run({"x", "N", "!Product NOT Deleted", "x", esc, esc});
}

// Runs the same deletion twice, first with an order for the code and then without one, to show
// that nothing but the order held it back.
TEST_F(product_screen, a_product_on_order_is_kept_until_the_order_is_gone) {
    with_products({hammer, paper}, bytes_of(ordered_rec("AA", 2, "X1")));
    run({"d\r", fields({"aa", "acme supply", "x1"}), "!An Order Is Pending For This Product", "x",
         "!Finish PO Processing, Or Delete From Order", "x", esc, esc});
    EXPECT_EQ(products_file(), products_bytes({hammer, paper}));
    // Only the orders file is emptied; the products stay as the refused deletion left them. The
    // restart makes the next run begin without the order.
    write_file(orderitm_dat, "");
    restart();
    run({"d\r", fields({"aa", "acme supply", "x1"}), "y", "!Product Deleted", "x", esc, esc});
    EXPECT_EQ(products_file(), products_bytes({paper}));
}

TEST_F(product_screen, view_shows_the_values_in_their_formats) {
    // The price is a whole number below 2 to the 24th, so a float holds it exactly and the two
    // decimals print as 00. The text takes ten cells, columns 14 to 23, while the block ends at
    // column 20. The zero quantity checks that 0 is printed as a digit and not left blank.
    with_products({product_rec("AA", "ACME SUPPLY", "BIG", 9, "PRESS", "EA", 1234567.0f, 9999, 0)});
    queue({"v\r", fields({"aa", "acme supply", "big"})});
    at_key([] {
        EXPECT_EQ(text_at(19, 9, 1), "9");
        EXPECT_EQ(text_at(14, 13, 10), "1234567.00");  // past the seven-cell block
        EXPECT_EQ(text_at(42, 13, 4), "9999");
        EXPECT_EQ(text_at(71, 13, 2), "0 ");
        EXPECT_EQ(text_at(27, 23, 25), "PRESS ANY KEY TO CONTINUE");
    });
    queue({"x"});
    // All ten cells are read, not just the block's seven, because a redraw of the block alone
    // would leave the last three characters of the old price on the screen.
    at_key([] {
        // The next product starts from empty blocks, the price's tail included.
        EXPECT_EQ(text_at(14, 13, 10), std::string(10, ' '));
        EXPECT_EQ(text_at(23, 11, 5), "     ");
        EXPECT_EQ(text_at(17, 6, 2), "  ");
    });
    run({esc, esc});
}

// Pairs what is typed in the code field with the code the saved record must hold; all the other
// fields are the same for every case.
struct code_case {
    const char* name;
    std::string typed;
    const char* stored;
};

class product_code : public product_screen, public ::testing::WithParamInterface<code_case> {};

// Starting with no products, the file must hold just the added record, so its bytes show exactly
// how the code was stored, including any characters after its end.
TEST_P(product_code, stored_as) {
    with_products({});
    run({"a\r", fields({"aa", "acme supply"}), GetParam().typed + "\r", fields({"1", "d", "u", "1", "1", "1"}),
         "!Product Added", "x", esc, "!Product NOT Added", "x", esc});
    EXPECT_EQ(products_file(), bytes_of(product_rec("AA", "ACME SUPPLY", GetParam().stored, 1, "D", "U", 1, 1, 1)));
}

// The field takes 15 characters. In the fourth case "p", "q" and "~" come after the fifteenth
// letter and are ignored, so "~" doesn't open the code list there. In the last case ":" and "@"
// are dropped while "-" and "/" stay, which gives A-1/BC. Blanks alone are accepted and stored as
// an empty code.
const code_case code_cases[] = {
    {"upper_cased_with_its_inner_blank", "abc 12", "ABC 12"},
    {"trailing_blanks_removed", "k9   ", "K9"},
    {"blanks_only_become_the_empty_code", "   ", ""},
    {"fifteen_fill_the_field_more_are_ignored", "abcdefghijklmnopq~", "ABCDEFGHIJKLMNO"},
    {"marks_and_digits_taken_others_not", "a-1/b:c@", "A-1/BC"},
};

INSTANTIATE_TEST_SUITE_P(rules, product_code, ::testing::ValuesIn(code_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The keys start at the priority field, since the category, the vendor and the code P1 are typed
// before them. They are a list so that Shift-Tab can be placed between groups of fields.
struct value_case {
    const char* name;
    std::vector<std::string> keys;  // from the priority field to the save
    inventory stored;
};

class product_values : public product_screen, public ::testing::WithParamInterface<value_case> {};

// The script is put together from three parts: the mode with the first three fields, the case's
// own keys, and the save message with the way out of the next, empty entry.
TEST_P(product_values, stored_as) {
    with_products({});
    std::vector<std::string> script = {"a\r", fields({"aa", "acme supply", "p1"})};
    for (const std::string& k : GetParam().keys) script.push_back(k);
    for (const std::string& k : {std::string("!Product Added"), std::string("x"), esc,
                                 std::string("!Product NOT Added"), std::string("x"), esc})
        script.push_back(k);
    run(script);
    EXPECT_EQ(products_file(), bytes_of(GetParam().stored));
}

// Builds the expected record for the category, vendor and code that every value case types first,
// so that a case lists only the values it is about. Cases that go back and change one of those
// three use product_rec directly.
inventory p1(int priority, const char* desc, const char* unit, float price, int rop, int roq) {
    return product_rec("AA", "ACME SUPPLY", "P1", priority, desc, unit, price, rop, roq);
}

// Some cases by their numbers: "1.2.5" loses its second point and becomes 1.25; in "1.",
// backspace, "7.5" the erased point may be typed again, giving 17.5; "12a345" drops the letter and
// stops at four digits, 1234; "07" stores 0 because the priority takes one digit. A Shift-Tab goes
// back one field: three of them from the priority reach the category, and three from the reorder
// point reach the description. Each field passed on the way forward again is then typed anew.
const value_case value_cases[] = {
    {"price_with_a_fraction", {fields({"1", "d", "u", "12.5", "1", "1"})}, p1(1, "D", "U", 12.5f, 1, 1)},
    {"price_point_alone_is_zero", {fields({"1", "d", "u", ".", "1", "1"})}, p1(1, "D", "U", 0.0f, 1, 1)},
    {"price_second_point_refused", {fields({"1", "d", "u", "1.2.5", "1", "1"})}, p1(1, "D", "U", 1.25f, 1, 1)},
    {"price_point_again_after_backspace",
     {fields({"1", "d", "u", "1." + bs + "7.5", "1", "1"})},
     p1(1, "D", "U", 17.5f, 1, 1)},
    {"price_point_again_in_a_new_entry",
     {fields({"1", "d", "u"}), "3." + shift_tab, fields({"kg", ".5", "1", "1"})},
     p1(1, "D", "KG", 0.5f, 1, 1)},
    {"price_seven_characters_at_most",
     {fields({"1", "d", "u", "123456789", "1", "1"})},
     p1(1, "D", "U", 1234567.0f, 1, 1)},
    {"price_letters_ignored", {fields({"1", "d", "u", "4a-5", "1", "1"})}, p1(1, "D", "U", 45.0f, 1, 1)},
    {"priority_zero_and_one_digit_only", {fields({"07", "d", "u", "1", "1", "1"})}, p1(0, "D", "U", 1, 1, 1)},
    {"priority_letters_ignored", {fields({"x5", "d", "u", "1", "1", "1"})}, p1(5, "D", "U", 1, 1, 1)},
    {"description_and_unit_text_upper_cased",
     {fields({"1", "3/8 in. bolt, zinc", "doz.", "1", "1", "1"})},
     p1(1, "3/8 IN. BOLT, ZINC", "DOZ.", 1, 1, 1)},
    {"unit_five_characters_at_most", {fields({"1", "d", "gallons", "1", "1", "1"})}, p1(1, "D", "GALLO", 1, 1, 1)},
    {"reorder_values_four_digits_letters_ignored",
     {fields({"1", "d", "u", "1", "12a345", "x9999"})},
     p1(1, "D", "U", 1, 1234, 9999)},
    {"shift_tab_from_the_code_back_to_the_category",
     {shift_tab, shift_tab, shift_tab, fields({"cc", "bolt co", "q2", "1", "d", "u", "1", "1", "1"})},
     product_rec("CC", "BOLT CO", "Q2", 1, "D", "U", 1, 1, 1)},
    {"shift_tab_from_the_priority_to_the_code",
     {"4" + shift_tab, fields({"p3", "2", "d", "u", "1", "1", "1"})},
     product_rec("AA", "ACME SUPPLY", "P3", 2, "D", "U", 1, 1, 1)},
    {"shift_tab_back_retakes_each_later_field",
     {fields({"1", "desc", "u", "2"}), shift_tab, shift_tab, shift_tab, fields({"other", "lb", "3", "4", "5"})},
     p1(1, "OTHER", "LB", 3, 4, 5)},
};

INSTANTIATE_TEST_SUITE_P(rules, product_values, ::testing::ValuesIn(value_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike edit, which shows the stored value again, add clears a reorder field that is left with
// Shift-Tab. The typed 34 is dropped, and after that so are the 12 and the 5 in the field before
// it.
TEST_F(product_screen, add_shift_tab_in_the_reorder_fields_zeroes_and_blanks_them) {
    with_products({});
    queue({"a\r", fields({"aa", "acme supply", "p1", "1", "d", "u", "1", "12"}), "34"});
    queue({shift_tab});
    at_key([] {
        // The zero is checked in memory while the entry is still open; the file is compared only
        // once, at the end.
        EXPECT_EQ(prods[0].roq, 0);
        EXPECT_EQ(text_at(71, 13, 4), "    ");
        EXPECT_EQ(text_at(42, 13, 4), "12  ");
        // Column 42 is the reorder point, one field back, and its 12 is still shown. The next
        // Shift-Tab clears that too and moves to the price at column 14.
        EXPECT_EQ(video.cursor_x, 42);
    });
    queue({"5" + shift_tab});
    at_key([] {
        EXPECT_EQ(prods[0].rop, 0);
        EXPECT_EQ(text_at(42, 13, 4), "    ");
        EXPECT_EQ(video.cursor_x, 14);
    });
    // The price, reorder point and reorder quantity are all typed again, so none of the dropped
    // digits may appear in the saved record.
    run({fields({"2", "6", "7"}), "!Product Added", "x", esc, "!Product NOT Added", "x", esc});
    EXPECT_EQ(products_file(), bytes_of(p1(1, "D", "U", 2, 6, 7)));
}

// The vendor's name has exactly 25 letters, the length of the field. Once it is full, "~" must not
// open the list and "z" must neither be added nor run on into the code field.
TEST_F(product_screen, full_supplier_field_ignores_the_list_key_and_more_text) {
    write_file(vendor_dat, bytes_of(vendor_rec("ABCDEFGHIJKLMNOPQRSTUVWXY")));
    with_products({});
    queue({"a\r", "aa\r", "abcdefghijklmnopqrstuvwxy", "~z"});
    at_key([] {
        EXPECT_EQ(text_at(33, 7, 25), "ABCDEFGHIJKLMNOPQRSTUVWXY");
        // The block starts at column 33, so after 25 letters the cursor stands at 58, just past
        // its end. The field waits there for ENTER and doesn't move on by itself.
        EXPECT_EQ(video.cursor_x, 58);
        EXPECT_EQ(text_at(20, 8, 1), " ");
    });
    run({"\r", "p1\r", fields({"1", "d", "u", "1", "1", "1"}), "!Product Added", "x", esc, "!Product NOT Added", "x",
         esc});
    EXPECT_EQ(products_file(), bytes_of(product_rec("AA", "ABCDEFGHIJKLMNOPQRSTUVWXY", "P1", 1, "D", "U", 1, 1, 1)));
}

TEST_F(product_screen, supplier_list_shows_the_vendors_in_the_window_then_restarts) {
    std::string bytes;
    // With the vendor added below there are 20 names. A page holds 18, six rows in each of three
    // columns, so VENDOR 18 ends the first page and two names are left for the second.
    for (int i = 1; i <= 19; ++i) bytes += bytes_of(vendor_rec(("VENDOR " + std::to_string(i)).c_str()));
    write_file(vendor_dat, bytes + bytes_of(vendor_rec("ACME SUPPLY")));
    restart();
    // "bo" is typed before the list is opened, to show that the partial name is thrown away.
    queue({"a\r", "aa\r", "bo", "~"});
    at_key([] {
        EXPECT_EQ(text_at(1, 15, 8), "VENDOR 1");
        EXPECT_EQ(text_at(1, 20, 8), "VENDOR 6");
        EXPECT_EQ(text_at(54, 20, 9), "VENDOR 18");
        EXPECT_EQ(text_at(27, 23, 25), "PRESS ANY KEY TO CONTINUE");
    });
    queue({"x"});
    // The last page doesn't wait for a key: the cursor is back at the start of an empty supplier
    // field while the names stay in the window. The full name must therefore be typed again below.
    at_key([] {
        EXPECT_EQ(row_text(15), "VENDOR 19");
        EXPECT_EQ(row_text(16), "ACME SUPPLY");
        EXPECT_EQ(text_at(33, 7, 25), std::string(25, ' '));
        EXPECT_EQ(bg_at(33, 7), 1);
        EXPECT_EQ(video.cursor_x, 33);
    });
    run({"acme supply\r", esc, "!Product NOT Added", "x", esc});
}

// The expected texts end in a blank so that a leftover character right after a value would be
// noticed.
TEST_F(product_screen, edit_shows_the_stored_values_once_the_code_is_found) {
    queue({"e\r", fields({"aa", "acme supply", "x1"})});
    at_key([] {
        EXPECT_EQ(text_at(19, 9, 1), "1");
        EXPECT_EQ(text_at(23, 11, 7), "HAMMER ");
        EXPECT_EQ(text_at(19, 12, 3), "EA ");
        EXPECT_EQ(text_at(14, 13, 6), "12.50 ");
        EXPECT_EQ(text_at(42, 13, 3), "10 ");
        EXPECT_EQ(text_at(71, 13, 3), "20 ");
        EXPECT_EQ(video_attr(14, 13), make_attr(15, 1));
        EXPECT_EQ(video.cursor_x, 19);
        EXPECT_EQ(video.cursor_y, 9);
    });
    // Four ENTERs keep the priority, description, unit and price, which brings the cursor to the
    // reorder point.
    queue({"\r\r\r\r"});
    // A key outside the digits is ignored in the reorder point without any redraw.
    queue({"q"});
    at_key([] { EXPECT_EQ(text_at(42, 13, 3), "10 "); });
    queue({"7" + bs});
    at_key([] { EXPECT_EQ(text_at(42, 13, 3), "   "); });  // the shown value goes at the first key
    queue({"\r"});
    at_key([] { EXPECT_EQ(text_at(42, 13, 3), "10 "); });  // typed and erased: the value again
    // This ENTER keeps the reorder quantity, the last field, and saves. The file must come out
    // byte for byte as before.
    run({"\r", "!Product Changed", "x", esc, "!Product NOT Changed", "x", esc});
    EXPECT_EQ(products_file(), products_bytes({hammer, paper}));
}

// Shift-Tab acts differently from field to field in edit: the description takes the typed text and
// goes back to the priority, while the price and the reorder quantity drop what was typed and show
// the stored value.
TEST_F(product_screen, edit_shift_tab_rules) {
    queue({"e\r", fields({"aa", "acme supply", "x1", "4"}), "mallet" + shift_tab});
    // Text typed in the description becomes its value; the pass starts again at the priority.
    at_key([] {
        EXPECT_EQ(text_at(23, 11, 7), "MALLET ");
        EXPECT_EQ(text_at(19, 9, 1), "4");
        EXPECT_EQ(video.cursor_x, 19);
    });
    // Three ENTERs pass the priority, description and unit, so the 99 is typed in the price.
    // Shift-Tab then goes back one field, to the unit on row 12.
    queue({"\r\r\r", "99" + shift_tab});
    // Digits typed in the price are dropped, the stored price shown again.
    at_key([] {
        EXPECT_EQ(text_at(14, 13, 6), "12.50 ");
        EXPECT_EQ(video.cursor_x, 19);
        EXPECT_EQ(video.cursor_y, 12);
    });
    // Two ENTERs pass the unit and the price, and 5 is taken as the reorder point. The 8 in the
    // quantity is dropped by Shift-Tab, which brings the 20 back.
    queue({"\r\r", "5\r", "8" + shift_tab});
    at_key([] { EXPECT_EQ(text_at(71, 13, 3), "20 "); });
    // The cursor is on the reorder point again: the first ENTER keeps its 5, the second keeps the
    // quantity and saves.
    queue({"\r\r"});
    run({"!Product Changed", "x", esc, "!Product NOT Changed", "x", esc});
    // Only the values that were accepted on the way appear here: priority 4, MALLET and reorder
    // point 5. The 99 and the 8 must not.
    inventory edited = product_rec("AA", "ACME SUPPLY", "X1", 4, "MALLET", "EA", 12.5f, 5, 20);
    EXPECT_EQ(products_file(), products_bytes({edited, paper}));
}

TEST_F(product_screen, edit_shift_tab_in_the_priority_blanks_the_values_and_reloads) {
    // The first Shift-Tab goes from the description to the priority, the second from there to the
    // code field. The new priority 3 and "junk" belong to an edit that has not been saved.
    queue({"e\r", fields({"aa", "acme supply", "x1", "3"}), "junk", shift_tab, shift_tab});
    at_key([] {
        EXPECT_EQ(text_at(19, 9, 1), " ");
        EXPECT_EQ(text_at(23, 11, 34), std::string(34, ' '));
        EXPECT_EQ(text_at(19, 12, 5), "     ");
        EXPECT_EQ(text_at(14, 13, 7), "       ");
        EXPECT_EQ(text_at(71, 13, 4), "    ");
        EXPECT_EQ(video.cursor_x, 20);
        EXPECT_EQ(video.cursor_y, 8);
    });
    // Another code can now be given. Y7 is found although AA and ACME SUPPLY are still the
    // category and vendor on the screen, because the code alone decides.
    queue({"y7\r"});
    at_key([] { EXPECT_EQ(text_at(23, 11, 10), "COPY PAPER"); });
    run({"\r\r\r\r\r\r", "!Product Changed", "x", esc, "!Product NOT Changed", "x", esc});
    // Paper is saved unchanged, and the hammer must not have picked up the priority or text from
    // the abandoned edit.
    EXPECT_EQ(products_file(), products_bytes({hammer, paper}));
}

// Each count adds three records, of which only the first belongs to AA and ACME SUPPLY:
// many_products(7) gives 21 products, C1 to C7 among them. The others share either the vendor or
// the category, so a list that compared just one of the two would show too many.
std::vector<inventory> many_products(int count) {
    std::vector<inventory> out;
    for (int i = 1; i <= count; ++i) {
        std::string code = "C" + std::to_string(i);
        std::string desc = "ITEM " + std::to_string(i);
        out.push_back(product_rec("AA", "ACME SUPPLY", code.c_str(), 1, desc.c_str(), "EA", 1, 1, 1));
        // Products of another category or vendor in between are not listed.
        out.push_back(product_rec("CC", "ACME SUPPLY", ("O" + code).c_str(), 1, "OTHER", "EA", 1, 1, 1));
        out.push_back(product_rec("AA", "BOLT CO", ("B" + code).c_str(), 1, "BOLT", "EA", 1, 1, 1));
    }
    return out;
}

// Seven matching products are one more than the window's six rows, so the seventh needs a second
// page.
TEST_F(product_screen, code_list_pages_by_six_rows) {
    with_products(many_products(7));
    queue({"v\r", fields({"aa", "acme supply"}), "~"});
    at_key([] {
        EXPECT_EQ(text_at(1, 15, 40), "          C1               :  ITEM 1    ");
        EXPECT_EQ(row_text(20), "          C6               :  ITEM 6");
        EXPECT_EQ(video_attr(11, 15), make_attr(15, 0));
        EXPECT_EQ(text_at(27, 23, 25), "PRESS ANY KEY TO CONTINUE");
    });
    // The key that ends the wait brings up C7 alone. The other rows must be cleared, and as
    // nothing follows, the code field is ready again without another prompt.
    queue({"x"});
    at_key([] {
        EXPECT_EQ(row_text(15), "          C7               :  ITEM 7");
        for (int row = 16; row <= 20; ++row) EXPECT_EQ(row_text(row), "") << row;
        EXPECT_EQ(row_text(23), "");
        EXPECT_EQ(text_at(20, 8, 15), std::string(15, ' '));
        EXPECT_EQ(bg_at(20, 8), 1);
        EXPECT_EQ(video.cursor_x, 20);
    });
    // The list only shows codes and doesn't pick one, so the code is typed by hand.
    queue({"c7\r"});
    at_key([] { EXPECT_EQ(text_at(23, 11, 6), "ITEM 7"); });
    run({"x", esc, esc});
}

// Esc at the prompt stops the list: the first page stays, the prompt goes, and the two remaining
// products are not shown.
TEST_F(product_screen, code_list_escape_and_empty_list) {
    with_products(many_products(8));
    queue({"v\r", fields({"aa", "acme supply"}), "~", esc});
    at_key([] {
        EXPECT_EQ(row_text(20), "          C6               :  ITEM 6");
        EXPECT_EQ(row_text(23), "");
    });
    // Two Shift-Tabs lead from the code back to the category. No record made by many_products has
    // both CC and BOLT CO, so the list is empty: the old page is cleared and there is no prompt to
    // wait at.
    queue({shift_tab, shift_tab, fields({"cc", "bolt co"}), "~"});
    at_key([] {
        for (int row = 15; row <= 20; ++row) EXPECT_EQ(row_text(row), "") << row;
        EXPECT_EQ(row_text(23), "");
    });
    run({esc, esc});
}

TEST_F(product_screen, category_list_fills_the_product_window) {
    std::string bytes;
    // Makes the codes AA to AS, 19 in all, one more than the 18 that fit in six rows of three
    // columns. The third element ends the string after its two letters.
    for (int i = 0; i < 19; ++i) {
        char code[3] = {'A', static_cast<char>('A' + i), 0};
        bytes += bytes_of(cat_rec(code, "CAT"));
    }
    write_file(categor_dat, bytes);
    restart();
    queue({"v\r", "~"});
    at_key([] {
        EXPECT_EQ(text_at(1, 15, 7), "AA  CAT");
        EXPECT_EQ(text_at(1, 20, 7), "AF  CAT");
        EXPECT_EQ(text_at(28, 15, 7), "AG  CAT");
        EXPECT_EQ(text_at(56, 20, 7), "AR  CAT");
        // Rows 14 and 21 are the window's frame; a full page must leave both untouched.
        EXPECT_EQ(static_cast<unsigned char>(text_at(1, 14, 1)[0]), 176);
        EXPECT_EQ(static_cast<unsigned char>(text_at(1, 21, 1)[0]), 176);
    });
    queue({"x"});
    // The one category left over starts the window again at its first row, and the empty row below
    // shows that the first page was wiped.
    at_key([] {
        EXPECT_EQ(row_text(15), "AS  CAT");
        EXPECT_EQ(row_text(16), "");
    });
    run({esc, esc});
}

// The whole script runs in the child process that EXPECT_EXIT starts, so the exit ends only that
// process. The data directory is removed once X1 has been found and its values are shown; the six
// ENTERs then keep every field, and the save has to open a file that is gone.
TEST_F(product_screen, edit_ends_the_program_when_the_file_cannot_be_opened_again) {
    EXPECT_EXIT(
        {
            queue({"e\r", fields({"aa", "acme supply", "x1"})});
            at_key([this] { std::filesystem::remove_all(path("data")); });
            run_screen(product, "\r\r\r\r\r\r");
        },
        ::testing::ExitedWithCode(6), "Error Opening  -->  INVITEMS.DAT");
}

}  // namespace
}  // namespace qv::test
