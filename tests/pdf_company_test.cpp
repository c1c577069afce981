// The document layout with the company section of the settings, read back with poppler: every
// part shown when set (a PNG or SVG logo drawn), company.txt still read, and the table's right
// edge where the totals end on A4 and on Letter.
#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "devices/pdf_output.h"
#include "devices/pdf_render.h"
#include "store/settings_file.h"
#include "tests/command_run.h"
#include "tests/po_fixture.h"

namespace qv {
namespace {

using namespace test;

class pdf_company : public data_root {
  protected:
    void SetUp() override {
        open = false;
        data_root::SetUp();
    }
    // The POs in the document layout with the company of the settings; the file's path.
    std::string render(paper_size paper, std::string* error = nullptr) {
        po_document po{posting_of(1000),
                       vendor_of("627011234"),
                       ship_to_of(),
                       {true, true, true},
                       {line_of("A100", "WIDGET", 3, 2.50f), line_of("B200", "GASKET SET", 4, 1.25f)}};
        const std::string out = path("out.pdf").string();
        std::string e;
        const bool ok = write_pdf_file(
            out,
            [&](const pdf_sink& sink, std::string& why) {
                return render_document_pdf({po}, chosen_company(), paper, sink, why);
            },
            e);
        if (error)
            *error = e;
        else
            EXPECT_TRUE(ok) << e;
        return out;
    }
    void settings_text(const std::string& toml) {
        clear_settings();
        std::string error;
        ASSERT_TRUE(read_settings_text(toml, "config", setting_origin::user_file, error)) << error;
    }
    // How many pixels of the first page's box (points from the top left) are dark.
    int dark_pixels(const std::string& pdf, int x, int y, int w, int h) {
        const std::string stem = path("page").string();
        shell_output("pdftoppm -gray -r 72 -singlefile -x " + std::to_string(x) + " -y " + std::to_string(y) + " -W " +
                     std::to_string(w) + " -H " + std::to_string(h) + " '" + pdf + "' '" + stem + "'");
        const std::string pgm = slurp(stem + ".pgm");
        // P5 header: magic, width, height, maximum, each followed by white space.
        size_t at = 0;
        for (int fields = 0; fields < 4; ++fields) {
            at = pgm.find_first_not_of(" \n", at);
            at = pgm.find_first_of(" \n", at);
        }
        int dark = 0;
        for (size_t i = at + 1; i < pgm.size(); ++i) dark += static_cast<unsigned char>(pgm[i]) < 128;
        return dark;
    }
};

// The right edge of every word, by its text (the last one of that text).
std::map<std::string, std::vector<double>> right_edges(const std::string& pdf) {
    std::string bbox = shell_output("pdftotext -bbox '" + pdf + "' -");
    std::regex word("xMax=\"([0-9.]+)\"[^>]*>([^<]*)<");
    std::map<std::string, std::vector<double>> edges;
    for (std::sregex_iterator it(bbox.begin(), bbox.end(), word), end; it != end; ++it)
        edges[(*it)[2]].push_back(std::stod((*it)[1]));
    return edges;
}

TEST_F(pdf_company, the_line_totals_end_where_the_totals_do_on_both_papers) {
    for (paper_size paper : {paper_size::a4, paper_size::letter}) {
        auto edges = right_edges(render(paper));
        const double page = paper == paper_size::a4 ? 595.276 : 612;
        const double right = edges["$12.50"].at(0);  // Total cost
        EXPECT_NEAR(right, page - 40, 1.5) << "totals";
        for (const char* word : {"total", "$7.50", "$5.00"})  // the heading, the line totals
            for (double x : edges[word])
                EXPECT_NEAR(x, right, 0.6) << word << (paper == paper_size::a4 ? " A4" : " Letter");
    }
}

TEST_F(pdf_company, every_part_of_the_company_section_is_shown) {
    const std::string png = path("logo.png").string(), svg = path("logo.svg").string();
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 80);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(image, png.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(image);
    spill(svg, "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 40'><rect width='100' height='40'/></svg>");

    for (const std::string& logo : {png, svg}) {
        settings_text(
            "[company]\nname = \"ACME SUPPLY CO.\"\naddress = [\"12 Main Street\", \"Springfield, IL 62701\"]\n"
            "telephone = \"+1 217 555 0100\"\nemail = \"buying@acme.example\"\nlogo = \"" +
            logo +
            "\"\n"
            "bill-to = [\"ACME Accounts Payable\", \"PO Box 9\"]\npayment-terms = \"Net 30 days\"\n"
            "note = [\"Quote the PO number on every invoice.\"]\nsignature = true\n");
        for (paper_size paper : {paper_size::a4, paper_size::letter}) {
            const std::string pdf = render(paper);
            const std::string text = shell_output("pdftotext -layout '" + pdf + "' -");
            for (const char* want :
                 {"ACME SUPPLY CO.", "12 Main Street", "Springfield, IL 62701", "Telephone: +1 217 555 0100",
                  "E-mail: buying@acme.example", "Bill to", "ACME Accounts Payable", "PO Box 9",
                  "Payment terms: Net 30 days", "Quote the PO number on every invoice.", "Authorized signature",
                  "Vendor", "Ship to", "Total cost: $12.50"})
                EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
            // The logo at the top left, above the name; nothing drawn there without it.
            EXPECT_GT(dark_pixels(pdf, 45, 62, 100, 25), 1000) << logo;
            if (logo == png) {
                EXPECT_NE(shell_output("pdfimages -list '" + pdf + "'").find(" image "), std::string::npos);
            }
        }
    }
    settings_text("[company]\nname = \"ACME\"\n");
    EXPECT_EQ(dark_pixels(render(paper_size::a4), 45, 62, 100, 25), 0);
    EXPECT_EQ(shell_output("pdftotext '" + path("out.pdf").string() + "' -").find("Authorized signature"),
              std::string::npos);

    // A logo that cannot be read fails the PDF, saying which file.
    spill(path("bad.png"), "not a picture");
    settings_text("[company]\nname = \"ACME\"\nlogo = \"" + path("bad.png").string() + "\"\n");
    std::string error;
    render(paper_size::a4, &error);
    EXPECT_EQ(error.rfind("cannot read the logo " + path("bad.png").string() + ": ", 0), 0u) << error;
}

TEST_F(pdf_company, company_txt_gives_the_name_when_the_settings_do_not) {
    write_file("company.txt", "OLD NAME INC\n1 Side Road\n");
    settings_text("[company]\npayment-terms = \"Net 10\"\n");
    std::string text = shell_output("pdftotext -layout '" + render(paper_size::a4) + "' -");
    for (const char* want : {"OLD NAME INC", "1 Side Road", "Payment terms: Net 10"})
        EXPECT_NE(text.find(want), std::string::npos) << want;
    settings_text("[company]\nname = \"NEW NAME LLC\"\n");
    text = shell_output("pdftotext -layout '" + render(paper_size::a4) + "' -");
    EXPECT_NE(text.find("NEW NAME LLC"), std::string::npos);
    EXPECT_EQ(text.find("OLD NAME INC"), std::string::npos);
}

}  // namespace
}  // namespace qv
