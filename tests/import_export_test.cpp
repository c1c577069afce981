// export and import: every import rule refused with its message, the all-or-nothing write,
// the lock, the outside formats (a spreadsheet's CSV, JSON) and round trips of every kind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "store/files.h"
#include "store/paths.h"
#include "store/records.h"
#include "store/settings.h"
#include "tests/command_run.h"
#include "tests/harness.h"
#include "tests/master_steps.h"

namespace qv {
namespace {

namespace fsys = std::filesystem;
using test::quorvane;

class commands_root : public test::command_root {
  protected:
    // Writes an input file into scratch and returns its path, ready to be put into a command line.
    // Scratch has to lie outside the data root, because tests compare the bytes of the root before
    // and after inputs are added.
    std::string input(const std::string& name, const std::string& bytes) {
        test::spill(scratch / name, bytes);
        return (scratch / name).string();
    }
    // Puts one category, AB, and one vendor, ACME, on file. The rows below lean on exactly these
    // two: a product must name them to pass its category and supplier checks, and a category or
    // vendor row repeating them must be refused as a duplicate.
    void with_masters() {
        write_file(categor_dat, test::bytes_of(test::cat_rec("AB", "HARDWARE")));
        write_file(vendor_dat, test::bytes_of(test::vendor_rec("ACME")));
    }
};

// One import that must fail: kind goes into the command, header and row become the two lines of
// the CSV, and message is the expected text after the file and line number.
struct refused_row {
    const char* kind;
    const char* header;
    const char* row;
    const char* message;  // after "FILE:2: "
};

// Complete headers for the four kinds, in the column order the rows below follow. Cases about a
// missing or unknown column spell out their own header instead.
const char* cat_h = "code,description";
const char* vend_h = "name,street,city,state,zip,phone,fax";
const char* prod_h = "category,supplier,code,priority,description,unit,price,reorder_point,reorder_quantity";
const char* ship_h = "name,street,city,state,zip,special";

// A row may break one rule only, since the test expects a count of exactly 1 problem; keep the
// other columns valid when adding one. Length cases sit one past the limit, such as 20 letters
// where 19 fit. The code ab is refused as AB on file, so letter case is folded before the lookup.
// Trailing blanks count differently by column: a new vendor "ACME  " collides with ACME, while a
// product's supplier "ACME " does not find it.
const refused_row refused_rows[] = {
    {"categories", cat_h, "A1,TOOLS", "column code: \"A1\": character '1' not allowed here (letters only)"},
    {"categories", cat_h, "A,TOOLS", "column code: \"A\" must be 2 letters"},
    {"categories", cat_h, "CD,TOOLS 4",
     "column description: \"TOOLS 4\": character '4' not allowed here (letters and blanks, digits only as the "
     "first two characters)"},
    {"categories", cat_h, "CD,", "column description: \"\" is empty"},
    {"categories", cat_h, "CD,ABCDEFGHIJKLMNOPQRST",
     "column description: \"ABCDEFGHIJKLMNOPQRST\" longer than 19 characters"},
    {"categories", cat_h, "ab,TOOLS", "column code: AB is already on file"},
    {"vendors", vend_h, "BOLT CO,1 MAIN,X,N1,62701,2175550100,2175550101",
     "column state: \"N1\": character '1' not allowed here (letters only)"},
    {"vendors", vend_h, "BOLT CO,1 MAIN,X,IL,6270,2175550100,2175550101",
     "column zip: \"6270\" must be 5 or 9 digits (a spreadsheet drops leading zeros: format the column as text, or "
     "export with --format xlsx)"},
    {"vendors", vend_h, "BOLT CO,1 MAIN,X,IL,62701,217555010,2175550101",
     "column phone: \"217555010\" must be 10 digits (a spreadsheet drops leading zeros: format the column as text, or "
     "export with --format xlsx)"},
    {"vendors", vend_h, "BOLT CO,1 MAIN,X,IL,62701,2175550100,217-555-01",
     "column fax: \"217-555-01\": character '-' not allowed here (digits only: leave out dashes, blanks and "
     "brackets)"},
    {"vendors", vend_h, "BOLT CO:,1 MAIN,X,IL,62701,2175550100,2175550101",
     "column name: \"BOLT CO:\": character ':' not allowed here (letters, digits, blanks and ! \" # $ % & ' ( ) * + , "
     "- . /)"},
    {"vendors", vend_h, "CAFÉ,1 MAIN,X,IL,62701,2175550100,2175550101",
     "column name: \"CAFÉ\": character 'É' not allowed here (letters, digits, blanks and ! \" # $ % & ' ( ) * + , - . "
     "/)"},
    {"vendors", vend_h, "BOLT CO,1 MAIN,中,IL,62701,2175550100,2175550101",
     "column city: \"中\": character U+4E2D '中' has no code page 437 form (letters, digits, blanks and ! \" # $ % & ' "
     "( ) * + , - . /)"},
    {"vendors", vend_h, "   ,1 MAIN,X,IL,62701,2175550100,2175550101", "column name: \"   \" is empty"},
    {"vendors", vend_h, "ACME  ,1 MAIN,X,IL,62701,2175550100,2175550101", "column name: ACME is already on file"},
    {"products", prod_h, "AB,ACME,Z9,12,PAD,PK,1.75,3,12", "column priority: \"12\" longer than 1 character"},
    {"products", prod_h, "AB,ACME,Z9,1,PAD,PK,1.7.5,3,12",
     "column price: \"1.7.5\": character '.' not allowed here (digits and one decimal point)"},
    {"products", prod_h, "AB,ACME,Z9,1,PAD,PK,12345678,3,12", "column price: \"12345678\" longer than 7 characters"},
    {"products", prod_h, "AB,ACME,Z9,1,PAD,PK,1.75,-3,12",
     "column reorder_point: \"-3\": character '-' not allowed here (digits only)"},
    {"products", prod_h, "AB,ACME,Z9,1,PAD,PK,1.75,3,12345",
     "column reorder_quantity: \"12345\" longer than 4 characters"},
    {"products", prod_h, "AB,ACME,Z9,1,PAD,PACKETS,1.75,3,1", "column unit: \"PACKETS\" longer than 5 characters"},
    {"products", prod_h, "ZZ,ACME,Z9,1,PAD,PK,1.75,3,12", "column category: no category ZZ on file"},
    {"products", prod_h, "AB,ACME ,Z9,1,PAD,PK,1.75,3,12", "column supplier: no vendor named ACME  on file"},
    {"ship-to", ship_h, "DOCK,1 MAIN,X,IL,62701,", "column special: \"\" is empty"},
    {"vendors", "name,street,city,state,zip,phone", "BOLT CO,1 MAIN,X,IL,62701,2175550100",
     "column fax: missing from the header"},
    {"vendors", "name,street,city,state,zip,phone,fax,email", "BOLT CO,1 MAIN,X,IL,62701,2175550100,2175550101,x",
     "column email: unknown column (expected: name, street, city, state, zip, phone, fax; read with ',' as the "
     "separator)"},
    {"categories", cat_h, "CD,TOOLS,EXTRA", "3 fields where the header has 2"},
    {"categories", cat_h, "CD,\"TOO\"LS", "not CSV: error parsing data while strict checking enabled"},
};

TEST_F(commands_root, import_refuses_each_rule_with_its_message) {
    // Once is enough for the whole loop, because a refused import leaves the data as it was and no
    // row can affect the next.
    with_masters();
    for (const refused_row& r : refused_rows) {
        const std::string file = input("in.csv", std::string(r.header) + "\r\n" + r.row + "\r\n");
        const auto outcome = run(std::string("import ") + r.kind + " '" + file + "'");
        const int line = std::strstr(r.message, "from the header") || std::strstr(r.message, "unknown column") ? 1 : 2;
        EXPECT_EQ(outcome.status, 1) << r.row;
        // The whole of standard error is compared, so a second, unexpected refusal for the same
        // row fails the test as well.
        EXPECT_EQ(outcome.err, file + ":" + std::to_string(line) + ": " + r.message +
                                   "\nquorvane import: 1 problem; nothing was written\n")
            << r.row;
    }
}

TEST_F(commands_root, import_lists_every_refusal_and_writes_nothing) {
    with_masters();
    write_file(invitems_dat, test::bytes_of(test::product_rec("AB", "ACME", "X1", 1, "BOLT", "EA", 1.5f, 1, 2)));
    // Taken after the fixtures are written, so the later comparisons show any file the commands
    // add, change or remove.
    const auto before = test::tree_bytes(root);
    const std::string file = input("in.csv", std::string(prod_h) +
                                                 "\nAB,ACME,Z1,1,PAD,PK,1.75,3,12\n"
                                                 "AB,ACME,Z2,1,PAD,PK,1.75,3,12\n"
                                                 "AB,ACME,x1,1,PAD,PK,1.75,3,12\n"
                                                 "AB,ACME,Z2,1,PAD,PK,1.75,3,12\n");
    const auto outcome = run("import products '" + file + "'");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              file + ":4: column code: X1 is already on file\n" + file +
                  ":5: column code: Z2 repeats line 3\nquorvane import: 2 problems; nothing was written\n");
    EXPECT_EQ(test::tree_bytes(root), before);
    // A dry run of a sound file writes nothing either.
    const std::string good = input("good.csv", std::string(prod_h) + "\nAB,ACME,Z1,1,PAD,PK,1.75,3,12\n");
    // The same kind of row as the sound ones above, now without bad neighbours: it passes with
    // status 0, and only --dry-run keeps it from being written.
    const auto dry = run("import products '" + good + "' --dry-run");
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, "1 products checked; nothing written (dry run)\n");
    EXPECT_EQ(test::tree_bytes(root), before);
}

