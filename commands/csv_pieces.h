#pragma once
// What reading a CSV in pieces on several threads (row_pieces.h) needs of the CSV reader: its
// opening, its split of a plain line, and a reader in order that begins at any row.
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/refusal_hints.h"
#include "commands/table_io.h"

namespace qv::cmd {

// Where a CSV's rows begin once its opening (a byte-order mark, the header) is read.
struct csv_resume {
    read_context how;        // the separator found
    std::vector<int> order;  // the expected column of each field of the header; -1 unknown
    off_t offset = 0;        // the byte after the header's line
    int line = 2;            // the line there
};
// The opening of the UTF-8 CSV at `fd`, read as the reader in order reads it; false (nothing
// said) unless its header is one plain line that matches `names`.
bool csv_opening(int fd, const csv_dialect& dialect, const std::vector<std::string>& names, csv_resume& at);
// A line (with its line end) split as the reader in order splits it; false for a line only
// libcsv reads (quoted fields over several lines, a CR, a stray quote, an empty line).
bool split_csv_line(std::string_view text, char separator, std::vector<std::string_view>& fields,
                    std::string& unquoted);
// The refusal of a row of `fields` values under a header of `header`.
std::string csv_count_text(size_t fields, size_t header);
// A row's fields into `row`'s values (`columns` of them) in the header's `order`.
void csv_values(const std::vector<std::string_view>& fields, const std::vector<int>& order, size_t columns,
                input_row& row);
// The rows of a CSV read on from `at` (`in` starting there) as the reader in order reads them.
std::unique_ptr<row_source> resumed_csv_source(byte_source& in, const csv_resume& at);

}  // namespace qv::cmd
