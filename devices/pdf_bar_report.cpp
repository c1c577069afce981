/*
 * Lays out a single page from top to bottom in points, with y growing downwards: title, period,
 * chart, table. The text and chart calls return the height they took, which places the next piece.
 * The table comes last because its row height depends on the space left. The report needs at least
 * one column, and `numeric` needs an entry for each column.
 */
#include "devices/pdf_bar_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "devices/pdf_canvas.h"

namespace qv {

namespace {

constexpr double margin = 48;
constexpr double axis_width = 64;  // the tick labels left of the plot
constexpr double plot_height = 200;

// A step of 1, 2 or 5 times a power of ten giving about five ticks up to `top`.
double tick_step(double top) {
    // `top` must be above zero for the logarithm. For 730, rough is 146 and power 100; 1 x 100 is
    // too small, so the step is 200.
    const double rough = top / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= rough) return m * power;
    // Reached when even 5 times the power is too small: for 3000, rough is 600 and power 100, so
    // the step is 1000.
    return 10 * power;
}

// Steps from 1 up are whole numbers and need no decimals; a step of 0.5 gives labels such as
// "1.50".
std::string tick_text(double value, double step) {
    char text[64];
    char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, step >= 1 ? 0 : 2).ptr;
    return std::string(text, end);
}

void set_rgb(cairo_t* cr, double r, double g, double b) { cairo_set_source_rgb(cr, r, g, b); }

// The chart with its top at `top`; returns the page height it took.
double draw_chart(pdf_writer& w, const bar_report& r, double top) {
    cairo_t* cr = w.cr();
    const font small{"DejaVu Sans", 8}, label_font{"DejaVu Sans", 7.5}, axis_font{"DejaVu Sans Bold", 8};
    const double x0 = margin + axis_width, x1 = w.box().width - margin;
    // The y of the zero line; the 14 points above the plot hold the value name.
    const double base = top + 14 + plot_height;
    double highest = 0;
    for (double v : r.values) highest = std::max(highest, v);
    const double step = highest > 0 ? tick_step(highest) : 1;
    // The axis ends on a whole step: 730 with step 200 gives 800, and so a scale of 0.25 points
    // per unit. The small subtraction keeps rounding error from adding a step when the highest
    // value is already a multiple. With no value above zero the axis runs from 0 to 5.
    const double axis_top = highest > 0 ? std::ceil(highest / step - 1e-9) * step : 5;
    const double scale = plot_height / axis_top;

    draw_text(w, margin, top, {&axis_font}, r.value_name);
    // The grid and the tick labels.
    for (int i = 0; i * step <= axis_top * (1 + 1e-9); ++i) {
        const double y = base - i * step * scale;
        set_rgb(cr, 0.85, 0.85, 0.85);
        if (i > 0) rule(w, x0, y, x1 - x0, 0.4);
        set_rgb(cr, 0, 0, 0);
        draw_text(w, margin, y - 5, {&small, axis_width - 6, PANGO_ALIGN_RIGHT}, tick_text(i * step, step));
    }
    // The bars.
    const size_t n = std::max<size_t>(r.values.size(), 1);
    const double slot = (x1 - x0) / static_cast<double>(n);
    set_rgb(cr, bar_report_fill[0], bar_report_fill[1], bar_report_fill[2]);
    for (size_t i = 0; i < r.values.size(); ++i) {
        const double h = std::max(0.0, r.values[i]) * scale;
        if (h <= 0) continue;
        // The bar fills the middle 70% of its slot, leaving 15% free on either side.
        cairo_rectangle(cr, x0 + slot * (static_cast<double>(i) + 0.15), base - h, slot * 0.7, h);
        cairo_fill(cr);
    }
    // The axes.
    set_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.8);
    cairo_move_to(cr, x0, base - plot_height);
    cairo_line_to(cr, x0, base);
    cairo_line_to(cr, x1, base);
    cairo_stroke(cr);
    // The labels: under their bars when there is room, else slanted.
    const bool slanted = r.labels.size() > 6;
    for (size_t i = 0; i < r.labels.size(); ++i) {
        const double centre = x0 + slot * (static_cast<double>(i) + 0.5);
        if (!slanted) {
            draw_text(w, centre - slot / 2, base + 4, {&label_font, slot, PANGO_ALIGN_CENTER}, r.labels[i]);
            continue;
        }
        // Each label turns about a point under its bar. Its 90-point box ends 2 points before that
        // point, so the right-aligned text finishes at the bar and runs down to the left. Without
        // the save and restore the rotations would add up.
        cairo_save(cr);
        cairo_translate(cr, centre + 3, base + 4);
        cairo_rotate(cr, -M_PI / 4);
        draw_text(w, -92, 0, {&label_font, 90, PANGO_ALIGN_RIGHT}, r.labels[i]);
        cairo_restore(cr);
    }
    return base - top + (slanted ? 72 : 18);
}

