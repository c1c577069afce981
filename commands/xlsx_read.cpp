/*
 * Turns one sheet of a zipped workbook into rows of typed texts and hands them to a callback. Both
 * read_workbook forms open the archive and join in read_opened, which follows the relationships
 * from the archive's root to the workbook and from there to the chosen sheet. The string table and
 * the styles are parsed before the sheet, because cells refer to both by index. A handler gathers
 * its state while its part is parsed, and stops the parse by setting `failure`. Rows go out while
 * the sheet is still being read, so a late failure does not take back those already delivered.
 */
#include "commands/xlsx_read.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "commands/xlsx_parts.h"

namespace qv::cmd {

namespace {

// The most bytes a cell's text may take as it is read: its characters at their longest, or
// each written as an _xHHHH_ escape.
constexpr size_t cell_bytes_limit = 7 * cell_text_limit;

// ---- relationships, the workbook, the styles, the string table ----

struct relationship {
    // `id` is what a sheet entry is matched against, `type` is compared by its last path segment,
    // and `target` still has to go through resolve before it names a part.
    std::string id, type, target;
};

struct rels_handler : xml_handler {
    std::vector<relationship> found;
    void start(std::string_view name, const char** a) override {
        if (name != "Relationship") return;
        const char *id = attribute(a, "Id"), *type = attribute(a, "Type"), *target = attribute(a, "Target");
        // Copied into strings, since expat's attribute array lasts only for the callback. An
        // element lacking one of the three is dropped.
        if (id && type && target) found.push_back({id, type, target});
    }
    void end(std::string_view) override {}
    // The target of the first relationship whose type ends in `/kind`.
    const relationship* of_type(std::string_view kind) const {
        for (const relationship& r : found) {
            const std::string_view t = r.type;
            // The strict size test leaves room for the slash, so the index below cannot wrap. The
            // slash itself keeps a type ending in "/mystyles" from passing for "styles".
            if (t.size() > kind.size() && t.substr(t.size() - kind.size()) == kind &&
                t[t.size() - kind.size() - 1] == '/')
                return &r;
        }
        return nullptr;
    }
};

// `id` is the relationship id that read_opened looks up to find the sheet's part. Any state other
// than "visible" counts as hidden.
struct sheet_entry {
    std::string name, id;
    bool hidden;
};

struct workbook_handler : xml_handler {
    std::vector<sheet_entry> sheets;
    bool date1904 = false;
    void start(std::string_view name, const char** a) override {
        if (name == "workbookPr") {
            const char* v = attribute(a, "date1904");
            date1904 = v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0);
        } else if (name == "sheet") {
            // "id" here is the local name of the prefixed relationship id; the element's sheetId
            // is a different name and is not used.
            const char *n = attribute(a, "name"), *id = attribute(a, "id"), *state = attribute(a, "state");
            if (n && id) sheets.push_back({n, id, state && std::strcmp(state, "visible") != 0});
        }
    }
    void end(std::string_view) override {}
};

// Whether a number format shows a date or a time: a day, month, year, hour or second code
// outside quoted texts, escapes and bracketed colours.
bool date_format(std::string_view code) {
    bool quoted = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            quoted = c != '"';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            // The character after any of these is a literal, a width or a fill, so it is skipped:
            // `0\d` is no date though it holds a d.
            ++i;
        } else if (c == '[') {
            const size_t close = code.find(']', i);
            if (close == std::string_view::npos) return false;
            // [h], [mm], [ss]: elapsed time, still a time
            const std::string_view inside = code.substr(i + 1, close - i - 1);
            // "[h]:mm" is settled here as a time. "[Red]0" fails the test on its R, and the scan
            // goes on after the bracket.
            if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos) return true;
            i = close;
        } else if (std::strchr("dDmMyYhHsS", c)) {
            return true;
        } else if (c == ';') {
            // With "0;dd" the scan ends here and the answer is false, although a later section
            // holds a day code.
            return false;  // the first section decides
        }
    }
    return false;
}

