// The form layout: the printed byte stream as pages of monospaced text.
#include <algorithm>
#include <vector>

#include "devices/pdf_canvas.h"

namespace qv {

namespace {

constexpr double form_margin = 36;
constexpr int form_columns = 93;  // the longest line of the printed form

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

}  // namespace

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
            if (end > at && page.find_first_not_of(' ', at) < end)
                draw_text(w, form_margin, y, {&mono}, page.substr(at, end - at));
            at = end + 1;
        }
        w.end_page();
    }
    return w.finish(error);
}

}  // namespace qv
