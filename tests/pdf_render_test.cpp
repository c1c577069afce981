// The PDF renderer read back with poppler's tools: the form layout holds the printed text page
// by page, the document layout its labelled fields and line table; page counts and sizes,
// fonts embedded, and the widest fields inside the margins.
#include <locale.h>
#include <stdlib.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "devices/pdf_output.h"
#include "devices/pdf_render.h"
#include "devices/po_form.h"
#include "store/settings.h"
#include "tests/command_run.h"
#include "tests/po_fixture.h"

namespace qv {
namespace {

using namespace test;

// Each page's non-blank lines with their runs of blanks made one: what a reader sees,
// whatever spacing pdftotext guesses.
std::vector<std::vector<std::string>> page_lines(const std::string& text) {
    // Starts with one open page, so text before any form feed has somewhere to go. Each form feed
    // closes a page and opens the next; blank pages in the middle stay as empty entries and still
    // count when results are compared.
    std::vector<std::vector<std::string>> pages(1);
    std::string line;
    auto end_line = [&] {
        // Runs of blanks and tabs become one blank first, so at most one is left at either end and
        // removing a single character is enough. A line of nothing but blanks ends up empty and is
        // dropped, so vertical spacing takes no part in the comparisons.
        std::string words = std::regex_replace(line, std::regex("[ \t]+"), " ");
        if (!words.empty() && words.front() == ' ') words.erase(0, 1);
        if (!words.empty() && words.back() == ' ') words.pop_back();
        if (!words.empty()) pages.back().push_back(words);
        line.clear();
    };
    for (char c : text) {
        // A carriage return falls through every branch and is dropped, so CR LF and plain LF line
        // ends give the same lines.
        if (c == '\n') {
            end_line();
        } else if (c == '\f') {
            // The unfinished line has to be stored before the new page is added, or it would land
            // on the following page.
            end_line();
            pages.emplace_back();
        } else if (c != '\r') {
            line.push_back(c);
        }
    }
    // Text need not end in a newline, so the last line is flushed here. A form feed at the very
    // end has opened a page that nothing follows, and that one is removed: "a\fb\f" gives two
    // pages, and empty text gives none.
    end_line();
    if (pages.back().empty()) pages.pop_back();
    return pages;
}

// A purchase order numbered 1000 that differs between tests only in its lines and the vendor's
// zip. A nine-digit zip such as 627011234 is expected in the document layout as 62701-1234.
po_document sample_po(std::vector<struct line> lines, const char* zip = "62701") {
    po_document po{};
    po.posting = posting_of(1000);
    po.vendor = vendor_of(zip);
    po.ship = ship_to_of();
    po.got = {true, true, true};
    po.lines = std::move(lines);
    return po;
}

// Tests call render to make a PDF and then read it back through a poppler command, either with
// text_of or with pdfinfo, pdffonts or pdftotext directly. A company.txt meant to appear in the
// result has to be written before render is called.
class pdf_render : public data_root {
  protected:
    void SetUp() override {
        open = false;
        data_root::SetUp();
    }
    // Renders `pos` in `layout` to out.pdf; its path.
    std::string render(const std::vector<po_document>& pos, pdf_layout layout, paper_size paper = paper_size::a4) {
        // The name is the same for every call, so a second render in one test replaces the first
        // PDF; read the result before rendering again.
        std::string out = path("out.pdf").string(), error;
        std::string form;
        // The form text is prepared for either layout, but just the form branch below uses it; the
        // document branch works from the records and the company lines.
        for (const po_document& po : pos) format_po_form(po, form);
        std::vector<std::string> company = company_lines();
        bool ok = write_pdf_file(
            out,
            [&](const pdf_sink& sink, std::string& e) {
                return layout == pdf_layout::form ? render_form_pdf(form, paper, sink, e)
                                                  : render_document_pdf(pos, company, paper, sink, e);
            },
            error);
        // A failed expectation does not stop the function, so the path is returned even when
        // writing failed and the caller's own checks then run on whatever is there.
        EXPECT_TRUE(ok) << error;
        return out;
    }
    // With -layout, pdftotext keeps text that stands side by side on one line, which is why the
    // expected lines join the vendor's and the ship-to columns.
    std::vector<std::vector<std::string>> text_of(const std::string& pdf) {
        return page_lines(shell_output("pdftotext -layout '" + pdf + "' -"));
    }
};

// The totals expected below follow from these: 3 x 2.50 = 7.50 and 2 x 1.25 = 2.50, so 2 items, 5
// pieces and $10.00.
const std::vector<struct line> two_lines = {line_of("A100", "WIDGET", 3, 2.50f),
                                            line_of("B200", "GASKET SET", 2, 1.25f)};

// Compares against format_po_form's own output instead of a fixed text, so a change to the form's
// wording needs no change here. The 26-line order makes the comparison cross a page break.
TEST_F(pdf_render, form_layout_is_the_printed_text_page_by_page) {
    for (paper_size paper : {paper_size::a4, paper_size::letter})
        for (const po_document& po : {sample_po(two_lines, "627011234"), sample_po(numbered_lines(26))}) {
            std::string form;
            format_po_form(po, form);
            // The printer's tab stops are every 8 columns.
            std::string expanded;
            for (char c : form) {
                // When no line or page end has been seen yet, find_last_of returns npos and adding
                // 1 wraps to 0, so the column counts from the start of the text. A tab at column
                // 10 then adds 6 blanks to reach 16, and one at column 16 adds 8.
                size_t column = expanded.size() - (expanded.find_last_of("\n\f") + 1);
                if (c == '\t')
                    expanded.append(8 - column % 8, ' ');
                else
                    expanded.push_back(c);
            }
            EXPECT_EQ(text_of(render({po}, pdf_layout::form, paper)), page_lines(expanded)) << po.lines.size();
        }
}

TEST_F(pdf_render, document_layout_holds_the_labelled_fields_and_the_line_table) {
    // The first two entries are the title as it reads without a company block. The page helper
    // skips them and takes the title lines from its first argument, because company lines share
    // rows with the title.
    const std::vector<std::string> heading = {
        "PURCHASE ORDER",
        "No. 1000",
        "Order date: 3/14/1994 Ship by: 4/1/1994 Ordered by: J SMITH",
        "Vendor Ship to",
        "ACME SUPPLY WAREHOUSE 2",
        "12 MAIN ST 400 DOCK RD",
        "SPRINGFIELD, IL 62701-1234 PEORIA, IL 61602",
        "Telephone: (217) 555-0123 Special instructions: LEAVE AT DOCK B",
        "Fax: (217) 555-0199",
        "Vendor item code Description Quantity Unit Unit price Line total",
    };
    // Builds one expected page: the given top, the heading from the order date on, then the rows.
    // Every page repeats the heading, so both pages of the long order go through here.
    auto page = [&](const std::vector<std::string>& top, const std::vector<std::string>& rest) {
        std::vector<std::string> lines = top;
        lines.insert(lines.end(), heading.begin() + 2, heading.end());
        lines.insert(lines.end(), rest.begin(), rest.end());
        return lines;
    };
    const std::vector<std::string> two_rows = {"A100 WIDGET 3 EA $2.50 $7.50", "B200 GASKET SET 2 EA $1.25 $2.50",
                                               "Items: 2", "Pieces: 5", "Total cost: $10.00"};
    EXPECT_EQ(text_of(render({sample_po(two_lines, "627011234")}, pdf_layout::document)),
              (std::vector<std::vector<std::string>>{page({"PURCHASE ORDER", "No. 1000", "Page 1 of 1"}, two_rows)}));

    // The company block from company.txt; the headings again on the page a long PO continues on.
    write_file("company.txt", "\nNORTHWIND TRADING\n1 HARBOUR WAY\r\nPORTLAND, OR 97201\n\n");
    // The first page takes 25 rows. Line k orders k pieces at $1.00, so row 7 reads "P7 PART 7 7
    // EA $1.00 $7.00".
    std::vector<std::string> first_rows;
    for (int k = 1; k <= 25; ++k) {
        std::string n = std::to_string(k);
        first_rows.push_back("P" + n + " PART " + n + " " + n + " EA $1.00 $" + n + ".00");
    }
    first_rows.push_back("Continued on page 2");
    // The title beside the company lines.
    auto top = [](const char* page_of) {
        return std::vector<std::string>{"NORTHWIND TRADING", "1 HARBOUR WAY PURCHASE ORDER",
                                        "PORTLAND, OR 97201 No. 1000", page_of};
    };
    // The 26th row moves to the second page together with the totals, which cover the whole order:
    // 1 + 2 + ... + 26 = 26 x 27 / 2 = 351.
    const std::vector<std::string> last_rows = {"P26 PART 26 26 EA $1.00 $26.00", "Items: 26", "Pieces: 351",
                                                "Total cost: $351.00"};
    std::vector<std::vector<std::string>> got =
        text_of(render({sample_po(numbered_lines(26), "627011234")}, pdf_layout::document));
    EXPECT_EQ(got, (std::vector<std::vector<std::string>>{page(top("Page 1 of 2"), first_rows),
                                                          page(top("Page 2 of 2"), last_rows)}));
}

TEST_F(pdf_render, page_count_and_size) {
    struct page_case {
        int lines;
        int document_pages, form_pages;
    };
    // The counts sit on the page breaks. An order without lines still gets a page, 25 lines fill
    // one document page but need two form pages, and 60 lines make three document pages as 25 + 25
    // + 10.
    const page_case cases[] = {{0, 1, 1}, {1, 1, 1}, {25, 1, 2}, {26, 2, 2}, {60, 3, 3}};
    struct paper_case {
        paper_size paper;
        const char* size;
    };
    const paper_case papers[] = {{paper_size::a4, "Page size:       595.276 x 841.89 pts (A4)"},
                                 {paper_size::letter, "Page size:       612 x 792 pts (letter)"}};
    for (const paper_case& p : papers)
        for (const page_case& c : cases)
            for (pdf_layout layout : {pdf_layout::document, pdf_layout::form}) {
                int pages = layout == pdf_layout::document ? c.document_pages : c.form_pages;
                std::string info =
                    shell_output("pdfinfo '" + render({sample_po(numbered_lines(c.lines))}, layout, p.paper) + "'");
                std::string where = std::to_string(c.lines) + " lines, " + p.size;
                // The newline after the number belongs to the match: without it an expected 1
                // would also accept 10 or more pages. The blanks copy pdfinfo's column padding.
                EXPECT_NE(info.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos)
                    << where << info;
                EXPECT_NE(info.find(p.size), std::string::npos) << where << info;
            }
    // One job of several POs: each on its own pages.
    std::string info = shell_output(
        "pdfinfo '" + render({sample_po(numbered_lines(26)), sample_po(two_lines)}, pdf_layout::document) + "'");
    // The 26-line order takes two pages and the short one a page of its own, which makes 3; the
    // second order does not start in the space left on page 2.
    EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
}

TEST_F(pdf_render, fonts_are_embedded) {
    for (pdf_layout layout : {pdf_layout::document, pdf_layout::form}) {
        std::istringstream fonts(shell_output("pdffonts '" + render({sample_po(two_lines)}, layout) + "'"));
        std::string row;
        std::getline(fonts, row);
        std::getline(fonts, row);  // the heading and its rule
        int count = 0;
        while (std::getline(fonts, row)) {
            ++count;
            EXPECT_NE(row.find("DejaVu"), std::string::npos) << row;
            // The three columns are pdffonts' embedded, subset and Unicode-map flags, and all of
            // them must say yes.
            EXPECT_TRUE(std::regex_search(row, std::regex(" yes +yes +yes "))) << "not embedded: " << row;
        }
        // Without this, a PDF listing no fonts would pass, since the loop would check nothing.
        EXPECT_GT(count, 0);
    }
}

// Fills the text fields with the broad letters W and M, then checks the horizontal extent of each
// word on both papers and in both layouts.
TEST_F(pdf_render, the_widest_fields_stay_inside_the_margins) {
    po_document po = sample_po({}, "627011234");
    set_text(po.vendor.name, std::string(25, 'W').c_str());
    set_text(po.vendor.street, std::string(29, 'W').c_str());
    set_text(po.vendor.city, std::string(19, 'W').c_str());
    set_text(po.ship.sname, std::string(25, 'M').c_str());
    set_text(po.ship.sstreet, std::string(29, 'M').c_str());
    set_text(po.ship.special, std::string(70, 'W').c_str());
    set_text(po.posting.originate, std::string(15, 'W').c_str());
    struct line widest = line_of(std::string(15, 'W').c_str(), std::string(34, 'W').c_str(), 999, 99999.99f);
    set_text(widest.u_m, "WWWWW");
    // Set by hand in place of the total line_of gave. It is the largest float below one million:
    // floats there are 0.0625 apart, so the stored value is 999999.9375, which prints as
    // 999999.94, while 999999.99f would round up to 1000000.
    widest.t_l = 999999.94f;
    po.lines = {widest, widest};
    write_file("company.txt", std::string(60, 'W') + "\n" + std::string(60, 'M') + "\n");
    for (paper_size paper : {paper_size::a4, paper_size::letter})
        for (pdf_layout layout : {pdf_layout::document, pdf_layout::form}) {
            std::string bbox = shell_output("pdftotext -bbox '" + render({po}, layout, paper) + "' -");
            // In points. A word on A4 must start at 35.5 or later and end by 595.276 - 35.5 =
            // 559.776; on Letter it must end by 576.5.
            const double width = paper == paper_size::a4 ? 595.276 : 612, margin = 35.5;
            // Captures the left edge, the right edge and the word itself, in the attribute order
            // pdftotext -bbox writes; the word serves as the failure message.
            std::regex word("xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)<");
            int words = 0;
            for (std::sregex_iterator it(bbox.begin(), bbox.end(), word), end; it != end; ++it, ++words) {
                double left = std::stod((*it)[1]), right = std::stod((*it)[2]);
                EXPECT_GE(left, margin) << (*it)[3];
                EXPECT_LE(right, width - margin) << (*it)[3];
            }
            // Guards against the pattern matching nothing, in which case the margin checks above
            // would never have run.
            EXPECT_GT(words, 20);
            // Nothing cut short: the description and the 9-digit zip whole.
            std::string text = shell_output("pdftotext '" + path("out.pdf").string() + "' -");
            EXPECT_NE(text.find(std::string(34, 'W')), std::string::npos);
            EXPECT_NE(text.find("62701-1234"), std::string::npos);
            EXPECT_NE(text.find("999999.94"), std::string::npos);
        }
}

TEST(pdf_paper, the_locale_chooses_the_paper_unless_told) {
    struct locale_case {
        const char* locale;
        paper_size paper;
    };
    const locale_case cases[] = {
        {"C", paper_size::a4}, {"de_DE.UTF-8", paper_size::a4}, {"en_US.UTF-8", paper_size::letter}};
    const char* saved = std::getenv("LC_ALL");
    // Copied because the pointer from getenv may no longer be valid once setenv changes the
    // variable.
    std::string before = saved ? saved : "";
    for (const locale_case& c : cases) {
        // Made just to find out whether the system has this locale, and freed at once. A missing
        // one skips its row instead of failing the test.
        locale_t loc = newlocale(LC_ALL_MASK, c.locale, nullptr);
        if (!loc) {
            std::printf("locale %s not installed: its row is left out\n", c.locale);
            continue;
        }
        freelocale(loc);
        // LC_ALL outranks LANG and the single LC_ variables, so the machine's own settings do not
        // affect the outcome.
        setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(locale_paper(), c.paper) << c.locale;
        app_settings.paper = "";
        EXPECT_EQ(chosen_paper(), c.paper) << c.locale;
        // Picks the paper the locale would not give, so the inequality below holds only if the
        // setting wins. For en_US the locale says Letter and the setting a4. The mixed spellings
        // also show that case does not matter.
        app_settings.paper = c.paper == paper_size::a4 ? "Letter" : "a4";
        EXPECT_NE(chosen_paper(), c.paper) << c.locale;
    }
    // The settings and the environment outlive this test, so both are put back; otherwise later
    // tests in the same process would run with the last row's paper and locale.
    app_settings.paper = "";
    if (saved)
        setenv("LC_ALL", before.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

}  // namespace
}  // namespace qv