// The built-in number formats that show dates and times.
bool builtin_date(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// Works out in one pass which cell styles are dates. This relies on the numFmt elements coming
// before cellXfs, as the format orders them: a custom format must be in `custom` by the time an xf
// names it.
struct styles_handler : xml_handler {
    std::vector<std::pair<int, bool>> custom;  // a custom format's id, and whether it is a date
    std::vector<bool> date_style;              // by the cell's style index
    bool in_cell_xfs = false;
    void start(std::string_view name, const char** a) override {
        if (name == "numFmt") {
            const char *id = attribute(a, "numFmtId"), *code = attribute(a, "formatCode");
            if (id && code) custom.emplace_back(std::atoi(id), date_format(code));
        } else if (name == "cellXfs") {
            // Other lists in the part hold xf elements too. A cell's style index counts just those
            // inside cellXfs, so the flag keeps the rest from shifting the numbering.
            in_cell_xfs = true;
        } else if (name == "xf" && in_cell_xfs) {
            const char* id = attribute(a, "numFmtId");
            const int n = id ? std::atoi(id) : 0;
            bool date = builtin_date(n);
            // A custom format overrides the built-in answer for the same id, and the last one wins
            // if an id is defined twice.
            for (const auto& [c, d] : custom)
                if (c == n) date = d;
            // Styles past this cap are not recorded. take_cell checks the index against the size,
            // so cells using them read as plain numbers.
            if (date_style.size() < 65536) date_style.push_back(date);
        }
    }
    void end(std::string_view name) override {
        if (name == "cellXfs") in_cell_xfs = false;
    }
};

// Collects the texts of a string item (<si>, <is>): its <t> elements, their phonetic runs left out.
struct string_item {
    // Text is kept while this is above zero and `phonetic` is zero, so the <t> inside an <rPh> is
    // passed over.
    int depth_in_t = 0;
    int phonetic = 0;
    std::string text;
    bool too_long = false;
    void start(std::string_view name) {
        if (name == "t")
            ++depth_in_t;
        else if (name == "rPh")
            ++phonetic;
    }
    void end(std::string_view name) {
        if (name == "t")
            --depth_in_t;
        else if (name == "rPh")
            --phonetic;
    }
    void add(const char* s, int n) {
        if (depth_in_t <= 0 || phonetic) return;
        // Measured before the escapes are undone, which is why the limit is the larger byte limit.
        // The flag stays set until clear(), and the owner turns it into a failure once the item is
        // complete.
        if (text.size() + static_cast<size_t>(n) > cell_bytes_limit) {
            too_long = true;
            return;
        }
        text.append(s, static_cast<size_t>(n));
    }
    void clear() {
        text.clear();
        depth_in_t = phonetic = 0;
        too_long = false;
    }
};

// Holds the whole string table in one buffer with offsets instead of a string object for each
// entry. For "ab" and "c", `bytes` is "abc" and `starts` is 0, 2, 3, so at(1) takes one byte from
// offset 2.
struct strings_handler : xml_handler {
    std::string bytes;           // every string, one after another
    std::vector<size_t> starts;  // where each begins in `bytes`; one more at the end
    bool in_item = false;
    string_item item;
    void start(std::string_view name, const char**) override {
        if (name == "si") {
            in_item = true;
            item.clear();
        } else if (in_item) {
            item.start(name);
        }
    }
    void end(std::string_view name) override {
        if (name == "si" && in_item) {
            in_item = false;
            if (item.too_long) {
                // The string has not been added yet, so count() is its own index from 0, the same
                // number a cell would use to name it.
                failure = "string " + std::to_string(count()) + " of the workbook holds more than " +
                          std::to_string(cell_text_limit) + " characters";
                return;
            }
            // Must come before the append, as the offsets measure the unescaped text.
            unescape(item.text);
            if (starts.empty()) starts.push_back(0);
            bytes += item.text;
            // An empty string gets an offset too; leaving it out would shift the index of the
            // strings after it.
            starts.push_back(bytes.size());
            // Tested after the append, so the buffer can pass the limit by at most one item before
            // the parse stops.
            if (bytes.size() > shared_strings_limit)
                failure =
                    "the workbook's strings take more than " + std::to_string(shared_strings_limit >> 20) + " MiB";
        } else if (in_item) {
            item.end(name);
        }
    }
    void text(const char* s, int n) override {
        if (in_item) item.add(s, n);
    }
    size_t count() const { return starts.empty() ? 0 : starts.size() - 1; }
    // `i` must be below count(), which take_cell checks first. The view points into `bytes`, so it
    // holds only while no more strings are added.
    std::string_view at(size_t i) const { return std::string_view(bytes).substr(starts[i], starts[i + 1] - starts[i]); }
};

// ---- cell values as texts ----

// The shortest decimal with a point that reads back to `v`; no exponent.
void number_text(std::string& out, double v) {
    // A double in fixed notation needs at most about 310 characters when huge and under 350 when
    // tiny, so the conversion cannot run out of room and its error code is not looked at.
    char buffer[400];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    out.assign(buffer, r.ptr);
    if (out == "-0") out = "0";
}

// Days from 1970-01-01 to y-m-d, and back (the proleptic Gregorian calendar).
long days_from_civil(long y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last. January and February thus belong
    // to the year before: 1970-01-01 becomes day 306 of year 1969, day 719468 in all, and the
    // final subtraction gives 0.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Moves March to month 0 and February to month 11. (153 * month + 2) / 5 is then the number of
    // days before that month: 0 for March, 31 for April, 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}
void civil_from_days(long z, long& y, unsigned& m, unsigned& d) {
    z += 719468;
    // Division truncates toward zero, so a negative day is moved down first; `doe` then stays
    // within 0 to 146096.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of the day count before dividing by 365. Day 0 gives doe 135080,
    // year 369 of its era and day 306, which the lines below turn back into 1970-01-01.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

// Writes the two-digit year, so 1924 and 2024 look the same. The time is added only when `seconds`
// is above zero, so a date at midnight shows no time; 3661 seconds gives 01:01:01. The double
// remainder keeps the year's digits positive for a negative year.
void date_text(std::string& out, long y, unsigned m, unsigned d, long seconds) {
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%02u/%02u/%02ld", m, d, ((y % 100) + 100) % 100);
    if (seconds > 0)
        n += std::snprintf(buffer + n, sizeof buffer - static_cast<size_t>(n), " %02ld:%02ld:%02ld", seconds / 3600,
                           seconds / 60 % 60, seconds % 60);
    out.assign(buffer, static_cast<size_t>(n));
}

// A date serial as MM/DD/YY; false when it is no date a spreadsheet shows.
bool serial_date(std::string& out, double serial, bool date1904) {
    // Written as a negated test so that a NaN, which fails both comparisons, is refused as well.
    if (!(serial >= 0 && serial < 2958466)) return false;  // up to 9999-12-31
    long day = static_cast<long>(std::floor(serial));
    long seconds = std::lround((serial - static_cast<double>(day)) * 86400);
    // Rounding to whole seconds can reach a full day: a fraction of 0.999999 gives 86400, which
    // has to become midnight of the next day and not 24:00:00.
    if (seconds >= 86400) {
        ++day;
        seconds -= 86400;
    }
    if (!date1904 && day == 60) {  // the 29th of February 1900 the format keeps for old spreadsheets' sake
        date_text(out, 1900, 2, 29, seconds);
        return true;
    }
    // The fictitious day 60 moves the base by one. Serial 59 counts from 1899-12-31 and gives
    // 1900-02-28, while 61 counts from 1899-12-30 and gives 1900-03-01. In the 1904 system serial
    // 0 is 1904-01-01 itself.
    const long base = date1904 ? days_from_civil(1904, 1, 1) : days_from_civil(1899, 12, day < 60 ? 31 : 30);
    long y;
    unsigned m, d;
    civil_from_days(base + day, y, m, d);
    date_text(out, y, m, d, seconds);
    return true;
}

// An ISO 8601 date (a cell of type d) as MM/DD/YY.
bool iso_date(std::string& out, const std::string& v) {
    int y, m, d, hh = 0, mm = 0, ss = 0;
    if (std::sscanf(v.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3) return false;
    // The time is optional, and parts that do not match stay zero. Whatever follows the seconds,
    // such as a fraction or a zone, is ignored: "2024-03-05T14:30:00Z" gives 03/05/24 14:30:00.
    if (v.size() > 10) std::sscanf(v.c_str() + 10, "T%2d:%2d:%2d", &hh, &mm, &ss);
    date_text(out, y, static_cast<unsigned>(m), static_cast<unsigned>(d), hh * 3600L + mm * 60L + ss);
    return true;
}

// ---- the sheet ----

// "A" -> 0, "AB3" -> 27 (the row's digits ignored); -1 when there are no letters.
int column_index(const char* ref) {
    int c = 0;
    int letters = 0;
    for (; *ref >= 'A' && *ref <= 'Z'; ++ref, ++letters) {
        c = c * 26 + (*ref - 'A' + 1);
        // Stops before a long run of letters can overflow the int. The value returned is one past
        // the last column, XFD (16383), so the caller's range check refuses it.
        if (c > 16384) return 16384;
    }
    return letters ? c - 1 : -1;
}

// Builds one row at a time in `cells` and passes it on at the row's end. The string table, the
// date styles and the sink are held by reference: they must outlive the parse, and the first two
// must be complete before it starts.
struct sheet_handler : xml_handler {
    const strings_handler& strings;
    const std::vector<bool>& date_style;
    bool date1904;
    const sheet_row_sink& sink;

    std::vector<sheet_cell> cells;
    int row = 0;      // the row being read
    int column = -1;  // the cell being read
    int last = -1;    // the last column of the row that holds a value
    bool in_row = false, in_cell = false, in_value = false, in_inline = false;
    char type = 'n';  // of the cell being read: s, i(nlineStr), S (str), b, e, d or n
    std::string value;
    size_t style = 0;
    string_item inline_text;

    sheet_handler(const strings_handler& s, const std::vector<bool>& d, bool d1904, const sheet_row_sink& k)
        : strings(s), date_style(d), date1904(d1904), sink(k) {}

    void start(std::string_view name, const char** a) override {
        if (in_inline) {
            inline_text.start(name);
        } else if (name == "c" && in_row) {
            const char* r = attribute(a, "r");
            // A cell without a reference follows the one before it; `column` is -1 at the start of
            // a row, so the first lands in column A.
            const int c = r ? column_index(r) : column + 1;
            if (c < 0 || c >= 16384) {
                failure = "cell " + std::string(r ? r : "?") + " is outside the sheet";
                return;
            }
            column = c;
            const char* t = attribute(a, "t");
            // "str" and "s" share a first letter, so "str" is given a capital S. The other types
            // are told apart by their first letter, and one not known to take_cell is read as a
            // number.
            type = !t ? 'n' : std::strcmp(t, "inlineStr") == 0 ? 'i' : std::strcmp(t, "str") == 0 ? 'S' : t[0];
            const char* s = attribute(a, "s");
            style = s ? static_cast<size_t>(std::strtoul(s, nullptr, 10)) : 0;
            // Cleared here because a cell may have no value element and would otherwise take on
            // the text of the cell before.
            value.clear();
            inline_text.clear();
            in_cell = true;
        } else if (name == "v" && in_cell) {
            in_value = true;
        } else if (name == "is" && in_cell) {
            in_inline = true;
        } else if (name == "row") {
            const char* r = attribute(a, "r");
            const long n = r ? std::strtol(r, nullptr, 10) : row + 1;
            if (n < 1 || n > 1048576) {
                failure = "row " + std::string(r ? r : "?") + " is outside the sheet";
                return;
            }
            row = static_cast<int>(n);
            in_row = true;
            column = -1;
            last = -1;
            // The slots are emptied but kept, so their strings' memory can be reused. Without this
            // a column the new row skips would show the previous row's value.
            for (sheet_cell& c : cells) {
                c.type = cell_type::empty;
                c.text.clear();
            }
        }
    }

    void end(std::string_view name) override {
        if (in_inline) {
            if (name == "is")
                in_inline = false;
            else
                inline_text.end(name);
        } else if (name == "v") {
            in_value = false;
        } else if (name == "c" && in_cell) {
            in_cell = false;
            // The value and the inline text may arrive in several pieces, so the cell is
            // interpreted only at its closing tag.
            take_cell();
        } else if (name == "row" && in_row) {
            in_row = false;
            // A row without a filled cell is not reported. The resize drops slots left from a
            // wider row: after one reaching column F, a row ending at C hands over three cells.
            if (last >= 0) {
                cells.resize(static_cast<size_t>(last) + 1);
                sink(row, cells);
            }
        }
    }

    void text(const char* s, int n) override {
        if (in_inline) {
            inline_text.add(s, n);
        } else if (in_value) {
            // Expat may split one text over several calls, so the total is checked before each
            // piece is added.
            if (value.size() + static_cast<size_t>(n) > cell_bytes_limit) {
                failure = too_long();
                return;
            }
            value.append(s, static_cast<size_t>(n));
        }
    }

    std::string too_long() const {
        return "cell " + cell_name(row, static_cast<size_t>(column)) + " holds more than " +
               std::to_string(cell_text_limit) + " characters";
    }

    // Turns the finished element into its slot in `cells`. The slot is reset first, so the early
    // returns for an empty value leave an empty cell and do not move `last`. If a row names a
    // column twice, the later cell replaces the earlier.
    void take_cell() {
        const auto at = static_cast<size_t>(column);
        if (cells.size() <= at) cells.resize(at + 1);
        sheet_cell& c = cells[at];
        c.text.clear();
        c.type = cell_type::empty;
        if (type == 's') {
            size_t i = 0;
            auto r = std::from_chars(value.data(), value.data() + value.size(), i);
            if (value.empty()) return;
            if (r.ec != std::errc() || i >= strings.count()) {
                failure = "cell " + cell_name(row, static_cast<size_t>(column)) + " names string " + value +
                          ", which the workbook lacks";
                return;
            }
            c.text = strings.at(i);
            c.type = cell_type::text;
        } else if (type == 'i') {
            // string_item can only raise a flag, so its overrun becomes a failure here, where the
            // cell's name is known.
            if (inline_text.too_long) {
                failure = too_long();
                return;
            }
            c.text = inline_text.text;
            unescape(c.text);
            c.type = cell_type::text;
        } else if (type == 'S') {
            c.text = value;
            unescape(c.text);
            c.type = cell_type::text;
        } else if (type == 'b') {
            if (value.empty()) return;
            c.text = value == "1" || value == "true" ? "TRUE" : "FALSE";
            c.type = cell_type::boolean;
        } else if (type == 'e') {
            c.text = value;
            c.type = cell_type::error;
        } else if (type == 'd') {
            if (value.empty()) return;
            // iso_date leaves the text alone when it fails, and the value is then kept as written,
            // as a text.
            c.type = iso_date(c.text, value) ? cell_type::date : cell_type::text;
            if (c.type == cell_type::text) c.text = value;
        } else {
            if (value.empty()) return;
            double v = 0;
            const char* first = value.data();
            // std::from_chars does not accept a leading plus sign.
            if (*first == '+') ++first;
            auto r = std::from_chars(first, value.data() + value.size(), v);
            // The whole value must be consumed, so "12abc" stays a text, as does a number out of a
            // double's range. "1.5E3" passes and is written as 1500.
            if (r.ec != std::errc() || r.ptr != value.data() + value.size()) {
                c.text = value;  // not a number after all: the text as written
                // A negative or too large serial is refused by serial_date and falls through to be
                // shown as a number, even under a date style.
                c.type = cell_type::text;
            } else if (style < date_style.size() && date_style[style] && serial_date(c.text, v, date1904)) {
                c.type = cell_type::date;
            } else {
                number_text(c.text, v);
                c.type = cell_type::number;
            }
        }
        // Characters are counted only when the bytes exceed the limit, as there are never more
        // characters than bytes. Bytes of the form 10xxxxxx continue a UTF-8 character and are
        // left out: 20000 two-byte characters take 40000 bytes and still pass.
        if (c.text.size() > cell_text_limit &&
            static_cast<size_t>(std::count_if(c.text.begin(), c.text.end(),
                                              [](char b) { return (b & 0xC0) != 0x80; })) > cell_text_limit) {
            failure = too_long();
            return;
        }
        if (c.type != cell_type::empty) last = std::max(last, column);
    }
};

// Finds the parts and parses them in the order they depend on one another. After a false from
// parse_part, `missing` tells an absent part from a failed one: the root relationships, strings
// and styles may be absent, while the workbook, its relationships and the sheet may not.
bool read_opened(zip_t* z, const std::string& sheet, const sheet_row_sink& sink, std::string& why) {
    bool missing = false;
    rels_handler root_rels;
    std::string book_part = "xl/workbook.xml";
    if (parse_part(z, "_rels/.rels", root_rels, missing, why)) {
        if (const relationship* r = root_rels.of_type("officeDocument")) book_part = resolve("", r->target);
    } else if (!missing) {
        return false;
    }
    workbook_handler book;
    if (!parse_part(z, book_part, book, missing, why)) {
        if (missing) why = "not a workbook (no " + book_part + " inside)";
        return false;
    }
    const std::string folder = folder_of(book_part);
    rels_handler rels;
    // "xl/workbook.xml" has its relationships in "xl/_rels/workbook.xml.rels".
    const std::string rels_part = folder + "_rels/" + book_part.substr(folder.size()) + ".rels";
    if (!parse_part(z, rels_part, rels, missing, why)) {
        if (missing) why = "not a workbook (no " + rels_part + " inside)";
        return false;
    }
    if (book.sheets.empty()) {
        why = "the workbook has no sheet";
        return false;
    }
    const sheet_entry* chosen = nullptr;
    if (sheet.empty()) {
        // With no name given, the first visible sheet is taken, or the first of all when they are
        // all hidden. A sheet asked for by name is found even if hidden.
        for (const sheet_entry& s : book.sheets)
            if (!s.hidden) {
                chosen = &s;
                break;
            }
        if (!chosen) chosen = &book.sheets[0];
    } else {
        for (const sheet_entry& s : book.sheets)
            if (s.name == sheet) chosen = &s;
        if (!chosen) {
            why = "no sheet named \"" + sheet + "\" (the sheets:";
            for (size_t i = 0; i < book.sheets.size(); ++i) why += (i ? ", \"" : " \"") + book.sheets[i].name + "\"";
            why += ")";
            return false;
        }
    }
    const relationship* target = nullptr;
    for (const relationship& r : rels.found)
        if (r.id == chosen->id) target = &r;
    if (!target) {
        why = "the sheet \"" + chosen->name + "\" has no part in the workbook";
        return false;
    }
    strings_handler strings;
    // Without a string table the handler stays empty, which matters only if a cell names a shared
    // string: take_cell then fails on it.
    if (const relationship* r = rels.of_type("sharedStrings"))
        if (!parse_part(z, resolve(folder, r->target), strings, missing, why) && !missing) return false;
    styles_handler styles;
    if (const relationship* r = rels.of_type("styles"))
        if (!parse_part(z, resolve(folder, r->target), styles, missing, why) && !missing) return false;
    sheet_handler cells(strings, styles.date_style, book.date1904, sink);
    const std::string sheet_part = resolve(folder, target->target);
    if (!parse_part(z, sheet_part, cells, missing, why)) {
        if (missing) why = "the sheet \"" + chosen->name + "\" is missing from the workbook (" + sheet_part + ")";
        return false;
    }
    return true;
}

// Has to be called before zip_error_fini, since the message is read from `e`.
std::string open_error(zip_error_t& e) {
    const int code = zip_error_code_zip(&e);
    if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS) return "not a workbook (not a zip archive)";
    return std::string("not a workbook (") + zip_error_strerror(&e) + ")";
}

}  // namespace

bool read_workbook(std::string_view bytes, const std::string& sheet, const sheet_row_sink& sink, std::string& why) {
    zip_error_t e;
    zip_error_init(&e);
    // The 0 leaves the bytes with the caller. libzip reads them in place, so they must stay valid
    // until this function returns.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &e);
    if (!source) {
        why = open_error(e);
        zip_error_fini(&e);
        return false;
    }
    zip_handle z(zip_open_from_source(source, ZIP_RDONLY, &e));
    if (!z) {
        // A successful open takes over the source; after a failed one it is still ours to free.
        zip_source_free(source);
        why = open_error(e);
        zip_error_fini(&e);
        return false;
    }
    zip_error_fini(&e);
    return read_opened(z.get(), sheet, sink, why);
}

bool read_workbook(int fd, const std::string& sheet, const sheet_row_sink& sink, std::string& why) {
    // Closing the stream closes this duplicate and leaves the caller's descriptor open. The two
    // share one file offset, so the caller's position does move.
    const int own = dup(fd);
    FILE* f = own >= 0 ? fdopen(own, "rb") : nullptr;
    if (!f) {
        if (own >= 0) close(own);
        why = std::string("cannot read the workbook: ") + std::strerror(errno);
        return false;
    }
    std::rewind(f);
    zip_error_t e;
    zip_error_init(&e);
    // Start 0 and length -1 cover the file up to its end. Once the source exists it owns `f`, so
    // fclose belongs only in the failure branch below.
    zip_source_t* source = zip_source_filep_create(f, 0, -1, &e);
    if (!source) {
        std::fclose(f);
        why = open_error(e);
        zip_error_fini(&e);
        return false;
    }
    zip_handle z(zip_open_from_source(source, ZIP_RDONLY, &e));
    if (!z) {
        zip_source_free(source);  // closes f
        why = open_error(e);
        zip_error_fini(&e);
        return false;
    }
    zip_error_fini(&e);
    return read_opened(z.get(), sheet, sink, why);
}

}  // namespace qv::cmd
