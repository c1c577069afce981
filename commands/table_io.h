#pragma once
// Rows of named columns to and from the outside formats: CSV (RFC 4180, through libcsv) and
// JSON (an array of objects, through nlohmann-json).
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::cmd {

enum class table_format { csv, json };

// "csv" or "json" into `format`; false for anything else.
bool parse_format(const char* name, table_format& format);

// Writes rows to a stream: the header (CSV) or the array's opening on construction, one row
// at a time, the end on finish(). Values are UTF-8 texts; `numeric[i]` marks a column whose
// JSON value is a number.
class table_writer {
  public:
    table_writer(FILE* out, table_format format, std::vector<std::string> names, std::vector<bool> numeric);
    void row(const std::vector<std::string>& values);
    // Writes what is buffered; false when the stream reported an error.
    bool finish();

  private:
    void flush_some();
    FILE* out_;
    table_format format_;
    std::vector<std::string> names_;
    std::vector<bool> numeric_;
    std::string buffer_;
    bool first_ = true;
    bool failed_ = false;
};

// One refusal: the line it was found on (1 = the first), the column (may be empty), why.
struct problem {
    int line;
    std::string column;
    std::string reason;
};

// Each refusal on standard error as "FILE:LINE: column C: reason", in the order of the lines.
void report_problems(const std::string& file, std::vector<problem>& problems);

// One row read: its line and its values in the order of the expected columns. The values
// point into the input or the reader's buffers and hold only while the sink runs.
struct input_row {
    int line;
    std::vector<std::string_view> values;
};

// What receives each row read; the row's buffers are reused for the next one.
using row_sink = std::function<void(input_row& row)>;

// Reads `data` as rows holding exactly the columns `names` (in any order), handing each to
// `sink`. Rows that cannot be read, and headers or objects with missing or unknown columns,
// are added to `problems`.
void read_table(std::string_view data, table_format format, const std::vector<std::string>& names,
                const row_sink& sink, std::vector<problem>& problems);

}  // namespace qv::cmd