TEST_F(commands_root, import_is_refused_while_the_root_is_locked) {
    const std::string file = input("in.csv", std::string(cat_h) + "\nCD,TOOLS\n");
    // lock_root takes no argument, so the settings must point at this fixture's root first.
    app_settings.root = root.string();
    // Without the lock the import would go ahead and the expectations below would test nothing,
    // hence ASSERT rather than EXPECT.
    ASSERT_TRUE(lock_root());
    const auto outcome = run("import categories '" + file + "'");
    EXPECT_EQ(outcome.status, status_locked);
    EXPECT_EQ(outcome.err,
              "quorvane import: the data in " + root.string() + " is in use by Quorvane or another command\n");
    // file_bytes gives an empty string both for an empty file and for one that does not exist, so
    // this holds in either case.
    EXPECT_EQ(file_bytes(categor_dat), "");
}

// A spreadsheet's CSV: byte-order mark, CR LF, quoted fields with commas, quotes and blanks.
TEST_F(commands_root, a_spreadsheet_csv_imports_as_typed_records) {
    // The byte-order mark stands right before "name" and must be dropped, or the first column
    // would not be recognised. Within quotes a comma is data and a doubled quote stands for one,
    // so the first name becomes SMITH, JONES & "CO". The last row has no line end and must still
    // count, which makes two vendors.
    const std::string vendors = input("v.csv",
                                      "\xEF\xBB\xBFname,street,city,state,zip,phone,fax\r\n"
                                      "\"Smith, Jones & \"\"Co\"\"\",\"12 Elm St, Suite 4\",Dayton,oh,454021234,"
                                      "9375550100,9375550101\r\n"
                                      "Acme Supply,1 Main St,Springfield,IL,62701,2175550100,2175550101");
    auto outcome = run("import vendors '" + vendors + "'");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "2 vendors imported\n");
    struct vendor v {};
    const std::string bytes = file_bytes(vendor_dat);
    // ASSERT stops the test here if the file is short, since the memcpy below reads a full record
    // from it.
    ASSERT_EQ(bytes.size(), 2 * sizeof v);
    std::memcpy(&v, bytes.data(), sizeof v);
    EXPECT_STREQ(v.name, "SMITH, JONES & \"CO\"");
    EXPECT_STREQ(v.street, "12 ELM ST, SUITE 4");
    EXPECT_STREQ(v.state, "OH");
    EXPECT_STREQ(v.zip, "454021234");
    // Only the whole records count: nothing of an earlier text behind a NUL.
    EXPECT_EQ(std::string(v.city, sizeof v.city), std::string("DAYTON") + std::string(14, '\0'));
}

