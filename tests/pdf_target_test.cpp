// Printer targets that make PDFs: a print run from the screens as one PDF in a file, a new
// file in a directory or through a command; the layouts and paper chosen; a report in the
// form layout; and the failures.
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "devices/printer_device.h"
#include "output/po_print.h"
#include "store/globals.h"
#include "store/settings.h"
#include "tests/command_run.h"
#include "tests/po_fixture.h"

namespace qv {
namespace {

using namespace test;

// The tests split this text into pages at the form feed that pdftotext puts after each page. The
// path goes to the shell in single quotes, so it must hold none itself.
std::string pdf_text(const std::filesystem::path& pdf) {
    return shell_output("pdftotext -layout '" + pdf.string() + "' -");
}
std::string pdf_info(const std::filesystem::path& pdf) { return shell_output("pdfinfo '" + pdf.string() + "'"); }

class pdf_target : public data_root {
  protected:
    void SetUp() override {
        data_root::SetUp();
        // printer.cfg is the two raw bytes of an int16_t. restart() follows the write so that the
        // test begins with that file in place.
        int16_t port = 1;
        write_file("data/printer.cfg", std::string(reinterpret_cast<const char*>(&port), 2));
        restart();
    }
    void store_po(float number, const std::vector<struct line>& lines) {
        // The cast drops the fraction that to_string prints for a float, so 1000 gives
        // purch/1000.PUR.
        std::string name = "purch/" + std::to_string(static_cast<int>(number)) + ".PUR";
        write_file(name.c_str(), po_file_bytes(posting_of(number), vendor_of("627011234"), ship_to_of(), lines));
    }
    // Choice 1, print all new POs, with 1000 (two lines) and 1001 (26 lines) listed as new.
    void print_new() {
        // This order totals 3 x 2.50 + 2 x 1.25 = 10.00, the figure two of the cases below look
        // for on the first page.
        store_po(1000, {line_of("A100", "WIDGET", 3, 2.50f), line_of("B200", "GASKET SET", 2, 1.25f)});
        store_po(1001, numbered_lines(26));
        // Written on each call, so that every run finds both POs listed as new.
        write_file("newpurch.idx", floats({1000, 1001}));
        type("1");
        at_key([] {
            EXPECT_NE(row_text(15).find("The Purchase Orders Have Been Printed"), std::string::npos) << screen_dump();
        });
        // A failed ASSERT_TRUE returns from this function only; the test that called it goes on to
        // its own checks.
        ASSERT_TRUE(run_screen([] { print_po(); }, " "));
    }
};

TEST_F(pdf_target, a_print_run_is_one_pdf) {
    std::filesystem::create_directories(path("jobs"));
    struct target_case {
        std::string target;
        std::string layout, paper;
        int pages;
        const char* size;
        const char* first_page;  // text the first page holds
    };
    // Each case makes 3 pages: one for PO 1000 and two for the 26 lines of 1001. Pages are
    // numbered within a PO, so the first says "1 of 1" although the PDF has three. The empty paper
    // of the last case is expected to come out as A4.
    const target_case cases[] = {
        {"pdf:" + path("job.pdf").string(), "", "a4", 3, "(A4)", "Page 1 of 1"},
        {"pdf:" + path("jobs").string() + "/", "document", "letter", 3, "(letter)", "Total cost: $10.00"},
        {"pdf|tee " + path("piped.pdf").string(), "form", "", 3, "(A4)", "TOTAL COST OF THIS ORDER: $10.00"},
    };
    for (const target_case& c : cases) {
        app_settings.lpt[1] = c.target;
        app_settings.pdf_layout = c.layout;
        app_settings.paper = c.paper;
        print_new();
        // The character after "pdf" tells a command ('|') from a path (':'). For the directory
        // target the name chosen here is replaced below, once the directory has been listed.
        std::filesystem::path pdf = c.target[3] == '|' ? path("piped.pdf") : path("job.pdf");
        if (c.target.back() == '/') {
            std::vector<std::filesystem::path> made;
            for (const auto& e : std::filesystem::directory_iterator(path("jobs"))) made.push_back(e.path());
            // Two POs in one run must still give a single file. Its name is not known beforehand,
            // so it is found by listing and checked against a pattern.
            ASSERT_EQ(made.size(), 1u) << c.target;
            EXPECT_TRUE(std::regex_match(made[0].filename().string(), std::regex("[0-9]{8}-[0-9]{6}\\.pdf")));
            pdf = made[0];
        }
        std::string info = pdf_info(pdf), text = pdf_text(pdf);
        // The spaces are pdfinfo's own column padding, and the newline keeps a count of 3 from
        // matching 30.
        EXPECT_NE(info.find("Pages:           " + std::to_string(c.pages) + "\n"), std::string::npos)
            << c.target << info;
        EXPECT_NE(info.find(c.size), std::string::npos) << c.target << info;
        std::string first = text.substr(0, text.find('\f'));
        EXPECT_NE(first.find(c.first_page), std::string::npos) << c.target << first;
        EXPECT_NE(text.find("1001"), std::string::npos) << c.target;
        EXPECT_EQ(file_bytes("porders.idx"), floats({1000, 1001})) << c.target;
        // Emptied so that the next case compares porders.idx with the numbers of its own run
        // alone.
        write_file("porders.idx", "");
        restart();
    }
    // Nothing beside the files: no temporary one left.
    for (const auto& e : std::filesystem::directory_iterator(root))
        EXPECT_EQ(e.path().filename().string().find(".quorvane-pdf"), std::string::npos) << e.path();
}

TEST_F(pdf_target, a_report_is_set_in_the_form_layout) {
    app_settings.lpt[2] = "pdf:" + path("report.pdf").string();
    FILE* f = open_printer(2);
    ASSERT_NE(f, nullptr);
    // The tab must become a gap between columns and the first form feed a page break, while the
    // closing one must not add an empty third page.
    std::fputs("VENDOR LIST\n\nACME SUPPLY\tSPRINGFIELD\fPAGE TWO\n\f", f);
    ASSERT_TRUE(close_printer(f));
    EXPECT_NE(pdf_info(path("report.pdf")).find("Pages:           2\n"), std::string::npos);
    std::string text = pdf_text(path("report.pdf"));
    // The pattern covers the whole text, so stray lines fail it too. The width of the gap is left
    // open by " +".
    EXPECT_TRUE(std::regex_search(text, std::regex("^VENDOR LIST\n\nACME SUPPLY +SPRINGFIELD\n\fPAGE TWO\n\f$")))
        << text;
}

TEST_F(pdf_target, failures_are_printer_errors) {
    // Cannot be started or created: the printer does not open.
    for (const std::string& target : {std::string("pdf|no-such-command-for-quorvane"), std::string("pdf|"),
                                      "pdf:" + path("no-dir/x.pdf").string()}) {
        app_settings.lpt[1] = target;
        EXPECT_EQ(open_printer(1), nullptr) << target;
    }
    // A command that fails: the close says so.
    app_settings.lpt[1] = "pdf|false";
    FILE* f = open_printer(1);
    ASSERT_NE(f, nullptr);
    // Some text is needed here: a job without any starts no command and closes well, as the loop
    // below shows, so "false" would never get to fail.
    std::fputs("text\n", f);
    EXPECT_FALSE(close_printer(f));
    // A job that printed nothing makes no file and starts no command.
    for (const std::string& target : {"pdf:" + path("empty.pdf").string(), "pdf|tee " + path("empty.pdf").string()}) {
        app_settings.lpt[1] = target;
        f = open_printer(1);
        ASSERT_NE(f, nullptr) << target;
        EXPECT_TRUE(close_printer(f)) << target;
        // tee creates its file even from empty input, so for that target a missing file proves
        // that the command was not started.
        EXPECT_FALSE(std::filesystem::exists(path("empty.pdf"))) << target;
    }
    for (const auto& e : std::filesystem::directory_iterator(root))
        EXPECT_EQ(e.path().filename().string().find(".quorvane-pdf"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace qv
