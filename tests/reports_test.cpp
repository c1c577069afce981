// The report menu: the four lists as printed (CR LF line ends, form feeds), their page
// breaks, the product list's two orders, and the printer error when no port is configured.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "store/globals.h"
#include "store/settings.h"
#include "tests/harness.h"
#include "utility/printed_list.h"
#include "utility/record_order.h"
#include "utility/reports.h"

namespace qv {
namespace {

using test::at_key;
using test::bytes_of;
using test::row_text;
using test::run_screen;
using test::text_at;
using test::type;

// Copies a text into a fixed member, with N deduced from the array itself. A longer text is cut to
// N - 1 characters and the NUL is written in either case, so a member filled here stays readable
// as a C string.
template <size_t N>
void put(char (&into)[N], const char* text) {
    std::snprintf(into, N, "%s", text);
}

// Starts from a zeroed record, so the bytes behind each short text are zeros when bytes_of turns
// the record into file content. The struct keyword names the type even where something else called
// vendor is in scope.
struct vendor vend(const char* name, const char* street, const char* city, const char* state, const char* zip,
                   const char* phone, const char* fax) {
    struct vendor v {};
    put(v.name, name), put(v.street, street), put(v.city, city), put(v.state, state), put(v.zip, zip);
    put(v.phone, phone), put(v.fax, fax);
    return v;
}

// The priority, price and order quantities are the same for each product, so a test varies just
// the texts. They show up in the expected rows as 1, 12.50, 10 and 250.
inventory prod(const char* category, const char* supplier, const char* code, const char* desc) {
    inventory p{};
    put(p.category, category), put(p.supplier, supplier), put(p.vend_code, code), put(p.description, desc);
    put(p.unit_measure, "EACH");
    p.priority = 1;
    p.price = 12.5f;
    p.rop = 10;
    p.roq = 250;
    return p;
}

// The local date as the page titles carry it, MM/DD/YYYY. tm_mon counts from 0 and tm_year from
// 1900, hence the two additions.
std::string today() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
    return buf;
}

// The printed lines of a page, CR LF taken off; fails on a bare LF.
std::vector<std::string> lines_of(const std::string& page) {
    // Cuts at CR LF pairs and keeps blank lines as empty strings: "A\r\n\r\n" gives "A" and "",
    // and at ends on 5, the size of the page.
    std::vector<std::string> out;
    size_t at = 0, end;
    while ((end = page.find("\r\n", at)) != std::string::npos) {
        out.push_back(page.substr(at, end - at));
        // The cut is made at the pair, so an LF without its CR stays inside a piece and is caught
        // here.
        EXPECT_EQ(out.back().find('\n'), std::string::npos);
        at = end + 2;
    }
    // Text after the last CR LF would not be in the result; at would then stop short of the size
    // and the check fails.
    EXPECT_EQ(at, page.size()) << "a page ends with a line end";
    return out;
}

// Pages as printed: every page ends with a form feed.
std::vector<std::vector<std::string>> pages_of(const std::string& printed) {
    std::vector<std::vector<std::string>> out;
    // back() must not be called on an empty string, so nothing printed is turned into '?', which
    // fails the comparison like a missing form feed.
    EXPECT_EQ(printed.empty() ? '?' : printed.back(), '\f');
    size_t at = 0, end;
    // The form feed belongs to neither page. Text behind the last one would not be returned, which
    // is why the check above looks at the final byte.
    while ((end = printed.find('\f', at)) != std::string::npos) {
        out.push_back(lines_of(printed.substr(at, end - at)));
        at = end + 1;
    }
    return out;
}

// Fixture for the report tests. The data root is set up first and port 1 chosen after it; a test
// then writes its data files, calls restart() and compares what print() returns. Tests of the
// failing cases drive print_report themselves, because print() expects the success message.
class reports : public test::data_root {
  protected:
    void SetUp() override {
        test::data_root::SetUp();
        printer_port = 1;
    }
    // Runs the menu with `keys`, expects the completion message, returns what was printed.
    std::string print(const std::string& keys) {
        // The keys and the screen check are put in place before run_screen starts the menu. The
        // output of port 1 is then read back whole from LPT1.PRN, so a test that prints twice
        // removes that file in between.
        type(keys);
        at_key([] { EXPECT_NE(row_text(15).find(" . . The Report Has Been Printed . ."), std::string::npos); });
        EXPECT_TRUE(run_screen(print_report, "x"));
        return file_bytes("LPT1.PRN");
    }
    // The line under the column headings, 78 dashes wide, shared by the expected pages.
    std::string rule = std::string(78, '-');
};

// Compares the whole output byte for byte, line ends and form feed included. ZENITH stays ahead of
// ACME, as in the file, so this list is not sorted. A nine-digit zip gets its dash and a ten-digit
// phone its punctuation, while the five-digit zip and the six-digit phone are printed as stored.
// The empty fax leaves no trailing blanks on its line.
TEST_F(reports, vendor_list_as_printed) {
    write_file("data/vendor.dat", bytes_of(vend("ZENITH TOOLS", "12 MAIN ST", "SPRINGFIELD", "IL", "627011234",
                                                "2175550100", "2175550199")) +
                                      bytes_of(vend("ACME", "1 FIRST AVE", "DAYTON", "OH", "45402", "937555", "")));
    restart();
    // Chosen again after restart(), so the test does not depend on the port that restart() leaves
    // set.
    printer_port = 1;
    const std::string expected = "VENDOR LIST                                     " + today() +
                                 "      Page   1\r\n"
                                 "\r\n"
                                 "VENDOR NAME                STREET                         CITY\r\n"
                                 "                           ST   ZIP          TELEPHONE        FACSIMILE\r\n" +
                                 rule +
                                 "\r\n"
                                 "ZENITH TOOLS               12 MAIN ST                     SPRINGFIELD\r\n"
                                 "                           IL   62701-1234   (217) 555-0100   (217) 555-0199\r\n"
                                 "\r\n"
                                 "ACME                       1 FIRST AVE                    DAYTON\r\n"
                                 "                           OH   45402        937555\r\n"
                                 "\r\n"
                                 "TOTAL VENDORS: 2\r\n"
                                 "\f";
    EXPECT_EQ(print("1"), expected);
}

// Both lists keep the order of their files: HW is written before AB and is expected before it.
TEST_F(reports, ship_to_and_category_lists) {
    ship_to s{};
    put(s.sname, "MAIN WAREHOUSE"), put(s.sstreet, "9 DOCK RD"), put(s.scity, "TOLEDO"), put(s.sstate, "OH");
    put(s.szip, "43604"), put(s.special, "DELIVER TO DOOR 4 BEFORE NOON");
    write_file("data/shipaddr.dat", bytes_of(s));
    cat_code c1{"HW", "HARDWARE"}, c2{"AB", "ABRASIVES"};
    write_file("data/categor.dat", bytes_of(c1) + bytes_of(c2));
    restart();
    printer_port = 1;

    auto ship = pages_of(print("3"));
    ASSERT_EQ(ship.size(), 1u);
    EXPECT_EQ(ship[0][0], "SHIP-TO ADDRESS LIST                            " + today() + "      Page   1");
    const std::vector<std::string> ship_body = {
        "SHIP-TO NAME               STREET                         CITY",
        "                           ST   ZIP",
        "    SPECIAL INSTRUCTIONS",
        rule,
        "MAIN WAREHOUSE             9 DOCK RD                      TOLEDO",
        "                           OH   43604",
        "    DELIVER TO DOOR 4 BEFORE NOON",
        "",
        "TOTAL SHIP-TO ADDRESSES: 1",
    };
    // Skips the title, checked above, and the blank line after it; from there on the page must
    // match to its end, with no extra line.
    EXPECT_EQ(std::vector<std::string>(ship[0].begin() + 2, ship[0].end()), ship_body);

    // Takes away the ship-to list, so what is read next can only come from the second run.
    std::filesystem::remove(path("LPT1.PRN"));
    auto cats = pages_of(print("4"));
    ASSERT_EQ(cats.size(), 1u);
    // Only the name is compared, as the date and page number follow on the same line.
    EXPECT_EQ(cats[0][0].substr(0, 13), "CATEGORY LIST");
    const std::vector<std::string> cat_body = {"CODE  DESCRIPTION", rule, "HW    HARDWARE",
                                               "AB    ABRASIVES",   "",   "TOTAL CATEGORIES: 2"};
    EXPECT_EQ(std::vector<std::string>(cats[0].begin() + 2, cats[0].end()), cat_body);
}

// The two orders break ties by each other's key. By category, AB comes first and within HW the
// vendor ACME precedes ZENITH TOOLS; by vendor, ACME comes first and within ZENITH TOOLS the
// category AB precedes HW. Z-100 is last both ways, so its rows can be checked at fixed places.
TEST_F(reports, product_list_in_either_order_leaves_the_file) {
    std::string file = bytes_of(prod("HW", "ZENITH TOOLS", "Z-100", "HAMMER")) +
                       bytes_of(prod("AB", "ZENITH TOOLS", "Z-200", "SANDPAPER")) +
                       bytes_of(prod("HW", "ACME", "A-1", "NAILS"));
    write_file("data/invitems.dat", file);
    restart();
    printer_port = 1;
    struct order_case {
        std::string keys, title;
        std::vector<std::string> codes;
    };
    // The first key picks the product list from the report menu, the second its order.
    const order_case cases[] = {
        {"21", "PRODUCT LIST BY CATEGORY", {"Z-200", "A-1", "Z-100"}},
        {"22", "PRODUCT LIST BY VENDOR", {"A-1", "Z-200", "Z-100"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::filesystem::remove(path("LPT1.PRN"));
        auto pages = pages_of(print(c.keys));
        ASSERT_EQ(pages.size(), 1u);
        auto& p = pages[0];
        // Five lines of title, blank, two headings and rule, then three products of two lines and
        // a blank each, then the total: 5 + 9 + 1 = 15.
        ASSERT_EQ(p.size(), 15u);
        EXPECT_EQ(p[0].substr(0, c.title.size() + 1), c.title + " ");
        EXPECT_EQ(p[2], "CAT  ITEM CODE        VENDOR                     PRI");
        EXPECT_EQ(p[3], "    DESCRIPTION                         UNIT       PRICE   REORD PT  REORD QTY");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(p[5 + 3 * i].substr(5, 15), c.codes[i] + std::string(15 - c.codes[i].size(), ' '));
        EXPECT_EQ(p[11], "HW   Z-100            ZENITH TOOLS                 1");
        EXPECT_EQ(p[12], "    HAMMER                              EACH       12.50         10        250");
        EXPECT_EQ(p[14], "TOTAL PRODUCTS: 3");
    }
    // The sorting is for the printed list alone; the records keep their order on disk.
    EXPECT_EQ(file_bytes("data/invitems.dat"), file);
}

// A page holds at most 60 lines. Categories take one line each under four lines of heading, so 56
// fit and the 57th is the smallest count that needs a second page.
TEST_F(reports, long_lists_break_into_pages) {
    std::string cats;
    for (int i = 0; i < 57; ++i) {
        cat_code c{};
        // Two letters that count up: i = 55 gives 'A' + 2 and 'A' + 3, so CD is category 56, and
        // CE is the 57th.
        std::snprintf(c.cat, 3, "%c%c", 'A' + i / 26, 'A' + i % 26);
        std::snprintf(c.cat_desc, 20, "CATEGORY %d", i + 1);
        cats += bytes_of(c);
    }
    write_file("data/categor.dat", cats);
    std::string vendors;
    for (int i = 0; i < 19; ++i)
        vendors += bytes_of(vend(("VENDOR " + std::to_string(i + 1)).c_str(), "", "", "", "", "", ""));
    write_file("data/vendor.dat", vendors);
    restart();
    printer_port = 1;

    auto pages = pages_of(print("4"));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].size(), 60u);
    EXPECT_EQ(pages[0][59], "CD    CATEGORY 56");
    // The date starts at offset 48 of the title line; the headings are repeated and the page
    // number goes up.
    EXPECT_EQ(pages[1][0].substr(48), today() + "      Page   2");
    EXPECT_EQ(pages[1][2], "CODE  DESCRIPTION");
    EXPECT_EQ(pages[1][4], "CE    CATEGORY 57");
    EXPECT_EQ(pages[1].back(), "TOTAL CATEGORIES: 57");

    // A two-line entry is never split: 18 vendors fill page 1, the 19th opens page 2.
    std::filesystem::remove(path("LPT1.PRN"));
    pages = pages_of(print("1"));
    ASSERT_EQ(pages.size(), 2u);
    // Five heading lines, 17 vendors of three lines with their blank, and the 18th without one: 5
    // + 51 + 2 = 58. A blank and the two lines of the 19th would make 61, so it moves on whole,
    // although its first line alone would still fit.
    EXPECT_EQ(pages[0].size(), 58u);
    EXPECT_EQ(pages[0][56], "VENDOR 18");
    EXPECT_EQ(pages[1][5], "VENDOR 19");
    EXPECT_EQ(pages[1][4], rule);
}

// With port 0 each way of choosing a list ends in the printer error. That includes ESC at the
// product options, which with a port set gives the message that no reports will be printed.
TEST_F(reports, no_printer_configured_shows_the_printer_error) {
    printer_port = 0;
    const std::string keys[] = {"1", "3", "4", "21", "22", "2" + test::esc};
    for (const auto& k : keys) {
        SCOPED_TRACE(k);
        type(k);
        at_key([] {
            EXPECT_EQ(text_at(21, 7, 37), ".  .  .  .  PRINTER ERROR  .  .  .  .");
            EXPECT_EQ(text_at(21, 12, 38), "You Must First Select A Valid LPT Port");
        });
        ASSERT_TRUE(run_screen(print_report, "x"));
    }
    // The refusal comes before any output: not even an empty print file is left.
    EXPECT_FALSE(std::filesystem::exists(path("LPT1.PRN")));
}

// Leaving the menu by ESC gives the same message with and without a port, so the printer error
// depends on choosing a report.
TEST_F(reports, the_menus_and_esc) {
    for (int port : {0, 1}) {
        printer_port = port;
        at_key([] {
            // find() counts from 0 while text_at and fg_at count columns from 1: the 27 blanks
            // before a menu line put its first letter in column 28.
            EXPECT_EQ(row_text(1).find("MANAGEMENT REPORT PRINTING"), 26u);
            EXPECT_EQ(text_at(28, 5, 24), "Choose A Report To Print");
            EXPECT_EQ(test::fg_at(28, 5), 9);
            const char* lines[] = {"1.  Vendor List", "2.  Product List", "3.  Ship-To Address List",
                                   "4.  Category List"};
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(row_text(9 + i), std::string(27, ' ') + lines[i]);
                EXPECT_EQ(test::fg_at(28, 9 + i), 14);
            }
            EXPECT_EQ(row_text(24), std::string(54, ' ') + "ESC  Exit To Main Menu");
        });
        // None of the keys before ESC may choose a report or leave the menu. The two-byte key
        // needs its length given, because its leading NUL would otherwise end the string.
        type("05a" + test::enter + std::string("\0\x48", 2) + test::esc);
        at_key([] { EXPECT_NE(row_text(15).find(" . . No Reports Will Be Printed . ."), std::string::npos); });
        ASSERT_TRUE(run_screen(print_report, "x"));
    }
    // The product options over the same screen; keys but 1, 2 and ESC ignored.
    type("2");
    // The port is still 1 here, from the last pass of the loop, so the product options are reached
    // without the printer error.
    at_key([] {
        EXPECT_EQ(text_at(28, 5, 25), "Product List Print Option");
        EXPECT_EQ(row_text(9), std::string(27, ' ') + "1.  Sort By Category");
        EXPECT_EQ(row_text(10), std::string(27, ' ') + "2.  Sort By Vendor");
        // Rows 11 and 12 held the third and fourth line of the report menu and must be blanked
        // when the two options replace it.
        EXPECT_EQ(row_text(11), "");
        EXPECT_EQ(row_text(12), "");
    });
    // 3 and 4 choose reports on the menu before, but mean nothing here.
    type("34" + test::tab + test::esc);
    at_key([] { EXPECT_NE(row_text(15).find(" . . No Reports Will Be Printed . ."), std::string::npos); });
    ASSERT_TRUE(run_screen(print_report, "x"));
    EXPECT_FALSE(std::filesystem::exists(path("LPT1.PRN")));
}

