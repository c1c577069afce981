/*
 * Reads and writes the contacts and mail-entry files as tab-separated text. Reading goes from
 * read_lines through read_rows, which checks the heading and the column count, to read_contacts or
 * read_mail_entries, which check the values and build the records. A line that fails a check is
 * listed in `problems` with its line number, while a file that cannot be read fails the whole
 * call. Writing goes through try_replace_file, with cell keeping control characters out of the
 * columns.
 */
#include "store/mail_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "store/paths.h"
#include "store/record_io.h"
#include "store/safe_file.h"

namespace qv {

namespace {

const char contacts_heading[] = "vendor\tname\temail";
const char mail_heading[] = "po\twhen\tmessage_id\tto";

// Larger than any such file an office keeps; a file past it is not one of ours.
constexpr long most_bytes = 64L << 20;

// The lines of the file, line ends dropped; false with `error` when it exists and cannot be read.
bool read_lines(const char* relative, std::vector<std::string>& lines, std::string& error) {
    const std::string path = data_path(relative);
    FILE* f = open_file(path.c_str(), "rb");
    if (!f) {
        // A missing file leaves `lines` empty, so read_rows finds no heading to complain of and
        // succeeds with no rows.
        if (errno == ENOENT) return true;
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string all;
    char buffer[1 << 16];
    size_t n;
    // The size is tested before each append, so the text can pass the limit by one buffer at most;
    // that excess is what the test after the loop sees.
    while ((n = read_block(buffer, 1, sizeof buffer, f)) > 0 && static_cast<long>(all.size()) <= most_bytes)
        all.append(buffer, n);
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed || static_cast<long>(all.size()) > most_bytes) {
        error = "cannot read " + path + ": " + (failed ? std::strerror(errno) : "larger than 64 MiB");
        return false;
    }
    // A last line without a line end still counts, and a closing line end adds no empty line:
    // "a\nb" and "a\nb\n" both give two lines.
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        std::string l = all.substr(at, end - at);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(std::move(l));
        at = end + 1;
    }
    return true;
}

// Empty columns are kept so that positions hold: "7\t\tx" gives "7", "" and "x", and an empty text
// gives one empty column.
std::vector<std::string> columns_of(const std::string& line) {
    std::vector<std::string> out;
    for (size_t at = 0;;) {
        size_t tab = line.find('\t', at);
        out.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) return out;
        at = tab + 1;
    }
}

// The lines after the heading, each split into `count` columns; others are problems.
bool read_rows(const char* relative, const char* heading, size_t count, std::vector<std::vector<std::string>>& rows,
               std::vector<int>& numbers, std::vector<tsv_problem>& problems, std::string& error) {
    std::vector<std::string> lines;
    if (!read_lines(relative, lines, error)) return false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        if (i == 0) {
            if (lines[0] != heading) problems.push_back({1, std::string("the heading is not '") + heading + "'"});
            continue;
        }
        if (lines[i].empty()) continue;
        std::vector<std::string> c = columns_of(lines[i]);
        if (c.size() != count) {
            problems.push_back({number, std::to_string(c.size()) + " columns, not " + std::to_string(count)});
            continue;
        }
        rows.push_back(std::move(c));
        // Kept in step with `rows`: numbers[i] is the file line of rows[i], which the skipped
        // lines would otherwise put out.
        numbers.push_back(number);
    }
    return true;
}

bool write_text(FILE* out, const std::string& text) { return write_bytes(out, text.data(), text.size()); }

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
    return out;
}

// Undoes joined: items are cut at commas, trimmed of blanks and dropped when nothing is left, so
// "a, , b," gives "a" and "b".
std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0; at <= text.size();) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        std::string item = text.substr(at, comma - at);
        const size_t first = item.find_first_not_of(' ');
        if (first != std::string::npos) out.push_back(item.substr(first, item.find_last_not_of(' ') - first + 1));
        at = comma + 1;
    }
    return out;
}

// Only what fits_tsv takes reaches a file; anything else is written as blanks.
std::string cell(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    return out;
}

}  // namespace

// The cast matters where char is signed: the bytes of UTF-8 letters above 127 would be negative
// there and count as control characters.
bool fits_tsv(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
    return true;
}

bool read_contacts(std::vector<contact>& out, std::vector<tsv_problem>& problems, std::string& error) {
    std::vector<std::vector<std::string>> rows;
    std::vector<int> numbers;
    if (!read_rows(contacts_tsv, contacts_heading, 3, rows, numbers, problems, error)) return false;
    for (size_t i = 0; i < rows.size(); ++i) {
        contact c{rows[i][0], rows[i][1], split_list(rows[i][2])};
        if (c.vendor.empty() || c.emails.empty()) {
            problems.push_back({numbers[i], c.vendor.empty() ? "no vendor" : "no e-mail address"});
            continue;
        }
        out.push_back(std::move(c));
    }
    return true;
}

bool read_mail_entries(const char* relative, std::vector<mail_entry>& out, std::vector<tsv_problem>& problems,
                       std::string& error) {
    std::vector<std::vector<std::string>> rows;
    std::vector<int> numbers;
    if (!read_rows(relative, mail_heading, 4, rows, numbers, problems, error)) return false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string& n = rows[i][0];
        // Digits alone, at most seven, so strtol cannot overflow or meet a sign: "0012" is taken
        // as 12, while "-5" and "12345678" become problems.
        if (n.empty() || n.size() > 7 || n.find_first_not_of("0123456789") != std::string::npos) {
            problems.push_back({numbers[i], "'" + n + "' is not a PO number"});
            continue;
        }
        out.push_back({std::strtol(n.c_str(), nullptr, 10), rows[i][1], rows[i][2], rows[i][3]});
    }
    return true;
}

bool write_contacts(const std::vector<contact>& all, std::string& error) {
    // After a failed write `ok` stays false and nothing more is written; try_replace_file gets
    // that result.
    return try_replace_file(
        contacts_tsv,
        [&](FILE* out) {
            bool ok = write_text(out, std::string(contacts_heading) + "\n");
            for (const contact& c : all)
                ok = ok && write_text(out, cell(c.vendor) + "\t" + cell(c.name) + "\t" + cell(joined(c.emails)) + "\n");
            return ok;
        },
        error);
}

bool write_mail_entries(const char* relative, const std::vector<mail_entry>& all, std::string& error) {
    return try_replace_file(
        relative,
        [&](FILE* out) {
            bool ok = write_text(out, std::string(mail_heading) + "\n");
            // The column order must stay that of mail_heading, since read_mail_entries takes the
            // values by position.
            for (const mail_entry& e : all)
                ok = ok && write_text(out, std::to_string(e.po) + "\t" + cell(e.when) + "\t" + cell(e.message_id) +
                                               "\t" + cell(e.to) + "\n");
            return ok;
        },
        error);
}

}  // namespace qv
