/*
 * Checks a sheet's rows against the expected columns and passes the good ones on as input rows.
 * read_workbook calls sheet_reader::take for each row it delivers: the first is matched as the
 * header, and the rest are placed by the column order found there. finish must follow once the
 * read is over; it reports a failed read or an empty sheet and moves the remarks on number cells
 * into the notes.
 */
#include "commands/xlsx_rows.h"

#include <algorithm>

#include "commands/refusal_hints.h"
#include "commands/xlsx_read.h"

namespace qv::cmd {

namespace {

std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// Number cells in these columns are taken as they stand. In the others take tries to restore
// leading zeros, which a number cell cannot hold.
bool number_column(const field_rule& r) { return r.kind == char_kind::price || r.low != r.high; }

// `names`, `rules` and `noted` run in parallel, so one expected column index serves all three. The
// references must outlive the reader.
struct sheet_reader {
    const std::vector<const field_rule*>& rules;
    const row_sink& sink;
    const problem_sink& problems;
    sheet_notes& notes;
    std::vector<std::string> names;
    std::vector<int> order;  // the expected column of each sheet column; -1: none
    bool have_header = false, bad_header = false;
    input_row current;
    std::vector<number_cells> noted;

    sheet_reader(const std::vector<const field_rule*>& r, const row_sink& s, const problem_sink& p, sheet_notes& n)
        : rules(r), sink(s), problems(p), notes(n), noted(r.size()) {
        for (const field_rule* rule : rules) names.push_back(rule->column);
        for (size_t i = 0; i < names.size(); ++i) noted[i].column = names[i];
    }

    void header(int row, std::vector<sheet_cell>& cells) {
        have_header = true;
        read_context how;
        how.workbook = true;
        std::vector<std::string> fields;
        for (const sheet_cell& cell : cells) fields.push_back(trimmed(cell.text));
        // After a header that does not match, take skips the remaining rows, so one wrong header
        // does not bring a problem for each row below it.
        bad_header = !match_header({fields.begin(), fields.end()}, names, row, how, order, problems);
    }

    void take(int row, std::vector<sheet_cell>& cells) {
        last_row = row;
        if (!have_header) return header(row, cells);
        if (bad_header) return;
        // A row whose cells hold no text is passed over without a problem.
        if (std::all_of(cells.begin(), cells.end(), [](const sheet_cell& c) { return c.text.empty(); })) return;
        // Expected columns the row does not reach keep this empty value.
        current.values.assign(names.size(), std::string_view());
        bool whole = true;
        for (size_t i = 0; i < cells.size(); ++i) {
            sheet_cell& cell = cells[i];
            // A row can be wider than the header. Cells beyond it count as having no header, which
            // is a problem only if they hold text.
            const int to = i < order.size() ? order[i] : -1;
            if (to < 0) {
                if (!cell.text.empty()) {
                    problems({row, "",
                              "cell " + cell_name(row, i) + " " + shown_value(cell.text) +
                                  " is in a column without a header"});
                    // The loop goes on after a problem, so that the others in the row are reported
                    // too; the row itself is then withheld from the sink.
                    whole = false;
                }
                continue;
            }
            const auto c = static_cast<size_t>(to);
            const field_rule& rule = *rules[c];
            if (cell.type == cell_type::error) {
                problems({row, names[c], shown_value(cell.text) + ": the cell holds a formula's error"});
                whole = false;
                continue;
            }
            if (cell.type == cell_type::number && !number_column(rule)) {
                // restore_zeros changes the text in place and may move its memory, so it has to
                // run before the view is stored below.
                if (restore_zeros(rule, cell.text))
                    noted[c].padded.push_back(row);
                else if (!rule.exact[0])
                    noted[c].plain.push_back(row);
            }
            current.values[c] = cell.text;  // the cells stay as they are until the next row
        }
        if (!whole) return;
        // The values are views into the reader's cells, so the sink must use or copy them before
        // it returns.
        current.line = row;
        sink(current);
    }

    int last_row = 1;  // the last row read, where a workbook that breaks off is refused

    void finish(bool read, const std::string& why) {
        if (!read)
            problems({last_row, "", why});
        else if (!have_header)
            problems({1, "", "no header row (the sheet is empty)"});
        // The notes are filled even when the read failed, for the rows seen until then. The
        // entries are moved out, so finish can be called only once.
        for (number_cells& n : noted)
            if (!n.padded.empty() || !n.plain.empty()) notes.columns.push_back(std::move(n));
    }
};

// "4", "4 and 7", "4, 7 and 9", the first ten only.
std::string row_list(const std::vector<int>& rows) {
    std::string s;
    const size_t shown = std::min<size_t>(rows.size(), 10);
    for (size_t i = 0; i < shown; ++i) {
        // " and " comes before the last row only if none are cut off. Twelve rows give ten numbers
        // joined by commas, then " and 2 more".
        if (i) s += i + 1 == shown && shown == rows.size() ? " and " : ", ";
        s += std::to_string(rows[i]);
    }
    if (rows.size() > shown) s += " and " + std::to_string(rows.size() - shown) + " more";
    return (rows.size() == 1 ? "row " : "rows ") + s;
}

}  // namespace

// Pads to the nearest allowed length above the present one and returns true only if it changed the
// text. With exact lengths 5 and 9, "1234" becomes "01234" and "1234567" becomes "001234567",
// while five digits, or nine and more, are left alone.
bool restore_zeros(const field_rule& r, std::string& digits) {
    if (r.kind != char_kind::digits || !r.exact[0] || digits.empty()) return false;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    const size_t n = digits.size();
    const auto short_len = static_cast<size_t>(r.exact[0]), long_len = static_cast<size_t>(r.exact[1]);
    if (n >= long_len || n == short_len) return false;
    digits.insert(0, (n < short_len ? short_len : long_len) - n, '0');
    return true;
}

// A column can give two lines, one for rows that were padded and one for rows taken as they were.
std::vector<std::string> sheet_notes::lines() const {
    std::vector<std::string> out;
    for (const number_cells& n : columns) {
        if (!n.padded.empty())
            out.push_back(n.column + ": leading zeros restored on " + row_list(n.padded) + " (number cells)");
        if (!n.plain.empty())
            out.push_back(n.column + ": " + row_list(n.plain) +
                          " taken from number cells as their digits (any leading zeros were lost in the sheet)");
    }
    return out;
}

void read_sheet_rows(int fd, const std::string& sheet, const std::vector<const field_rule*>& rules,
                     const row_sink& sink, const problem_sink& problems, sheet_notes& notes) {
    sheet_reader r(rules, sink, problems, notes);
    std::string why;
    const bool read = read_workbook(
        fd, sheet, [&](int row, std::vector<sheet_cell>& cells) { r.take(row, cells); }, why);
    r.finish(read, why);
}

void read_sheet_rows(std::string_view bytes, const std::string& sheet, const std::vector<const field_rule*>& rules,
                     const row_sink& sink, const problem_sink& problems, sheet_notes& notes) {
    sheet_reader r(rules, sink, problems, notes);
    std::string why;
    const bool read = read_workbook(
        bytes, sheet, [&](int row, std::vector<sheet_cell>& cells) { r.take(row, cells); }, why);
    r.finish(read, why);
}

}  // namespace qv::cmd

namespace qv::cmd {

// The column names passed in are not used; the expected columns come from `rules_`.
void sheet_source::read(const std::vector<std::string>&, const row_sink& sink, const problem_sink& problems) {
    read_sheet_rows(fd_, sheet_, rules_, sink, problems, notes_);
}

}  // namespace qv::cmd