// The directory in the path does not exist, so opening fails even for a mode that creates the
// file. The user gets a message of its own, and PRINTER_STATUS must be 0 afterwards.
TEST_F(reports, a_printer_that_cannot_be_opened_is_reported) {
    app_settings.lpt[1] = (root / "no-such-dir" / "printer").string();
    type("4");
    at_key([] { EXPECT_NE(row_text(15).find(" . . The Report Could NOT Be Printed . ."), std::string::npos); });
    ASSERT_TRUE(run_screen(print_report, "x"));
    EXPECT_EQ(PRINTER_STATUS, 0);
}

// The product list as it was first written, line by line through printf and a stable sort of
// whole records: what the list must still print, byte for byte.
std::string product_list_by_printf(std::vector<inventory> products, bool in_category_order) {
    // products is a copy, so the caller's records keep the file order for the next call.
    std::stable_sort(products.begin(), products.end(), in_category_order ? by_category : by_supplier);
    std::FILE* out = std::tmpfile();
    printed_list list{
        out,
        in_category_order ? "PRODUCT LIST BY CATEGORY" : "PRODUCT LIST BY VENDOR",
        {print_line("%-3s  %-15s  %-25s  %3s", "CAT", "ITEM CODE", "VENDOR", "PRI"),
         print_line("    %-34s  %-5s  %9s  %9s  %9s", "DESCRIPTION", "UNIT", "PRICE", "REORD PT", "REORD QTY")},
        "PRODUCTS"};
    list_start(list);
    for (const inventory& p : products) {
        // The numbers are made into text first and then padded as strings, so one wider than its
        // column pushes the rest of the line along instead of being cut. The %s conversions need a
        // NUL in each text, so the records must have been through terminate_texts.
        list_entry(list, {print_line("%-3s  %-15s  %-25s  %3s", p.category, p.vend_code, p.supplier,
                                     std::to_string(p.priority).c_str()),
                          print_line("    %-34s  %-5s  %9s  %9s  %9s", p.description, p.unit_measure,
                                     print_line("%.2f", p.price).c_str(), std::to_string(p.rop).c_str(),
                                     std::to_string(p.roq).c_str())});
    }
    list_end(list);
    // The position after list_end is the length of the output, so it has to be read before rewind
    // sets it back to 0.
    std::string bytes(static_cast<size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), out), bytes.size());
    std::fclose(out);
    return bytes;
}