// A large input is read and checked on several threads: its refusals, of the reader and of
// each check, still come in the order of the lines, and a sound one is imported whole.
TEST_F(commands_root, a_large_import_refuses_in_the_order_of_the_lines_and_imports_whole) {
    with_masters();
    // Repeated in the expected messages as 80000, and the line numbers edited below must stay
    // within it.
    const int rows = 80000;
    std::string csv = std::string(prod_h) + "\n", json = "[\n";
    for (int i = 0; i < rows; ++i) {
        char code[16];
        // Seven digits with leading zeros give each row a distinct code of the same width, from
        // CODE0000000 to CODE0079999. With the closing NUL that is 12 of the 16 bytes.
        std::snprintf(code, sizeof code, "CODE%07d", i);
        csv += std::string("AB,ACME,") + code + ",1,A PRODUCT OF SOME KIND,EA,1.5,3,12\n";
        // The comma goes in front of each object but the first, so the array does not end in a
        // stray comma.
        json += std::string(i ? ",\n" : "") + "{\"category\": \"AB\", \"supplier\": \"ACME\", \"code\": \"" + code +
                "\", \"priority\": 1, \"description\": \"A PRODUCT\", \"unit\": \"EA\", \"price\": 1.5, "
                "\"reorder_point\": 3, \"reorder_quantity\": 12}";
    }
    json += "\n]\n";
    const std::string good = input("good.csv", csv);
    // The CSV is only checked. Writing it would put the same codes on file and the JSON import
    // that follows would be refused as duplicates.
    auto outcome = run("import products '" + good + "' --dry-run");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "80000 products checked; nothing written (dry run)\n");
    outcome = run("import products '" + input("good.json", json) + "'");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "80000 products imported\n");
    // Whole records only: 80000 times the record size, with nothing before, between or after them.
    EXPECT_EQ(file_bytes(invitems_dat).size(), rows * sizeof(inventory));
    // Emptied so that the codes of the bad CSV are not already on file; otherwise nearly every
    // line would be refused and bury the four refusals expected below.
    write_file(invitems_dat, "");
    // Row i is on line i + 2.
    const auto replace_line = [&](int line, const std::string& text) {
        // Starts from the top each time and steps past line - 1 line ends, which leaves at on the
        // first character of the line. The replacement stops before the line end, so the number of
        // lines, and with it the numbers in the messages, stays the same.
        size_t at = 0;
        for (int l = 1; l < line; ++l) at = csv.find('\n', at) + 1;
        csv.replace(at, csv.find('\n', at) - at, text);
    };
    replace_line(20002, "AB,ACME,CODE0020000,12,A PRODUCT OF SOME KIND,EA,1.5,3,12");
    replace_line(40002, "AB,ACME,CODE0000010,1,A PRODUCT OF SOME KIND,EA,1.5,3,12");
    replace_line(60002, "AB,ACME,CODE0060000");
    replace_line(70002, "ZZ,ACME,CODE0070000,1,A PRODUCT OF SOME KIND,EA,1.5,3,12");
    const std::string bad = input("bad.csv", csv);
    outcome = run("import products '" + bad + "'");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, bad + ":20002: column priority: \"12\" longer than 1 character\n" + bad +
                               ":40002: column code: CODE0000010 repeats line 12\n" + bad +
                               ":60002: 3 fields where the header has 9\n" + bad +
                               ":70002: column category: no category ZZ on file\n"
                               "quorvane import: 4 problems; nothing was written\n");
    // The other 79996 rows are sound, but four refusals are enough to keep them all out.
    EXPECT_EQ(file_bytes(invitems_dat), "");
}