// The table from `top` to the bottom margin, its type as large as the rows allow.
void draw_table(pdf_writer& w, const bar_report& r, double top) {
    const double width = w.box().width - 2 * margin;
    // Two more than the groups, for the heading and the total.
    const double rows = static_cast<double>(r.rows.size() + 2);
    // With 500 points left, 40 groups get 500 / 42 = 11.9 each, while 10 groups would get 41.7 and
    // are held to 13.
    const double row_height = std::clamp((w.box().height - margin - top) / rows, 7.0, 13.0);
    const double size = row_height * 0.72;
    const font plain{"DejaVu Sans", size}, bold{"DejaVu Sans Bold", size};

    // Numbers get a fixed width; the last text column takes what is left.
    std::vector<double> widths(r.columns.size(), 0);
    size_t last_text = 0;
    double taken = 0;
    for (size_t i = 0; i < r.columns.size(); ++i) {
        if (!r.numeric[i]) last_text = i;
        widths[i] = r.numeric[i] ? 72 : 64;
    }
    for (size_t i = 0; i < widths.size(); ++i)
        if (i != last_text) taken += widths[i];
    // On A4 the width is 499.28, so with two text and two numeric columns the last text column
    // gets 499.28 - 64 - 144 = 291.28. If all columns are numeric, last_text is still 0 and the
    // first one stretches.
    widths[last_text] = std::max(64.0, width - taken);

    auto draw_row = [&](double y, const std::vector<std::string>& cells, const font& face) {
        double x = margin;
        for (size_t i = 0; i < r.columns.size(); ++i) {
            const double pad = 4;
            // A row with fewer cells than columns leaves the rest blank; surplus cells are not
            // drawn.
            if (i < cells.size())
                draw_text(w, x + pad, y,
                          {&face, widths[i] - 2 * pad, r.numeric[i] ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT}, cells[i]);
            x += widths[i];
        }
    };
    double y = top;
    draw_row(y, r.columns, bold);
    y += row_height;
    rule(w, margin, y - 1.5, width, 0.6);
    for (const auto& row : r.rows) {
        draw_row(y, row, plain);
        y += row_height;
    }
    rule(w, margin, y - 1, width, 0.6);
    draw_row(y + 1, r.total, bold);
}

}  // namespace

bool render_bar_report_pdf(const bar_report& report, paper_size paper, const pdf_sink& sink, std::string& error) {
    pdf_writer w(paper, sink);
    w.title(report.title);
    const font title{"DejaVu Sans Bold", 16}, body{"DejaVu Sans", 10};
    double y = margin;
    y += draw_text(w, margin, y, {&title}, report.title) + 2;
    y += draw_text(w, margin, y, {&body}, report.period) + 22;
    y += draw_chart(w, report, y) + 10;
    draw_table(w, report, y);
    // Drawing errors are not checked on the way: cairo keeps the first one, and finish reports it.
    w.end_page();
    return w.finish(error);
}

}  // namespace qv
