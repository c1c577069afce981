// The row writers (CSV and JSON) and a command's output files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "commands/table_io.h"
#include "store/record_io.h"

namespace qv::cmd {

namespace {

constexpr size_t flush_at = 1 << 20;

// ---- writing ----

// Whether the bytes hold the separator, a quote, a CR or a LF; eight bytes at a time.
bool csv_special(const char* p, size_t n, char separator) {
    constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    auto holds = [](uint64_t w, unsigned char c) {
        const uint64_t x = w ^ (ones * c);
        return (x - ones) & ~x & highs;
    };
    const auto sep = static_cast<unsigned char>(separator);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        if (holds(w, sep) | holds(w, '"') | holds(w, '\r') | holds(w, '\n')) return true;
    }
    bool special = false;
    for (; i < n; ++i) special |= (p[i] == separator) | (p[i] == '"') | (p[i] == '\r') | (p[i] == '\n');
    return special;
}

// A field as RFC 4180 writes it: as it is, or within quotes with its quotes doubled when it
// holds the separator, a quote or a line end.
void append_csv_field(std::string& out, const std::string& v, char separator = ',') {
    if (!csv_special(v.data(), v.size(), separator)) {
        out += v;
        return;
    }
    const auto quotes = static_cast<size_t>(std::count(v.begin(), v.end(), '"'));
    size_t at = out.size();
    out.resize(at + v.size() + quotes + 2);
    char* to = out.data() + at;
    *to++ = '"';
    for (char c : v) {
        *to++ = c;
        if (c == '"') *to++ = '"';
    }
    *to = '"';
}

// Printable ASCII without a quote or a backslash is written as it is; anything else the way
// nlohmann-json writes it (escapes, invalid UTF-8 replaced).
void append_json_string(std::string& out, const std::string& v) {
    bool plain = true;
    for (char c : v) plain &= (c >= 0x20) & (c < 0x7F) & (c != '"') & (c != '\\');
    if (plain) {
        out += '"';
        out += v;
        out += '"';
        return;
    }
    out += nlohmann::json(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

class buffered_writer : public row_writer {
  public:
    explicit buffered_writer(FILE* out) : out_(out) { buffer_.reserve(2 * flush_at); }
    bool finish() override {
        end();
        flush_some();
        return !failed_ && flush_stream(out_) && !std::ferror(out_);
    }

  protected:
    virtual void end() {}
    void row_done() {
        if (buffer_.size() >= flush_at) flush_some();
    }
    std::string buffer_;

  private:
    void flush_some() {
        std::string_view bytes = buffer_;
        if (encoding_ != text_encoding::utf8 && !failed_) {
            encoded_.clear();
            if (!encode_text(buffer_, encoding_, encoded_, why_)) failed_ = true;
            bytes = encoded_;
        }
        if (!failed_ && !bytes.empty() && !write_bytes(out_, bytes.data(), bytes.size())) failed_ = true;
        buffer_.clear();
    }
    FILE* out_;
    bool failed_ = false;

  protected:
    text_encoding encoding_ = text_encoding::utf8;  // what the UTF-8 buffer is turned into
    std::string encoded_;
};

class csv_writer : public buffered_writer {
  public:
    csv_writer(FILE* out, const std::vector<std::string>& names, std::vector<bool> numeric, const csv_dialect& d)
        : buffered_writer(out), separator_(d.separator), decimal_comma_(d.decimal_comma) {
        encoding_ = d.encoding;
        row(names);
        numeric_ = std::move(numeric);
    }
    void row(const std::vector<std::string>& values) override {
        for (size_t i = 0; i < values.size(); ++i) {
            if (i) buffer_ += separator_;
            if (decimal_comma_ && i < numeric_.size() && numeric_[i]) {
                comma_ = values[i];
                to_decimal_comma(comma_);
                append_csv_field(buffer_, comma_, separator_);
            } else {
                append_csv_field(buffer_, values[i], separator_);
            }
        }
        buffer_ += "\r\n";
        row_done();
    }

  private:
    char separator_;
    bool decimal_comma_;
    std::vector<bool> numeric_;  // empty while the header is written
    std::string comma_;
};

class json_writer : public buffered_writer {
  public:
    json_writer(FILE* out, std::vector<std::string> names, std::vector<bool> numeric)
        : buffered_writer(out), numeric_(std::move(numeric)) {
        buffer_ += "[";
        for (const std::string& n : names) {
            std::string key;
            append_json_string(key, n);
            keys_.push_back(key + ": ");
        }
    }
    void row(const std::vector<std::string>& values) override {
        buffer_ += first_ ? "\n  {" : ",\n  {";
        for (size_t i = 0; i < values.size(); ++i) {
            if (i) buffer_ += ", ";
            buffer_ += keys_[i];
            if (numeric_[i])
                buffer_ += values[i];
            else
                append_json_string(buffer_, values[i]);
        }
        buffer_ += '}';
        first_ = false;
        row_done();
    }

  private:
    void end() override { buffer_ += first_ ? "]\n" : "\n]\n"; }
    std::vector<std::string> keys_;  // each name quoted, with its ": "
    std::vector<bool> numeric_;
    bool first_ = true;
};

}  // namespace

std::unique_ptr<row_writer> make_row_writer(FILE* out, table_format format, std::vector<std::string> names,
                                            std::vector<bool> numeric, const csv_dialect& dialect) {
    if (format == table_format::json) return std::make_unique<json_writer>(out, std::move(names), std::move(numeric));
    return std::make_unique<csv_writer>(out, names, std::move(numeric), dialect);
}

// ---- a command's output ----

FILE* open_device(const std::string& path, bool& is_device) {
    struct stat st;
    is_device = stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    return is_device ? std::fopen(path.c_str(), "wb") : nullptr;
}

// A fresh temporary file for a workbook bound for the standard output.
bool temporary_book(std::string& path) {
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir && *dir ? dir : "/tmp") + "/quorvane-export-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool copy_file_to(const std::string& path, FILE* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buffer[1 << 16];
    size_t n;
    bool ok = true;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) ok = write_bytes(out, buffer, n);
    ok = ok && !std::ferror(f);
    std::fclose(f);
    return ok && flush_stream(out);
}

void remove_temporary(const std::string& path) { unlink(path.c_str()); }

}  // namespace qv::cmd
