#pragma once
// Rows of named columns to and from the outside formats: CSV (RFC 4180, through libcsv) and
// JSON (an array of objects, read through RapidJSON's SAX reader, written by hand with
// nlohmann-json for the texts that need escapes). Both directions stream: a
// row source reads its input a block at a time, a row writer writes a block at a time.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/csv_dialect.h"
#include "commands/input_file.h"

namespace qv::cmd {

enum class table_format { csv, json, xlsx };

// "csv", "json" or "xlsx" into `format`; false for anything else.
bool parse_format(const char* name, table_format& format);

// ---- writing ----

struct record_kind;

// Writes rows in one format: the header (CSV) or the array's opening first, then one row at a
// time, the end on finish(). Values are UTF-8 texts; `numeric[i]` marks a column whose JSON
// value is a number (written as given: point, no grouping).
class row_writer {
  public:
    virtual ~row_writer() = default;
    virtual void row(const std::vector<std::string>& values) = 0;
    // `count` records of `k` from `records`, a row each of the members' texts (member_text).
    virtual void records(const record_kind& k, const char* records, size_t count);
    // Writes what is buffered; false when the stream reported an error, or why() says.
    virtual bool finish() = 0;
    // Why the rows could not be written, when it is not the stream's error ("" otherwise).
    const std::string& why() const { return why_; }

  protected:
    std::string why_;
};

// A CSV or JSON writer; CSV in `dialect` (its separator, decimal mark and encoding).
std::unique_ptr<row_writer> make_row_writer(FILE* out, table_format format, std::vector<std::string> names,
                                            std::vector<bool> numeric, const csv_dialect& dialect = {});

// A row writer of the given format on `out`.
class table_writer {
  public:
    table_writer(FILE* out, table_format format, std::vector<std::string> names, std::vector<bool> numeric)
        : writer_(make_row_writer(out, format, std::move(names), std::move(numeric))) {}
    explicit table_writer(std::unique_ptr<row_writer> writer) : writer_(std::move(writer)) {}
    void row(const std::vector<std::string>& values) { writer_->row(values); }
    void records(const record_kind& k, const char* records, size_t count) { writer_->records(k, records, count); }
    bool finish() { return writer_->finish(); }
    const std::string& why() const { return writer_->why(); }

  private:
    std::unique_ptr<row_writer> writer_;
};

// ---- reading ----

// One refusal: the line it was found on (1 = the first), the column (may be empty), why.
struct problem {
    int line;
    std::string column;
    std::string reason;
};

// Each refusal on standard error as "FILE:LINE: column C: reason", in the order of the lines.
void report_problems(const std::string& file, std::vector<problem>& problems);

// One row read: its line and its values in the order of the expected columns. The values
// point into the reader's buffers and hold only while the sink runs.
struct input_row {
    int line;
    std::vector<std::string_view> values;
};

// What receives each row read; the row's buffers are reused for the next one.
using row_sink = std::function<void(input_row& row)>;
// What receives each refusal, in the order of the input's lines.
using problem_sink = std::function<void(problem&& p)>;

// The longest CSV line read (a row may run over several lines in quoted fields).
constexpr size_t csv_line_limit = size_t{1} << 20;

// Reads rows of one format from an input, a block at a time.
class row_source {
  public:
    virtual ~row_source() = default;
    // Hands each row holding exactly the columns `names` (in any order) to `sink`; rows that
    // cannot be read, and headers or objects with missing or unknown columns, to `problems`.
    virtual void read(const std::vector<std::string>& names, const row_sink& sink, const problem_sink& problems) = 0;
};

// A CSV or JSON source; CSV read in `dialect` (its separator found from the header unless
// given); an unknown column's refusal names the columns expected and the separator used.
std::unique_ptr<row_source> make_row_source(table_format format, byte_source& in, const csv_dialect& dialect = {});

// A JSON source (make_row_source's); `in_memory` false reads it all as a stream, more slowly,
// as the objects read in memory must be read: for comparing the two.
std::unique_ptr<row_source> make_json_source(byte_source& in, bool in_memory = true);

// The same over bytes in memory, the problems collected.
void read_table(std::string_view data, table_format format, const std::vector<std::string>& names, const row_sink& sink,
                std::vector<problem>& problems);

// ---- a command's output ----

// `path` opened for writing when it names something other than a regular file (a FIFO, a
// terminal, /dev/stdout: `is_device`), which is written in place; nullptr otherwise, and
// with errno when it is one that cannot be opened.
FILE* open_device(const std::string& path, bool& is_device);
// A fresh temporary file for a workbook bound for the standard output or a device, in
// $TMPDIR (default /tmp); false with errno.
bool temporary_book(std::string& path);
// The file at `path` copied to `out`, flushed; false on any error.
bool copy_file_to(const std::string& path, FILE* out);
// The temporary at `path` removed.
void remove_temporary(const std::string& path);

}  // namespace qv::cmd
