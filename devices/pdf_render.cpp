#include "devices/pdf_render.h"

#include <cairo-pdf.h>
#include <langinfo.h>
#include <locale.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "shell/console/cp437.h"
#include "store/paths.h"
#include "store/settings.h"

namespace qv {

namespace {

struct page_box {
    double width, height;
};

page_box box_of(paper_size paper) {
    // A4 is 210 x 297 mm; Letter 8.5 x 11 in.
    return paper == paper_size::a4 ? page_box{595.2756, 841.8898} : page_box{612, 792};
}

constexpr double form_margin = 36;
constexpr double doc_margin = 40;
constexpr int form_columns = 93;  // the longest line of the printed form
constexpr int rows_per_page = 25;

void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The stored bytes as the printer shows them: code page 437 above 127, control codes as blanks.
void append_text(std::string& out, std::string_view bytes) {
    for (unsigned char b : bytes) {
        if (b >= 0x20 && b < 0x7F)
            out.push_back(static_cast<char>(b));
        else if (b >= 0x80)
            put_utf8(out, cp437_to_unicode(b));
        else
            out.push_back(' ');
    }
}

std::string text_of(std::string_view bytes) {
    std::string out;
    append_text(out, bytes);
    return out;
}

// One PDF being drawn: the surface streaming into the sink, and one Pango layout reused for
// every piece of text.
class pdf_writer {
public:
    pdf_writer(paper_size paper, const pdf_sink& sink) : sink_(sink), box_(box_of(paper)) {
        surface_ = cairo_pdf_surface_create_for_stream(write_out, this, box_.width, box_.height);
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "Quorvane");
        cr_ = cairo_create(surface_);
        layout_ = pango_cairo_create_layout(cr_);
        // Unhinted metrics: widths scale with the size, as the page is measured in points.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        PangoContext* context = pango_layout_get_context(layout_);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        // Glyphs placed at fractions of a point: whole points would widen a line of small type.
        pango_context_set_round_glyph_positions(context, FALSE);
        // Sizes in points of the page (Pango's default takes them at 96 to the inch).
        pango_cairo_context_set_resolution(context, 72);
        pango_layout_context_changed(layout_);
    }
    ~pdf_writer() {
        if (layout_) g_object_unref(layout_);
        if (cr_) cairo_destroy(cr_);
        if (surface_) cairo_surface_destroy(surface_);
    }
    pdf_writer(const pdf_writer&) = delete;
    pdf_writer& operator=(const pdf_writer&) = delete;

    const page_box& box() const { return box_; }
    cairo_t* cr() { return cr_; }
    PangoLayout* layout() { return layout_; }

    void title(const std::string& text) { cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, text.c_str()); }

    void end_page() { cairo_show_page(cr_); }

    // Finishes the file; false with `error` set when cairo or the sink failed.
    bool finish(std::string& error) {
        g_object_unref(layout_);
        layout_ = nullptr;
        cairo_destroy(cr_);
        cr_ = nullptr;
        cairo_surface_finish(surface_);
        cairo_status_t status = cairo_surface_status(surface_);
        if (!sink_ok_) {
            error = "the PDF could not be written";
            return false;
        }
        if (status != CAIRO_STATUS_SUCCESS) {
            error = std::string("the PDF could not be made: ") + cairo_status_to_string(status);
            return false;
        }
        return true;
    }

private:
    static cairo_status_t write_out(void* closure, const unsigned char* data, unsigned int length) {
        pdf_writer* w = static_cast<pdf_writer*>(closure);
        if (w->sink_ok_ && !w->sink_(reinterpret_cast<const char*>(data), length)) w->sink_ok_ = false;
        return w->sink_ok_ ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    }

    const pdf_sink& sink_;
    bool sink_ok_ = true;
    page_box box_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    PangoLayout* layout_ = nullptr;
};

// A font by its Pango description ("DejaVu Sans Bold 9"), freed with the object.
class font {
public:
    explicit font(const char* description) : desc_(pango_font_description_from_string(description)) {}
    font(const char* family, double size) : desc_(pango_font_description_from_string(family)) {
        pango_font_description_set_size(desc_, static_cast<int>(size * PANGO_SCALE));
    }
    ~font() { pango_font_description_free(desc_); }
    font(const font&) = delete;
    font& operator=(const font&) = delete;
    const PangoFontDescription* get() const { return desc_; }

private:
    PangoFontDescription* desc_;
};

struct text_style {
    const font* face;
    double width = -1;  // points; text past it is cut with an ellipsis, or wrapped
    PangoAlignment align = PANGO_ALIGN_LEFT;
    bool wrap = false;
    size_t bold_prefix = 0;  // bytes set in bold (a label before its value)
    double spacing = 0;      // points between lines
};

