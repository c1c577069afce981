#pragma once
// A workbook's sheet as the rows of an import: its first filled row the header, each later
// row's cells in the order of the expected columns. A number cell in a text column is taken
// as its digits, and where the column's rule fixes its length (a zip, a telephone number)
// the leading zeros a spreadsheet dropped are restored; both are noted for the summary.
#include <string>
#include <string_view>
#include <vector>

#include "commands/table_io.h"
#include "store/field_rules.h"

namespace qv::cmd {

// The rows of one column that were number cells: restored to their length, or taken as they were.
struct number_cells {
    std::string column;
    std::vector<int> padded, plain;
};

struct sheet_notes {
    std::vector<number_cells> columns;  // in the order of the columns, those with any
    // The summary's lines: "zip: leading zeros restored on rows 4, 7 (number cells)".
    std::vector<std::string> lines() const;
};

// Reads the sheet `sheet` (empty: the first) of the workbook on `fd` (or in `bytes`) as rows
// of the columns `rules`, handing each to `sink`; refusals go to `problems`.
void read_sheet_rows(int fd, const std::string& sheet, const std::vector<const field_rule*>& rules,
                     const row_sink& sink, const problem_sink& problems, sheet_notes& notes);
void read_sheet_rows(std::string_view bytes, const std::string& sheet, const std::vector<const field_rule*>& rules,
                     const row_sink& sink, const problem_sink& problems, sheet_notes& notes);

// The same as a row source of an import: the sheet of the workbook on `fd`, as rows of the
// columns `rules` (the names handed to read() are theirs).
class sheet_source : public row_source {
  public:
    sheet_source(int fd, std::string sheet, std::vector<const field_rule*> rules)
        : fd_(fd), sheet_(std::move(sheet)), rules_(std::move(rules)) {}
    void read(const std::vector<std::string>& names, const row_sink& sink, const problem_sink& problems) override;
    const sheet_notes& notes() const { return notes_; }

  private:
    int fd_;
    std::string sheet_;
    std::vector<const field_rule*> rules_;
    sheet_notes notes_;
};

// A number cell's digits for a column of `rule`, with the leading zeros its fixed length
// needs; false (and `digits` as it was) when the rule fixes no length or the text is not
// digits only.
bool restore_zeros(const field_rule& rule, std::string& digits);

}  // namespace qv::cmd
