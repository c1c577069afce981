// The row writers (CSV and JSON) and a command's output files.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "commands/code_page.h"
#include "commands/output_bytes.h"
#include "commands/records_text.h"
#include "commands/table_io.h"
#include "store/beside_writer.h"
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

// `v` within quotes, its quotes doubled.
void append_quoted(byte_buffer& out, std::string_view v) {
    char* to = out.room(2 * v.size() + 2);
    *to++ = '"';
    const char* from = v.data();
    const char* const end = from + v.size();
    for (const char* q; (q = static_cast<const char*>(std::memchr(from, '"', static_cast<size_t>(end - from))));) {
        std::memcpy(to, from, static_cast<size_t>(q + 1 - from));
        to += q + 1 - from;
        *to++ = '"';
        from = q + 1;
    }
    std::memcpy(to, from, static_cast<size_t>(end - from));
    to += end - from;
    *to++ = '"';
    out.end_at(to);
}

// A field as RFC 4180 writes it: as it is, or within quotes with its quotes doubled when it
// holds the separator, a quote or a line end.
void append_csv_field(byte_buffer& out, std::string_view v, char separator) {
    if (csv_special(v.data(), v.size(), separator))
        append_quoted(out, v);
    else
        out.put(v);
}

// `v`, printable ASCII, as a JSON string: a quote and a backslash escaped.
void append_json_ascii(byte_buffer& out, std::string_view v) {
    char* to = out.room(2 * v.size() + 2);
    *to++ = '"';
    for (char c : v) {
        if (c == '"' || c == '\\') *to++ = '\\';
        *to++ = c;
    }
    *to++ = '"';
    out.end_at(to);
}

