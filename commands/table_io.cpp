#include "commands/table_io.h"

#include <csv.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <unistd.h>

#include "commands/csv_pieces.h"
#include "commands/refusal_hints.h"

namespace qv::cmd {

namespace {

constexpr size_t block_size = 1 << 20;

// ---- CSV ----

// The first separator, quote or CR of `line` from `i` on, or its end; eight bytes at a time.
size_t next_special(std::string_view line, size_t i, char separator) {
    constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    const uint64_t sep = ones * static_cast<unsigned char>(separator), quote = ones * '"', cr = ones * '\r';
    const auto zero_byte = [&](uint64_t w) { return (w - ones) & ~w & highs; };
    for (; i + 8 <= line.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, line.data() + i, sizeof w);
        if (zero_byte(w ^ sep) | zero_byte(w ^ quote) | zero_byte(w ^ cr)) break;
    }
    while (i < line.size() && line[i] != separator && line[i] != '"' && line[i] != '\r') ++i;
    return i;
}

// Splits a line (without its line end) that holds whole fields only: unquoted ones without a
// quote or CR, and quoted ones closed on the line. False for anything else, which libcsv reads.
bool split_line(std::string_view line, char separator, std::vector<std::string_view>& fields, std::string& unquoted) {
    fields.clear();
    if (line.empty()) return false;
    unquoted.clear();
    unquoted.reserve(line.size());  // never outgrown: the views into it stay put
    size_t i = 0;
    for (;;) {
        size_t end;
        if (i < line.size() && line[i] == '"') {
            const size_t start = ++i;
            bool doubled = false;
            for (;;) {
                end = line.find('"', i);
                if (end == std::string_view::npos) return false;
                if (end + 1 < line.size() && line[end + 1] == '"') {
                    doubled = true;
                    i = end + 2;
                    continue;
                }
                break;
            }
            if (!doubled) {
                fields.push_back(line.substr(start, end - start));
            } else {
                const size_t at = unquoted.size();
                for (size_t k = start; k < end; ++k) {
                    unquoted += line[k];
                    if (line[k] == '"') ++k;
                }
                fields.emplace_back(unquoted.data() + at, unquoted.size() - at);
            }
            ++end;
            if (end < line.size() && line[end] != separator) return false;
        } else {
            end = next_special(line, i, separator);
            if (end < line.size() && line[end] != separator) return false;
            fields.push_back(line.substr(i, end - i));
        }
        if (end == line.size()) return true;
        i = end + 1;
    }
}

struct csv_reader {
    const std::vector<std::string>& names;
    const row_sink& sink;
    const problem_sink& problems;
    read_context how = {};                 // the separator in use (found from the header unless given)
    std::vector<std::string> fields = {};  // libcsv's, reused from row to row: only the first `count` hold this row's
    size_t count = 0;
    std::vector<std::string_view> row = {};  // the fields of the row being ended
    std::string unquoted = {};               // quoted fields of a split line with their quotes undoubled
    input_row current = {};
    std::vector<int> order = {};  // the expected column of each field of the header; -1 unknown
    bool have_header = false;
    bool bad_header = false;  // rows are not read against a header with problems
    int line = 1;             // the line being fed
    int row_line = 1;         // the line the current row started on

    void field(const char* data, size_t size) {
        if (count == 0) row_line = line - static_cast<int>(std::count(data, data + size, '\n'));
        if (count == fields.size()) fields.emplace_back();
        fields[count++].assign(data, size);
    }

    void header() {
        have_header = true;
        bad_header = !match_header(row, names, row_line, how, order, problems);
    }

    // The row in `row`, started on `row_line`.
    void take_row() {
        if (!have_header) {
            header();
        } else if (bad_header) {
        } else if (row.size() != order.size()) {
            problems({row_line, "", csv_count_text(row.size(), order.size())});
        } else {
            current.line = row_line;
            csv_values(row, order, names.size(), current);
            sink(current);
        }
    }

    void end_row() {
        row.assign(fields.begin(), fields.begin() + static_cast<long>(count));
        take_row();
        count = 0;
    }

