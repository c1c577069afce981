// quorvane history: the lines of the stored POs, oldest first, with what was paid for each,
// chosen by product, vendor, category and period. Reads only: no lock, no file changed.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/cli.h"
#include "commands/code_page.h"
#include "commands/command.h"
#include "commands/data_bytes.h"
#include "commands/purchase_lines.h"
#include "commands/table_io.h"
#include "commands/text_table.h"
#include "store/settings.h"

namespace qv::cmd {

namespace {

// Options become filters, one walk over the stored orders keeps a row for each line that passes
// them, and the rows are then sorted and printed as a table, CSV or JSON. Filtering happens during
// the walk, so only matching lines are held in memory. Rows hold an index into the vendor names
// and a view of the category, so both must outlive the output. When a product is given and rows
// were found, the table and the JSON end with a price summary, which takes the first and last
// price from the sort order. A reading problem changes the exit status but does not hold back the
// rows that were found.
const char help_text[] =
    "Usage: quorvane history [--product CODE] [--vendor NAME] [--category CC]\n"
    "                        [--from DATE] [--to DATE] [--format table|csv|json] [--root DIR]\n"
    "One row per line of the stored POs (printed and new), oldest first: order date, PO,\n"
    "vendor, vendor item code, description, unit, quantity, unit price, line total and the\n"
    "category the product has today (empty when the product no longer exists).\n"
    "\n"
    "  -p, --product CODE   only this vendor item code; the table and JSON add the last\n"
    "                       price paid, the lowest, the highest and the change since the\n"
    "                       first purchase\n"
    "  -v, --vendor NAME    only POs to this vendor\n"
    "  -c, --category CC    only products of this category\n"
    "      --from DATE      only POs ordered on or after DATE (YYYY-MM-DD)\n"
    "      --to DATE        only POs ordered on or before DATE (YYYY-MM-DD)\n"
    "  -f, --format FORMAT  table (default), csv or json\n"
    "      --root DIR       the data root (default: ~/purchase)\n"
    "  -h, --help           show this help and exit\n"
    "\n"
    "Texts are matched whole, ignoring case. Two-digit years are read as 1969-2068.\n";

struct options {
    output_format format = output_format::table;
    // An empty text means no filter on that field; run_history tests for this before it compares.
    std::string product, vendor, category;  // code page 437, upper case
    date_window window;
};

// One line of a PO, as it is kept until all are sorted.
struct history_row {
    calendar_date date;
    purchase posting;  // for a date the parts of which make none
    float po;
    // The index spares each row its own copy of the name; lines of one PO share one entry.
    uint32_t vendor;    // index into the vendor names
    uint32_t sequence;  // read order, for the line order within a PO
    // A copy, because the callback that collects rows gets the PO only by reference.
    struct line item;
    // Not owned: it views the text that category_of() returned, so the category table has to stay
    // alive as long as the rows.
    std::string_view category;
};

// Changes ASCII letters only and ignores the locale. Accented letters of code page 437 keep their
// bytes, so a small and a capital e with an acute accent (0x82 and 0x90) still count as different.
std::string upper(std::string text) {
    for (char& ch : text)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return text;
}

// Only the stored side is raised here, so `wanted` must be in upper case already. The whole text
// has to agree: "Acme" matches a wanted "ACME", "Acme Ltd" does not.
bool same_text(std::string_view stored, const std::string& wanted) { return upper(std::string(stored)) == wanted; }

// A text option in the stored character set, upper case; false after saying why.
bool text_option(const cli& c, const char* name, const char* arg, std::string& into) {
    std::string why;
    if (!to_cp437(arg, into, why)) {
        c.error("%s '%s': %s", name, arg, why.c_str());
        return false;
    }
    // Raised once here, as same_text() relies on it for every PO and line it compares.
    into = upper(into);
    return true;
}

// Returns -1 when help is asked for, status_ok when `o` is ready for use, and otherwise the status
// of a usage error, already reported. run_history tells the three apart by sign and zero.
int parse(cli& c, int argc, char** argv, options& o) {
    static const option longs[] = {{"product", required_argument, nullptr, 'p'},
                                   {"vendor", required_argument, nullptr, 'v'},
                                   {"category", required_argument, nullptr, 'c'},
                                   {"from", required_argument, nullptr, opt_from},
                                   {"to", required_argument, nullptr, opt_to},
                                   {"format", required_argument, nullptr, 'f'},
                                   {"root", required_argument, nullptr, opt_root},
                                   {"help", no_argument, nullptr, opt_help},
                                   {nullptr, 0, nullptr, 0}};
    c.start(argc, argv);
    for (int opt; (opt = getopt_long(argc, argv, "p:v:c:f:h", longs, nullptr)) != -1;) {
        // Shared options are tried first and are finished when this returns true. That is why
        // --root stands in the table above but has no case below.
        if (c.shared_option(opt, optarg)) continue;
        switch (opt) {
        case opt_help: return -1;
        case 'p':
            if (!text_option(c, "--product", optarg, o.product)) return c.usage_error();
            break;
        case 'v':
            if (!text_option(c, "--vendor", optarg, o.vendor)) return c.usage_error();
            break;
        case 'c':
            if (!text_option(c, "--category", optarg, o.category)) return c.usage_error();
            break;
        case opt_from:
        case opt_to:
            // One call serves both ends of the window; `opt` tells it which one is being set.
            if (!window_option(c, opt, optarg, o.window)) return c.usage_error();
            break;
        case 'f':
            if (!format_option(c, optarg, o.format)) return c.usage_error();
            break;
        default: return c.usage_error();
        }
    }
    if (!c.no_operands(argc, argv)) return c.usage_error();
    // The window can be checked only after the loop, since --from and --to may come in either
    // order.
    return window_valid(c, o.window) ? status_ok : c.usage_error();
}

// What --product adds: the prices paid for it over time.
struct price_summary {
    // Pointers into the caller's rows, valid only until that vector is changed or sorted again.
    const history_row *first, *last, *lowest, *highest;
};

// Needs at least one row, and rows already sorted oldest first, because first and last are simply
// the two ends. Prices 5, 3, 3, 8 give first 5, last 8, lowest the second row and highest the
// fourth.
price_summary summarise(const std::vector<history_row>& rows) {
    price_summary s{&rows.front(), &rows.back(), &rows.front(), &rows.front()};
    for (const history_row& r : rows) {
        // Strict comparisons, so among equal prices the earliest purchase is the one named.
        if (r.item.pr < s.lowest->item.pr) s.lowest = &r;
        if (r.item.pr > s.highest->item.pr) s.highest = &r;
    }
    return s;
}

// Positive when the price rose. The last price is widened first, so the subtraction is done in
// double.
double change_of(const price_summary& s) { return static_cast<double>(s.last->item.pr) - s.first->item.pr; }

// The change as a percentage of the first price, one decimal; empty when that price is 0.
std::string percent_text(const price_summary& s) {
    // Avoids a division by zero; the callers turn the empty text into a JSON null or leave the
    // percentage out of the table.
    if (s.first->item.pr == 0) return "";
    char text[64];
    // A first price of 8 and a last price of 10 give 2 / 8 * 100, shown as "+25.0%".
    const double p = change_of(s) / s.first->item.pr * 100.0;
    char* end = std::to_chars(text, text + sizeof text, p, std::chars_format::fixed, 1).ptr;
    std::string out(text, end);
    // A tiny fall such as -0.04 rounds to "-0.0"; the sign is dropped so that it reads "0.0%".
    if (out == "-0.0") out = "0.0";
    return (p >= 0 && out[0] != '-' ? "+" : "") + out + "%";
}

// The change in per cent, rounded to one decimal as the text shows it.
double rounded_percent(const price_summary& s) {
    // Call only when percent_text() is not empty, that is when the first price is not 0: the end
    // pointer below steps back over a closing "%". Going through the text keeps the JSON number
    // equal to the one the table shows.
    const std::string text = percent_text(s);
    double p = 0;
    // from_chars does not accept a leading plus, so it is skipped: "+25.0%" is parsed as "25.0".
    std::from_chars(text.data() + (text[0] == '+'), text.data() + text.size() - 1, p);
    return p;
}

// A PO number as JSON: a whole number as an integer.
nlohmann::ordered_json po_json(float number) {
    // 1200 is written as 1200 and not 1200.0, while 12.5 stays a fraction. The upper bound keeps a
    // huge value from overflowing the integer cast.
    if (number == std::floor(number) && number < 1e15f) return static_cast<long long>(number);
    return static_cast<double>(number);
}

class history_output {
  public:
    // Keeps references only; the options and the vendor names must outlive this object.
    history_output(const options& o, const std::vector<std::string>& vendors) : o_(o), vendors_(vendors) {}

