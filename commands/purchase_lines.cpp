/*
 * Reads both PO lists, merges them into one ascending sequence without repeats and hands each PO
 * it can read to the caller's function. Trouble with one list, file or PO is reported and turns
 * the result false, but the work goes on with what is left, so callers get partial data along with
 * the failure. The remaining functions turn stored dates, amounts and category codes into
 * comparable keys and printable text. The category look-ups find nothing until load() has filled
 * their tables.
 */
#include "commands/purchase_lines.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "commands/code_page.h"
#include "commands/records_text.h"
#include "store/storage.h"

namespace qv::cmd {

namespace {

// 2024 and 2000 are leap years; 1900 is not, being divisible by 100 but not by 400.
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, as it indexes the table. real_day() tests the month before it calls this.
int days_in(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

bool real_day(int y, int m, int d) { return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= days_in(y, m); }

// The records of a set, scanned once; a set never written holds none.
template <class R, class Visit>
bool scan_set(const cli& c, Visit&& visit) {
    // Each record is delivered into the same `r`, so `visit` must copy what it wants to keep. If
    // reading fails part way, the records already visited stay with the caller.
    std::string error;
    const bool ok = store().read_records(
        set_of<R>(),
        [&](const void* records, size_t count) {
            const R* block = static_cast<const R*>(records);
            R r;
            for (size_t i = 0; i < count; ++i) {
                deliver_record(block[i], r);
                visit(r);
            }
            return count;
        },
        error);
    if (!ok) c.error("%s", error.c_str());
    return ok;
}

// The numbers of one list in order; a list never written holds none, a torn last number is
// left out.
bool listed_numbers(const cli& c, po_list list, std::vector<float>& numbers) {
    // The list is read into a vector of its own, so a failed read adds nothing to `numbers`.
    std::vector<float> listed;
    if (!store().read_list(list, listed)) {
        c.error("cannot read %s: %s", list == po_list::printed ? "PORDERS.IDX" : "NEWPURCH.IDX", std::strerror(errno));
        return false;
    }
    numbers.insert(numbers.end(), listed.begin(), listed.end());
    return true;
}

}  // namespace

bool order_date(const purchase& p, calendar_date& date) {
    int y = p.oyear;
    // 26 becomes 2026 and 99 becomes 1999. Years from 100 to 999 and negative ones become 0, which
    // real_day() refuses; without that step a year such as 123 would pass as a real one.
    if (y >= 0 && y <= 68)
        y += 2000;
    else if (y >= 69 && y <= 99)
        y += 1900;
    else if (y < 1000)
        y = 0;
    // Cleared before the test, so that a refused date has key() 0, the mark the window and
    // date_text() go by.
    date = {};
    if (!real_day(y, p.omon, p.oday)) return false;
    date = {y, p.omon, p.oday};
    return true;
}

std::string date_text(const calendar_date& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::string date_text(const calendar_date& date, const purchase& p) {
    // A PO dated 30 February 2026 has key 0 and is shown by its stored parts, as in "2/30/26", so
    // the wrong entry can be recognised.
    if (date.key() != 0) return date_text(date);
    char text[24];
    std::snprintf(text, sizeof text, "%d/%d/%d", p.omon, p.oday, p.oyear);
    return text;
}

bool parse_date(const char* text, calendar_date& date) {
    // The length is tested first, which makes the fixed positions below readable. `date` is
    // written only when all the tests have passed.
    if (std::strlen(text) != 10 || text[4] != '-' || text[7] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    auto number = [&](int at, int length) {
        int n = 0;
        for (int i = at; i < at + length; ++i) n = n * 10 + (text[i] - '0');
        return n;
    };
    const int y = number(0, 4), m = number(5, 2), d = number(8, 2);
    if (!real_day(y, m, d)) return false;
    date = {y, m, d};
    return true;
}

bool window_option(const cli& c, int opt, const char* arg, date_window& w) {
    calendar_date d;
    const char* name = opt == opt_from ? "--from" : "--to";
    if (!parse_date(arg, d)) {
        c.error("%s takes a date as YYYY-MM-DD (e.g. 2026-03-31), not '%s'", name, arg);
        return false;
    }
    (opt == opt_from ? w.from : w.to) = d.key();
    // Once either end is given, contains() turns away POs without a date; in an open window they
    // still count.
    w.bounded = true;
    return true;
}

bool format_option(const cli& c, const char* arg, output_format& format) {
    if (std::strcmp(arg, "table") == 0)
        format = output_format::table;
    else if (std::strcmp(arg, "csv") == 0)
        format = output_format::csv;
    else if (std::strcmp(arg, "json") == 0)
        format = output_format::json;
    else {
        c.error("unknown format '%s' (table, csv or json)", arg);
        return false;
    }
    return true;
}

bool window_valid(const cli& c, const date_window& w) {
    // Ends not given are 0 and 99999999, so this can fail only when both were given. Equal ends
    // are a window of one day.
    if (w.from <= w.to) return true;
    // The keys are taken apart again for the message: 20260331 gives 2026, then 3, then 31.
    c.error("--from %04d-%02d-%02d is after --to %04d-%02d-%02d: nothing can lie between", w.from / 10000,
            w.from / 100 % 100, w.from % 100, w.to / 10000, w.to / 100 % 100, w.to % 100);
    return false;
}

// 2.675 gives "2.67", because the nearest double lies just below it.
std::string amount_text(double value) {
    // to_chars rounds the exact binary value, as printf("%.2f") does, without the locale.
    char text[64];
    char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2).ptr;
    std::string out(text, end);
    // A small negative value such as -0.004 rounds to "-0.00"; the sign is dropped so that zero
    // has one form.
    if (out == "-0.00") out.erase(0, 1);
    return out;
}

// Going through the text gives the double nearest to the decimal shown: 0.1 + 0.2 becomes "0.30"
// and comes back as 0.3.
double amount_value(double value) {
    const std::string text = amount_text(value);
    double shown = 0;
    std::from_chars(text.data(), text.data() + text.size(), shown);
    return shown;
}

std::string number_text(float value) {
    std::string out;
    append_float(out, value);
    return out;
}

std::string utf8_of(std::string_view stored) {
    std::string out;
    // An empty view, such as category_of() returns for an unknown code, may have a null pointer,
    // so it goes no further.
    if (stored.empty()) return out;
    append_utf8(out, stored.data(), stored.size());
    return out;
}

bool product_categories::load(const cli& c) {
    std::vector<std::pair<std::string, std::string>> products;
    bool ok = scan_set<inventory>(c, [&](const inventory& r) {
        products.emplace_back(std::string(text_view(r.vend_code)), std::string(text_view(r.category)));
    });
    // The scan stands before `&& ok`, so the descriptions are read even if the products could not
    // be.
    ok = scan_set<cat_code>(c,
                            [&](const cat_code& r) {
                                description_.emplace(std::string(text_view(r.cat)), std::string(text_view(r.cat_desc)));
                            }) &&
         ok;
    // The keys of category_ are views into the strings of codes_. Reserving the full number first
    // keeps that vector from reallocating, which would move short strings and leave the views
    // dangling.
    codes_.reserve(products.size());
    category_.reserve(products.size());
    for (auto& [code, cat] : products) {
        codes_.push_back(std::move(code));
        // emplace() leaves an existing key alone, which is how the first product of a code wins.
        category_.emplace(codes_.back(), std::move(cat));
    }
    return ok;
}

std::string_view product_categories::category_of(std::string_view code) const {
    // The view returned points into the table and is good only as long as this object is.
    auto at = category_.find(code);
    return at == category_.end() ? std::string_view() : std::string_view(at->second);
}

std::string_view product_categories::description_of(std::string_view cat) const {
    auto at = description_.find(std::string(cat));
    return at == description_.end() ? std::string_view() : std::string_view(at->second);
}

bool for_each_stored_po(const cli& c, const std::function<void(float number, const po_document& po)>& visit) {
    std::vector<float> numbers;
    bool ok = listed_numbers(c, po_list::printed, numbers);
    // The call stands before `&& ok`, so the new POs are read even if the printed list failed.
    ok = listed_numbers(c, po_list::unprinted, numbers) && ok;
    // A number may be listed twice (on both lists after an interrupted print run, or twice as
    // new when its PO was generated again): its file is one PO and counts once.
    numbers.erase(std::remove_if(numbers.begin(), numbers.end(), [](float n) { return !std::isfinite(n) || n < 0; }),
                  numbers.end());
    // NaN had to be removed before this, as it would break the ordering sort() needs. unique()
    // drops only neighbours, so the sort comes first: 1005, 1003, 1005 ends as 1003, 1005.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    po_document po{};
    for (float n : numbers) {
        const po_read got = store().read_po(n, po);
        // An absent file is given its own code, as errno need not describe that case; otherwise
        // errno is taken before po_place() can change it.
        const int why = got == po_read::absent ? ENOENT : errno;
        const std::string path = store().po_place(n);
        if (got != po_read::found) {
            c.error("PO %s is listed but %s cannot be read: %s; left out", number_text(n).c_str(), path.c_str(),
                    std::strerror(why));
            ok = false;
            continue;
        }
        if (po.read_failed || !po.got.ship_to) {
            c.error("PO %s: %s is %s; left out", number_text(n).c_str(), path.c_str(),
                    po.read_failed ? "unreadable" : "too short for its header");
            ok = false;
            continue;
        }
        // Unlike the two cases above, this one still reaches `visit`; only the result tells the
        // caller that something was lost.
        if (po.partial_line) {
            c.error("PO %s: %s ends inside a line; its whole lines are counted", number_text(n).c_str(), path.c_str());
            ok = false;
        }
        visit(n, po);
    }
    return ok;
}

}  // namespace qv::cmd