    // A line read without libcsv; false when it must go to libcsv.
    bool split(std::string_view text) {
        if (!split_csv_line(text, how.dialect.separator, row, unquoted)) return false;
        row_line = line;
        take_row();
        return true;
    }
};

void on_field(void* data, size_t size, void* state) {
    static_cast<csv_reader*>(state)->field(static_cast<const char*>(data), size);
}
void on_row(int, void* state) { static_cast<csv_reader*>(state)->end_row(); }
int no_spaces(unsigned char) { return 0; }

// The lines of an input, one block at a time; a line is handed over whole, with its line end.
class line_reader {
  public:
    // `at_start`: the input's first byte is read first (a byte-order mark there is skipped).
    line_reader(byte_source& in, bool at_start)
        : in_(in), memory_(new char[block_size]), size_(block_size), first_(at_start) {}
    // The next line into `text`; false at the end, on a read error (error() says) or at a line
    // longer than csv_line_limit (too_long()).
    bool next(std::string_view& text) {
        for (;;) {
            const char* from = memory_.get() + start_;
            if (const void* nl = std::memchr(from, '\n', end_ - start_)) {
                const size_t n = static_cast<size_t>(static_cast<const char*>(nl) - from) + 1;
                // Refused whatever part of it was read at once: the same wherever reading began.
                if (n - 1 >= csv_line_limit) {
                    too_long_ = true;
                    return false;
                }
                text = {from, n};
                start_ += n;
                return true;
            }
            if (at_end_ && !first_) {
                if (start_ == end_) return false;
                text = {from, end_ - start_};
                start_ = end_;
                return true;
            }
            if (end_ - start_ >= csv_line_limit) {
                too_long_ = true;
                return false;
            }
            std::memmove(memory_.get(), from, end_ - start_);
            end_ -= start_;
            start_ = 0;
            if (size_ < end_ + block_size / 2) {
                // A long line: room for it up to the limit.
                const size_t larger = std::min(2 * size_, csv_line_limit + block_size);
                std::unique_ptr<char[]> more(new char[larger]);
                std::memcpy(more.get(), memory_.get(), end_);
                memory_ = std::move(more);
                size_ = larger;
            }
            const long n = in_.read(memory_.get() + end_, size_ - end_);
            if (n < 0) {
                failed_ = true;
                return false;
            }
            if (n == 0) at_end_ = true;
            end_ += static_cast<size_t>(n);
            if (first_ && (end_ >= 3 || at_end_)) {
                first_ = false;
                if (end_ >= 3 && std::memcmp(memory_.get(), "\xEF\xBB\xBF", 3) == 0) start_ = 3;
            }
        }
    }
    bool too_long() const { return too_long_; }
    bool failed() const { return failed_; }

  private:
    byte_source& in_;
    std::unique_ptr<char[]> memory_;
    size_t size_;
    size_t start_ = 0, end_ = 0;
    bool first_;
    bool at_end_ = false, too_long_ = false, failed_ = false;
};

// Most lines are whole rows of plain fields and are split here; libcsv reads the rest. It is
// handed a line only at a row's start or within a row it began, so it sees every row it reads
// whole. Strict libcsv refuses a quote outside a quoted field, so while it reads without
// error, an odd count of quotes fed to it means a quoted field runs on to the next line.
// `resumed`: `in` starts after the header, which `r` holds already.
void read_csv(byte_source& in, csv_reader& r, bool resumed = false) {
    line_reader lines(in, !resumed);
    csv_parser p;
    csv_init(&p, CSV_STRICT | CSV_STRICT_FINI);
    // Blanks around a field are part of it: trailing blanks of a supplier must stay.
    csv_set_space_func(&p, no_spaces);
    bool ok = true;
    bool open_quote = false;  // libcsv is within a quoted field
    std::string_view text;
    bool first = !resumed;
    if (resumed) csv_set_delim(&p, static_cast<unsigned char>(r.how.dialect.separator));
    while (ok && lines.next(text)) {
        if (first && !r.how.dialect.separator_given) {
            std::string_view header = text;
            while (!header.empty() && (header.back() == '\n' || header.back() == '\r')) header.remove_suffix(1);
            r.how.dialect.separator = find_separator(header, r.names);
        }
        if (first) csv_set_delim(&p, static_cast<unsigned char>(r.how.dialect.separator));
        first = false;
        if (open_quote || r.count || !r.split(text)) {
            ok = csv_parse(&p, text.data(), text.size(), on_field, on_row, &r) == text.size();
            if (std::count(text.begin(), text.end(), '"') % 2) open_quote = !open_quote;
        }
        if (ok && text.back() == '\n') ++r.line;
    }
    if (lines.too_long()) {
        r.problems({r.line, "", "a line longer than 1 MiB, the most a CSV line may hold"});
    } else if (lines.failed()) {
        r.problems({r.line, "", "cannot be read: " + in.error()});
    } else {
        if (ok) ok = csv_fini(&p, on_field, on_row, &r) == 0;
        if (!ok) r.problems({r.line, "", std::string("not CSV: ") + csv_strerror(csv_error(&p))});
        if (!r.have_header) r.problems({1, "", "no header row"});
    }
    csv_free(&p);
}

class csv_source : public row_source {
  public:
    csv_source(byte_source& in, const csv_dialect& d) : in_(in), dialect_(d) {
        if (d.encoding != text_encoding::utf8) decoded_ = std::make_unique<decoded_source>(in, d.encoding);
    }
    void read(const std::vector<std::string>& names, const row_sink& sink, const problem_sink& problems) override {
        csv_reader r{names, sink, problems};
        r.how.dialect = dialect_;
        read_csv(decoded_ ? *decoded_ : in_, r);
    }