// Printable ASCII is written with a quote or a backslash escaped; anything else the way
// nlohmann-json writes it (escapes, invalid UTF-8 replaced).
void append_json_string(byte_buffer& out, std::string_view v) {
    bool plain = true;
    for (char c : v) plain &= (c >= 0x20) & (c < 0x7F);
    if (plain)
        append_json_ascii(out, v);
    else
        out.put(nlohmann::json(std::string(v)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// A member of a record kind as a writer sees it: whether its column is numeric.
struct column {
    const member* m;
    bool numeric;
};

// The columns of `k`, worked out again only when the kind changes.
class column_plan {
  public:
    const std::vector<column>& of(const record_kind& k, const std::vector<bool>& numeric) {
        if (&k != kind_) {
            columns_.clear();
            for (size_t i = 0; i < k.members.size(); ++i)
                columns_.push_back({&k.members[i], i < numeric.size() && numeric[i]});
            kind_ = &k;
        }
        return columns_;
    }

  private:
    const record_kind* kind_ = nullptr;
    std::vector<column> columns_;
};

// Buffers the rows, and writes each full block while the next is made: on a thread of its own
// when the output is a regular file other than the standard output (whose bytes must keep
// their place among the messages on standard error), else in turn.
class buffered_writer : public row_writer {
  public:
    explicit buffered_writer(FILE* out) : buffer_(2 * flush_at), out_(out) {
        struct stat st;
        if (out != stdout && fstat(fileno(out), &st) == 0 && S_ISREG(st.st_mode))
            beside_ = std::make_unique<beside_writer<byte_buffer>>(
                [this](byte_buffer& block) { return write_block(block); }, byte_buffer(2 * flush_at));
    }
    bool finish() override {
        end();
        flush_some();
        if (beside_ && !beside_->stop()) failed_ = true;
        return !failed_ && flush_stream(out_) && !std::ferror(out_);
    }

  protected:
    virtual void end() {}
    void row_done() {
        if (buffer_.size() >= flush_at) flush_some();
    }
    byte_buffer buffer_;
    std::string converted_;  // a text member's UTF-8, when its bytes need the code page

  private:
    void flush_some() {
        if (beside_) {
            if (!beside_->hand_over(buffer_)) failed_ = true;
        } else if (!failed_ && !write_block(buffer_)) {
            failed_ = true;
        }
        buffer_.clear();
    }
    // The block's bytes (turned into the encoding) written; false when they could not be.
    bool write_block(byte_buffer& block) {
        std::string_view bytes = block.view();
        if (encoding_ != text_encoding::utf8) {
            encoded_.clear();
            if (!encode_text(bytes, encoding_, encoded_, why_)) return false;
            bytes = encoded_;
        }
        return bytes.empty() || write_bytes(out_, bytes.data(), bytes.size());
    }
    FILE* out_;
    bool failed_ = false;

  protected:
    text_encoding encoding_ = text_encoding::utf8;  // what the UTF-8 buffer is turned into
    std::string encoded_;

  private:
    // The blocks are written on their own thread (declared last: it ends before the rest goes).
    std::unique_ptr<beside_writer<byte_buffer>> beside_;
};

class csv_writer : public buffered_writer {
  public:
    csv_writer(FILE* out, const std::vector<std::string>& names, std::vector<bool> numeric, const csv_dialect& d)
        : buffered_writer(out), separator_(d.separator), decimal_comma_(d.decimal_comma), needs_(d.separator, '"') {
        encoding_ = d.encoding;
        row(names);
        numeric_ = std::move(numeric);
    }
    void row(const std::vector<std::string>& values) override {
        for (size_t i = 0; i < values.size(); ++i) {
            if (i) buffer_.put(separator_);
            if (decimal_comma_ && i < numeric_.size() && numeric_[i]) {
                comma_ = values[i];
                to_decimal_comma(comma_);
                append_csv_field(buffer_, comma_, separator_);
            } else {
                append_csv_field(buffer_, values[i], separator_);
            }
        }
        buffer_.put("\r\n");
        row_done();
    }
    // As row() over the members' texts, each written straight from the record.
    void records(const record_kind& k, const char* records, size_t count) override {
        const std::vector<column>& columns = plan_.of(k, numeric_);
        for (size_t r = 0; r < count; ++r, records += k.size) {
            for (size_t i = 0; i < columns.size(); ++i) {
                if (i) buffer_.put(separator_);
                const member& m = *columns[i].m;
                if (m.type == member_type::text) {
                    text(records + m.offset, m.size);
                    continue;
                }
                if (decimal_comma_ && columns[i].numeric) {
                    char number[number_text_size];
                    char* end = member_number(m, records, number);
                    std::replace(number, end, '.', ',');
                    append_csv_field(buffer_, {number, static_cast<size_t>(end - number)}, separator_);
                } else {
                    // Digits, a sign, a point: never quoted.
                    buffer_.end_at(member_number(m, records, buffer_.room(number_text_size)));
                }
            }
            buffer_.put("\r\n");
            row_done();
        }
    }

  private:
    void text(const char* stored, size_t size) {
        size_t length;
        char* to = buffer_.room(size + 8);
        const uint8_t need = needs_.copy(stored, size, to, length);
        if (need == byte_needs::as_is) {
            buffer_.end_at(to + length);
        } else if (need == byte_needs::marked) {
            append_quoted(buffer_, {stored, length});
        } else {
            converted_.clear();
            append_utf8(converted_, stored, size);
            append_csv_field(buffer_, converted_, separator_);
        }
    }
    char separator_;
    bool decimal_comma_;
    std::vector<bool> numeric_;  // empty while the header is written
    column_plan plan_;
    std::string comma_;
    byte_needs needs_;
};

class json_writer : public buffered_writer {
  public:
    json_writer(FILE* out, std::vector<std::string> names, std::vector<bool> numeric)
        : buffered_writer(out), numeric_(std::move(numeric)), needs_('"', '\\') {
        buffer_.put('[');
        std::vector<size_t> ends;
        for (const std::string& n : names) {
            byte_buffer key(n.size() + 8);
            append_json_string(key, n);
            key_bytes_ += (ends.empty() ? "" : ", ") + std::string(key.view()) + ": ";
            ends.push_back(key_bytes_.size());
        }
        key_bytes_.append(16, ' ');  // for put_padded
        for (size_t i = 0, at = 0; i < ends.size(); at = ends[i++])
            keys_.emplace_back(key_bytes_.data() + at, ends[i] - at);
    }
    void row(const std::vector<std::string>& values) override {
        start_row();
        for (size_t i = 0; i < values.size(); ++i) {
            buffer_.put(keys_[i]);
            if (numeric_[i])
                buffer_.put(values[i]);
            else
                append_json_string(buffer_, values[i]);
        }
        end_row();
    }
    // As row() over the members' texts, each written straight from the record.
    void records(const record_kind& k, const char* records, size_t count) override {
        const std::vector<column>& columns = plan_.of(k, numeric_);
        for (size_t r = 0; r < count; ++r, records += k.size) {
            start_row();
            for (size_t i = 0; i < columns.size(); ++i) {
                buffer_.put_padded(keys_[i]);
                const member& m = *columns[i].m;
                if (m.type == member_type::text) {
                    text(records + m.offset, m.size, columns[i].numeric);
                    continue;
                }
                if (columns[i].numeric) {
                    buffer_.end_at(member_number(m, records, buffer_.room(number_text_size)));
                } else {
                    char number[number_text_size];
                    append_json_string(buffer_,
                                       {number, static_cast<size_t>(member_number(m, records, number) - number)});
                }
            }
            end_row();
        }
    }

  private:
    void start_row() { buffer_.put(first_ ? "\n  {" : ",\n  {"); }
    void end_row() {
        buffer_.put('}');
        first_ = false;
        row_done();
    }
    void text(const char* stored, size_t size, bool numeric) {
        size_t length;
        char* to = buffer_.room(size + 10);
        *to = '"';
        const uint8_t need = needs_.copy(stored, size, to + 1, length);
        if (need == byte_needs::as_is && !numeric) {
            to[length + 1] = '"';
            buffer_.end_at(to + length + 2);
        } else if (need == byte_needs::marked && !numeric) {
            append_json_ascii(buffer_, {stored, length});
        } else {
            converted_.clear();
            append_utf8(converted_, stored, size);
            if (numeric)
                buffer_.put(converted_);
            else
                append_json_string(buffer_, converted_);
        }
    }
    void end() override { buffer_.put(first_ ? "]\n" : "\n]\n"); }
    std::string key_bytes_;
    std::vector<std::string_view> keys_;  // each name quoted, with its ": " (and the ", " before it but the first)
    std::vector<bool> numeric_;
    column_plan plan_;
    bool first_ = true;
    byte_needs needs_;
};

}  // namespace

void row_writer::records(const record_kind& k, const char* records, size_t count) {
    std::vector<std::string> row(k.members.size());
    for (size_t r = 0; r < count; ++r, records += k.size) {
        for (size_t i = 0; i < k.members.size(); ++i) {
            row[i].clear();
            member_text(row[i], k.members[i], records);
        }
        this->row(row);
    }
}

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
