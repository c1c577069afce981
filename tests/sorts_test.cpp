// The sort menu: each master file put in order with the same records and size, equal keys
// in their old order, the stream usable afterwards, and ESC leaving the files alone.
#include <cstring>
#include <string>
#include <vector>

#include "store/fatal.h"
#include "store/fault.h"
#include "store/globals.h"
#include "store/protocols.h"
#include "tests/harness.h"
#include "utility/sorts.h"

namespace qv {
namespace {

using test::at_key;
using test::bytes_of;
using test::row_text;
using test::run_screen;
using test::text_at;
using test::type;

// Records whose bytes after each text are not zero, so that a sort that rebuilt them would show.
template <class R>
R filled() {
    R r;
    // The fill writes raw bytes over the whole record, so R has to be a trivially copyable struct.
    // Text fields have no terminator until put() gives them one.
    std::memset(&r, 0x55, sizeof r);
    return r;
}
// Copies the text with its NUL and leaves the rest of the field at 0x55: "AB" changes three bytes.
// The text may have at most N - 1 characters, since the copy length comes from the text alone.
template <size_t N>
void put(char (&into)[N], const char* text) {
    std::memcpy(into, text, std::strlen(text) + 1);
}

std::string cat(const char* code, const char* desc) {
    auto r = filled<cat_code>();
    put(r.cat, code);
    put(r.cat_desc, desc);
    return bytes_of(r);
}
std::string vend(const char* name, const char* city) {
    auto r = filled<struct vendor>();
    put(r.name, name);
    put(r.city, city);
    return bytes_of(r);
}
std::string ship(const char* name, const char* special) {
    auto r = filled<ship_to>();
    put(r.sname, name);
    put(r.special, special);
    return bytes_of(r);
}
// The arguments stand in the order the product case ranks them: category, then supplier, then
// code. Fields not set here keep the 0x55 filler.
std::string prod(const char* category, const char* supplier, const char* code) {
    auto r = filled<inventory>();
    put(r.category, category);
    put(r.supplier, supplier);
    put(r.vend_code, code);
    r.price = 1.5f;
    return bytes_of(r);
}

// Builds the expected file from positions in the stored list: the order {1, 2, 0} gives the second
// record, the third, then the first.
std::string joined(const std::vector<std::string>& records, const std::vector<int>& order) {
    std::string out;
    for (int i : order) out += records[i];
    return out;
}

struct sort_case {
    char key;
    const char* relative;
    const char* message;
    const record_file* file;
    std::vector<std::string> records;  // as stored
    std::vector<int> sorted;           // the positions above, in the order expected
    // Its key sorts ahead of the stored ones, so finding it at the end shows an append and not an
    // insertion in order.
    std::string added;
};

class sorts : public test::data_root {};

// Keys compare as text: SMITH comes before SMITH CO, and WAREHOUSE 10 before WAREHOUSE 2. HW ACME
// X2 stays ahead of HW BOLT A0 because the supplier outranks the code. The two ACME vendors differ
// in city, so a swap of equal keys would change the bytes.
TEST_F(sorts, each_file_is_put_in_order) {
    const sort_case cases[] = {
        {'1',
         "data/categor.dat",
         "CATEGOR.DAT Has Been Sorted",
         &categor_file,
         {cat("MM", "METALS"), cat("AB", "ABRASIVES"), cat("ZZ", "LAST"), cat("AB", "SECOND AB"), cat("CD", "DISCS")},
         {1, 3, 4, 0, 2},
         cat("AA", "ADDED")},
        {'2',
         "data/vendor.dat",
         "VENDOR.DAT Has Been Sorted",
         &vendor_file,
         {vend("SMITH CO", "X"), vend("ACME", "FIRST"), vend("SMITH", "Y"), vend("ACME", "SECOND"), vend("B", "Z")},
         {1, 3, 4, 2, 0},
         vend("AAA", "ADDED")},
        {'3',
         "data/shipaddr.dat",
         "SHIPADDR.DAT Has Been Sorted",
         &shipaddr_file,
         {ship("WAREHOUSE 2", "DOCK"), ship("OFFICE", "FRONT"), ship("WAREHOUSE 10", "REAR")},
         {1, 2, 0},
         ship("AAA", "ADDED")},
        {'4',
         "data/invitems.dat",
         "INVITEMS.DAT Has Been Sorted",
         &invitems_file,
         {prod("HW", "ACME", "X2"), prod("AB", "ZED", "A1"), prod("HW", "ACME", "X1"), prod("AB", "ACME", "Z9"),
          prod("HW", "BOLT", "A0"), prod("AB", "ZED", "A1")},
         {3, 1, 5, 2, 0, 4},
         prod("AA", "A", "A")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        std::string before;
        for (const auto& r : c.records) before += r;
        write_file(c.relative, before);
        restart();

        // The check is queued between the menu key and the closing x, so it sees the screen while
        // the message is still up.
        type(std::string(1, c.key));
        at_key([&] { EXPECT_NE(row_text(15).find(std::string(" . . ") + c.message + " . ."), std::string::npos); });
        ASSERT_TRUE(run_screen(sort_menu, "x"));
        std::string after = file_bytes(c.relative);
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(after, joined(c.records, c.sorted));

        // The stream is open again: an add lands at the end.
        ASSERT_NE(*c.file->stream, nullptr);
        // Goes through the program's own stream for the file, so a handle still tied to the
        // contents before the sort would show up here.
        append_bytes(*c.file, c.added.data(), c.added.size());
        EXPECT_EQ(file_bytes(c.relative), after + c.added);
    }
}

// Three bytes are less than a record, so they take no part in the sort: ZZ, AA, junk becomes AA,
// ZZ, junk.
TEST_F(sorts, an_incomplete_last_record_stays_behind_the_records) {
    std::string junk = "\x01\x02\x03";
    write_file("data/categor.dat", cat("ZZ", "Z") + cat("AA", "A") + junk);
    restart();
    ASSERT_TRUE(run_screen(sort_menu, "1x"));
    EXPECT_EQ(file_bytes("data/categor.dat"), cat("AA", "A") + cat("ZZ", "Z") + junk);
}

// A write that fails while the sorted file is built: never "Has Been Sorted", the file as it was.
TEST_F(sorts, a_failed_write_keeps_the_file) {
    // Stored out of order, so that a sort that went through would change the bytes.
    const std::string before = cat("ZZ", "Z") + cat("AA", "A");
    write_file("data/categor.dat", before);
    restart();
    // The block runs in a child process, which keeps the armed fault away from this one. Should
    // sort_menu return, the child exits with 0 and the expectation fails.
    EXPECT_EXIT(
        {
            fault::fail_write(1);
            run_screen(sort_menu, "1x");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(status_write_failed), "^Error Writing  -->  CATEGOR.DAT$");
    // The child worked on the same file on disk, so what it left can be read here.
    EXPECT_EQ(file_bytes("data/categor.dat"), before);
}

TEST_F(sorts, the_menu_and_esc) {
    // B before A: a sort started by a stray key would swap them and fail the last comparison.
    std::string before = vend("B", "") + vend("A", "");
    write_file("data/vendor.dat", before);
    restart();
    at_key([] {
        EXPECT_EQ(row_text(1).find("DATAFILE SORT MENU"), 30u);
        EXPECT_EQ(text_at(28, 5, 25), "Choose A Datafile To Sort");
        EXPECT_EQ(test::fg_at(28, 5), 9);
        const char* lines[] = {"1.  Category File", "2.  Vendor File", "3.  Ship-To Address File", "4.  Product File"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(row_text(9 + i), std::string(27, ' ') + lines[i]);
            EXPECT_EQ(test::fg_at(28, 9 + i), 14);
        }
        // After 54 blanks ESC fills columns 55 to 57, and Exit starts at column 60. The two colour
        // checks below therefore look at the key name and at its label.
        EXPECT_EQ(row_text(24), std::string(54, ' ') + "ESC  Exit To Main Menu");
        EXPECT_EQ(test::fg_at(55, 24), 4);
        EXPECT_EQ(test::fg_at(60, 24), 8);
        EXPECT_EQ(test::bg_at(1, 24), 7);
    });
    // Keys other than 1 to 4 and ESC are ignored.
    type("05a" + test::enter + test::tab + std::string("\0\x4f", 2) + test::esc);
    at_key([] { EXPECT_NE(row_text(15).find(" . . File Will NOT Be Sorted . ."), std::string::npos); });
    ASSERT_TRUE(run_screen(sort_menu, "x"));
    EXPECT_EQ(file_bytes("data/vendor.dat"), before);
}

}  // namespace
}  // namespace qv
