#include "commands/table_io.h"

#include <csv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <unordered_map>

namespace qv::cmd {

namespace {

constexpr size_t flush_at = 1 << 16;

bool needs_quotes(const std::string& v) {
    for (char c : v)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    return false;
}

void append_csv_field(std::string& out, const std::string& v) {
    if (!needs_quotes(v)) {
        out += v;
        return;
    }
    const size_t at = out.size();
    out.resize(at + 2 * v.size() + 2);
    out.resize(at + csv_write(&out[at], out.size() - at, v.data(), v.size()));
}

void append_json_string(std::string& out, const std::string& v) {
    out += nlohmann::json(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The column each name of `names` is, or -1.
int column_of(const std::vector<std::string>& names, std::string_view name) {
    auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : static_cast<int>(at - names.begin());
}

int line_at(std::string_view data, size_t position) {
    position = std::min(position, data.size());
    return 1 + static_cast<int>(std::count(data.begin(), data.begin() + static_cast<long>(position), '\n'));
}

// ---- CSV ----

// Splits a line (without its line end) that holds whole fields only: unquoted ones without a
// quote or CR, and quoted ones closed on the line. False for anything else, which libcsv reads.
bool split_line(std::string_view line, std::vector<std::string_view>& fields, std::string& unquoted) {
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
            if (end < line.size() && line[end] != ',') return false;
        } else {
            end = i;
            while (end < line.size() && line[end] != ',') {
                if (line[end] == '"' || line[end] == '\r') return false;
                ++end;
            }
            fields.push_back(line.substr(i, end - i));
        }
        if (end == line.size()) return true;
        i = end + 1;
    }
}

struct csv_reader {
    const std::vector<std::string>& names;
    const row_sink& sink;
    std::vector<problem>& problems;
    std::vector<std::string> fields = {};  // libcsv's, reused from row to row: only the first `count` hold this row's
    size_t count = 0;
    std::vector<std::string_view> row = {};  // the fields of the row being ended
    std::string unquoted = {};               // quoted fields of a split line with their quotes undoubled
    input_row current = {};
    std::vector<int> order = {};  // the expected column of each field of the header; -1 unknown
    bool have_header = false;
    bool bad_header = false;  // rows are not read against a header with problems
    int line = 1;            // the line being fed
    int row_line = 1;        // the line the current row started on

    void field(const char* data, size_t size) {
        if (count == 0) row_line = line - static_cast<int>(std::count(data, data + size, '\n'));
        if (count == fields.size()) fields.emplace_back();
        fields[count++].assign(data, size);
    }

    void header() {
        have_header = true;
        const size_t before = problems.size();
        std::vector<bool> seen(names.size());
        for (std::string_view f : row) {
            int c = column_of(names, f);
            int use = -1;
            if (c < 0) {
                problems.push_back({row_line, std::string(f), "unknown column"});
            } else if (seen[c]) {
                problems.push_back({row_line, std::string(f), "named twice"});
            } else {
                seen[c] = true;
                use = c;
            }
            order.push_back(use);
        }
        for (size_t i = 0; i < names.size(); ++i)
            if (!seen[i]) problems.push_back({row_line, names[i], "missing from the header"});
        bad_header = problems.size() != before;
    }

