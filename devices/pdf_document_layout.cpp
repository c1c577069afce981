// The document layout: a purchase order on plain paper, its headings and table on every page.
#include <algorithm>
#include <cstring>
#include <vector>

#include "devices/pdf_canvas.h"
#include "devices/pdf_logo.h"

namespace qv {

namespace {

// Points. Each function that places text works out its usable width as the page width less two of
// these.
constexpr double doc_margin = 40;
// Pages are split by this count alone, not by measured height, so a change to the heading, fonts
// or spacing must still leave room for 25 rows.
constexpr int rows_per_page = 25;

// One set is built per render and shared by all its pages. A text_style holds a pointer to one of
// these fonts, so the struct must stay alive while anything is drawn with it.
struct doc_fonts {
    font title{"DejaVu Sans Bold", 20};
    font number{"DejaVu Sans Bold", 13};
    font heading{"DejaVu Sans Bold", 10.5};
    font company_name{"DejaVu Sans Bold", 12};
    font body{"DejaVu Sans", 9.5};
    font small{"DejaVu Sans", 8};
    font column_head{"DejaVu Sans Bold", 7.5};
    font cell{"DejaVu Sans Mono", 8};
};

// The table's columns: left edge from the margin, width, alignment, for a table 512 points
// wide; a wider page gives the room to the description, so the line total ends where the
// totals do.
struct column {
    const char* heading;
    double x, width;
    PangoAlignment align;
};
// The order is fixed by other code: column_on treats index 1 as the description, and line_table
// fills its cells by the same indexes. The last column ends at 432 + 80 = 512, which must stay
// equal to table_width.
const column columns[] = {
    {"Vendor item code", 0, 89, PANGO_ALIGN_LEFT}, {"Description", 92, 165, PANGO_ALIGN_LEFT},
    {"Quantity", 260, 44, PANGO_ALIGN_RIGHT},      {"Unit", 312, 32, PANGO_ALIGN_LEFT},
    {"Unit price", 348, 76, PANGO_ALIGN_RIGHT},    {"Line total", 432, 80, PANGO_ALIGN_RIGHT},
};
constexpr double table_width = 512;

// Fits column k to the real table width. At 532 points the extra is 20: the description grows from
// 165 to 185, Quantity moves from 260 to 280, and Line total starts at 452 and still ends on the
// right edge.
column column_on(int k, double width) {
    column c = columns[k];
    const double extra = width - table_width;
    if (k == 1) c.width += extra;
    if (k > 1) c.x += extra;
    return c;
}

// A labelled value: "Label: value" with the label in bold.
double labelled(pdf_writer& w, double x, double y, double width, const font& face, const std::string& label,
                const std::string& value) {
    text_style style{&face, width};
    style.wrap = true;
    // The label's bytes plus its colon: "Ship by" gives 8.
    style.bold_prefix = label.size() + 1;
    return draw_text(w, x, y, style, label + ": " + value);
}

// A block of lines under a heading; returns its bottom.
double block(pdf_writer& w, const doc_fonts& f, double x, double y, double width, const char* heading,
             const std::vector<std::string>& lines) {
    y += draw_text(w, x, y, {&f.heading, width}, heading);
    rule(w, x, y + 1, width, 0.4);
    y += 4;
    text_style style{&f.body, width};
    style.wrap = true;
    // Empty lines take no height, so a caller can pass "" for a value that is absent, as the
    // vendor block does for telephone and fax.
    for (const std::string& l : lines)
        if (!l.empty()) y += draw_text(w, x, y, style, l);
    return y;
}

// Draws all that stands above the table and returns the y where the table starts. Two cursors,
// left for the company and right for the title, run down from the same top margin; from their
// lower end on, a single y carries the order's details and the address blocks.
double page_heading(pdf_writer& w, const doc_fonts& f, const po_document& po, const company_block& company,
                    const pdf_logo& logo, int page, int pages) {
    const double m = doc_margin, width = w.box().width - 2 * m;
    double left = m;
    // draw returns the height really used, at most 54, so a wide, flat logo leaves no gap below
    // it.
    if (!logo.empty()) left += logo.draw(w.cr(), m, left, width * 0.3, 54) + 6;
    std::vector<std::string> lines = company.lines;
    if (!company.telephone.empty()) lines.push_back("Telephone: " + company.telephone);
    if (!company.email.empty()) lines.push_back("E-mail: " + company.email);
    for (size_t i = 0; i < lines.size(); ++i) {
        // The larger face is for the company's first line only. When there are no company lines,
        // the first entry is the telephone or e-mail, which stays in the body font.
        text_style style{i == 0 && !company.lines.empty() ? &f.company_name : &f.body, width * 0.55};
        style.wrap = true;
        left += draw_text(w, m, left, style, lines[i]);
    }
    double right = m;
    right += draw_text(w, m, right, {&f.title, width, PANGO_ALIGN_RIGHT}, "PURCHASE ORDER");
    // The number is left blank when the order's posting was not obtained.
    right += draw_text(w, m, right, {&f.number, width, PANGO_ALIGN_RIGHT},
                       "No. " + (po.got.posting ? po_number_text(po.posting.pnum) : ""));
    right += draw_text(w, m, right + 2, {&f.small, width, PANGO_ALIGN_RIGHT},
                       "Page " + std::to_string(page) + " of " + std::to_string(pages));
    double y = std::max(left, right) + 10;
    rule(w, m, y, width, 1);
    y += 8;
    const purchase& p = po.posting;
    double third = width / 3;
    // Three fields share this row, so y stays put until the last of them is drawn.
    labelled(w, m, y, third - 8, f.body, "Order date", po_date_text(po, p.omon, p.oday, p.oyear));
    labelled(w, m + third, y, third - 8, f.body, "Ship by", po_date_text(po, p.smon, p.sday, p.syear));
    y += labelled(w, m + 2 * third, y, third, f.body, "Ordered by", text_of(p.originate));
    if (!company.payment_terms.empty())
        y += 3 + labelled(w, m, y + 3, width, f.body, "Payment terms", company.payment_terms);
    y += 14;

    const struct vendor& v = po.vendor;
    const ship_to& s = po.ship;
    // Vendor and ship-to side by side, and the bill-to address beside them when there is one.
    const bool bill = !company.bill_to.empty();
    // With a bill-to address the page is split in three, otherwise in two, whatever the name says.
    // The 12 points taken off a block's width are the gap to its right-hand neighbour; the last
    // block needs none.
    double half = bill ? width / 3 : width / 2;
    std::string phone = phone_text(v.phone), fax = phone_text(v.fax);
    double vendor_end = block(w, f, m, y, half - 12, "Vendor",
                              {text_of(v.name), text_of(v.street), text_of(place_text(v.city, v.state, v.zip)),
                               phone.empty() ? "" : "Telephone: " + phone, fax.empty() ? "" : "Fax: " + fax});
    double ship_end = block(w, f, m + half, y, half - (bill ? 12 : 0), "Ship to",
                            {text_of(s.sname), text_of(s.sstreet), text_of(place_text(s.scity, s.sstate, s.szip))});
    // An empty field prints nothing. Otherwise the text goes under the ship-to address and moves
    // ship_end down, so that the table starts below it.
    if (*s.special) {
        text_style style{&f.body, half};
        style.wrap = true;
        // The same words open the text drawn on the next line; change both together or the bold
        // part ends in the wrong place.
        style.bold_prefix = std::strlen("Special instructions:");
        ship_end += 3 + draw_text(w, m + half, ship_end + 3, style, "Special instructions: " + text_of(s.special));
    }
    if (bill) ship_end = std::max(ship_end, block(w, f, m + 2 * half, y, half, "Bill to", company.bill_to));
    // The tallest of the blocks decides where the table starts.
    return std::max(vendor_end, ship_end) + 18;
}

// The table of `count` lines from `first`, headings included; returns its bottom.
double line_table(pdf_writer& w, const doc_fonts& f, const po_document& po, size_t first, size_t count, double y) {
    const double m = doc_margin, width = w.box().width - 2 * m;
    // Headings may wrap in narrow columns, so the rule goes under the tallest one.
    double head = 0;
    for (int k = 0; k < 6; ++k) {
        const column c = column_on(k, width);
        text_style style{&f.column_head, c.width, c.align};
        style.wrap = true;
        head = std::max(head, draw_text(w, m + c.x, y, style, c.heading));
    }
    y += head + 2;
    rule(w, m, y, width, 0.6);
    y += 4;
    // One text a column: the rows line up as every column has the same font and spacing.
    std::string cells[6];
    char amount[48];
    for (size_t i = first; i < first + count; ++i) {
        const struct line& u = po.lines[i];
        // The separator goes into all six cells, even where a field is empty, so that a row has
        // the same line number in each column. None precedes the first row, which would otherwise
        // start one line down.
        const char* sep = i == first ? "" : "\n";
        for (std::string& c : cells) c += sep;
        append_text(cells[0], u.vend_c);
        append_text(cells[1], u.i_des);
        cells[2] += std::to_string(u.q);
        append_text(cells[3], u.u_m);
        cells[4] += "$";
        // The sum is copied into the cell at once, as the same buffer serves the next call.
        cells[4] += money_text(u.pr, amount);
        cells[5] += "$";
        cells[5] += money_text(u.t_l, amount);
    }
    // An order without lines leaves this at 0, and the table is just its headings between two
    // rules.
    double rows = 0;
    if (count > 0)
        for (int k = 0; k < 6; ++k) {
            const column c = column_on(k, width);
            // Unlike in the headings, wrap is not set: a cell taking a second line would push its
            // later rows out of step with the other columns.
            text_style style{&f.cell, c.width, c.align};
            style.spacing = 3;
            rows = std::max(rows, draw_text(w, m + c.x, y, style, cells[k]));
        }
    y += rows + 4;
    rule(w, m, y, width, 0.6);
    return y;
}

// Returns its bottom.
double totals_block(pdf_writer& w, const doc_fonts& f, const po_document& po, double y) {
    const double m = doc_margin, width = w.box().width - 2 * m;
    // Taken from the whole order, not from the lines on this page, which is why draw_document
    // calls this on the last page only.
    const po_totals t = totals_of(po);
    char cost[48];
    struct entry {
        const char* label;
        std::string value;
    };
    const entry entries[] = {{"Items", std::to_string(t.items)},
                             {"Pieces", std::to_string(t.pieces)},
                             {"Total cost", std::string("$") + money_text(t.cost, cost)}};
    y += 8;
    for (const entry& e : entries) {
        text_style style{&f.body, width, PANGO_ALIGN_RIGHT};
        style.bold_prefix = std::strlen(e.label) + 1;
        y += draw_text(w, m, y, style, std::string(e.label) + ": " + e.value) + 2;
    }
    return y;
}

// The company's note under the table, and the line for a signature and its date.
void closing_block(pdf_writer& w, const doc_fonts& f, const company_block& company, double y) {
    const double m = doc_margin, width = w.box().width - 2 * m;
    y += 12;
    text_style style{&f.body, width};
    style.wrap = true;
    for (const std::string& l : company.note) y += draw_text(w, m, y, style, l);
    if (!company.signature) return;
    // Room to sign above the rules. The signature rule covers the first 45% of the width and the
    // date rule the last 40%, leaving 15% between them.
    y += 40;
    rule(w, m, y, width * 0.45, 0.6);
    rule(w, m + width * 0.6, y, width * 0.4, 0.6);
    draw_text(w, m, y + 3, {&f.small, width * 0.45}, "Authorized signature");
    draw_text(w, m + width * 0.6, y + 3, {&f.small, width * 0.4}, "Date");
}

// Draws one order from its own page 1, so the numbering starts again with each order in a file.
void draw_document(pdf_writer& w, const doc_fonts& f, const po_document& po, const company_block& company,
                   const pdf_logo& logo) {
    const size_t n = po.lines.size();
    // Rounds up, with at least one page: 25 lines give 1 page, 26 give 2, 60 give 3, and none
    // still gives 1 for the heading and totals.
    const int pages = std::max<int>(1, static_cast<int>((n + rows_per_page - 1) / rows_per_page));
    for (int page = 1; page <= pages; ++page) {
        cairo_set_source_rgb(w.cr(), 0, 0, 0);
        double y = page_heading(w, f, po, company, logo, page, pages);
        size_t first = static_cast<size_t>(page - 1) * rows_per_page;
        // With 60 lines, page 3 starts at 50 and takes min(25, 10) = 10. The inner min keeps the
        // unsigned subtraction from dropping below zero.
        size_t count = std::min<size_t>(rows_per_page, n - std::min(n, first));
        y = line_table(w, f, po, first, count, y);
        // totals_block runs first, as an argument, and the bottom it returns is where the closing
        // block begins.
        if (page == pages)
            closing_block(w, f, company, totals_block(w, f, po, y));
        else
            draw_text(w, doc_margin, y + 6, {&f.small, w.box().width - 2 * doc_margin, PANGO_ALIGN_RIGHT},
                      "Continued on page " + std::to_string(page + 1));
        w.end_page();
    }
}

}  // namespace

bool render_document_pdf(const std::vector<po_document>& pos, const company_block& company, paper_size paper,
                         const pdf_sink& sink, std::string& error) {
    pdf_logo logo;
    // Loaded before the writer exists, so a logo that cannot be read fails the call before the
    // sink has received anything.
    if (!company.logo.empty() && !logo.load(company.logo, error)) return false;
    pdf_writer w(paper, sink);
    // Only a file holding a single order can be titled with its number.
    if (pos.size() == 1) w.title("Purchase Order " + po_number_text(pos[0].posting.pnum));
    doc_fonts f;
    for (const po_document& po : pos) draw_document(w, f, po, company, logo);
    // With no orders, one empty page is still ended.
    if (pos.empty()) w.end_page();
    return w.finish(error);
}

bool render_document_pdf(const std::vector<po_document>& pos, const std::vector<std::string>& company, paper_size paper,
                         const pdf_sink& sink, std::string& error) {
    company_block block;
    // Only the address lines are given here; the other fields keep the defaults of company_block.
    block.lines = company;
    return render_document_pdf(pos, block, paper, sink, error);
}

}  // namespace qv