// Draws `text` with its top left at (x, y); returns its height in points.
double draw_text(pdf_writer& w, double x, double y, const text_style& style, const std::string& text) {
    PangoLayout* layout = w.layout();
    pango_layout_set_font_description(layout, style.face->get());
    pango_layout_set_width(layout, style.width > 0 ? static_cast<int>(style.width * PANGO_SCALE) : -1);
    pango_layout_set_alignment(layout, style.align);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout, style.wrap || style.width <= 0 ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_END);
    pango_layout_set_spacing(layout, static_cast<int>(style.spacing * PANGO_SCALE));
    PangoAttrList* attrs = nullptr;
    if (style.bold_prefix > 0) {
        attrs = pango_attr_list_new();
        PangoAttribute* bold = pango_attr_weight_new(PANGO_WEIGHT_BOLD);
        bold->start_index = 0;
        bold->end_index = static_cast<guint>(style.bold_prefix);
        pango_attr_list_insert(attrs, bold);
    }
    pango_layout_set_attributes(layout, attrs);
    if (attrs) pango_attr_list_unref(attrs);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    cairo_move_to(w.cr(), x, y);
    pango_cairo_show_layout(w.cr(), layout);
    int width, height;
    pango_layout_get_size(layout, &width, &height);
    return static_cast<double>(height) / PANGO_SCALE;
}

void rule(pdf_writer& w, double x, double y, double width, double thickness = 0.6) {
    cairo_t* cr = w.cr();
    cairo_set_line_width(cr, thickness);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + width, y);
    cairo_stroke(cr);
}

// ---- the form layout ------------------------------------------------------------------

// The pages of the printed stream as text: CR dropped, tabs to the next multiple of 8.
std::vector<std::string> form_pages(std::string_view printed, int& columns, int& rows) {
    std::vector<std::string> pages(1);
    columns = form_columns;
    rows = 1;
    int column = 0, row = 1;
    for (size_t i = 0; i < printed.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(printed[i]);
        std::string& page = pages.back();
        if (b == '\f') {
            pages.emplace_back();
            column = 0;
            row = 1;
        } else if (b == '\n') {
            page.push_back('\n');
            column = 0;
            rows = std::max(rows, ++row);
        } else if (b == '\r') {
        } else if (b == '\t') {
            int to = (column / 8 + 1) * 8;
            page.append(static_cast<size_t>(to - column), ' ');
            column = to;
        } else {
            append_text(page, std::string_view(&printed[i], 1));
            columns = std::max(columns, ++column);
        }
    }
    // The stream ends with a form feed: no blank page after it.
    if (pages.size() > 1 && pages.back().empty()) pages.pop_back();
    return pages;
}

// Advance of one character and height of one line of the monospaced font, per point of size.
void mono_metrics(pdf_writer& w, double& advance, double& line_height) {
    font probe("DejaVu Sans Mono", 100);
    std::string sample(100, '0');
    sample += "\n" + std::string(100, '0');
    PangoLayout* layout = w.layout();
    pango_layout_set_font_description(layout, probe.get());
    pango_layout_set_width(layout, -1);
    pango_layout_set_spacing(layout, 0);
    pango_layout_set_attributes(layout, nullptr);
    pango_layout_set_text(layout, sample.data(), static_cast<int>(sample.size()));
    int width, height;
    pango_layout_get_size(layout, &width, &height);
    advance = static_cast<double>(width) / PANGO_SCALE / 100 / 100;
    line_height = static_cast<double>(height) / PANGO_SCALE / 2 / 100;
}

// ---- the document layout --------------------------------------------------------------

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

// The table's columns: left edge from the margin, width, alignment.
struct column {
    const char* heading;
    double x, width;
    PangoAlignment align;
};
const column columns[] = {
    {"Vendor item code", 0, 89, PANGO_ALIGN_LEFT}, {"Description", 92, 165, PANGO_ALIGN_LEFT},
    {"Quantity", 260, 44, PANGO_ALIGN_RIGHT},      {"Unit", 312, 32, PANGO_ALIGN_LEFT},
    {"Unit price", 348, 76, PANGO_ALIGN_RIGHT},    {"Line total", 432, 80, PANGO_ALIGN_RIGHT},
};

std::string date_text(const po_document& po, int month, int day, int year) {
    if (!po.got.posting) return "";
    return std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year);
}

// A zip of 9 digits as 5-4; any other as stored.
std::string zip_text(const char* zip) {
    size_t n = std::strlen(zip);
    bool digits = std::all_of(zip, zip + n, [](char c) { return c >= '0' && c <= '9'; });
    if (n == 9 && digits) return std::string(zip, 5) + "-" + std::string(zip + 5, 4);
    return zip;
}

