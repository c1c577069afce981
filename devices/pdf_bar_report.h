#pragma once
// A one-page report: a title, the period it covers, a bar chart of one value per group drawn
// with cairo, and the table of the figures beneath it. The texts are UTF-8 and given ready:
// the report draws them as they are, so its numbers are those of the caller's other outputs.
#include <string>
#include <vector>

#include "devices/pdf_render.h"

namespace qv {

struct bar_report {
    std::string title;       // "Spend by vendor"
    std::string period;      // "1 January to 31 March 2026", or what the report covers
    std::string value_name;  // the quantity the bars show, named on the axis
    std::vector<std::string> columns;
    std::vector<bool> numeric;                   // right-aligned columns
    std::vector<std::vector<std::string>> rows;  // the groups, in the order shown
    std::vector<std::string> total;              // the closing row of the table
    std::vector<std::string> labels;             // one bar a row: its label and value
    std::vector<double> values;
};

// What fits on the page: the caller folds the rest of its groups into a last bar or row.
constexpr size_t bar_report_max_bars = 24;
constexpr size_t bar_report_max_rows = 40;  // the table's rows, the total not counted

// The fill colour of the bars (red, green, blue from 0 to 1).
constexpr double bar_report_fill[3] = {0.25, 0.45, 0.70};

// Draws the report on one page; false with `error` set when cairo or the sink failed.
bool render_bar_report_pdf(const bar_report& report, paper_size paper, const pdf_sink& sink, std::string& error);

}  // namespace qv
