// quorvane spend: what the stored POs cost per vendor, category or month, as a table (with
// bars in a terminal), CSV, JSON or a one-page PDF report. Reads only: no lock.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/cli.h"
#include "commands/command.h"
#include "commands/data_bytes.h"
#include "commands/spend_totals.h"
#include "commands/table_io.h"
#include "commands/text_table.h"
#include "devices/pdf_bar_report.h"
#include "devices/pdf_output.h"
#include "store/settings.h"

namespace qv::cmd {

namespace {

const char help_text[] =
    "Usage: quorvane spend [--by vendor|category|month] [--from DATE] [--to DATE]\n"
    "                      [--format table|csv|json] [--pdf FILE] [--paper a4|letter]\n"
    "                      [--bars auto|always|never] [--root DIR]\n"
    "Lines, pieces and cost of the stored POs (printed and new) per group, largest cost\n"
    "first (months in order), and the grand total. The cost is the sum of the line totals.\n"
    "\n"
    "  -b, --by GROUP       vendor (default), category (the product's today) or month\n"
    "      --from DATE      only POs ordered on or after DATE (YYYY-MM-DD)\n"
    "      --to DATE        only POs ordered on or before DATE (YYYY-MM-DD)\n"
    "  -f, --format FORMAT  table (default), csv or json on standard output\n"
    "      --pdf FILE       a one-page report in FILE: bar chart and table (standard output\n"
    "                       then gets the table only when --format is given)\n"
    "      --paper SIZE     the PDF's paper, a4 or letter (default: the locale's, else a4)\n"
    "      --bars WHEN      bars in the table: auto (in a terminal, the default), always, never\n"
    "      --root DIR       the data root (default: ~/purchase)\n"
    "  -h, --help           show this help and exit\n"
    "\n"
    "Two-digit years are read as 1969-2068.\n";

enum class bars_when { automatic, always, never };
// These sit above the range of a char, so the values getopt_long returns for them cannot be
// mistaken for the short letters b, f and h.
constexpr int opt_pdf = 1200, opt_paper = 1201, opt_bars = 1202;

// What parse() gathers for run_spend(). The paper size is not here because it goes into
// app_settings.paper, where it replaces any value already set. `format_given` tells a table that
// was asked for from the default one, which matters once --pdf is given.
struct options {
    spend_by by = spend_by::vendor;
    date_window window;
    output_format format = output_format::table;
    bool format_given = false;
    std::string pdf;
    bars_when bars = bars_when::automatic;
};

// Returns -1 when help is asked for, status_ok when the command should go on, and otherwise the
// status of a usage error already reported. run_spend() relies on the sign to tell help from an
// error.
int parse(cli& c, int argc, char** argv, options& o) {
    static const option longs[] = {
        {"by", required_argument, nullptr, 'b'},        {"from", required_argument, nullptr, opt_from},
        {"to", required_argument, nullptr, opt_to},     {"format", required_argument, nullptr, 'f'},
        {"pdf", required_argument, nullptr, opt_pdf},   {"paper", required_argument, nullptr, opt_paper},
        {"bars", required_argument, nullptr, opt_bars}, {"root", required_argument, nullptr, opt_root},
        {"help", no_argument, nullptr, opt_help},       {nullptr, 0, nullptr, 0}};
    c.start(argc, argv);
    for (int opt; (opt = getopt_long(argc, argv, "b:f:h", longs, nullptr)) != -1;) {
        // The shared handling looks first, and what it takes never reaches the switch. --root has
        // no case below, so it depends on this call; left to the switch it would end as a usage
        // error.
        if (c.shared_option(opt, optarg)) continue;
        // optarg is null for an option without an argument, and a std::string must not be built
        // from null.
        const std::string arg = optarg ? optarg : "";
        switch (opt) {
        case opt_help: return -1;
        case 'b':
            if (arg == "vendor")
                o.by = spend_by::vendor;
            else if (arg == "category")
                o.by = spend_by::category;
            else if (arg == "month")
                o.by = spend_by::month;
            else {
                c.error("--by is vendor, category or month, not '%s'", optarg);
                return c.usage_error();
            }
            break;
        case opt_from:
        case opt_to:
            if (!window_option(c, opt, optarg, o.window)) return c.usage_error();
            break;
        case 'f':
            o.format_given = true;
            if (!format_option(c, optarg, o.format)) return c.usage_error();
            break;
        case opt_pdf:
            if (arg.empty()) {
                c.error("--pdf needs a file name");
                return c.usage_error();
            }
            o.pdf = arg;
            break;
        case opt_paper: app_settings.paper = arg; break;
        case opt_bars:
            if (arg == "auto")
                o.bars = bars_when::automatic;
            else if (arg == "always")
                o.bars = bars_when::always;
            else if (arg == "never")
                o.bars = bars_when::never;
            else {
                c.error("--bars is auto, always or never, not '%s'", optarg);
                return c.usage_error();
            }
            break;
        default: return c.usage_error();
        }
    }
    if (!c.no_operands(argc, argv)) return c.usage_error();
    paper_size paper;
    // Checked after the loop so that a paper size set before parsing is tested as well as one from
    // --paper. An empty text counts as not given. The parsed `paper` is only a test here;
    // write_pdf() asks chosen_paper() for the size it uses.
    if (!app_settings.paper.empty() && !parse_paper(app_settings.paper, paper)) {
        c.error("--paper is a4 or letter, not '%s'", app_settings.paper.c_str());
        return c.usage_error();
    }
    // The window can be judged only once all options are read, as --from and --to may come in
    // either order.
    return window_valid(c, o.window) ? status_ok : c.usage_error();
}

// One word serves as the JSON "by" value, the first column's name and the end of the PDF title, so
// changing it here changes the CSV and JSON that scripts read.
const char* group_name(spend_by by) {
    return by == spend_by::vendor ? "vendor" : by == spend_by::category ? "category" : "month";
}

// The figures as texts, the same for every output: the CSV's columns and rows.
struct spend_texts {
    std::vector<std::string> names;     // CSV and JSON names
    // Parallel to `names`, one heading per column; `right` also marks the column as numeric in the
    // PDF.
    std::vector<text_column> headings;  // table and PDF headings
    std::vector<std::vector<std::string>> rows;
    // As many cells as each row has, so that it can be laid out and written as one more row.
    std::vector<std::string> total;
};

// The order lines, pieces, cost must match the names texts_of() appends, and these three must stay
// the last columns, because json_of() takes every column before them for a text.
std::vector<std::string> figures(const spend_total& t) {
    return {std::to_string(t.lines), std::to_string(t.pieces), amount_text(t.cost)};
}

// Makes one row per group in the order of r.groups. The writers use the same index for both, so
// nothing may drop or reorder rows here. By vendor a row has four cells; by category it has five,
// the description coming second.
spend_texts texts_of(spend_by by, const spend_result& r, const product_categories& products) {
    spend_texts t;
    const std::string group = group_name(by);
    t.names = {group};
    // Capitalises the first letter by ASCII arithmetic, "vendor" becoming "Vendor"; this holds
    // only while group names start with a lower-case ASCII letter.
    t.headings = {{std::string(1, static_cast<char>(group[0] - 'a' + 'A')) + group.substr(1)}};
    if (by == spend_by::category) {
        t.names.push_back("description");
        t.headings.push_back({"Description"});
    }
    for (const char* n : {"lines", "pieces", "cost"}) {
        t.names.push_back(n);
        t.headings.push_back({std::string(1, static_cast<char>(n[0] - 'a' + 'A')) + (n + 1), true});
    }
    for (const spend_total& g : r.groups) {
        std::vector<std::string> row = {utf8_of(g.key)};
        // The product is looked up by the group's own key, not by its UTF-8 text in the first
        // cell.
        if (by == spend_by::category) row.push_back(utf8_of(products.description_of(g.key)));
        for (std::string& f : figures(g)) row.push_back(std::move(f));
        t.rows.push_back(std::move(row));
    }
    t.total = {"Total"};
    if (by == spend_by::category) t.total.push_back("");
    for (std::string& f : figures(r.total)) t.total.push_back(std::move(f));
    return t;
}

// What the table and the PDF show for a group without a name: lines of POs without a date,
// or of products that no longer exist.
std::string shown_key(spend_by by, const std::string& key) {
    return !key.empty() ? key : by == spend_by::month ? "(no date)" : by == spend_by::category ? "-" : "(none)";
}

// Works on a copy, so the caller's row keeps its empty key for CSV, JSON and the PDF's bar labels.
// The description is set first, because once the key has become "-" the test for an empty one
// would fail.
std::vector<std::string> shown_row(spend_by by, std::vector<std::string> row) {
    if (by == spend_by::category && row[0].empty()) row[1] = "(no product)";
    row[0] = shown_key(by, row[0]);
    return row;
}

// The columns of the terminal on standard output, else $COLUMNS, else 80.
size_t terminal_columns() {
    winsize ws{};
    // The call fails when standard output is not a terminal, and a terminal may report zero
    // columns; both fall through to the environment.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    if (const char* env = std::getenv("COLUMNS")) {
        // Text without a leading number gives 0 and an overflowing one gives LONG_MAX, so the
        // range test below turns both away.
        const long n = std::strtol(env, nullptr, 10);
        if (n > 0 && n < 10000) return static_cast<size_t>(n);
    }
    return 80;
}

// A bar of `eighths` eighths of a cell in block characters: full blocks, then one partial.
std::string bar_text(long eighths) {
    // For 21 eighths this gives two full blocks and a part of 5, which is 0x2590 - 5 = U+258B,
    // five eighths wide. A count of 0 gives an empty text.
    std::string out;
    for (long i = 0; i < eighths / 8; ++i) out += "\u2588";
    if (const long part = eighths % 8) {
        // U+2589 is seven eighths, down to U+258F, one eighth.
        const char32_t c = 0x2590 - static_cast<char32_t>(part);
        // The three-byte UTF-8 form, enough for the whole block range: U+258B becomes E2 96 8B.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Takes the texts by value because it rewrites the rows for display.
bool write_table(spend_by by, const spend_result& r, spend_texts t, bool bars) {
    for (auto& row : t.rows) row = shown_row(by, row);
    // The total joins the rows only while the widths are measured, so that a long sum widens its
    // column. It is taken off again because the loop below pairs each row with r.groups[i].
    t.rows.push_back(t.total);
    const std::vector<size_t> widths = column_widths(t.headings, t.rows);
    t.rows.pop_back();
    const size_t width = table_width(widths);
    // With 80 columns and a table 40 wide, the widest bar gets 80 - 40 - 3 = 37 cells; after the
    // two spaces before it, it ends at column 79. The comparison comes before the subtraction
    // because these sizes are unsigned. On a narrow terminal the minimum of 10 cells can make
    // lines longer than the screen.
    const size_t columns = terminal_columns();
    // The widest group's bar fills what the terminal leaves, within 10 to 60 cells.
    const size_t bar_cells = std::clamp<size_t>(columns > width + 3 ? columns - width - 3 : 0, 10, 60);
    // Starting from 0 means that when no group has a positive cost, `widest` stays 0 and the
    // division below is not reached.
    double widest = 0;
    for (const spend_total& g : r.groups) widest = std::max(widest, g.cost);
    std::string out = table_line(t.headings, widths, nullptr) + "\n";
    for (size_t i = 0; i < t.rows.size(); ++i) {
        std::string line = table_line(t.headings, widths, &t.rows[i]);
        if (bars && widest > 0 && r.groups[i].cost > 0) {
            // Scaled in eighths of a cell for a finer length: with 37 cells, a cost of 50 against
            // a widest of 200 gives 50 / 200 * 296 = 74 eighths, nine full blocks and a quarter.
            const long eighths = std::lround(r.groups[i].cost / widest * static_cast<double>(bar_cells * 8));
            // Fills the line up to the table's width plus two, so that the bars all start in one
            // column.
            line.append(width - text_width(line) + 2, ' ');
            line += bar_text(eighths);
        }
        out += line + "\n";
    }
    out += table_line(t.headings, widths, &t.total) + "\n";
    // Output is buffered, so a full disk may show only at the flush; success is reported only
    // after it.
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0 &&
           !std::ferror(stdout);
}

// Writes the rows as texts_of() made them: a group without a name keeps an empty first field,
// where the table shows a placeholder. The total is the last record, with "Total" in the group's
// column.
bool write_csv(const spend_texts& t) {
    table_writer w(stdout, table_format::csv, t.names, std::vector<bool>(t.names.size(), false));
    for (const auto& row : t.rows) w.row(row);
    w.row(t.total);
    return w.finish();
}

nlohmann::ordered_json json_of(const std::vector<std::string>& names, const std::vector<std::string>& row,
                               const spend_total& t) {
    nlohmann::ordered_json j;
    // Only the columns before the three figures are copied as texts. Adding 3 on the left avoids
    // an unsigned underflow and lets the grand total pass three names and an empty row, which is
    // then never indexed.
    for (size_t i = 0; i + 3 < names.size(); ++i) j[names[i]] = row[i];
    // The figures come from the sums rather than the row's texts, so that the counts are JSON
    // numbers.
    j["lines"] = t.lines;
    j["pieces"] = t.pieces;
    j["cost"] = amount_value(t.cost);
    return j;
}

bool write_json(spend_by by, const date_window& w, const spend_result& r, const spend_texts& t) {
    nlohmann::ordered_json j;
    j["by"] = group_name(by);
    // Dates are held as the number YYYYMMDD: 20240315 splits into 2024, 3 and 15. A `from` of 0
    // and a `to` of 99999999 stand for an open end, written as null.
    j["from"] =
        w.from > 0 ? nlohmann::ordered_json(date_text({w.from / 10000, w.from / 100 % 100, w.from % 100})) : nullptr;
    j["to"] =
        w.to < 99999999 ? nlohmann::ordered_json(date_text({w.to / 10000, w.to / 100 % 100, w.to % 100})) : nullptr;
    // Set before the loop so that a result without groups gives an empty array, not null.
    j["groups"] = nlohmann::ordered_json::array();
    for (size_t i = 0; i < t.rows.size(); ++i) j["groups"].push_back(json_of(t.names, t.rows[i], r.groups[i]));
    j["total"] = json_of({"lines", "pieces", "cost"}, {}, r.total);
    // With the default handler, dump() throws on bytes that are not valid UTF-8; here they are
    // replaced and the output is still written.
    const std::string out = j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0 &&
           !std::ferror(stdout);
}

std::string period_text(const date_window& w) {
    auto day = [](int key) { return date_text({key / 10000, key / 100 % 100, key % 100}); };
    if (!w.bounded) return "All stored purchase orders";
    // Both ends are tested first; past this line one end is open, and a set `from` decides which
    // wording is used.
    if (w.from > 0 && w.to < 99999999) return "Ordered " + day(w.from) + " to " + day(w.to);
    return w.from > 0 ? "Ordered from " + day(w.from) : "Ordered up to " + day(w.to);
}

// The sums of groups [from, end) as the texts of one more row or bar.
spend_total folded(const std::vector<spend_total>& groups, size_t from) {
    spend_total t;
    for (size_t i = from; i < groups.size(); ++i) {
        t.lines += groups[i].lines;
        t.pieces += groups[i].pieces;
        t.cost += groups[i].cost;
    }
    return t;
}

// Rows and bars are cut separately, since the page has its own limit for each, and the same group
// may have a row of its own yet be folded into the last bar.
bool write_pdf(const cli& c, const options& o, const spend_result& r, const spend_texts& t) {
    bar_report report;
    std::string title = group_name(o.by);
    report.title = "Spend by " + title;
    report.period = period_text(o.window);
    report.value_name = "Cost";
    for (const text_column& h : t.headings) {
        report.columns.push_back(h.name);
        report.numeric.push_back(h.right);
    }
    const size_t n = r.groups.size();
    // Past what the page holds, the rest of the groups are one row and one bar.
    const size_t rows = n > bar_report_max_rows ? bar_report_max_rows - 1 : n;
    for (size_t i = 0; i < rows; ++i) {
        report.rows.push_back(shown_row(o.by, t.rows[i]));
    }
    // The folded row takes the last place, so one group fewer is listed: with a limit of, say, 30
    // and 35 groups, 29 are listed and the last row reads "6 more". Exactly 30 groups would all be
    // listed.
    if (rows < n) {
        std::vector<std::string> rest = {std::to_string(n - rows) + " more"};
        if (o.by == spend_by::category) rest.push_back("");
        for (std::string& f : figures(folded(r.groups, rows))) rest.push_back(std::move(f));
        report.rows.push_back(std::move(rest));
    }
    // The total of the whole result, so it also covers the groups folded into the last row.
    report.total = t.total;
    const size_t bars = n > bar_report_max_bars ? bar_report_max_bars - 1 : n;
    for (size_t i = 0; i < bars; ++i) {
        // A bar has a single label and no description beside it, so a missing product is spelled
        // out here instead of shown as "-".
        report.labels.push_back(o.by == spend_by::category && t.rows[i][0].empty() ? "(no product)"
                                                                                   : shown_key(o.by, t.rows[i][0]));
        report.values.push_back(r.groups[i].cost);
    }
    if (bars < n) {
        report.labels.push_back("Other (" + std::to_string(n - bars) + ")");
        report.values.push_back(folded(r.groups, bars).cost);
    }
    const paper_size paper = chosen_paper();
    std::string error;
    if (write_pdf_file(
            o.pdf, [&](const pdf_sink& sink, std::string& e) { return render_bar_report_pdf(report, paper, sink, e); },
            error))
        return true;
    c.error("%s", error.c_str());
    return false;
}

}  // namespace

int run_spend(int argc, char** argv) {
    cli c("spend");
    options o;
    // Any status but zero ends the run: a negative one prints the help, a positive one is the exit
    // status.
    if (int status = parse(c, argc, argv, o)) return status < 0 ? c.print_help(help_text) : status;
    if (!c.settle_data_root()) return status_problems;
    product_categories products;
    // A failure here does not stop the command: the figures that can be had are still written, and
    // `ok` makes the exit status tell of the problem at the end.
    bool ok = products.load(c);
    spend_result r;
    // The call stands to the left of && so that it runs even when the products failed to load.
    ok = total_spend(c, o.by, o.window, products, r) && ok;
    // Said only for a bounded period, and it leaves `ok` as it is, so undated POs alone do not
    // fail the command through it.
    if (r.undated > 0 && o.window.bounded)
        c.error("%ld PO%s without a readable order date left out of the period", r.undated, r.undated == 1 ? "" : "s");
    const spend_texts t = texts_of(o.by, r, products);
    // The PDF comes first, so when it fails nothing has yet been written to standard output by the
    // writers below.
    if (!o.pdf.empty() && !write_pdf(c, o, r, t)) return status_problems;
    if (o.pdf.empty() || o.format_given) {
        // The terminal is asked about only for automatic bars: a table sent to a file or a pipe
        // has none unless --bars always is given.
        const bool bars = o.format == output_format::table &&
                          (o.bars == bars_when::always || (o.bars == bars_when::automatic && isatty(STDOUT_FILENO)));
        const bool written = o.format == output_format::csv    ? write_csv(t)
                             : o.format == output_format::json ? write_json(o.by, o.window, r, t)
                                                               : write_table(o.by, r, t, bars);
        if (!written) {
            c.error("cannot write the standard output: %s", std::strerror(errno));
            return status_problems;
        }
    }
    return ok ? status_ok : status_problems;
}

}  // namespace qv::cmd