// Takes no records: product_list reads them itself, so data/invitems.dat must be in place before
// the call.
std::string product_list_bytes(bool in_category_order) {
    std::FILE* out = std::tmpfile();
    product_list(out, in_category_order);
    std::string bytes(static_cast<size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), out), bytes.size());
    std::fclose(out);
    return bytes;
}

// The prices probe how two decimals are rounded. 0.125 is exact in binary and thus a true tie,
// which printf usually takes to the even 0.12; 2.675f is stored slightly below its decimal value
// and gives 2.67. Small negatives print as -0.00, and 3.4e38f has 39 digits before the point, far
// more than its nine columns.
TEST_F(reports, product_list_bytes_match_the_printf_form_on_a_large_file) {
    // Many equal keys (the order among them is the file's), texts that fill their members,
    // trailing blanks, empty texts, and prices at the edges of rounding and of the float range.
    const float prices[] = {0.0f,
                            12.5f,
                            0.125f,
                            0.005f,
                            2.675f,
                            1.0e7f,
                            99999.995f,
                            -3.25f,
                            -0.001f,
                            3.4e38f,
                            1.0e-30f,
                            -0.0f,
                            0.015f,
                            1234.565f,
                            0.995f,
                            9.99e15f,
                            1.0e17f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    const char* const suppliers[] = {"ACME", "ACME ", "", "ZENITH TOOLS", "acme", "ACME SUPPLY COMPANY OF THE"};
    const char* const categories[] = {"HW", "AB", "", "H", "ZZ"};
    std::vector<inventory> products;
    std::string file;
    // Enough products for the report to hold them in large pages.
    for (int i = 0; i < 30000; ++i) {
        // The indexes repeat after 5, 6 and 400 records, so category, supplier and code come back
        // together every 1200. That makes groups of 25 equal keys, except where a code is
        // overwritten below, and an unstable sort would show in the item numbers.
        inventory p{};
        std::snprintf(p.category, sizeof p.category, "%s", categories[(i * 7) % 5]);
        std::snprintf(p.supplier, sizeof p.supplier, "%s", suppliers[(i * 5) % 6]);
        std::snprintf(p.vend_code, sizeof p.vend_code, "C%d", (i * 37) % 400);
        std::snprintf(p.description, sizeof p.description, "ITEM %d%s", i, i % 3 ? "" : "   ");
        std::snprintf(p.unit_measure, sizeof p.unit_measure, "%s", i % 4 ? "EACH" : "");
        // Fills the member to its last byte with no NUL, as a stored text may be.
        if (i % 11 == 0) std::memset(p.description, 'D', sizeof p.description);
        if (i % 13 == 0) std::memset(p.vend_code, 'V', sizeof p.vend_code);
        // -32768 takes six characters in a column three wide, so the rest of its line is shifted.
        p.priority = static_cast<int16_t>(i % 17 == 0 ? -32768 : i % 1000);
        // Half the prices from the table, half of three decimals, many of them halfway.
        p.price = i % 2 ? prices[i / 2 % (sizeof prices / sizeof prices[0])]
                        : static_cast<float>((i * 7919) % 200000 - 100000) / 1000.0f;
        // i * 13 outgrows 16 bits, and the cast wraps it: i = 2521 gives 32773, stored as -32763.
        // So the column gets both signs.
        p.rop = static_cast<int16_t>(i * 13);
        p.roq = static_cast<int16_t>(-i);
        // The file gets the record before terminate_texts runs, so product_list meets the
        // unterminated texts, while the copy kept for the printf form is cut at each member's last
        // byte.
        file += bytes_of(p);
        terminate_texts(p);
        products.push_back(p);
    }
    write_file("data/invitems.dat", file);
    restart();
    for (bool by_category_first : {true, false}) {
        SCOPED_TRACE(by_category_first ? "by category" : "by vendor");
        // Made before the locale is switched, since the %.2f in the printf form would follow a
        // comma-decimal locale.
        const std::string expected = product_list_by_printf(products, by_category_first);
        EXPECT_EQ(product_list_bytes(by_category_first), expected);
        // A comma-decimal locale changes none of it.
        if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
            // setlocale returns null where that locale is not installed, and this comparison is
            // then left out.
            EXPECT_EQ(product_list_bytes(by_category_first), expected);
            // Back to C before the second round, which computes its expected text anew.
            std::setlocale(LC_ALL, "C");
        }
    }
}

}  // namespace
}  // namespace qv