    // The order here must match names() and the columns of write_table(), which are paired with
    // these texts by position. Stored texts are turned into UTF-8 on the way out.
    std::vector<std::string> fields(const history_row& r) const {
        return {date_text(r.date, r.posting),     number_text(r.po),
                utf8_of(vendors_[r.vendor]),      utf8_of(text_view(r.item.vend_c)),
                utf8_of(text_view(r.item.i_des)), utf8_of(text_view(r.item.u_m)),
                std::to_string(r.item.q),         amount_text(r.item.pr),
                amount_text(r.item.t_l),          utf8_of(r.category)};
    }

    // False means that writing failed; having no rows is not a failure.
    bool write(const std::vector<history_row>& rows) {
        if (o_.format == output_format::csv) return write_csv(rows);
        if (o_.format == output_format::json) return write_json(rows);
        return write_table(rows);
    }

  private:
    static const std::vector<std::string>& names() {
        static const std::vector<std::string> n = {"order_date", "po",       "vendor", "code",  "description",
                                                   "unit",       "quantity", "price",  "total", "category"};
        return n;
    }

    // Carries no price summary, even when a product is given.
    bool write_csv(const std::vector<history_row>& rows) {
        table_writer w(stdout, table_format::csv, names(), std::vector<bool>(names().size(), false));
        for (const history_row& r : rows) w.row(fields(r));
        return w.finish();
    }

