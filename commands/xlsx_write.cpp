/*
 * Turns rows of texts into a workbook of one sheet through libxlsxwriter. make_sheet_writer pairs
 * each column name with a cell kind and wraps an xlsx_writer, whose constructor opens the book,
 * makes the formats and writes the header. row() then adds rows downwards, and finish() sets the
 * column widths and closes the book, so rows belong before finish(). The first error met stays in
 * error_: later rows are ignored and finish() reports it.
 */
#include "commands/xlsx_write.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace qv::cmd {

namespace {

// Characters of a UTF-8 text: what a column's width counts.
size_t characters(const std::string& s) {
    // Bytes of the form 10xxxxxx only continue a UTF-8 character, so they are left out: a two-byte
    // letter counts as 1.
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The whole text has to be the number: "12a" stops the parse early and is refused, as is a leading
// blank or plus sign. `v` is of use only when this returns true.
bool read_number(const std::string& s, double& v) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size();
}

// MM/DD/YY into a date; two-digit years as POSIX reads them (69-99: 19xx, 00-68: 20xx).
bool read_date(const std::string& s, lxw_datetime& d) {
    // The %c catches anything left after the third number. "1/2/2024" is also eight characters
    // long, but reads as 1, 2, 20 and a tail, four items, and is refused.
    int m = 0, day = 0, y = 0;
    char tail;
    if (s.size() != 8 || std::sscanf(s.c_str(), "%2d/%2d/%2d%c", &m, &day, &y, &tail) != 3) return false;
    // February is given 29 days here; the leap year test below, which needs the full year, then
    // refuses 02/29 in other years.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || day < 1 || day > days[m - 1]) return false;
    const int year = y < 69 ? 2000 + y : 1900 + y;
    if (m == 2 && day == 29 && !(year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))) return false;
    d = {year, m, day, 0, 0, 0};
    return true;
}

}  // namespace

// The date names are tested first, so they win over `numeric`; price and total become decimal only
// when `numeric` is set.
cell_kind column_cell_kind(const std::string& name, bool numeric) {
    if (name == "order_date" || name == "ship_by") return cell_kind::date;
    if (!numeric) return cell_kind::text;
    return name == "price" || name == "total" ? cell_kind::decimal : cell_kind::whole;
}

xlsx_writer::xlsx_writer(const std::string& path, const std::string& sheet, std::vector<sheet_column> columns)
    : columns_(std::move(columns)), widths_(columns_.size()) {
    // Constant memory: each row goes to a temporary file as it is written, strings inline.
    lxw_workbook_options options = {};
    // In this mode a row is out of reach once a later one is begun, so rows must be written in
    // order; row_ only ever grows.
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    book_ = workbook_new_opt(path.c_str(), &options);
    // sheet_ stays null here, which makes row() return at once and finish() skip the widths.
    if (!book_) {
        error_ = LXW_ERROR_CREATING_XLSX_FILE;
        return;
    }
    sheet_ = workbook_add_worksheet(book_, sheet.c_str());
    bold_ = workbook_add_format(book_);
    format_set_bold(bold_);
    text_ = workbook_add_format(book_);
    format_set_num_format(text_, "@");
    whole_ = workbook_add_format(book_);
    format_set_num_format(whole_, "0");
    decimal_ = workbook_add_format(book_);
    format_set_num_format(decimal_, "0.00");
    date_ = workbook_add_format(book_);
    format_set_num_format(date_, "mm/dd/yy");
    if (!sheet_) {
        error_ = LXW_ERROR_MEMORY_MALLOC_FAILED;
        return;
    }
    worksheet_freeze_panes(sheet_, 1, 0);
    for (size_t i = 0; i < columns_.size(); ++i) {
        // The header sets the starting width, so a column of short values still shows its name.
        widths_[i] = static_cast<double>(characters(columns_[i].name)) * 1.2;  // bold is wider
        if (int e = worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(i), columns_[i].name.c_str(), bold_))
            error_ = error_ ? error_ : e;
    }
    row_ = 1;
}