TEST_F(commands_root, json_rows_take_numbers_or_texts_and_are_placed_by_line) {
    with_masters();
    const std::string file =
        input("p.json",
              "[\n"
              "  {\"category\": \"ab\", \"supplier\": \"acme\", \"code\": \"z1\", \"priority\": 2,\n"
              "   \"description\": \"pad\", \"unit\": \"pk\", \"price\": 0.1, \"reorder_point\": \"3\",\n"
              "   \"reorder_quantity\": 12},\n"
              "  {\"category\": \"ab\", \"supplier\": \"acme\", \"code\": \"z2\", \"priority\": [1]}\n"
              "]\n");
    auto outcome = run("import products '" + file + "'");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, file + ":5: column priority: not a text or a number\n" + file +
                               ":5: column description: missing\n" + file + ":5: column unit: missing\n" + file +
                               ":5: column price: missing\n" + file + ":5: column reorder_point: missing\n" + file +
                               ":5: column reorder_quantity: missing\n" +
                               "quorvane import: 6 problems; nothing was written\n");
    // Well-formed JSON, but a single object at the top level where an array is required.
    const std::string bad = input("bad.json", "{\"code\": \"AB\"}");
    outcome = run("import categories '" + bad + "'");
    EXPECT_EQ(outcome.err, bad + ":1: not a JSON array of objects\nquorvane import: 1 problem; nothing was written\n");
    const std::string torn = input("torn.json", "[{\"code\": \"CD\",\n \"description\": ");
    outcome = run("import categories '" + torn + "'");
    EXPECT_EQ(outcome.status, 1);
    // Only the place and the start of the message are checked; the parser's own wording after it
    // may vary.
    EXPECT_NE(outcome.err.find(torn + ":2: not JSON: "), std::string::npos) << outcome.err;
}