    bool write_json(const std::vector<history_row>& rows) {
        // The outer object is put together by hand so that rows can be written in pieces, without
        // a JSON document of the whole result in memory.
        std::string out = "{\n  \"lines\": [";
        bool first = true;
        for (const history_row& r : rows) {
            const std::vector<std::string> f = fields(r);
            nlohmann::ordered_json j;
            // Every field goes in as text first; the four numeric ones are then overwritten.
            // Assigning to a key that exists keeps its place, so the keys stay in the order of
            // names().
            for (size_t i = 0; i < f.size(); ++i) j[names()[i]] = f[i];
            j["po"] = po_json(r.po);
            j["quantity"] = static_cast<int>(r.item.q);
            j["price"] = amount_value(r.item.pr);
            j["total"] = amount_value(r.item.t_l);
            out += first ? "\n    " : ",\n    ";
            out += dump(j);
            first = false;
            // Written out once 64 KiB have gathered; put() empties the buffer, which keeps it
            // small however many rows there are.
            if (out.size() >= (1 << 16) && !put(out)) return false;
        }
        // Without rows this closes the bracket at once and gives "lines": [].
        out += first ? "]" : "\n  ]";
        // summarise() needs a row, and a first-to-last change means something only for a single
        // product.
        if (!o_.product.empty() && !rows.empty()) {
            const price_summary s = summarise(rows);
            nlohmann::ordered_json p;
            p["code"] = utf8_of(o_.product);
            p["purchases"] = rows.size();
            p["first_price"] = amount_value(s.first->item.pr);
            p["first_date"] = date_text(s.first->date, s.first->posting);
            p["last_price"] = amount_value(s.last->item.pr);
            p["last_date"] = date_text(s.last->date, s.last->posting);
            p["last_po"] = po_json(s.last->po);
            p["last_vendor"] = utf8_of(vendors_[s.last->vendor]);
            p["lowest_price"] = amount_value(s.lowest->item.pr);
            p["highest_price"] = amount_value(s.highest->item.pr);
            p["change"] = amount_value(change_of(s));
            const std::string percent = percent_text(s);
            if (percent.empty())
                p["change_percent"] = nullptr;
            else
                p["change_percent"] = rounded_percent(s);
            out += ",\n  \"product\": " + dump(p);
        }
        out += "\n}\n";
        // Output may still sit in the stdio buffer after put(), so a full disk can show up only at
        // the flush.
        return put(out) && std::fflush(stdout) == 0 && !std::ferror(stdout);
    }

