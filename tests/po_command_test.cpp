// quorvane po, run as the built program: the printed form's text as the screens print it, PDFs
// of new and printed POs in one file or one a PO, no file changed, and the refusals.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "output/po_print.h"
#include "store/globals.h"
#include "store/settings.h"
#include "tests/po_fixture.h"

namespace qv {
namespace {

using namespace test;

// What one run of the program left: its exit status, or -1 if it did not exit normally, and its
// two output streams kept apart.
struct outcome {
    int status;
    std::string out, err;
};

// Each test starts with 1000 and 1001 listed as printed and 1003 as new. There is no 1002, which
// gives the tests a gap inside a range and a number to be refused.
class po_command : public data_root {
  protected:
    void SetUp() override {
        data_root::SetUp();
        store_po(1000, {line_of("A100", "WIDGET", 3, 2.50f), line_of("B200", "GASKET SET", 2, 1.25f)});
        store_po(1001, numbered_lines(26));
        // A PO without lines is still a whole file and takes one page in the PDF.
        store_po(1003, {});
        write_file("newpurch.idx", floats({1003}));
        write_file("porders.idx", floats({1000, 1001}));
    }
    void store_po(float number, const std::vector<struct line>& lines) {
        std::string name = "purch/" + std::to_string(static_cast<int>(number)) + ".PUR";
        write_file(name.c_str(), po_file_bytes(posting_of(number), vendor_of("62701"), ship_to_of(), lines));
    }
    // The program with `args` (fixed words and paths of the test) on this root.
    outcome po(const std::string& args) {
        // popen gives back one stream only, so standard error goes to a file under the root.
        // files() leaves that file out, or each run would look like a change to the data.
        std::string err = path("stderr.txt").string();
        std::string command =
            std::string(QV_BINARY) + " po --root '" + root.string() + "' " + args + " 2>'" + err + "'";
        outcome o;
        FILE* p = popen(command.c_str(), "r");
        char buf[4096];
        // Reading goes on to the end of the stream before pclose, so the program is not stopped by
        // a full pipe and output of any length is kept.
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) o.out.append(buf, n);
        int status = pclose(p);
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.err = file_bytes("stderr.txt");
        return o;
    }
    // The exit status is dropped: a tool that fails leaves text without the expected words, and
    // the check on that text fails.
    std::string tool(const std::string& command) {
        outcome o;
        FILE* p = popen(command.c_str(), "r");
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) o.out.append(buf, n);
        pclose(p);
        return o.out;
    }
    // Every file under the root but the test's own stderr.txt: name and bytes.
    std::string files() {
        std::string all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root))
            if (e.is_regular_file() && e.path().filename() != "stderr.txt")
                all += e.path().string() + "\n" + file_bytes(std::filesystem::relative(e.path(), root).c_str()) + "\n";
        return all;
    }
};

TEST_F(po_command, text_is_the_printed_form_with_plain_line_ends) {
    // What the screens print for the same POs, reprinted as a range.
    int16_t port = 1;
    write_file("data/printer.cfg", std::string(reinterpret_cast<const char*>(&port), 2));
    restart();
    // Choice 2 reprints a range, and the two numbers that follow are its ends.
    type("2");
    type("1000\r1001\r");
    at_key([] {
        EXPECT_NE(row_text(15).find("The Purchase Orders Have Been Printed"), std::string::npos) << screen_dump();
    });
    ASSERT_TRUE(run_screen([] { print_po(); }, " "));
    std::string printed = file_bytes("LPT1.PRN");
    std::string plain;
    // Only a carriage return directly before a line feed is dropped: "A\r\n" becomes "A\n", while
    // a lone "\r" stays and must be in the program's output as well.
    for (size_t i = 0; i < printed.size(); ++i)
        if (!(printed[i] == '\r' && i + 1 < printed.size() && printed[i + 1] == '\n')) plain.push_back(printed[i]);
    std::filesystem::remove(path("LPT1.PRN"));

    // Taken after the screen run and the removal of LPT1.PRN, so the comparison covers the command
    // alone.
    std::string before = files();
    outcome o = po("1000-1001 --text");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, plain);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(files(), before);
}