TEST_F(commands_root, export_writes_texts_in_utf8_and_prices_shortest) {
    inventory p = test::product_rec("AB", "ACME, \"X\"", "X1", 1, "BOLT", "EA", 0.1f, 5, 10);
    // Replaces the B of BOLT, so the exported description must be the two UTF-8 bytes C3 A9
    // followed by OLT.
    p.description[0] = static_cast<char>(0x82);  // é in code page 437
    std::string products = test::bytes_of(p);
    products += test::bytes_of(test::product_rec("AB", "ACME", "X2", 2, "NUT", "EA", 1234567.0f, 0, 0));
    // Four bytes too few for a record follow two whole ones. The export still succeeds and writes
    // both, and the tail is mentioned on standard error so that the output itself stays valid CSV.
    write_file(invitems_dat, products + "torn");
    auto outcome = run("export products");
    EXPECT_EQ(outcome.status, 0);
    // The float 0.1f must print as 0.1 and not with the digits of its nearest binary value, and
    // 1234567 without a decimal point or exponent. The vendor name holds a comma and quotes, so it
    // is quoted and its quotes are doubled.
    EXPECT_EQ(outcome.out,
              "category,supplier,code,priority,description,unit,price,reorder_point,reorder_quantity\r\n"
              "AB,\"ACME, \"\"X\"\"\",X1,1,\xC3\xA9OLT,EA,0.1,5,10\r\n"
              "AB,ACME,X2,2,NUT,EA,1234567,0,0\r\n");
    EXPECT_EQ(outcome.err, "quorvane export: data/invitems.dat: a torn tail of 4 bytes was not exported\n");
    outcome = run("export products --format=json");
    // Just the beginning is compared, broken off inside the name reorder_point. It covers what
    // differs from CSV: quotes escaped with a backslash, and numbers written bare.
    const std::string json_head =
        "[\n  {\"category\": \"AB\", \"supplier\": \"ACME, \\\"X\\\"\", \"code\": \"X1\", \"priority\": 1, "
        "\"description\": \"\xC3\xA9OLT\", \"unit\": \"EA\", \"price\": 0.1, \"r";
    EXPECT_EQ(outcome.out.substr(0, json_head.size()), json_head);
}

// The lines of the listed POs with their header columns, and the two lists.
TEST_F(commands_root, export_of_pos_and_of_the_lists) {
    // Ordered 6/15/95 as PO 1005, to ship by 7/1/95. PO numbers are stored as floats, here and in
    // the list of printed POs, but must be exported as plain 1005.
    purchase posting{6, 15, 95, 1005.0f, 7, 1, 95, "JOHN SMITH"};
    struct vendor v = test::vendor_rec("ACME");
    ship_to s{};
    std::strcpy(s.sname, "DOCK");
    std::strcpy(s.special, "REAR DOOR");
    line l{"X1", "BOLT", "EA", 3, 1.5f, 4.5f};
    // A PO file is one posting, one vendor and one ship-to record, followed by as many line
    // records as the order has.
    std::string po = test::bytes_of(posting) + test::bytes_of(v) + test::bytes_of(s) + test::bytes_of(l);
    // Only the code changes, so the two exported rows must differ in that column alone.
    std::strcpy(l.vend_c, "X2");
    po += test::bytes_of(l);
    write_file("purch/1005.PUR", po);
    const float printed = 1005.0f;
    write_file(porders_idx, std::string(reinterpret_cast<const char*>(&printed), 4));
    auto outcome = run("export pos");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The 17 header columns, repeated in front of each line of the PO. The ship-to has just a name
    // and a special text, which leaves four empty fields between DOCK and REAR DOOR.
    const std::string head =
        "1005,06/15/95,07/01/95,JOHN SMITH,ACME,1 MAIN ST,SPRINGFIELD,IL,62701,2175550100,"
        "2175550101,DOCK,,,,,REAR DOOR,";
    EXPECT_EQ(outcome.out,
              "po,order_date,ship_by,ordered_by,vendor,vendor_street,vendor_city,vendor_state,vendor_zip,"
              "vendor_phone,vendor_fax,ship_to,ship_street,ship_city,ship_state,ship_zip,special,code,description,"
              "unit,quantity,price,total\r\n" +
                  head + "X1,BOLT,EA,3,1.5,4.5\r\n" + head + "X2,BOLT,EA,3,1.5,4.5\r\n");
    // 1005 lies within the range and is the only PO there, so the output must equal that of the
    // unrestricted export.
    EXPECT_EQ(run("export pos --po 1000-1010").out, outcome.out);
    outcome = run("export pos --po 7");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "quorvane export: no PO file numbered 7\n");
    EXPECT_EQ(run("export printed -f json").out, "[\n  {\"po\": 1005}\n]\n");
    // Nothing has been put on this list, so the header comes out alone and not an empty output.
    EXPECT_EQ(run("export new").out, "po\r\n");
    ordered o = test::ordered_rec("AB", 12, "X1");
    write_file(orderitm_dat, test::bytes_of(o));
    EXPECT_EQ(run("export items").out, "category,quantity,code\r\nAB,12,X1\r\n");
}

