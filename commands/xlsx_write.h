#pragma once
// Rows of UTF-8 texts written as a workbook of one sheet (through libxlsxwriter): the header
// bold and frozen, every text a text cell in a text-formatted column (leading zeros stay,
// and stay when a clerk types more), numbers as numbers, dates as dates, columns sized to
// their data.
#include <memory>
#include <string>
#include <vector>

#include "commands/table_io.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace qv::cmd {

// How a column's texts become cells. whole and decimal texts are C-locale numbers; date
// texts are MM/DD/YY. A text that is not of its kind is written as a text cell.
enum class cell_kind { text, whole, decimal, date };

struct sheet_column {
    std::string name;
    cell_kind kind;
};

class xlsx_writer {
  public:
    // Writes to `path` (created or replaced when finished), one sheet named `sheet`.
    xlsx_writer(const std::string& path, const std::string& sheet, std::vector<sheet_column> columns);
    ~xlsx_writer();
    xlsx_writer(const xlsx_writer&) = delete;
    xlsx_writer& operator=(const xlsx_writer&) = delete;

    void row(const std::vector<std::string>& values);
    // Completes the file; false with `why` when it could not be made.
    bool finish(std::string& why);

  private:
    void write_cell(int column, const std::string& value);
    std::vector<sheet_column> columns_;
    std::vector<double> widths_;  // the widest value of each column, in characters
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format *bold_ = nullptr, *text_ = nullptr, *whole_ = nullptr, *decimal_ = nullptr, *date_ = nullptr;
    unsigned row_ = 0;
    int error_ = 0;  // the first lxw_error met
    bool finished_ = false;
};

// A workbook as the row writer of an export: `names` and `numeric` as for CSV, each column's
// cells of the kind column_cell_kind gives.
std::unique_ptr<row_writer> make_sheet_writer(const std::string& path, const std::string& sheet,
                                              const std::vector<std::string>& names, const std::vector<bool>& numeric);

// The cell kind of an exported column: by the column's name for the PO lines' dates and the
// price-like members, else whole for a number column and text for the rest.
cell_kind column_cell_kind(const std::string& name, bool numeric);

}  // namespace qv::cmd
