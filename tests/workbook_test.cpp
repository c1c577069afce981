// Workbooks on their own: the writer's cells read back by the reader and by openpyxl, sheets
// as openpyxl, Calc and a hand-made archive write them, the rows an import takes from them,
// and the refusals of what is no workbook.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "commands/xlsx_read.h"
#include "commands/xlsx_rows.h"
#include "commands/xlsx_write.h"
#include "tests/command_run.h"

namespace qv {
namespace {

namespace fsys = std::filesystem;
using namespace qv::cmd;

const char* const python = "/usr/bin/python3";  // Debian's, where python3-openpyxl is

// Gives each test a new directory of its own and removes it with everything in it afterwards, so
// files of the same name in two tests never meet.
class workbook_files : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be an array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/qv-workbook-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override { fsys::remove_all(dir); }

    // A workbook made by tests/workbooks.py.
    std::string made(const std::string& name) {
        // The script is run through the shell, with the paths in single quotes. If it fails, the
        // failure is recorded with the command line and the path is still returned, so the test
        // goes on and the reader's own complaint shows up as well.
        const std::string out = (dir / (name + ".xlsx")).string();
        const std::string line =
            std::string(python) + " '" QV_SOURCE_DIR "/tests/workbooks.py' " + name + " '" + out + "'";
        EXPECT_EQ(std::system(line.c_str()), 0) << line;
        return out;
    }