TEST_F(commands_root, a_round_trip_gives_the_same_output_for_every_kind) {
    // The leading 12 uses the exception that lets digits stand as the first two characters of a
    // description; the import has to accept again what the export writes.
    write_file(categor_dat,
               test::bytes_of(test::cat_rec("AB", "12 BOLTS AND NUTS")) + test::bytes_of(test::cat_rec("CD", "PAPER")));
    write_file(vendor_dat,
               test::bytes_of(test::vendor_rec("ACME, \"BEST\" CO")) + test::bytes_of(test::vendor_rec("BOLT CO")));
    std::string products;
    // Chosen to fit the 7 characters an imported price may have: 9999999, 123.456 and 3.33333 use
    // all seven. A longer shortest form would be exported but then refused on the way back in.
    const float prices[] = {0.1f, 1.75f, 9999999.0f, 0.0f, 123.456f, 3.33333f};
    int n = 0;
    // Odd n gives category AB with BOLT CO, even n gives CD with the quoted vendor name. For n
    // from 0 to 5 the priority stays a single digit and the reorder quantity runs from 9999 down
    // to 9994, within its four characters. The comma operator finishes the append before n is
    // raised, so the arguments of one record see the same n.
    for (float price : prices)
        products += test::bytes_of(test::product_rec(n % 2 ? "AB" : "CD", n % 2 ? "BOLT CO" : "ACME, \"BEST\" CO",
                                                     ("CODE " + std::to_string(n)).c_str(), 1 + n, "A, \"B\" C", "EA",
                                                     price, n * 100, 9999 - n)),
            ++n;
    write_file(invitems_dat, products);
    ship_to s{};
    std::strcpy(s.sname, "DOCK 4");
    std::strcpy(s.sstreet, "9 PORT RD");
    std::strcpy(s.scity, "TOLEDO");
    std::strcpy(s.sstate, "OH");
    std::strcpy(s.szip, "43601");
    std::strcpy(s.special, "CALL AHEAD, USE \"REAR\" DOOR");
    write_file(shipaddr_dat, test::bytes_of(s));

    for (const char* format : {"csv", "json"}) {
        // A sibling of the fixture's root, not a directory inside it, with the same data and purch
        // directories made by hand.
        const fsys::path fresh = root.string() + "-fresh";
        fsys::create_directories(fresh / "data");
        fsys::create_directories(fresh / "purch");
        // The order matters: products are checked against the categories and vendors on file, so
        // those two must reach the fresh root first.
        for (const char* kind : {"categories", "vendors", "products", "ship-to"}) {
            const auto first = run(std::string("export ") + kind + " --format " + format);
            ASSERT_EQ(first.status, 0) << first.err;
            const std::string file = input(std::string(kind) + "." + format, first.out);
            // Called directly with its own --root, because run works on the fixture's root, which
            // supplies the data to export.
            const auto in = quorvane(std::string("import ") + kind + " '" + file + "' --format " + format +
                                         " --root '" + fresh.string() + "'",
                                     scratch);
            ASSERT_EQ(in.status, 0) << kind << " " << format << ": " << in.err;
            const auto again = quorvane(
                std::string("export ") + kind + " --format=" + format + " --root '" + fresh.string() + "'", scratch);
            // Compares exported text with exported text, so a value that changes on its way
            // through the import shows up here.
            EXPECT_EQ(again.out, first.out) << kind << " " << format;
        }
        // Removed before the next format; otherwise the JSON imports would find the CSV round's
        // records and be refused as duplicates.
        fsys::remove_all(fresh);
    }
}

