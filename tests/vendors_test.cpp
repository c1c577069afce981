// The vendor screen: its layout, telephone and facsimile fields, the refusal to delete a
// vendor that products name, and the vendor list as the product screen opens it.
#include "master/vendors.h"

#include <cstddef>

#include "store/globals.h"
#include "tests/address_screens.h"

namespace qv::test {

namespace {

// The shared address tests reach into the record by these offsets, so a change to the struct that
// moves the zip or the telephone stops the build here.
static_assert(offsetof(struct vendor, zip) == zip_at && offsetof(struct vendor, phone) == address_end);
constexpr size_t phone_at = offsetof(struct vendor, phone);

// The record expected on disk once the keys in vendor_screen.fill are typed. The keys are in lower
// case and the record in capitals, so a comparison also checks the conversion.
std::string vendor_record(const char* name) {
    // The word struct is needed because the screen function has the same name and hides the type.
    // The braces zero the whole record before the fields are set, so comparing it byte by byte is
    // meaningful.
    struct vendor v {};
    set_text(v.name, name);
    set_text(v.street, "1 MAIN ST");
    set_text(v.city, "SPRINGFIELD");
    set_text(v.state, "IL");
    set_text(v.zip, "627011234");
    set_text(v.phone, "2175551234");
    set_text(v.fax, "2175554321");
    return bytes_of(v);
}

// What the shared address suites need to know to drive this screen. In fill each \r ends one
// field, from street to facsimile; rest holds only the last two, the fields that follow the zip.
// The suites keep a pointer to this object, so it has to live as long as the program.
const address_screen vendor_screen = {
    .id = "vendor",
    .screen = vendor,
    .file = "data/vendor.dat",
    .place = "Vendor",
    .name_column = 15,
    .members = 6,
    .fill = "1 main st\rspringfield\ril\r627011234\r2175551234\r2175554321\r",
    .rest = "2175551234\r2175554321\r",
    .record = vendor_record,
    .look_columns = {1, 27, 54},
    .prompt_column = 25,
    .prompt = "  Delete Vendor?   (Y) or (N)  ",
};

}  // namespace

// Combine pairs this one screen with each entry of message_cases, so a case added there is run for
// vendors too.
INSTANTIATE_TEST_SUITE_P(vendor, address_messages,
                         ::testing::Combine(::testing::Values(&vendor_screen), ::testing::ValuesIn(message_cases)),
                         message_case_name);
INSTANTIATE_TEST_SUITE_P(vendor, address_modes, ::testing::Values(&vendor_screen));
INSTANTIATE_TEST_SUITE_P(vendor, address_look, ::testing::Values(&vendor_screen));

namespace {

// Adds the tests that hold for vendors alone; overriding screen() gives the base class the same
// description the shared suites use.
class vendor_only : public address_base {
  protected:
    const address_screen& screen() const override { return vendor_screen; }
    // Writes one product per name, with the name as both supplier and vendor code and the other
    // fields zero. The test of deletion calls it twice, and the second list stands in place of the
    // first. restart() has to follow the write.
    void write_products(const std::vector<const char*>& suppliers) {
        std::string bytes;
        for (const char* s : suppliers) {
            inventory p{};
            set_text(p.supplier, s);
            set_text(p.vend_code, s);
            bytes += bytes_of(p);
        }
        write_file("data/invitems.dat", bytes);
        restart();
    }
};

// Columns and rows count from 1. In the table of entry blocks an empty text means that attribute
// holds the length of the block instead of a colour.
struct placed_text {
    int column, row;
    const char* text;
    int attribute;
};

TEST_F(vendor_only, layout) {
    // ESC is the only key, so what is checked below is the screen as drawn, before anything is
    // entered.
    ASSERT_TRUE(run("\x1b"));
    const placed_text texts[] = {
        {31, 1, "VENDOR MAINTENANCE", 0x74},
        {1, 2, "MODE :", 0x0E},
        {11, 2, "A = Add, D = Delete, E = Edit, V = View", 0x0E},
        {33, 12, "LOOK-UP WINDOW", 0x0E},
        {42, 6, "Press ~ For Vendor Lookup", 0x0E},
        {1, 6, "Vendor Name :", 0x02},
        {1, 7, "Street Address :", 0x02},
        {1, 8, "City :", 0x02},
        {40, 8, "State :", 0x02},
        {56, 8, "Zip Code :", 0x02},
        {72, 8, "-", 0x02},
        {1, 10, "Telephone Number : (", 0x02},
        {24, 10, ")", 0x02},
        {29, 10, "-", 0x02},
        {1, 11, "Facsimile Number : (", 0x02},
        {24, 11, ")", 0x02},
        {29, 11, "-", 0x02},
    };
    // The text is compared in full but its colour only at the first cell.
    for (const placed_text& t : texts) {
        EXPECT_EQ(text_at(t.column, t.row, static_cast<int>(std::strlen(t.text))), t.text);
        EXPECT_EQ(video_attr(t.column, t.row), t.attribute) << t.text;
    }
    // Opposite corners of the shaded look-up window. The cast matters where char is signed, since
    // 176 would then compare as -80.
    EXPECT_EQ(static_cast<unsigned char>(text_at(1, 12, 1)[0]), 176);
    EXPECT_EQ(static_cast<unsigned char>(text_at(80, 21, 1)[0]), 176);
    // The entry blocks, white on blue, and the mask cells between them on black.
    const placed_text blocks[] = {{8, 2, " ", 1},  {15, 6, "", 25}, {18, 7, "", 29}, {8, 8, "", 19},  {48, 8, "", 2},
                                  {67, 8, "", 5},  {73, 8, "", 4},  {21, 10, "", 3}, {26, 10, "", 3}, {30, 10, "", 4},
                                  {21, 11, "", 3}, {26, 11, "", 3}, {30, 11, "", 4}};
    for (const placed_text& b : blocks) {
        // The block {15, 6, "", 25} covers columns 15 to 39: both ends must be 0x1F and column 40
        // must be black again, so a block one cell too long or too short fails.
        const int length = b.text[0] ? 1 : b.attribute;
        EXPECT_EQ(video_attr(b.column, b.row), 0x1F) << b.column << "," << b.row;
        EXPECT_EQ(video_attr(b.column + length - 1, b.row), 0x1F) << b.column << "," << b.row;
        EXPECT_EQ(bg_at(b.column + length, b.row), 0) << b.column << "," << b.row;
    }
    EXPECT_EQ(text_at(25, 10, 1), " ");
    EXPECT_EQ(text_at(10, 22, 60), "ALL ENTRIES ARE REQUIRED BEFORE CONTINUING TO THE NEXT FIELD");
}

TEST_F(vendor_only, telephone_and_facsimile_fill_their_masks_and_need_ten_digits) {
    type_logged("a\rnew co\r1 main st\rspringfield\ril\r627011234\r217555123\r");
    // The last part of the mask starts at column 30 and holds the digits 123, so a cursor at 33
    // shows that ENTER left the field open.
    at_key([] {
        EXPECT_EQ(video.cursor_x, 33);  // nine digits: ENTER does nothing
        EXPECT_EQ(video.cursor_y, 10);
    });
    // The 4 is the tenth digit, and the ENTER after it now moves on to the facsimile.
    type_logged("4\r2175554321\r");
    at_key([] {
        EXPECT_EQ(message_box(), "Vendor Added");
        EXPECT_EQ(text_at(1, 10, 34), "Telephone Number : (217) 555-1234 ");
        EXPECT_EQ(text_at(1, 11, 34), "Facsimile Number : (217) 555-4321 ");
        EXPECT_EQ(bg_at(25, 10), 0);
    });
    ASSERT_TRUE(run("x\x1bx\x1b"));
    // The new vendor is appended and the records already there keep their bytes.
    EXPECT_EQ(data(), fixture() + vendor_record("NEW CO"));
}

TEST_F(vendor_only, edit_keeps_a_telephone_cut_by_shift_tab) {
    // Four ENTERs after the name pass street, city, state and zip unchanged. The 5 then starts a
    // new telephone, and shift-tab leaves it after one digit.
    type_logged("e\racme\r\r\r\r\r5" + shift_tab);
    at_key([] {
        EXPECT_EQ(text_at(21, 10, 13), "5  )    -    ");
        EXPECT_EQ(video.cursor_x, 67);  // back in the zip
    });
    // Three ENTERs pass zip, telephone and facsimile, which saves the change. The first x answers
    // that message, and ESC brings up the second one.
    ASSERT_TRUE(run("\r\r\rx\x1bx\x1b"));
    EXPECT_EQ(messages, (std::vector<std::string>{"Vendor Changed", "Vendor NOT Changed"}));
    EXPECT_EQ(data(), patched(vendor_record("ACME"), phone_at, "5") + vendor_record("BOLT"));
}

TEST_F(vendor_only, a_vendor_named_by_a_product_is_kept_until_the_product_is_gone) {
    write_products({"BOLT", "ACME"});
    // Both refusal messages take a key, and no (Y) or (N) is asked, so the keys hold no y here.
    ASSERT_TRUE(run("d\racme\rxx\x1b\x1b"));
    EXPECT_EQ(messages,
              (std::vector<std::string>{"This Vendor Contains Products", "Delete Products For This Vendor First"}));
    EXPECT_EQ(data(), fixture());

    // A product of BOLT remains, which shows that only products naming the vendor itself stand in
    // the way.
    write_products({"BOLT"});
    // The messages of the first run would otherwise be compared along with those of the second.
    messages.clear();
    ASSERT_TRUE(run("d\racme\ryx\x1b\x1b"));
    EXPECT_EQ(messages, std::vector<std::string>{"Vendor Deleted"});
    EXPECT_EQ(data(), vendor_record("BOLT"));
}

TEST_F(vendor_only, the_product_screen_list_holds_eighteen_names_a_page) {
    std::vector<std::string> names;
    // Three columns of six rows make a page of 18, so 19 names are the fewest that need a second
    // page.
    for (int i = 1; i <= 19; ++i) names.push_back("V" + std::to_string(i));
    seed(names);
    at_key([] {
        EXPECT_EQ(text_at(1, 15, 3), "V1 ");
        EXPECT_EQ(text_at(54, 20, 3), "V18");
        EXPECT_EQ(row_text(14), "");
        EXPECT_EQ(text_at(27, 23, 25), "PRESS ANY KEY TO CONTINUE");
    });
    // Starts at -1 so that the 0 expected below must have come from vend_look.
    int result = -1;
    // The check queued above sees the first page while it waits; the x then turns to the second,
    // where V19 stands alone in the first row of the list.
    ASSERT_TRUE(run_screen([&] { result = vend_look(6, 15); }, "x"));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(row_text(15), "V19");
    EXPECT_EQ(row_text(16), "");
    EXPECT_EQ(video.attribute & 0x0F, 15);
}

}  // namespace
}  // namespace qv::test