    bool write_table(const std::vector<history_row>& rows) {
        static const std::vector<text_column> columns = {{"Date"},        {"PO", true}, {"Vendor"},    {"Code"},
                                                         {"Description"}, {"Unit"},     {"Qty", true}, {"Price", true},
                                                         {"Total", true}, {"Category"}};
        // Two passes, so that only the widths are held, not every row's texts.
        std::vector<size_t> widths = column_widths(columns, {});
        for (const history_row& r : rows) {
            const std::vector<std::string> f = fields(r);
            // Measured with text_width() because the texts are UTF-8, where one character can take
            // several bytes.
            for (size_t i = 0; i < f.size(); ++i) widths[i] = std::max(widths[i], text_width(f[i]));
        }
        std::string out = table_line(columns, widths, nullptr) + "\n";
        for (const history_row& r : rows) {
            const std::vector<std::string> f = fields(r);
            out += table_line(columns, widths, &f) + "\n";
            // The same 64 KiB limit as in write_json().
            if (out.size() >= (1 << 16) && !put(out)) return false;
        }
        if (!o_.product.empty() && !rows.empty()) {
            const price_summary s = summarise(rows);
            auto where = [&](const history_row* r) {
                return " on " + date_text(r->date, r->posting) + ", PO " + number_text(r->po) + ", " +
                       utf8_of(vendors_[r->vendor]);
            };
            // Only a rise needs its sign added; a fall brings its own minus and no change has
            // none.
            const std::string change = change_of(s) > 0 ? "+" + amount_text(change_of(s)) : amount_text(change_of(s));
            const std::string percent = percent_text(s);
            out += "\nLast price paid:  " + amount_text(s.last->item.pr) + where(s.last) + "\n";
            out += "Lowest price:     " + amount_text(s.lowest->item.pr) + where(s.lowest) + "\n";
            out += "Highest price:    " + amount_text(s.highest->item.pr) + where(s.highest) + "\n";
            out += "Change since first purchase: " + change + (percent.empty() ? "" : " (" + percent + ")") +
                   ", from " + amount_text(s.first->item.pr) + where(s.first) + "\n";
        }
        return put(out) && std::fflush(stdout) == 0 && !std::ferror(stdout);
    }

    static std::string dump(const nlohmann::ordered_json& j) {
        // Bytes that are not valid UTF-8 are replaced; the library's default would throw an
        // exception. The indent of -1 keeps each object on one line.
        return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }

    static bool put(std::string& out) {
        // The buffer is emptied even when the write fails, so a caller must stop on false. An
        // empty buffer counts as success.
        const bool ok = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
        out.clear();
        return ok;
    }

    const options& o_;
    const std::vector<std::string>& vendors_;
};

}  // namespace

int run_history(int argc, char** argv) {
    cli c("history");
    options o;
    // Zero goes on; a negative status is the request for help, anything else a usage error.
    if (int status = parse(c, argc, argv, o)) return status < 0 ? c.print_help(help_text) : status;
    if (!c.settle_data_root()) return status_problems;
    product_categories products;
    // A failed load does not end the command; it is remembered for the exit status.
    bool ok = products.load(c);
    std::vector<std::string> vendors;
    std::vector<history_row> rows;
    uint32_t sequence = 0;
    // The walk stands before `ok` in the && on purpose: the other way round, a failed load would
    // skip reading the POs altogether.
    ok = for_each_stored_po(c,
                            [&](float number, const po_document& po) {
                                calendar_date date;
                                order_date(po.posting, date);
                                if (!o.window.contains(date)) return;
                                const std::string_view vendor = text_view(po.vendor.name);
                                if (!o.vendor.empty() && !same_text(vendor, o.vendor)) return;
                                bool named = false;
                                for (const struct line& l : po.lines) {
                                    const std::string_view code = text_view(l.vend_c);
                                    if (!o.product.empty() && !same_text(code, o.product)) continue;
                                    const std::string_view category = products.category_of(code);
                                    if (!o.category.empty() && !same_text(category, o.category)) continue;
                                    // A name is added only when a PO has its first matching line.
                                    // A PO with two matches among three lines adds one name, and
                                    // both rows point to it; a later PO to the same vendor adds
                                    // the name again.
                                    if (!named) vendors.emplace_back(vendor);
                                    named = true;
                                    rows.push_back({date, po.posting, number, static_cast<uint32_t>(vendors.size() - 1),
                                                    sequence++, l, category});
                                }
                            }) &&
         ok;
    // std::sort does not keep equal elements in order, so the read sequence, different for each
    // row, settles ties and keeps the lines of a PO as they were read.
    std::sort(rows.begin(), rows.end(), [](const history_row& a, const history_row& b) {
        if (a.date.key() != b.date.key()) return a.date.key() < b.date.key();
        if (a.po != b.po) return a.po < b.po;
        return a.sequence < b.sequence;
    });
    history_output out(o, vendors);
    if (!out.write(rows)) {
        c.error("cannot write the standard output: %s", std::strerror(errno));
        return status_problems;
    }
    // Said after the output, which is still complete with its header or empty list; finding
    // nothing leaves the exit status as it was.
    if (rows.empty()) c.error("no PO line matches");
    return ok ? status_ok : status_problems;
}

}  // namespace qv::cmd
