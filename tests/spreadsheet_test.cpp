// Spreadsheets through the commands: workbooks exported and imported for every kind, the
// CSV dialects of European and older programs both ways, and the refusals a clerk reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/records_text.h"
#include "commands/xlsx_read.h"
#include "store/paths.h"
#include "store/records.h"
#include "tests/command_run.h"
#include "tests/master_steps.h"

namespace qv {
namespace {

namespace fsys = std::filesystem;
using test::quorvane;

// Gives the tests a filled data root, a second root to import into, and input files in the scratch
// directory. The second root lies outside the first and has its own cleanup.
class spreadsheet_root : public test::command_root {
  protected:
    // Writes the bytes unchanged and returns the full path for a command line. A second call with
    // the same name is meant to replace the file, as the dialect loop does with in.csv.
    std::string input(const std::string& name, const std::string& bytes) {
        test::spill(scratch / name, bytes);
        return (scratch / name).string();
    }
    // Categories, vendors (a zip and telephone numbers with leading zeros), products (a code
    // of digits with leading zeros), a ship-to address, a pending item and a PO.
    void with_records() {
        write_file(categor_dat, test::bytes_of(test::cat_rec("AB", "12 BOLTS AND NUTS")) +
                                    test::bytes_of(test::cat_rec("CD", "PAPER")));
        // The leading zeros are lost if a cell is ever treated as a number, so this vendor shows
        // whether the export keeps such values as text.
        struct vendor zeros = test::vendor_rec("BOLT CO");
        test::set_text(zeros.zip, "02134");
        test::set_text(zeros.phone, "0175550100");
        test::set_text(zeros.fax, "0175550101");
        write_file(vendor_dat, test::bytes_of(test::vendor_rec("ACME, \"BEST\" CO")) + test::bytes_of(zeros));
        // The values are picked to be easily damaged: a code of 000789, a comma and quotes inside
        // a description and a supplier, and prices such as 0.1f and 3.33333f that must come back
        // to the same float bits. The suppliers match the vendors written above, and the
        // categories the two written first.
        write_file(
            invitems_dat,
            test::bytes_of(test::product_rec("AB", "BOLT CO", "000789", 1, "A, \"B\" C", "EA", 0.1f, 0, 9999)) +
                test::bytes_of(test::product_rec("CD", "ACME, \"BEST\" CO", "X-1", 9, "PAD", "PK", 1234567.0f, 12, 1)) +
                test::bytes_of(test::product_rec("CD", "BOLT CO", "0", 2, "PEN", "BOX", 3.33333f, 1, 1)));
        ship_to s{};
        test::set_text(s.sname, "DOCK 4");
        test::set_text(s.sstreet, "9 PORT RD");
        test::set_text(s.scity, "TOLEDO");
        test::set_text(s.sstate, "OH");
        test::set_text(s.szip, "043601234");
        test::set_text(s.special, "CALL AHEAD, USE \"REAR\" DOOR");
        write_file(shipaddr_dat, test::bytes_of(s));
        write_file(orderitm_dat, test::bytes_of(test::ordered_rec("AB", 12, "000789")));
        // The number 1005 has to agree in three places: in this header, in the file name
        // purch/1005.PUR and in the index entry written last.
        purchase posting{6, 15, 95, 1005.0f, 7, 1, 95, "JOHN SMITH"};
        line l{"000789", "BOLT", "EA", 3, 1.5f, 4.5f};
        // The file is one header, the vendor, the ship-to address and then the lines, with nothing
        // between them. Here there is a single line, 3 at 1.5 making 4.5.
        write_file("purch/1005.PUR",
                   test::bytes_of(posting) + test::bytes_of(zeros) + test::bytes_of(s) + test::bytes_of(l));
        // The index holds the PO number as the four raw bytes of a float, not as text or an
        // integer, hence the copy through a char pointer.
        const float printed = 1005.0f;
        write_file(porders_idx, std::string(reinterpret_cast<const char*>(&printed), 4));
    }
    // A second data root beside this one, empty but for `relative` files copied from this one.
    fsys::path fresh_root(std::initializer_list<const char*> copied) {
        // A sibling of root, not a directory inside it, so files written to one cannot appear in
        // the other.
        const fsys::path fresh = root.string() + "-fresh";
        // Clears what an interrupted earlier run may have left, which would otherwise count as
        // records already on file.
        fsys::remove_all(fresh);
        fsys::create_directories(fresh / "data");
        fsys::create_directories(fresh / "purch");
        // The files named must already exist in root, because copy_file throws when its source is
        // missing. Callers write the records first.
        for (const char* relative : copied) fsys::copy_file(root / relative, fresh / relative);
        return fresh;
    }
    void TearDown() override {
        // Removing root would not take this directory along, so it goes separately, before the
        // base class does its own cleanup.
        fsys::remove_all(root.string() + "-fresh");
        test::command_root::TearDown();
    }
};

// The rows of a workbook's first sheet as CSV-like lines (cells joined by commas).
std::vector<std::string> sheet_lines(const std::string& path) {
    // Cells are quoted by the usual CSV rule so that the result can be compared directly with
    // csv_lines() of the same export. Only a comma or a quote causes quoting here; a line break
    // inside a cell does not.
    std::vector<std::string> lines;
    const int fd = open(path.c_str(), O_RDONLY);
    std::string why;
    EXPECT_TRUE(cmd::read_workbook(
        fd, "",
        [&](int, std::vector<cmd::sheet_cell>& cells) {
            std::string l;
            for (size_t i = 0; i < cells.size(); ++i) {
                std::string t = cells[i].text;
                if (t.find_first_of(",\"") != std::string::npos) {
                    // Doubles each quote, then steps over both the inserted and the old one; a
                    // step of one would find the old quote again and never end. A, "B" C becomes
                    // A, ""B"" C before the outer quotes go on.
                    for (size_t at = 0; (at = t.find('"', at)) != std::string::npos; at += 2) t.insert(at, 1, '"');
                    t = "\"" + t + "\"";
                }
                l += (i ? "," : "") + t;
            }
            lines.push_back(l);
        },
        why))
        << why;
    // Reached after a failed read too, because the check above is an EXPECT and does not leave the
    // function.
    close(fd);
    return lines;
}

// The lines of a CSV export without quoting in it, its line ends dropped.
std::vector<std::string> csv_lines(const std::string& text) {
    // The text must end in CRLF, because the next start is taken from the position of the line end
    // found. For "a\r\nb\r\n" the ends are at 1 and 4, the starts at 0 and 3, and the loop stops
    // at 6. Quotes are left in place, as sheet_lines() writes them the same way.
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

TEST_F(spreadsheet_root, a_workbook_round_trip_keeps_every_record_of_every_kind) {
    with_records();
    const fsys::path fresh = fresh_root({});
    // The order matters: products name a category and a supplier, so those two kinds are imported
    // into the empty root before them.
    for (const char* kind : {"categories", "vendors", "products", "ship-to"}) {
        const std::string book = (scratch / (std::string(kind) + ".xlsx")).string();
        const auto out = run(std::string("export ") + kind + " --format xlsx -o '" + book + "'");
        ASSERT_EQ(out.status, 0) << out.err;
        const auto in =
            quorvane(std::string("import ") + kind + " '" + book + "' --root '" + fresh.string() + "'", scratch);
        ASSERT_EQ(in.status, 0) << kind << ": " << in.err;
        EXPECT_EQ(in.err, "");
        // The path is relative to a data root, so the same string names the source file in root
        // and the imported one in the fresh root.
        const char* relative = cmd::find_kind(kind)->relative;
        // Compares raw bytes, which covers what printed values could hide, such as the last bits
        // of a price or bytes after a text's end.
        EXPECT_EQ(test::slurp(fresh / relative), file_bytes(relative)) << kind;
    }
    // The kinds that are only exported: the same cells as their CSV (a workbook on standard
    // output too), the PO dates as dates that read back as they were written.
    for (const char* kind : {"items", "pos", "printed", "new"}) {
        // The CSV export serves as the reference for the workbook, so this loop shows that the two
        // agree, not that either is right by itself.
        const auto csv = run(std::string("export ") + kind);
        const auto book = run(std::string("export ") + kind + " --format xlsx");
        ASSERT_EQ(book.status, 0) << book.err;
        // The workbook comes from captured standard output and is stored as a file, since
        // sheet_lines() needs a path to open.
        const std::string path = input(std::string(kind) + ".xlsx", book.out);
        std::vector<std::string> expected = csv_lines(csv.out);
        EXPECT_EQ(sheet_lines(path), expected) << kind;
    }
}

TEST_F(spreadsheet_root, workbooks_from_other_programs_are_imported_with_their_zeros) {
    // Calc turned the zips into numbers; they come back with their zeros, said in the summary.
    const auto in = run("import vendors '" QV_SOURCE_DIR "/tests/fixtures/calc-vendors.xlsx'");
    ASSERT_EQ(in.status, 0) << in.err;
    EXPECT_EQ(in.out, "3 vendors imported\nzip: leading zeros restored on rows 2, 3 and 4 (number cells)\n");
    const std::string stored = file_bytes(vendor_dat);
    struct vendor v;
    // Copies the second record, which is row 3 of the sheet because row 1 is the header. Its
    // nine-digit zip starts with 0, so the number cell could only hold 21341234.
    std::memcpy(&v, stored.data() + sizeof v, sizeof v);
    EXPECT_STREQ(v.zip, "021341234");

    // A CSV dialect is no workbook's.
    EXPECT_EQ(run("import vendors '" QV_SOURCE_DIR "/tests/fixtures/calc-vendors.xlsx' --encoding cp1252").err,
              "quorvane import: --delimiter and --encoding are for csv only, and " QV_SOURCE_DIR
              "/tests/fixtures/calc-vendors.xlsx is a workbook\n");
    // openpyxl's: its second sheet, named, into categories; its first refused row by row.
    const std::string script =
        "/usr/bin/python3 '" QV_SOURCE_DIR "/tests/workbooks.py' vendors '" + (scratch / "v.xlsx").string() + "'";
    // Makes the workbook at test time, so /usr/bin/python3 with what the script needs has to be
    // present. A failure ends the test here, before the missing file can cause confusing errors.
    ASSERT_EQ(std::system(script.c_str()), 0);
    const std::string book = (scratch / "v.xlsx").string();
    // Row numbers in the messages count from the top of the chosen sheet, header included.
    auto outcome = run("import categories '" + book + "' --sheet notes");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              book +
                  ":3: column description: \"3.5\": character '.' not allowed here (letters and blanks, "
                  "digits only as the first two characters)\nquorvane import: 1 problem; nothing was written\n");
    // The complaints about names already on file depend on the vendors imported at the start of
    // this test. Row 4 draws no complaint, and the run still goes on to report the rows after it.
    outcome = run("import vendors '" + book + "' --dry-run");
    EXPECT_EQ(outcome.err, book + ":2: column name: BOLT CO is already on file\n" + book +
                               ":3: column fax: \"\" is empty\n" + book +
                               ":5: column name: WASHER INC is already on file\n" + book +
                               ":6: column fax: \"TRUE\": character 'T' not allowed here (digits only)\n"
                               "quorvane import: 4 problems; nothing was written\n");
}

// A workbook export or import signalled at several moments: the output file or the data file is
// the old one or the whole new one, and nothing is left beside it.
TEST_F(spreadsheet_root, a_workbook_export_or_import_stopped_by_a_signal_changes_nothing_or_completes) {
    write_file(categor_dat, test::bytes_of(test::cat_rec("AB", "HARDWARE")));
    write_file(vendor_dat, test::bytes_of(test::vendor_rec("ACME")));
    std::string products;
    char code[16];
    // Enough records to keep an export or import busy while the signal arrives. The seven-digit
    // codes run from 0000000 to 0059999, so no two products share one and the import has no
    // duplicates to refuse.
    for (int i = 0; i < 60000; ++i) {
        std::snprintf(code, sizeof code, "%07d", i);
        products += test::bytes_of(test::product_rec("AB", "ACME", code, 1, "PAD", "PK", 1.75f, 3, 12));
    }
    write_file(invitems_dat, products);
    const std::string book = (scratch / "all.xlsx").string(), out = (scratch / "out.xlsx").string();
    ASSERT_EQ(run("export products --format xlsx -o '" + book + "'").status, 0);
    // Only the categories and vendors are copied: the import needs them, while the products file
    // has to be absent at the start of a run.
    const fsys::path fresh = fresh_root({categor_dat, vendor_dat});
    int stopped = 0;
    // Three signals, three delays and two directions make 18 runs. The spread of delays is there
    // because the moment a signal lands depends on the machine.
    for (const char* sig : {"INT", "TERM", "HUP"})
        for (const char* delay : {"0.02", "0.1", "0.3"})
            for (bool import : {true, false}) {
                SCOPED_TRACE(std::string(import ? "import" : "export") + " SIG" + sig + " after " + delay + " s");
                // Known old contents, so that an export cut short can be told from one that
                // replaced the file.
                test::spill(out, "an earlier export\n");
                // Takes away what an earlier completed import left; otherwise the products would
                // already be on file and a stopped run could not be seen to write nothing.
                fsys::remove(fresh / invitems_dat);
                const std::string command =
                    import ? "import products '" + book + "' --root '" + fresh.string() + "'"
                           : "export products --format xlsx -o '" + out + "' --root '" + root.string() + "'";
                // Without --preserve-status timeout would report 124 whenever it had to send the
                // signal. With it the status is the command's own, so a run that finished in time
                // or in spite of the signal still gives 0.
                const std::string line = "timeout --preserve-status -s " + std::string(sig) + " " + delay +
                                         " " QV_BINARY " " + command + " >/dev/null 2>'" + (scratch / "err").string() +
                                         "'";
                const int status = std::system(line.c_str());
                const bool done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                if (!done) {
                    ++stopped;
                    // A process ended by signal n is reported as 128 + n. HUP is 1, INT 2 and TERM
                    // 15, giving 129, 130 and 143, so 129 is the lowest of the three. An ordinary
                    // refusal with status 1 fails here and prints its message.
                    EXPECT_GE(WEXITSTATUS(status), 129) << test::slurp(scratch / "err");
                }
                if (import) {
                    // A missing file counts as empty, as it was removed before the run. A partly
                    // written one matches neither outcome.
                    EXPECT_EQ(fsys::exists(fresh / invitems_dat) ? test::slurp(fresh / invitems_dat) : "",
                              done ? products : "");
                } else if (done) {
                    // One header row and 60000 products.
                    EXPECT_EQ(sheet_lines(out).size(), 60001u);
                } else {
                    EXPECT_EQ(test::slurp(out), "an earlier export\n");
                }
                // A name containing .new would be a leftover of the unfinished replacement. The
                // scratch directory is searched after exports and imports alike, and so is the
                // fresh root's data directory below.
                for (const auto& e : fsys::directory_iterator(scratch))
                    EXPECT_EQ(e.path().filename().string().find(".new"), std::string::npos) << e.path();
                for (const auto& e : fsys::directory_iterator(fresh / "data"))
                    EXPECT_EQ(e.path().filename().string().find(".new"), std::string::npos) << e.path();
            }
    // If each run had finished before its signal, the checks above would have shown nothing about
    // interruption, so at least one must have been cut short.
    EXPECT_GT(stopped, 0);
}

struct dialect_case {
    const char* name;
    std::string bytes;  // a products file
    const char* options;
};

TEST_F(spreadsheet_root, csv_dialects_are_read_and_written) {
    write_file(categor_dat, test::bytes_of(test::cat_rec("AB", "HARDWARE")));
    write_file(vendor_dat, test::bytes_of(test::vendor_rec("ACME")));
    // The description is PEN although the input rows say pen: the import stores it in capitals.
    // The code Z,9 holds a comma to test the separators.
    const std::string expected =
        test::bytes_of(test::product_rec("AB", "ACME", "000789", 1, "PAD", "PK", 3.5f, 3, 12)) +
        test::bytes_of(test::product_rec("AB", "ACME", "Z,9", 2, "PEN", "EA", 1234.25f, 0, 1));
    // The bar is a placeholder that occurs in none of the values, so with() can turn it into a
    // separator without touching the data.
    const std::string h = "category|supplier|code|priority|description|unit|price|reorder_point|reorder_quantity";
    // `text` with each | made `sep`
    auto with = [](std::string text, char sep) {
        for (char& c : text)
            if (c == '|') c = sep;
        return text;
    };
    // A code holding a comma, which a comma-separated file quotes.
    const std::string rows = "\r\nAB|ACME|000789|1|PAD|PK|3.50|3|12\r\nAB|ACME|Z,9|2|pen|EA|1234.25|0|1\r\n";
    // Differs from rows in more than the decimal comma: the records end in a bare LF after a
    // header ended by CRLF, so mixed line ends are read as well.
    const std::string comma_rows =
        with("\r\nAB|ACME|000789|1|PAD|PK|3,50|3|12\nAB|ACME|Z,9|2|pen|EA|1234,25|0|1\n", ';');
    // Bars become commas first and the quotes are added afterwards. At that point the first Z,9
    // found is the code itself, and without quotes it would be split into two columns.
    std::string quoted = with(rows, ',');
    quoted.replace(quoted.find("Z,9"), 3, "\"Z,9\"");
    // The cases describe the same two products, so one expected byte string serves them all. The
    // plain semicolon and tab files leave the separator to be found from the header. The last case
    // puts a UTF-8 mark under --encoding latin1: the mark must win, or its three bytes would
    // become part of the first column name.
    const dialect_case cases[] = {
        {"commas", with(h, ',') + quoted, ""},
        {"semicolons found from the header", with(h, ';') + with(rows, ';'), ""},
        {"tabs found from the header", with(h, '\t') + with(rows, '\t'), ""},
        {"semicolons given", with(h, ';') + with(rows, ';'), "--delimiter ';'"},
        {"a decimal comma", with(h, ';') + comma_rows, "--decimal-comma"},
        {"a byte-order mark", "\xEF\xBB\xBF" + with(h, ';') + comma_rows, "--decimal-comma"},
        {"cp1252", with(h, ';') + comma_rows, "--decimal-comma --encoding cp1252"},
        {"a byte-order mark over an encoding", "\xEF\xBB\xBF" + with(h, ',') + quoted, "--encoding latin1"},
    };
    for (const dialect_case& c : cases) {
        // Empties the products file, so that codes from the case before are not already on file
        // and the comparison sees this case's records alone.
        write_file(invitems_dat, "");
        const std::string file = input("in.csv", c.bytes);
        const auto in = run("import products '" + file + "' " + c.options);
        EXPECT_EQ(in.status, 0) << c.name << ": " << in.err;
        EXPECT_EQ(file_bytes(invitems_dat), expected) << c.name;
    }
    // Written in the same dialect, and read back to the same records.
    const auto out = run("export products -d ';' --decimal-comma --encoding cp1252");
    // Prices are written without trailing zeros: 3,50 was read, 3,5 comes out. Z,9 needs no
    // quotes, as the separator is a semicolon.
    EXPECT_EQ(out.out, with(h, ';') + "\r\nAB;ACME;000789;1;PAD;PK;3,5;3;12\r\nAB;ACME;Z,9;2;PEN;EA;1234,25;0;1\r\n");
    // Eight letters, the tab and eight letters make the 17 characters compared.
    EXPECT_EQ(run("export products -d tab").out.substr(0, 17), "category\tsupplier");
    const std::string back = input("back.csv", out.out);
    write_file(invitems_dat, "");
    // No delimiter is given, so the import has to find the semicolons in the header that the
    // export wrote.
    EXPECT_EQ(run("import products '" + back + "' --decimal-comma --encoding cp1252").status, 0);
    EXPECT_EQ(file_bytes(invitems_dat), expected);
    // Made by LibreOffice Calc 7.4 in a German locale from an exported workbook, saved as CSV
    // the way it offers (soffice --headless --convert-to 'csv:Text - txt - csv
    // (StarCalc):59,34,76,1,,1031,false,true,true'): semicolons, decimal commas, zeros kept.
    write_file(invitems_dat, "");
    EXPECT_EQ(run("import products '" QV_SOURCE_DIR "/tests/fixtures/calc-products-de.csv' --decimal-comma").status, 0);
    EXPECT_EQ(file_bytes(invitems_dat),
              test::bytes_of(test::product_rec("AB", "ACME", "000789", 1, "PAD", "PK", 3.5f, 3, 12)));
    // A stored character the code page lacks is named, and nothing is written.
    write_file(categor_dat, test::bytes_of(test::cat_rec("AB", "HARD\xCDWARE")));
    const auto lacking = run("export categories --encoding latin1 -o '" + (scratch / "c.csv").string() + "'");
    EXPECT_EQ(lacking.status, 1);
    EXPECT_EQ(lacking.err, "quorvane export: cannot write " + (scratch / "c.csv").string() +
                               ": the character '\xE2\x95\x90' has no latin1 form\n");
    // The output must not appear even in part, although the header could have been written before
    // the bad record was met.
    EXPECT_FALSE(fsys::exists(scratch / "c.csv"));
    // Texts in cp1252 and latin1 are decoded before the rules see them.
    for (const char* encoding : {"cp1252", "latin1"}) {
        // Byte 0xC9 is the same accented E in both encodings, so one expected message fits both.
        // It is shown as the UTF-8 bytes C3 89, and the refusal is then about the letter and not
        // about the encoding.
        const std::string file = input("latin.csv", "code;description\nCD;CAF\xC9\n");
        EXPECT_EQ(
            run(std::string("import categories '") + file + "' --encoding " + encoding).err,
            file +
                ":2: column description: \"CAF\xC3\x89\": character '\xC3\x89' not allowed here (letters and "
                "blanks, digits only as the first two characters)\nquorvane import: 1 problem; nothing was written\n");
    }
}

struct refusal {
    const char* kind;
    const char* name;  // the file, under the scratch directory
    std::string bytes;
    const char* options;
    // Begins with the colon after the file name. When an input causes two complaints, the second
    // line carries the name itself, because the test puts it in front of the first line only.
    std::string message;  // every line after the file name, the count line left out
};

// The inputs here are refused with status 1, and the text is compared whole. A change in wording,
// row number or hint in the import has to be made here too.
TEST_F(spreadsheet_root, refusals_name_the_value_the_rule_and_the_likely_cause) {
    write_file(categor_dat, test::bytes_of(test::cat_rec("AB", "HARDWARE")));
    write_file(vendor_dat, test::bytes_of(test::vendor_rec("ACME")));
    const std::string vh = "name,street,city,state,zip,phone,fax\n";
    // Separated by semicolons, so a price such as 3,50 reaches the price rule as one value and is
    // not split into two columns.
    const std::string ph = "category;supplier;code;priority;description;unit;price;reorder_point;reorder_quantity\n";
    // Rows count the header as 1, so the first record is row 2; the first case puts a good vendor
    // there and the short zip on row 3. The value 12.00 has five characters against a limit of
    // four, which is why the message speaks of length. The third price case has two faults on one
    // row, and both are reported.
    const refusal refusals[] = {
        {"vendors", "vendors.csv",
         vh + "X,1 MAIN,X,MA,02134,6175550100,6175550101\nBOLT CO,1 MAIN,X,MA,2134,6175550100,6175550101\n", "",
         ":3: column zip: \"2134\" must be 5 or 9 digits (a spreadsheet drops leading zeros: format the column as "
         "text, or "
         "export with --format xlsx)\n"},
        {"vendors", "vendors.csv", vh + "BOLT CO,1 MAIN,X,MA,02134,(617) 555-0100,6175550101\n", "",
         ":2: column phone: \"(617) 555-0100\" longer than 10 characters (digits only: leave out dashes, blanks and "
         "brackets)\n"},
        {"products", "products.csv", ph + "AB;ACME;Z9;1;PAD;PK;3,50;3;12\n", "",
         ":2: column price: \"3,50\": character ',' not allowed here (digits and one decimal point; for a decimal "
         "comma "
         "import with --decimal-comma)\n"},
        {"products", "products.csv", ph + "AB;ACME;Z9;1;PAD;PK;1.234,50;3;12\n", "--decimal-comma",
         ":2: column price: \"1.234,50\": character '.' not allowed here (with --decimal-comma a price takes a comma, "
         "and "
         "no point to group thousands)\n"},
        {"products", "products.csv", ph + "AB;ACME;Z9;1;PAD;PK;$3.50;3;12.00\n", "",
         ":2: column price: \"$3.50\": character '$' not allowed here (digits and one decimal point, without a "
         "currency "
         "sign or grouping)\n"
         "products.csv:2: column reorder_quantity: \"12.00\" longer than 4 characters (a whole number: format the "
         "column "
         "without decimals)\n"},
        {"categories", "old.csv", "code,description\nCD,CAF\xC9\n", "",
         ":2: column description: \"CAF\\xC9\": not valid UTF-8 (a file from an older program: give --encoding cp1252 "
         "or "
         "--encoding latin1)\n"},
        {"categories", "odd.csv", "code,description\nCD,ODD\x81\n", "--encoding cp1252",
         ":2: cannot be read: byte 0x81 is no character of cp1252\n"},
        {"vendors", "german.csv", "name;street;city;state;zip;phone;fax\n", "--delimiter ,",
         ":1: column name;street;city;state;zip;phone;fax: unknown column (expected: name, street, city, state, zip, "
         "phone, fax; read with ',' as the separator, but the header looks separated by ';': give --delimiter ';')\n"
         "german.csv:1: columns missing from the header: name, street, city, state, zip, phone, fax\n"},
        {"categories", "cats.csv", "code;descr\nCD;PAPER\n", "",
         ":1: column descr: unknown column (expected: code, description; read with ';' as the separator)\n"
         "cats.csv:1: column description: missing from the header\n"},
        {"categories", "cats.xlsx", "code,description\n", "", ":1: not a workbook (not a zip archive)\n"},
    };
    for (const refusal& r : refusals) {
        // The scratch file takes the name given in the case, because the messages repeat it and
        // its ending plays a part: cats.xlsx holds plain text and is refused as a workbook.
        const std::string file = input(r.name, r.bytes);
        const auto outcome = run(std::string("import ") + r.kind + " '" + file + "' " + r.options);
        EXPECT_EQ(outcome.status, 1) << r.message;
        std::string err = outcome.err;
        // Paths shown relative to the scratch directory, the count line left off.
        for (size_t at; (at = err.find(scratch.string() + "/")) != std::string::npos;)
            err.erase(at, scratch.string().size() + 1);
        // Cuts from the closing count line, such as "quorvane import: 1 problem", to the end. A
        // line with that prefix but no mention of problems stays in, so an unexpected message
        // makes the comparison fail.
        const size_t count = err.find("quorvane import: ");
        if (count != std::string::npos && err.find("problem", count) != std::string::npos) err.erase(count);
        EXPECT_EQ(err, std::string(r.name) + r.message) << r.message;
    }
}

}  // namespace
}  // namespace qv