// Ten digits as (123) 456-7890, as the form prints them; empty when there is no number.
std::string phone_text(const char* number) {
    if (!*number) return "";
    std::string out = "(";
    for (int i = 0; i < 10; ++i) {
        out.push_back(text_char(number, i));
        if (i == 2) out += ") ";
        if (i == 5) out += "-";
    }
    return out;
}

std::string place_text(const char* city, const char* state, const char* zip) {
    std::string out = city;
    if (*state) out += (out.empty() ? "" : ", ") + std::string(state);
    std::string z = zip_text(zip);
    if (!z.empty()) out += (out.empty() ? "" : " ") + z;
    return out;
}

// A labelled value: "Label: value" with the label in bold.
double labelled(pdf_writer& w, double x, double y, double width, const font& face, const std::string& label,
                const std::string& value) {
    text_style style{&face, width};
    style.wrap = true;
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
    for (const std::string& l : lines)
        if (!l.empty()) y += draw_text(w, x, y, style, l);
    return y;
}

double page_heading(pdf_writer& w, const doc_fonts& f, const po_document& po, const std::vector<std::string>& company,
                    int page, int pages) {
    const double m = doc_margin, width = w.box().width - 2 * m;
    double left = m;
    for (size_t i = 0; i < company.size(); ++i) {
        text_style style{i == 0 ? &f.company_name : &f.body, width * 0.55};
        style.wrap = true;
        left += draw_text(w, m, left, style, company[i]);
    }
    double right = m;
    right += draw_text(w, m, right, {&f.title, width, PANGO_ALIGN_RIGHT}, "PURCHASE ORDER");
    right += draw_text(w, m, right, {&f.number, width, PANGO_ALIGN_RIGHT}, "No. " + (po.got.posting ? po_number_text(po.posting.pnum) : ""));
    right += draw_text(w, m, right + 2, {&f.small, width, PANGO_ALIGN_RIGHT},
                       "Page " + std::to_string(page) + " of " + std::to_string(pages));
    double y = std::max(left, right) + 10;
    rule(w, m, y, width, 1);
    y += 8;
    const purchase& p = po.posting;
    double third = width / 3;
    labelled(w, m, y, third - 8, f.body, "Order date", date_text(po, p.omon, p.oday, p.oyear));
    labelled(w, m + third, y, third - 8, f.body, "Ship by", date_text(po, p.smon, p.sday, p.syear));
    y += labelled(w, m + 2 * third, y, third, f.body, "Ordered by", text_of(p.originate));
    y += 14;

    const struct vendor& v = po.vendor;
    const ship_to& s = po.ship;
    double half = width / 2;
    std::string phone = phone_text(v.phone), fax = phone_text(v.fax);
    double vendor_end = block(w, f, m, y, half - 12, "Vendor",
                              {text_of(v.name), text_of(v.street), text_of(place_text(v.city, v.state, v.zip)),
                               phone.empty() ? "" : "Telephone: " + phone, fax.empty() ? "" : "Fax: " + fax});
    double ship_end = block(w, f, m + half, y, half, "Ship to",
                            {text_of(s.sname), text_of(s.sstreet), text_of(place_text(s.scity, s.sstate, s.szip))});
    if (*s.special) {
        text_style style{&f.body, half};
        style.wrap = true;
        style.bold_prefix = std::strlen("Special instructions:");
        ship_end += 3 + draw_text(w, m + half, ship_end + 3, style, "Special instructions: " + text_of(s.special));
    }
    return std::max(vendor_end, ship_end) + 18;
}

// The table of `count` lines from `first`, headings included; returns its bottom.
double line_table(pdf_writer& w, const doc_fonts& f, const po_document& po, size_t first, size_t count, double y) {
    const double m = doc_margin, width = w.box().width - 2 * m;
    double head = 0;
    for (const column& c : columns) {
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
        const char* sep = i == first ? "" : "\n";
        for (std::string& c : cells) c += sep;
        append_text(cells[0], u.vend_c);
        append_text(cells[1], u.i_des);
        cells[2] += std::to_string(u.q);
        append_text(cells[3], u.u_m);
        cells[4] += "$";
        cells[4] += money_text(u.pr, amount);
        cells[5] += "$";
        cells[5] += money_text(u.t_l, amount);
    }
    double rows = 0;
    if (count > 0)
        for (int k = 0; k < 6; ++k) {
            text_style style{&f.cell, columns[k].width, columns[k].align};
            style.spacing = 3;
            rows = std::max(rows, draw_text(w, m + columns[k].x, y, style, cells[k]));
        }
    y += rows + 4;
    rule(w, m, y, width, 0.6);
    return y;
}

void totals_block(pdf_writer& w, const doc_fonts& f, const po_document& po, double y) {
    const double m = doc_margin, width = w.box().width - 2 * m;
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
}