  private:
    byte_source& in_;
    csv_dialect dialect_;
    std::unique_ptr<decoded_source> decoded_;
};

// A UTF-8 CSV read on from a place after its header.
class resumed_source : public row_source {
  public:
    resumed_source(byte_source& in, const csv_resume& at) : in_(in), at_(at) {}
    void read(const std::vector<std::string>& names, const row_sink& sink, const problem_sink& problems) override {
        csv_reader r{names, sink, problems};
        r.how = at_.how;
        r.order = at_.order;
        r.have_header = true;
        r.line = at_.line;
        read_csv(in_, r, true);
    }

  private:
    byte_source& in_;
    csv_resume at_;
};

}  // namespace

bool split_csv_line(std::string_view text, char separator, std::vector<std::string_view>& fields,
                    std::string& unquoted) {
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    }
    return split_line(text, separator, fields, unquoted);
}

std::string csv_count_text(size_t fields, size_t header) {
    return std::to_string(fields) + " fields where the header has " + std::to_string(header);
}

void csv_values(const std::vector<std::string_view>& fields, const std::vector<int>& order, size_t columns,
                input_row& row) {
    row.values.resize(columns);
    for (size_t i = 0; i < fields.size(); ++i)
        if (order[i] >= 0) row.values[static_cast<size_t>(order[i])] = fields[i];
}

bool csv_opening(int fd, const csv_dialect& dialect, const std::vector<std::string>& names, csv_resume& at) {
    if (dialect.encoding != text_encoding::utf8) return false;
    std::string start(64 << 10, '\0');
    const ssize_t n = pread(fd, start.data(), start.size(), 0);
    if (n <= 0) return false;
    start.resize(static_cast<size_t>(n));
    const size_t bom = start.size() >= 3 && start.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const size_t nl = start.find('\n', bom);
    if (nl == std::string::npos) return false;
    const std::string_view text(start.data() + bom, nl + 1 - bom);
    at.how = {};
    at.how.dialect = dialect;
    if (!dialect.separator_given) {
        std::string_view header = text;
        while (!header.empty() && (header.back() == '\n' || header.back() == '\r')) header.remove_suffix(1);
        at.how.dialect.separator = find_separator(header, names);
    }
    std::vector<std::string_view> fields;
    std::string unquoted;
    if (!split_csv_line(text, at.how.dialect.separator, fields, unquoted)) return false;
    // A header with problems is left to the reader in order, which reports them.
    if (!match_header(fields, names, 1, at.how, at.order, [](problem&&) {})) return false;
    at.offset = static_cast<off_t>(nl + 1);
    at.line = 2;
    return true;
}

std::unique_ptr<row_source> resumed_csv_source(byte_source& in, const csv_resume& at) {
    return std::make_unique<resumed_source>(in, at);
}

bool parse_format(const char* name, table_format& format) {
    if (std::strcmp(name, "csv") == 0)
        format = table_format::csv;
    else if (std::strcmp(name, "json") == 0)
        format = table_format::json;
    else if (std::strcmp(name, "xlsx") == 0)
        format = table_format::xlsx;
    else
        return false;
    return true;
}

std::unique_ptr<row_source> make_row_source(table_format format, byte_source& in, const csv_dialect& dialect) {
    if (format == table_format::json) return make_json_source(in);
    return std::make_unique<csv_source>(in, dialect);
}

void read_table(std::string_view data, table_format format, const std::vector<std::string>& names, const row_sink& sink,
                std::vector<problem>& problems) {
    memory_source in(data);
    make_row_source(format, in)->read(names, sink, [&](problem&& p) { problems.push_back(std::move(p)); });
}

void report_problems(const std::string& file, std::vector<problem>& problems) {
    std::stable_sort(problems.begin(), problems.end(),
                     [](const problem& a, const problem& b) { return a.line < b.line; });
    for (const problem& p : problems) {
        if (p.column.empty())
            std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), p.line, p.reason.c_str());
        else
            std::fprintf(stderr, "%s:%d: column %s: %s\n", file.c_str(), p.line, p.column.c_str(), p.reason.c_str());
    }
}

}  // namespace qv::cmd