    // The row in `row`, started on `row_line`.
    void take_row() {
        if (!have_header) {
            header();
        } else if (bad_header) {
        } else if (row.size() != order.size()) {
            problems.push_back({row_line, "", std::to_string(row.size()) + " fields where the header has " +
                                                  std::to_string(order.size())});
        } else {
            current.line = row_line;
            current.values.resize(names.size());
            for (size_t i = 0; i < row.size(); ++i)
                if (order[i] >= 0) current.values[static_cast<size_t>(order[i])] = row[i];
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
        if (!text.empty() && text.back() == '\n') {
            text.remove_suffix(1);
            if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        }
        if (!split_line(text, row, unquoted)) return false;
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

// Most lines are whole rows of plain fields and are split here; libcsv reads the rest. It is
// handed a line only at a row's start or within a row it began, so it sees every row it reads
// whole. Strict libcsv refuses a quote outside a quoted field, so while it reads without
// error, an odd count of quotes fed to it means a quoted field runs on to the next line.
void read_csv(std::string_view data, csv_reader& r) {
    if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
    csv_parser p;
    csv_init(&p, CSV_STRICT | CSV_STRICT_FINI);
    // Blanks around a field are part of it: trailing blanks of a supplier must stay.
    csv_set_space_func(&p, no_spaces);
    size_t at = 0;
    bool ok = true;
    bool open_quote = false;  // libcsv is within a quoted field
    while (ok && at < data.size()) {
        size_t end = data.find('\n', at);
        end = end == std::string_view::npos ? data.size() : end + 1;
        const std::string_view text = data.substr(at, end - at);
        if (open_quote || r.count || !r.split(text)) {
            ok = csv_parse(&p, text.data(), text.size(), on_field, on_row, &r) == text.size();
            if (std::count(text.begin(), text.end(), '"') % 2) open_quote = !open_quote;
        }
        if (ok && data[end - 1] == '\n') ++r.line;
        at = end;
    }
    if (ok) ok = csv_fini(&p, on_field, on_row, &r) == 0;
    if (!ok) r.problems.push_back({r.line, "", std::string("not CSV: ") + csv_strerror(csv_error(&p))});
    csv_free(&p);
}

// ---- JSON ----

// The line on which each element of the top-level array starts.
std::vector<int> element_lines(std::string_view data) {
    std::vector<int> lines;
    int line = 1, depth = 0;
    bool in_string = false, escaped = false, want = false;
    for (char c : data) {
        if (c == '\n') ++line;
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        if (depth == 1 && want && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ']') {
            lines.push_back(line);
            want = false;
        }
        if (c == '"') in_string = true;
        else if (c == '[' || c == '{') want = ++depth == 1;
        else if (c == ']' || c == '}') --depth;
        else if (c == ',' && depth == 1) want = true;
    }
    return lines;
}

struct json_reader : nlohmann::json_sax<nlohmann::json> {
    std::string_view data;
    const std::vector<std::string>& names;
    const row_sink& sink;
    std::vector<problem>& problems;
    std::vector<int> lines;
    int depth = 0;
    size_t element = 0;
    int column = -1;        // the column of the key just read; -1: unknown
    std::string key_name;
    std::vector<bool> seen;
    std::vector<std::string> texts;  // the values of the object being read
    input_row current;
    bool in_object = false;  // depth 2 is an object of the top-level array
    size_t offset = 0;       // of the parsed text in `data` (a byte-order mark before it)

    json_reader(std::string_view d, const std::vector<std::string>& n, const row_sink& r, std::vector<problem>& p)
        : data(d), names(n), sink(r), problems(p), lines(element_lines(d)) {}

    int element_line() const { return element < lines.size() ? lines[element] : 1; }

    bool value(std::string text) {
        if (depth == 1) return not_object();
        if (depth != 2 || !in_object) return true;
        if (column >= 0) {
            texts[column] = std::move(text);
            seen[column] = true;
        }
        return true;
    }
    bool not_object() {
        problems.push_back({element_line(), "", "not an object"});
        ++element;
        return true;
    }
    bool nested() {
        if (depth != 2 || !in_object) return true;
        problems.push_back({element_line(), key_name, "not a text or a number"});
        if (column >= 0) seen[column] = true;
        return true;
    }

    bool null() override { return value(""); }
    bool boolean(bool) override { return depth == 2 ? nested() : value(""); }
    bool number_integer(number_integer_t v) override { return value(std::to_string(v)); }
    bool number_unsigned(number_unsigned_t v) override { return value(std::to_string(v)); }
    bool number_float(number_float_t, const string_t& raw) override { return value(raw); }
    bool string(string_t& s) override { return value(std::move(s)); }
    bool binary(binary_t&) override { return value(""); }
    bool key(string_t& k) override {
        if (depth != 2 || !in_object) return true;
        key_name = k;
        column = column_of(names, k);
        if (column < 0) problems.push_back({element_line(), k, "unknown column"});
        else if (seen[column]) problems.push_back({element_line(), k, "named twice"});
        return true;
    }
    bool start_object(std::size_t) override {
        if (depth == 2) nested();
        if (++depth == 2) {
            in_object = true;
            column = -1;
            current.line = element_line();
            texts.assign(names.size(), std::string());
            seen.assign(names.size(), false);
        }
        return true;
    }
    bool end_object() override {
        if (depth-- != 2 || !in_object) return true;
        in_object = false;
        bool whole = true;
        for (size_t i = 0; i < names.size(); ++i)
            if (!seen[i]) {
                problems.push_back({current.line, names[i], "missing"});
                whole = false;
            }
        if (whole) {
            current.values.assign(texts.begin(), texts.end());
            sink(current);
        }
        ++element;
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth == 0) {
            ++depth;
            return true;
        }
        if (depth == 1) not_object();
        else nested();
        ++depth;
        return true;
    }
    bool end_array() override {
        --depth;
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
        std::string what = e.what();
        auto colon = what.rfind(": ");
        problems.push_back({line_at(data, offset + position), "", "not JSON: " + what.substr(colon == std::string::npos ? 0 : colon + 2)});
        return false;
    }
};

void read_json(std::string_view data, const std::vector<std::string>& names, const row_sink& sink,
               std::vector<problem>& problems) {
    json_reader r(data, names, sink, problems);
    std::string_view body = data;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    size_t first = body.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || body[first] != '[') {
        problems.push_back({line_at(data, data.size() - body.size() + (first == std::string_view::npos ? 0 : first)),
                            "", "not a JSON array of objects"});
        return;
    }
    r.offset = data.size() - body.size();
    nlohmann::json::sax_parse(body.begin(), body.end(), &r);
}

}  // namespace

bool parse_format(const char* name, table_format& format) {
    if (std::strcmp(name, "csv") == 0) format = table_format::csv;
    else if (std::strcmp(name, "json") == 0) format = table_format::json;
    else return false;
    return true;
}

table_writer::table_writer(FILE* out, table_format format, std::vector<std::string> names, std::vector<bool> numeric)
    : out_(out), format_(format), names_(std::move(names)), numeric_(std::move(numeric)) {
    if (format_ == table_format::json) {
        buffer_ += "[";
        return;
    }
    for (size_t i = 0; i < names_.size(); ++i) {
        if (i) buffer_ += ',';
        append_csv_field(buffer_, names_[i]);
    }
    buffer_ += "\r\n";
}

void table_writer::row(const std::vector<std::string>& values) {
    if (format_ == table_format::csv) {
        for (size_t i = 0; i < values.size(); ++i) {
            if (i) buffer_ += ',';
            append_csv_field(buffer_, values[i]);
        }
        buffer_ += "\r\n";
    } else {
        buffer_ += first_ ? "\n  {" : ",\n  {";
        for (size_t i = 0; i < values.size(); ++i) {
            if (i) buffer_ += ", ";
            append_json_string(buffer_, names_[i]);
            buffer_ += ": ";
            if (numeric_[i]) buffer_ += values[i];
            else append_json_string(buffer_, values[i]);
        }
        buffer_ += '}';
    }
    first_ = false;
    if (buffer_.size() >= flush_at) flush_some();
}

void table_writer::flush_some() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) failed_ = true;
    buffer_.clear();
}

bool table_writer::finish() {
    if (format_ == table_format::json) buffer_ += first_ ? "]\n" : "\n]\n";
    flush_some();
    return std::fflush(out_) == 0 && !failed_ && !std::ferror(out_);
}

void read_table(std::string_view data, table_format format, const std::vector<std::string>& names,
                const row_sink& sink, std::vector<problem>& problems) {
    if (format == table_format::json) {
        read_json(data, names, sink, problems);
        return;
    }
    csv_reader r{names, sink, problems};
    read_csv(data, r);
    if (!r.have_header) problems.push_back({1, "", "no header row"});
}

void report_problems(const std::string& file, std::vector<problem>& problems) {
    std::stable_sort(problems.begin(), problems.end(), [](const problem& a, const problem& b) { return a.line < b.line; });
    for (const problem& p : problems) {
        if (p.column.empty())
            std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), p.line, p.reason.c_str());
        else
            std::fprintf(stderr, "%s:%d: column %s: %s\n", file.c_str(), p.line, p.column.c_str(), p.reason.c_str());
    }
}

}  // namespace qv::cmd