TEST_F(po_command, pdfs_of_new_and_printed_pos) {
    std::string before = files();
    struct pdf_case {
        std::string args;
        const char* pdf;
        int pages;
    };
    // Made after the snapshot and removed before the second one, so the PDFs do not count as
    // changes. The last case names this directory itself and gets one PDF for each PO.
    std::filesystem::create_directories(path("out"));
    // The first case has 4 pages: one each for 1003 and 1000 and two for 1001. 1002 lies in the
    // range but has no file, and a range passes over such gaps.
    const pdf_case cases[] = {
        {"1003 1000-1002 --pdf '" + path("out/all.pdf").string() + "'", "out/all.pdf", 4},
        {"1001 --layout form --paper letter --pdf '" + path("out/form.pdf").string() + "'", "out/form.pdf", 2},
        {"1000-1001 --pdf '" + path("out").string() + "'", "out/PO-1001.pdf", 2},
    };
    for (const pdf_case& c : cases) {
        outcome o = po(c.args);
        EXPECT_EQ(o.status, 0) << c.args << o.err;
        std::string info = tool("pdfinfo '" + path(c.pdf).string() + "'");
        EXPECT_NE(info.find("Pages:           " + std::to_string(c.pages) + "\n"), std::string::npos) << c.args << info;
    }
    std::string all = tool("pdftotext -layout '" + path("out/all.pdf").string() + "' -");
    // The POs stand in the order of the arguments, not of their numbers, so 1003 comes first.
    EXPECT_LT(all.find("No. 1003"), all.find("No. 1000"));
    EXPECT_LT(all.find("No. 1000"), all.find("No. 1001"));
    EXPECT_NE(tool("pdfinfo '" + path("out/form.pdf").string() + "'").find("(letter)"), std::string::npos);
    // Line k costs k x 1.00, so 26 lines add up to 26 x 27 / 2 = 351.00.
    EXPECT_NE(tool("pdftotext '" + path("out/form.pdf").string() + "' -").find("TOTAL COST OF THIS ORDER: $351.00"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(path("out/PO-1000.pdf")));
    std::filesystem::remove_all(path("out"));
    EXPECT_EQ(files(), before);  // no index, no PO file changed
}

TEST_F(po_command, refusals_leave_no_pdf) {
    // Two kinds of damage: 1004 ends after the vendor, with no ship-to record, and 1005 has three
    // bytes too many after its last whole line.
    write_file("purch/1004.PUR", bytes_of(posting_of(1004)) + bytes_of(vendor_of("62701")));
    write_file("purch/1005.PUR",
               po_file_bytes(posting_of(1005), vendor_of("62701"), ship_to_of(), numbered_lines(2)) + "xyz");
    write_file("old.pdf", "kept");
    struct refusal {
        std::string args;
        int status;
        std::string message;
    };
    // Status 1 is for POs that are absent or damaged, 2 for a wrong command line. A number given
    // by itself must exist, and a range must hold at least one PO. In "1000 1002" the good PO does
    // not save the run.
    const refusal cases[] = {
        {"1000 1002", 1, "quorvane po: no purchase order 1002 in " + root.string() + "\n"},
        {"1006-1010", 1, "quorvane po: no purchase order from 1006 to 1010 in " + root.string() + "\n"},
        {"1000 1004", 1,
         "quorvane po: purchase order 1004: " + path("purch/1004.PUR").string() + " is short or damaged\n"},
        {"1005", 1, "quorvane po: purchase order 1005: " + path("purch/1005.PUR").string() + " is short or damaged\n"},
        {"10-x", 2, "quorvane po: '10-x' is not a PO number or a range FROM-TO\n"},
        {"1000 --layout fancy", 2, "quorvane po: --layout is document or form, not 'fancy'\n"},
        {"1000 --paper a5", 2, "quorvane po: --paper is a4 or letter, not 'a5'\n"},
    };
    for (const refusal& c : cases) {
        // Every case aims at the same existing file, which must keep its bytes whatever the reason
        // for the refusal.
        outcome o = po(c.args + " --pdf '" + path("old.pdf").string() + "'");
        EXPECT_EQ(o.status, c.status) << c.args;
        std::string want = c.message;
        if (c.status == 2) want += "Try 'quorvane po --help' for more information.\n";
        EXPECT_EQ(o.err, want) << c.args;
        EXPECT_EQ(file_bytes("old.pdf"), "kept") << c.args;
    }
    // A PO number without --pdf or --text is a usage error, and so is --text without a PO number.
    EXPECT_EQ(po("1000").status, 2);
    EXPECT_EQ(po("--text").status, 2);
    outcome o = po("1000 1002 --text");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");  // nothing half written on standard output either
    // A PDF that cannot be written: said, nothing left behind.
    o = po("1000 --pdf '" + path("no-dir/x.pdf").string() + "'");
    EXPECT_EQ(o.status, 1);
    // The message names the directory that could not be written in, not the PDF.
    EXPECT_NE(o.err.find("cannot write in " + path("no-dir").string()), std::string::npos) << o.err;
    for (const auto& e : std::filesystem::directory_iterator(root))
        EXPECT_EQ(e.path().filename().string().find(".quorvane-pdf"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace qv
