#pragma once
// What history and spend share: every stored PO (printed and new) read once, the order date
// with its two-digit year placed in a century, the date window of --from/--to, the category
// each product has today, and amounts as texts with two decimals and the point.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "commands/cli.h"
#include "store/po_files.h"

namespace qv::cmd {

struct calendar_date {
    int year = 0, month = 0, day = 0;
    // YYYYMMDD, for comparing; 0 for a PO whose date parts make no date.
    int key() const { return year * 10000 + month * 100 + day; }
};

// The order date of a PO. Two-digit years (0 to 99, as the posting screen takes them) are read
// in the window 1969-2068: 69-99 are 1969-1999, 00-68 are 2000-2068. A year of four digits is
// taken as it is. False when the parts are no date of the calendar (the date left zero).
bool order_date(const purchase& p, calendar_date& date);

// "YYYY-MM-DD"; for a PO without a date, its parts as stored, "M/D/Y".
std::string date_text(const calendar_date& date, const purchase& p);
std::string date_text(const calendar_date& date);

// A date given as YYYY-MM-DD (a real day of the calendar); false for anything else.
bool parse_date(const char* text, calendar_date& date);

// The inclusive period of --from and --to; open at an end not given.
struct date_window {
    int from = 0, to = 99999999;
    bool bounded = false;
    bool contains(const calendar_date& d) const {
        return !bounded || (d.key() != 0 && d.key() >= from && d.key() <= to);
    }
};

// Adds --from (opt_from) or --to (opt_to) to the window; false after saying what is wrong.
constexpr int opt_from = 1100, opt_to = 1101;
bool window_option(const cli& c, int opt, const char* arg, date_window& w);
// After the options: false when --from is after --to (said on standard error).
bool window_valid(const cli& c, const date_window& w);

// What --format writes on standard output.
enum class output_format { table, csv, json };
// --format's word (table, csv or json) into `format`; false after saying what it takes.
bool format_option(const cli& c, const char* arg, output_format& format);

// The text of `value` rounded to two decimals, with the point whatever the locale.
std::string amount_text(double value);
// The value that text shows, for JSON: the same amount as the CSV to the cent.
double amount_value(double value);
// A float as the shortest decimal with a point that reads back to it ("1005", "12.5").
std::string number_text(float value);

// The products of INVITEMS.DAT by vendor item code (the first of a code counts, as the
// look-ups find it), with each category's description from CATEGOR.DAT.
class product_categories {
  public:
    // Scans both files once; false after saying why when one cannot be read. A missing file
    // holds nothing.
    bool load(const cli& c);
    // The product's category today; empty when no product has the code.
    std::string_view category_of(std::string_view code) const;
    // The description of a category code; empty when there is none.
    std::string_view description_of(std::string_view cat) const;

  private:
    std::vector<std::string> codes_;  // the keys' storage, filled before the tables
    std::unordered_map<std::string_view, std::string> category_;
    std::unordered_map<std::string, std::string> description_;
};

// A stored text member as a view (up to its NUL).
template <size_t n>
std::string_view text_view(const char (&text)[n]) {
    return std::string_view(text, strnlen(text, n));
}

// UTF-8 of a stored text.
std::string utf8_of(std::string_view stored);

// The one way the commands reach the stored POs: every number of PORDERS.IDX and
// NEWPURCH.IDX once, in order, each PO read whole and handed to `visit` (the document is
// reused for the next). A listed PO that is missing or damaged is reported on standard error and
// left out (a torn last line: its whole lines are kept); then the result is false.
bool for_each_stored_po(const cli& c, const std::function<void(float number, const po_document& po)>& visit);

}  // namespace qv::cmd