// Data a write cut short left damaged: an import refuses it and changes nothing, an export
// leaves out what is not whole and says so; a data file that cannot be read is named.
TEST_F(commands_root, damaged_data_is_refused_by_an_import_and_named_by_an_export) {
    const std::string json = input("c.json", "[{\"code\": \"CD\", \"description\": \"PAPER\"}]");
    const std::string categories = test::bytes_of(test::cat_rec("AB", "HARDWARE"));
    purchase posting{6, 15, 95, 1005.0f, 7, 1, 95, "JOHN SMITH"};
    // The fixed front part of a PO file, without any order lines. Cases below add a line to it or
    // cut it short.
    const std::string head =
        test::bytes_of(posting) + test::bytes_of(test::vendor_rec("ACME")) + test::bytes_of(ship_to{});
    const line l{"X1", "BOLT", "EA", 3, 1.5f, 4.5f};
    const float printed = 1005.0f;
    const std::string number(reinterpret_cast<const char*>(&printed), sizeof printed);
    // The message about a short PO file names it by its full path, which differs from run to run.
    const std::string po_file = (root / "purch/1005.PUR").string();
    // One damaged file with the command that meets it and what that must answer. An empty out
    // means that standard output is not compared, not that nothing was printed.
    struct damage {
        const char* relative;
        std::string bytes;
        std::string command;
        int status;
        std::string out, err;
    } cases[] = {
        {categor_dat, categories + "xy", "import categories '" + json + "'", 1, "",
         "quorvane import: data/categor.dat ends in a torn record of 2 bytes; run 'quorvane check --repair' first\n"},
        {porders_idx, number + "xy", "export printed", 0, "po\r\n1005\r\n",
         "quorvane export: porders.idx: a torn tail of 2 bytes was not exported\n"},
        {"purch/1005.PUR", head + test::bytes_of(l) + "torn", "export pos --po 1005", 0, "",
         "quorvane export: PO 1005: a torn tail of 4 bytes was not exported\n"},
        {"purch/1005.PUR", head.substr(0, 10), "export pos --po 1005", 1, "",
         "quorvane export: PO 1005: " + po_file + " is only 10 bytes, not exported\n"},
        {"purch/01005.PUR", head + test::bytes_of(l), "export pos --po 1005", 1, "",
         "quorvane export: no PO file numbered 1005\n"},
    };
    // A torn tail stops an import but only earns a warning from an export, which still writes the
    // whole records. A PO file cut to 10 bytes lacks even its fixed front part, so that export
    // fails. A file named 01005.PUR does not count as PO 1005, although the number inside it
    // matches.
    for (const damage& d : cases) {
        SCOPED_TRACE(d.command);
        write_file(d.relative, d.bytes);
        const auto outcome = run(d.command);
        EXPECT_EQ(outcome.status, d.status);
        if (!d.out.empty()) {
            EXPECT_EQ(outcome.out, d.out);
        }
        EXPECT_EQ(outcome.err, d.err);
        // Neither command may repair, trim or extend the damaged file on its own.
        EXPECT_EQ(file_bytes(d.relative), d.bytes);
        // Each case starts without the file of the one before. If 1005.PUR stayed, the 01005.PUR
        // case would find a PO numbered 1005 and its expected message would not come.
        fsys::remove(path(d.relative));
    }
    // A directory where a data file should be cannot be read.
    fsys::create_directory(path(vendor_dat));
    // This header lacks several product columns, yet the message expected below is only about the
    // vendor file: data that cannot be read is reported ahead of faults in the input.
    const std::string products =
        input("p.csv", "category,supplier,code,description,unit,price\nAB,ACME,X1,BOLT,EA,1\n");
    // The first case removed this file again, so it is written back to leave the vendor file as
    // the one obstacle.
    write_file(categor_dat, categories);
    const auto outcome = run("export vendors");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "quorvane export: cannot read " + path(vendor_dat).string() + ": Is a directory\n");
    const auto refused = run("import products '" + products + "'");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "quorvane import: cannot read " + path(vendor_dat).string() + ": Is a directory\n");
}

}  // namespace
}  // namespace qv