void draw_document(pdf_writer& w, const doc_fonts& f, const po_document& po, const std::vector<std::string>& company) {
    const size_t n = po.lines.size();
    const int pages = std::max<int>(1, static_cast<int>((n + rows_per_page - 1) / rows_per_page));
    for (int page = 1; page <= pages; ++page) {
        cairo_set_source_rgb(w.cr(), 0, 0, 0);
        double y = page_heading(w, f, po, company, page, pages);
        size_t first = static_cast<size_t>(page - 1) * rows_per_page;
        size_t count = std::min<size_t>(rows_per_page, n - std::min(n, first));
        y = line_table(w, f, po, first, count, y);
        if (page == pages)
            totals_block(w, f, po, y);
        else
            draw_text(w, doc_margin, y + 6, {&f.small, w.box().width - 2 * doc_margin, PANGO_ALIGN_RIGHT},
                      "Continued on page " + std::to_string(page + 1));
        w.end_page();
    }
}

}  // namespace

bool parse_paper(const std::string& name, paper_size& paper) {
    std::string lower;
    for (char c : name) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    if (lower == "a4") paper = paper_size::a4;
    else if (lower == "letter") paper = paper_size::letter;
    else return false;
    return true;
}

bool parse_layout(const std::string& name, pdf_layout& layout) {
    if (name == "document") layout = pdf_layout::document;
    else if (name == "form") layout = pdf_layout::form;
    else return false;
    return true;
}

paper_size locale_paper() {
    paper_size paper = paper_size::a4;
#ifdef __GLIBC__
    // Asked of a locale object, so the program's own locale stays as it is.
    locale_t loc = newlocale(LC_PAPER_MASK, "", nullptr);
    if (loc) {
        // The value is a 32-bit word in the pointer's place; the bits above it are not ours.
        auto width_mm = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, loc)));
        if (width_mm >= 214 && width_mm <= 217) paper = paper_size::letter;
        freelocale(loc);
    }
#endif
    return paper;
}

paper_size chosen_paper() {
    paper_size paper;
    return parse_paper(app_settings.paper, paper) ? paper : locale_paper();
}

pdf_layout chosen_layout() {
    pdf_layout layout;
    return parse_layout(app_settings.pdf_layout, layout) ? layout : pdf_layout::document;
}

std::vector<std::string> company_lines() {
    std::vector<std::string> lines;
    std::ifstream in(data_path("company.txt"), std::ios::binary);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        // Written as UTF-8; anything else is taken as the code page the records use.
        lines.push_back(g_utf8_validate(l.data(), static_cast<gssize>(l.size()), nullptr) ? l : text_of(l));
    }
    auto blank = [](const std::string& l) { return l.find_first_not_of(" \t") == std::string::npos; };
    while (!lines.empty() && blank(lines.back())) lines.pop_back();
    while (!lines.empty() && blank(lines.front())) lines.erase(lines.begin());
    for (std::string& l : lines)
        for (char& c : l)
            if (c == '\t') c = ' ';
    return lines;
}

bool render_form_pdf(std::string_view printed, paper_size paper, const pdf_sink& sink, std::string& error) {
    int columns = 0, rows = 0;
    std::vector<std::string> pages = form_pages(printed, columns, rows);
    pdf_writer w(paper, sink);
    double advance, line_height;
    mono_metrics(w, advance, line_height);
    const double width = w.box().width - 2 * form_margin, height = w.box().height - 2 * form_margin;
    const double size = std::min({12.0, width / (columns * advance), height / (rows * line_height)});
    font mono("DejaVu Sans Mono", size);
    // A layout a line: Pango's cost for one text of many lines grows faster than its length.
    const double step = line_height * size;
    for (const std::string& page : pages) {
        cairo_set_source_rgb(w.cr(), 0, 0, 0);
        double y = form_margin;
        for (size_t at = 0; at < page.size(); y += step) {
            size_t end = page.find('\n', at);
            if (end == std::string::npos) end = page.size();
            if (end > at && page.find_first_not_of(' ', at) < end) draw_text(w, form_margin, y, {&mono}, page.substr(at, end - at));
            at = end + 1;
        }
        w.end_page();
    }
    return w.finish(error);
}

bool render_document_pdf(const std::vector<po_document>& pos, const std::vector<std::string>& company,
                         paper_size paper, const pdf_sink& sink, std::string& error) {
    pdf_writer w(paper, sink);
    if (pos.size() == 1) w.title("Purchase Order " + po_number_text(pos[0].posting.pnum));
    doc_fonts f;
    for (const po_document& po : pos) draw_document(w, f, po, company);
    if (pos.empty()) w.end_page();
    return w.finish(error);
}

}  // namespace qv