// Completes the file when the caller never called finish(); the reason for a failure is lost here,
// so callers who need it call finish() themselves.
xlsx_writer::~xlsx_writer() {
    if (book_ && !finished_) {
        std::string why;
        finish(why);
    }
}

void xlsx_writer::write_cell(int column, const std::string& value) {
    const auto c = static_cast<lxw_col_t>(column);
    const sheet_column& col = columns_[static_cast<size_t>(column)];
    double number;
    lxw_datetime date;
    int e = LXW_NO_ERROR;
    // An empty value makes no cell, rather than an empty text cell.
    if (value.empty()) {
        return;
    } else if ((col.kind == cell_kind::whole || col.kind == cell_kind::decimal) && read_number(value, number)) {
        e = worksheet_write_number(sheet_, row_, c, number, col.kind == cell_kind::whole ? whole_ : decimal_);
    } else if (col.kind == cell_kind::date && read_date(value, date)) {
        e = worksheet_write_datetime(sheet_, row_, c, &date, date_);
    } else {
        // Also reached by a value its column's kind cannot read, such as "n/a" in a whole column:
        // it is kept as text, not lost.
        e = worksheet_write_string(sheet_, row_, c, value.c_str(), text_);
    }
    if (e && !error_) error_ = e;
    widths_[static_cast<size_t>(column)] =
        std::max(widths_[static_cast<size_t>(column)], static_cast<double>(characters(value)));
}

void xlsx_writer::row(const std::vector<std::string>& values) {
    if (!sheet_ || error_) return;
    // row_ counts from 0, so the last row that fits is LXW_ROW_MAX - 1.
    if (row_ >= LXW_ROW_MAX) {
        error_ = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
        return;
    }
    // Values beyond the last column are ignored, and a short row leaves its remaining cells blank.
    for (size_t i = 0; i < values.size() && i < columns_.size(); ++i) write_cell(static_cast<int>(i), values[i]);
    ++row_;
}

// A second call closes nothing again; it returns the same result but leaves `why` untouched.
bool xlsx_writer::finish(std::string& why) {
    if (finished_) return !error_;
    finished_ = true;
    if (sheet_) {
        for (size_t i = 0; i < columns_.size(); ++i) {
            // Two characters of margin, held between 6 and 80: a widest value of 3 gives 5, raised
            // to 6; one of 100 gives 102, cut to 80.
            const double width = std::min(std::max(widths_[i] + 2, 6.0), 80.0);
            const cell_kind k = columns_[i].kind;
            lxw_format* f = k == cell_kind::text      ? text_
                            : k == cell_kind::whole   ? whole_
                            : k == cell_kind::decimal ? decimal_
                                                      : date_;
            worksheet_set_column(sheet_, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i), width, f);
        }
    }
    // workbook_close frees the book with its sheet and formats whether or not it succeeds, so
    // book_ is cleared at once.
    int e = book_ ? workbook_close(book_) : LXW_ERROR_CREATING_XLSX_FILE;
    book_ = nullptr;
    if (!error_) error_ = e;
    if (error_) why = lxw_strerror(static_cast<lxw_error>(error_));
    return !error_;
}

namespace {

class sheet_writer : public row_writer {
  public:
    sheet_writer(const std::string& path, const std::string& sheet, std::vector<sheet_column> columns)
        : book_(path, sheet, std::move(columns)) {}
    void row(const std::vector<std::string>& values) override { book_.row(values); }
    bool finish() override { return book_.finish(why_); }

  private:
    xlsx_writer book_;
};

}  // namespace

// `numeric` is read at the index of each name, so it needs at least as many entries as `names`.
std::unique_ptr<row_writer> make_sheet_writer(const std::string& path, const std::string& sheet,
                                              const std::vector<std::string>& names, const std::vector<bool>& numeric) {
    std::vector<sheet_column> columns;
    for (size_t i = 0; i < names.size(); ++i) columns.push_back({names[i], column_cell_kind(names[i], numeric[i])});
    return std::make_unique<sheet_writer>(path, sheet, std::move(columns));
}

}  // namespace qv::cmd