    fsys::path dir;
};

// What one reading delivered. On a refusal ok is false and why holds the reason that the tests
// compare word for word.
struct read_cells {
    std::map<std::string, sheet_cell> cells;  // by "B3"
    std::vector<int> rows;
    std::string why;
    bool ok = false;
};

// Row 3 and column 1 give "B3". One letter is all it makes, so columns must stay within 0 to 25.
std::string cell_ref(int row, size_t column) {
    return std::string(1, static_cast<char>('A' + column)) + std::to_string(row);
}

// Collects what the reader hands to its callback row by row. The descriptor is opened and closed
// here, around the call.
read_cells read_file(const std::string& path, const std::string& sheet = "") {
    read_cells r;
    const int fd = open(path.c_str(), O_RDONLY);
    r.ok = read_workbook(
        fd, sheet,
        [&](int row, std::vector<sheet_cell>& cells) {
            // Noted before the empty cells are dropped, so a row counts as delivered even if it
            // adds nothing to the map.
            r.rows.push_back(row);
            // Empty cells are left out, which lets a test ask for a missing cell with count() ==
            // 0.
            for (size_t i = 0; i < cells.size(); ++i)
                if (cells[i].type != cell_type::empty) r.cells[cell_ref(row, i)] = cells[i];
        },
        r.why);
    close(fd);
    return r;
}

// The type is compared as well as the text, because "12" may be a number or a text. Both types are
// cast to int so that a mismatch prints as two numbers.
void expect_cell(const read_cells& r, const std::string& ref, cell_type type, const std::string& text) {
    auto at = r.cells.find(ref);
    // Leaves this helper before the iterator is used; the calling test carries on with its next
    // cell.
    ASSERT_NE(at, r.cells.end()) << ref;
    EXPECT_EQ(static_cast<int>(at->second.type), static_cast<int>(type)) << ref;
    EXPECT_EQ(at->second.text, text) << ref;
}

TEST_F(workbook_files, written_cells_read_back_as_they_were_given) {
    const std::string path = (dir / "out.xlsx").string();
    {
        // The inner block ends the writer's life before the file is opened for reading. The kinds
        // given here decide how the strings passed to row() are stored.
        xlsx_writer w(path, "vendors",
                      {{"zip", cell_kind::text},
                       {"count", cell_kind::whole},
                       {"price", cell_kind::decimal},
                       {"date", cell_kind::date}});
        // The zip keeps its leading zero because its column is text, while 12 and 3.49 become true
        // numbers.
        w.row({"02134", "12", "3.49", "12/25/26"});
        // The empty zip must leave no cell at all, and month 13 makes the last value no date.
        w.row({"", "0", "0.1", "13/01/26"});
        // The name needs both UTF-8 and XML escaping to survive, x12 is no whole number and so
        // stays text, and 02/29/24 is a true date because 2024 is a leap year.
        w.row({"CAFÉ ☃ <&>", "x12", "1234.5", "02/29/24"});
        std::string why;
        // finish() has to succeed before the file is read, so a failure ends the test here with
        // its reason.
        ASSERT_TRUE(w.finish(why)) << why;
    }
    const read_cells r = read_file(path);
    ASSERT_TRUE(r.ok) << r.why;
    // Row 1 is the header made from the column names, and the three rows given follow it.
    EXPECT_EQ(r.rows, (std::vector<int>{1, 2, 3, 4}));
    expect_cell(r, "A1", cell_type::text, "zip");
    expect_cell(r, "A2", cell_type::text, "02134");
    expect_cell(r, "B2", cell_type::number, "12");
    expect_cell(r, "C2", cell_type::number, "3.49");
    expect_cell(r, "D2", cell_type::date, "12/25/26");
    EXPECT_EQ(r.cells.count("A3"), 0u);
    expect_cell(r, "D3", cell_type::text, "13/01/26");  // no date: kept as the text it was
    expect_cell(r, "A4", cell_type::text, "CAFÉ ☃ <&>");
    expect_cell(r, "B4", cell_type::text, "x12");
    expect_cell(r, "C4", cell_type::number, "1234.5");
    expect_cell(r, "D4", cell_type::date, "02/29/24");

    // What a colleague's program sees: text cells in text columns, the formats, the bold and
    // frozen header, widths that fit.
    const std::string script =
        "import openpyxl,sys\n"
        "b=openpyxl.load_workbook(sys.argv[1]); s=b.active\n"
        "print(b.sheetnames, s.freeze_panes, s['A1'].font.b)\n"
        "for c in s[2]: print(c.coordinate, type(c.value).__name__, repr(c.value), c.number_format)\n"
        "print(12 <= s.column_dimensions['A'].width <= 16, 6 <= s.column_dimensions['B'].width <= 9)\n";
    // A second reader is asked because the project's own writer and reader could share a mistake
    // and still agree with each other.
    test::spill(dir / "look.py", script);
    // 2>&1 brings a Python error into the compared text, so a failed script shows its traceback in
    // the mismatch.
    EXPECT_EQ(test::shell_output(std::string(python) + " '" + (dir / "look.py").string() + "' '" + path + "' 2>&1"),
              "['vendors'] A2 True\n"
              "A2 str '02134' @\n"
              "B2 int 12 0\n"
              "C2 float 3.49 0.00\n"
              "D2 datetime datetime.datetime(2026, 12, 25, 0, 0) mm/dd/yy\n"
              "True True\n");
}

TEST_F(workbook_files, parts_as_other_programs_write_them) {
    // Namespace prefixes, a hidden first sheet, absolute and relative targets, rich and
    // phonetic strings, escapes, cells without references, every cell type, the 1904 system.
    const read_cells r = read_file(made("parts"));
    ASSERT_TRUE(r.ok) << r.why;
    // The numbers are the sheet's own and not a running count, so the gap from 3 to 7 has to be
    // kept.
    EXPECT_EQ(r.rows, (std::vector<int>{2, 3, 7, 8}));
    expect_cell(r, "A2", cell_type::text, "plain");
    expect_cell(r, "C2", cell_type::text, "rich text\r");
    expect_cell(r, "D2", cell_type::text, "inline");
    expect_cell(r, "A3", cell_type::boolean, "TRUE");
    expect_cell(r, "B3", cell_type::boolean, "FALSE");
    expect_cell(r, "C3", cell_type::error, "#N/A");
    expect_cell(r, "D3", cell_type::text, "formula");
    // In the 1904 system this is day 0. Counting from the 1900 system would put the dates of this
    // sheet 1462 days too early.
    expect_cell(r, "B7", cell_type::date, "01/01/04");
    expect_cell(r, "C7", cell_type::number, "-0.0015");
    // The time is a fraction of the day, 0.75 for 18:00. B7 above falls on a whole day and is
    // given without a time.
    expect_cell(r, "D7", cell_type::date, "03/16/27 18:00:00");
    expect_cell(r, "E7", cell_type::date, "12/25/26 08:30:00");
    // A text cell with nothing in it is still a cell, unlike an empty one, which read_file would
    // have dropped.
    expect_cell(r, "B8", cell_type::text, "");
}

// Also what breaks the format's bounds: a cell past a spreadsheet's own limit, a string the
// workbook does not hold.
TEST_F(workbook_files, what_is_no_workbook_is_refused_by_name) {
    struct bad {
        std::string bytes;
        const char* why;
    };
    const std::string csv = "code,description\r\nAB,HARDWARE\r\n";
    std::string why;
    // The callback is required, but a refused workbook has no rows worth keeping.
    const auto none = [](int, std::vector<sheet_cell>&) {};
    // Here the bytes are handed over directly; the cases further down go through files.
    EXPECT_FALSE(read_workbook(csv, "", none, why));
    EXPECT_EQ(why, "not a workbook (not a zip archive)");
    EXPECT_FALSE(looks_like_workbook(csv));

    // An archive without a workbook, one with a document type, a sheet naming a string it lacks.
    const std::string script =
        "import zipfile,sys\n"
        "z=zipfile.ZipFile(sys.argv[1],'w'); z.writestr('a.txt','x'); z.close()\n"
        "z=zipfile.ZipFile(sys.argv[2],'w')\n"
        "z.writestr('xl/workbook.xml','<!DOCTYPE x [<!ENTITY a \"aaaa\">]><workbook/>'); z.close()\n"
        "sys.path.insert(0, '" QV_SOURCE_DIR
        "/tests'); import workbooks\n"
        "cells = workbooks.PARTS['xl/worksheets/cells.xml']\n"
        "for out, row in ((sys.argv[3], '<c t=\"inlineStr\"><is><t>' + 'x' * 40000 + '</t></is></c>'),\n"
        "                 (sys.argv[4], '<c r=\"B1\" t=\"s\"><v>7</v></c>')):\n"
        "    workbooks.PARTS['xl/worksheets/cells.xml'] = cells.replace('<sheetData>', '<sheetData><row>' + row + "
        "'</row>')\n"
        "    workbooks.parts(out)\n";
    // The script makes four files: a zip holding only a.txt, a workbook with a DOCTYPE, and two
    // copies of the parts workbook with a bad row put in front. That row carries no number and
    // comes first, so it counts as row 1. Each copy starts from the saved cells text, so the
    // fourth file does not also hold the third one's row.
    test::spill(dir / "bad.py", script);
    const std::string a = (dir / "a.xlsx").string(), b = (dir / "b.xlsx").string(), c = (dir / "c.xlsx").string(),
                      d = (dir / "d.xlsx").string();
    // Nothing below makes sense without the four files, so a failed script ends the test.
    ASSERT_EQ(
        std::system(
            (std::string(python) + " '" + (dir / "bad.py").string() + "' " + a + " " + b + " " + c + " " + d).c_str()),
        0);
    // The text has 40000 characters, and its cell has no reference, so the A1 in the message comes
    // from its position.
    EXPECT_EQ(read_file(c).why, "cell A1 holds more than 32767 characters");
    EXPECT_EQ(read_file(d).why, "cell B1 names string 7, which the workbook lacks");
    EXPECT_FALSE(read_file(a).ok);
    EXPECT_EQ(read_file(a).why, "not a workbook (no xl/workbook.xml inside)");
    EXPECT_EQ(read_file(b).why, "a part declares a document type");
    // The refusal lists every sheet the workbook has, the hidden one too, so that the right name
    // can be picked from it.
    EXPECT_EQ(read_file(made("parts"), "Sheet9").why, "no sheet named \"Sheet9\" (the sheets: \"hidden\", \"Cells\")");
}

// The order here is the order of the values in each expected row, from name to facsimile.
std::vector<const field_rule*> vendor_rules() {
    return {&rules::name, &rules::street, &rules::city, &rules::state, &rules::zip, &rules::phone, &rules::fax};
}

// The outcome of an import's reading as plain strings, so that a whole sheet is compared in one
// line.
struct sheet_read {
    std::vector<std::string> rows;  // "LINE: v1|v2|..."
    std::vector<std::string> problems;
    std::vector<std::string> notes;
};

// Runs the import's reader over one sheet and turns rows, problems and notes into text.
sheet_read rows_of(const std::string& path, const std::vector<const field_rule*>& columns,
                   const std::string& sheet = "") {
    sheet_read s;
    sheet_notes notes;
    const int fd = open(path.c_str(), O_RDONLY);
    read_sheet_rows(
        fd, sheet, columns,
        [&](input_row& r) {
            std::string line = std::to_string(r.line) + ":";
            // A bar follows each value, so an empty one shows as " |" instead of vanishing. The
            // values are views and are copied into the line while the callback runs.
            for (std::string_view v : r.values) line += " " + std::string(v) + "|";
            s.rows.push_back(line);
        },
        [&](problem&& p) { s.problems.push_back(std::to_string(p.line) + " " + p.column + ": " + p.reason); }, notes);
    close(fd);
    // Taken once the reading is over, because one note may cover several rows, as in "rows 2, 5
    // and 6".
    s.notes = notes.lines();
    return s;
}

TEST_F(workbook_files, an_openpyxl_sheet_gives_its_rows_with_zeros_restored) {
    const sheet_read s = rows_of(made("vendors"), vendor_rules());
    EXPECT_EQ(s.rows, (std::vector<std::string>{
                          "2: BOLT CO| 1 MAIN| BOSTON| MA| 02134| 6175550100| 6175550101|",
                          "3: NUT CO| 2 ELM| BOSTON| MA| 02134| 6175550102| |",
                          "5: WASHER INC| 3 OAK| ESSEX| CT| 06426| 8605550103| 8605550104|",
                          "6: DATED CO| 12/25/26| ESSEX| CT| 064261234| 8605550105| TRUE|",
                      }));
    // TRUE is no facsimile number, yet it is no problem at this stage.
    EXPECT_TRUE(s.problems.empty());
    // Row 3 is not named, although its zip also starts with 0, because nothing had to be restored
    // there.
    EXPECT_EQ(s.notes, (std::vector<std::string>{"zip: leading zeros restored on rows 2, 5 and 6 (number cells)"}));
    // The second sheet by its name, its number cell in a text column taken as it was.
    const sheet_read notes = rows_of(made("vendors"), {&rules::cat, &rules::cat_desc}, "notes");
    // The length of a description is not fixed, so lost zeros cannot be worked out: 3.5 stays as
    // it is and a note warns of it.
    EXPECT_EQ(notes.rows, (std::vector<std::string>{"2: AB| HARDWARE|", "3: CD| 3.5|"}));
    EXPECT_EQ(notes.notes, (std::vector<std::string>{
                               "description: row 3 taken from number cells as their digits (any leading zeros were "
                               "lost in the sheet)"}));
}

// Made with LibreOffice Calc 7.4 (headless) from CSV files a clerk typed, as a clerk's
// spreadsheet opens them (zips and codes become numbers): calc-vendors.xlsx by
// `soffice --headless --convert-to xlsx vendors.csv`, calc-products-from-ods.xlsx by
// converting products.csv to .ods and the .ods to .xlsx the same way.
TEST_F(workbook_files, calc_sheets_give_their_rows) {
    const sheet_read v = rows_of(QV_SOURCE_DIR "/tests/fixtures/calc-vendors.xlsx", vendor_rules());
    // Row 3 holds a nine-digit zip that lost its zero: 21341234 comes back as 021341234.
    EXPECT_EQ(v.rows, (std::vector<std::string>{
                          "2: BOLT CO| 1 MAIN| BOSTON| MA| 02134| 6175550100| 6175550101|",
                          "3: NUT CO| 2 ELM| BOSTON| MA| 021341234| 6175550102| 6175550103|",
                          "4: WASHER INC| 3 OAK| ESSEX| CT| 06426| 8605550103| 8605550104|",
                      }));
    EXPECT_EQ(v.notes, (std::vector<std::string>{"zip: leading zeros restored on rows 2, 3 and 4 (number cells)"}));
    const sheet_read p = rows_of(QV_SOURCE_DIR "/tests/fixtures/calc-products-from-ods.xlsx",
                                 {&rules::category, &rules::supplier, &rules::vend_code, &rules::priority,
                                  &rules::description, &rules::unit_measure, &rules::price, &rules::rop, &rules::roq});
    // The code 789 was a number in the sheet and is not padded, because a code has no fixed
    // length.
    EXPECT_EQ(p.rows, (std::vector<std::string>{
                          "2: AB| ACME| 789| 1| PAD| PK| 3.5| 3| 12|",
                          "3: AB| ACME| Z9| 2| PEN| EA| 0.3| 0| 1|",
                          "4: AB| ACME| X-1| 9| TAPE| RL| 12.25| 10| 100|",
                      }));
    // Priority, price and the last two columns hold numbers as well, but only the code gets a
    // note.
    EXPECT_EQ(p.notes,
              (std::vector<std::string>{
                  "code: row 2 taken from number cells as their digits (any leading zeros were lost in the sheet)"}));
}

// Zeros go back only where the missing count is certain: a zip has 5 or 9 digits, a telephone 10.
// So "12" is filled up to 5 and eight digits up to 9, while full lengths, "1.5" and fields of free
// length stay as they are.
TEST(restore_zeros, only_where_the_rule_fixes_the_length) {
    struct row {
        const field_rule* rule;
        const char* digits;
        const char* restored;  // null: left as it was
    };
    const row rows[] = {
        {&rules::zip, "2134", "02134"},
        {&rules::zip, "21341234", "021341234"},
        {&rules::zip, "12", "00012"},
        {&rules::zip, "62701", nullptr},
        {&rules::zip, "123456789", nullptr},
        {&rules::zip, "1.5", nullptr},
        {&rules::phone, "617555010", "0617555010"},
        {&rules::fax, "2175550100", nullptr},
        {&rules::vend_code, "789", nullptr},
        {&rules::priority, "1", nullptr},
    };
    for (const row& r : rows) {
        std::string d = r.digits;
        // The return value tells whether the digits were changed, and d is altered in place. Where
        // nothing is restored it must still equal the input, which the next line checks.
        EXPECT_EQ(restore_zeros(*r.rule, d), r.restored != nullptr) << r.digits;
        EXPECT_EQ(d, r.restored ? r.restored : r.digits);
    }
}

}  // namespace
}  // namespace qv
