// history and spend, run as the built program in a comma-decimal locale: the figures against
// sums made here from the export of the same POs, a product's prices over time, a product
// deleted since, the date window and its refusals, the bars in a real pseudo-terminal, and
// the PDF report read back with poppler (its text, and its bars' heights from the drawing).
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "store/paths.h"
#include "tests/command_run.h"
#include "tests/po_fixture.h"

namespace qv {
namespace {

using namespace test;
namespace fsys = std::filesystem;

// A de_DE.UTF-8 the commands really run in: the system's, else one made here (LOCPATH).
bool comma_locale() {
    // Starts at -1 for not yet tried, then holds 0 or 1, so the probe and the slow localedef run
    // happen once per process however many tests ask.
    static int ready = -1;
    if (ready >= 0) return ready == 1;
    // printf has to read "2,5" as a number and print it back the same, which works where the
    // decimal separator is a comma. In the C locale the comma ends the number and the output
    // differs.
    const std::string probe = "LC_ALL=de_DE.UTF-8 /usr/bin/printf %.1f 2,5 2>/dev/null";
    if (shell_output(probe) != "2,5") {
        // Kept to the end of the process: the handler removing it runs after static objects die.
        static char dir[] = "/tmp/qv-locale-XXXXXX";
        // mkdtemp writes the real name over the XXXXXX in place, so the exit handler and LOCPATH
        // below both see the finished path. If it fails, the second probe decides.
        if (mkdtemp(dir)) {
            std::atexit([] {
                std::error_code ec;
                fsys::remove_all(dir, ec);
            });
            // The output directory carries the locale's own name because LOCPATH is searched for a
            // subdirectory called de_DE.UTF-8. The exit status goes unread, as probing again tells
            // whether the result is usable.
            std::system(("localedef -i de_DE -f UTF-8 '" + std::string(dir) + "/de_DE.UTF-8' >/dev/null 2>&1").c_str());
            // Set in the test process itself so that the probe's shell and the programs started
            // later inherit it.
            setenv("LOCPATH", dir, 1);
        }
    }
    ready = shell_output(probe) == "2,5";
    return ready == 1;
}

// Returns the lines that end in a newline; text after the last newline is dropped. A trailing '\r'
// is removed because a terminal turns '\n' into "\r\n", and the CSV output ends its rows that way
// too.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string l = text.substr(at, end - at);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

// The rows of an RFC 4180 text (quoted fields, doubled quotes), the header first.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    // There is always one open row at the back: a newline stores the last field and opens the next
    // row. After the final newline that open row is empty, and the pop_back at the end removes it.
    // Text without a final newline therefore loses its last row, and empty text gives no rows at
    // all, so a caller must not index row 0 of output it has not checked.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one: "a""b" in the text gives a"b. The
            // increment skips the second quote, which would otherwise close the field.
            if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (ch == '"')
                quoted = false;
            else
                field += ch;
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (ch == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
        } else if (ch != '\r') {
            // Reached outside quotes, where '\r' is skipped; inside quotes it is kept as part of
            // the field.
            field += ch;
        }
    }
    rows.pop_back();
    return rows;
}

// from_chars ignores the locale and wants a point, so a comma slipping into the figures shows up
// as a wrong value: "193,50" reads as 193. Text with no number at its start gives 0.
double number(const std::string& text) {
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

std::string cents(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);  // the test runs in the C locale
    return text;
}

// Running sums of one group: how many PO lines, how many pieces they order and what they cost. The
// cost is a double so that adding many float line totals keeps the cents right.
struct group_sum {
    long lines = 0;
    long pieces = 0;
    double cost = 0;
};

// Standard output of the program run in a pseudo-terminal `columns` wide.
std::string in_terminal(const std::vector<std::string>& args, unsigned short columns) {
    winsize ws{};
    ws.ws_col = columns;
    ws.ws_row = 40;
    int master;
    // The child gets the new terminal as its standard input, output and error, so it sees a
    // terminal of the given width. Its error messages therefore arrive mixed into the returned
    // text.
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        std::vector<char*> argv;
        // execv wants pointers to non-const char but does not write through them. The strings in
        // args outlive the call, so pointing into them is enough.
        argv.push_back(const_cast<char*>(QV_BINARY));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Set in the child, so the test process keeps its own environment.
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        execv(QV_BINARY, argv.data());
        // Reached if execv fails. _exit skips the exit handlers copied from the parent, one of
        // which would delete the locale directory while the tests still use it.
        _exit(127);
    }
    std::string out;
    char buf[4096];
    // Reading goes on until the child has closed its side, which Linux reports on the master as an
    // error rather than as end of file; either ends the loop. It comes before waitpid because a
    // child blocked on a full terminal buffer would never exit.
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(master);
    int status;
    waitpid(pid, &status, 0);
    return out;
}

// Builds a data directory for the program. Each helper appends a record to a string member and
// writes that whole string out again, so the files always match the members. Tests should add data
// through the helpers, since bytes written to these files directly vanish at the next call.
class purchase_root : public command_root {
  protected:
    void SetUp() override {
        command_root::SetUp();
        // Skipping in SetUp keeps the test body from running, so no test sees a half-built
        // fixture.
        if (!comma_locale()) GTEST_SKIP() << "no de_DE.UTF-8 locale and localedef could not make one";
        category("TL", "TOOLS");
        category("HW", "HARDWARE");
        product("H1", "TL");
        product("N1", "HW");
        product("B1", "HW");
        // X9 and Z0 are used on PO lines but never get a product record; that is how the fixtures
        // stand for products deleted since.
        product("Q7", "TL");
    }
    void category(const char* code, const char* description) {
        cat_code c{};
        set_text(c.cat, code);
        set_text(c.cat_desc, description);
        categories += bytes_of(c);
        write_file(categor_dat, categories);
    }
    void product(const char* code, const char* cat) {
        inventory r{};
        set_text(r.supplier, "ACME SUPPLY");
        set_text(r.vend_code, code);
        set_text(r.category, cat);
        set_text(r.description, "ITEM");
        set_text(r.unit_measure, "EA");
        products += bytes_of(r);
        // Kept beside the file so that export_sums can find a line's category without asking the
        // program.
        product_category[code] = cat;
        write_file(invitems_dat, products);
    }
    // A stored PO, listed as printed (else new).
    void store_po(float number, int m, int d, int y, const char* vendor, const std::vector<struct line>& lines,
                  bool printed = true) {
        purchase p = posting_of(number);
        p.omon = static_cast<int16_t>(m);
        p.oday = static_cast<int16_t>(d);
        // The year is stored as given, two digits (26, 98) or four (1994), which lets the date
        // test cover both forms.
        p.oyear = static_cast<int16_t>(y);
        struct vendor v = vendor_of("62701");
        set_text(v.name, vendor);
        // The file name is the whole number of the PO: 1001 goes to purch/1001.PUR.
        write_file(("purch/" + std::to_string(static_cast<int>(number)) + ".PUR").c_str(),
                   po_file_bytes(p, v, ship_to_of(), lines));
        (printed ? printed_list : new_list) += floats({number});
        // Both lists are written each time, so both files exist even while one list is still
        // empty.
        write_file(porders_idx, printed_list);
        write_file(newpurch_idx, new_list);
    }
    // The POs of the price and deleted-product cases.
    void small_fixture() {
        // The seven lines here add up to 166 pieces and 193.50: 29.00 for PO 1001, 26.00 for 1002,
        // 65.00 for 1003 and 73.50 for 1004. Several tests spell these sums out, so a change here
        // has to be carried into their expected text. PO 1003 dates from 1998, so number order and
        // date order differ.
        store_po(1001, 1, 10, 26, "ACME SUPPLY",
                 {line_of("H1", "HAMMER", 2, 12.00f), line_of("N1", "NAILS", 100, 0.05f)});
        store_po(1002, 2, 5, 26, "BOLT CO", {line_of("B1", "BOLT", 50, 0.25f), line_of("H1", "HAMMER", 1, 13.50f)},
                 false);
        store_po(1003, 3, 1, 98, "ACME SUPPLY", {line_of("X9", "GONE", 3, 7.00f), line_of("H1", "HAMMER", 4, 11.00f)});
        store_po(1004, 3, 20, 26, "BOLT CO", {line_of("H1", "HAMMER", 6, 12.25f)});
    }
    // Many POs of random lines; PO 1005 is on both lists and counts once.
    void random_fixture() {
        // The fixed seed repeats the same draws on each run, so a failure can be reproduced.
        std::mt19937 rng(7);
        // The names include a comma, which the CSV has to quote, an ampersand, and a byte outside
        // ASCII.
        const char* vendors[] = {"ACME SUPPLY", "BOLT CO", "CRANE & SONS", "DELTA, INC",
                                 "\x8E"
                                 "RGER GMBH"};
        const char* codes[] = {"H1", "N1", "B1", "Q7", "X9", "Z0"};
        for (int n = 1000; n < 1060; ++n) {
            std::vector<struct line> lines;
            // From 0 to 8 lines, so some POs may have none and must add nothing to a group.
            for (int k = static_cast<int>(rng() % 9); k > 0; --k) {
                // Prices run from 0.00 to 1999.99 and become floats, so most have no exact binary
                // value and the line totals need careful rounding.
                const float price = static_cast<float>(rng() % 200000) / 100.0f;
                lines.push_back(line_of(codes[rng() % 6], "PART", 1 + static_cast<int>(rng() % 500), price));
            }
            const int years[] = {25, 26, 99};
            // Days stop at 28 so that each date exists in any month, and every order date is
            // readable. Numbers divisible by 3 go on the new list, the others on the printed one.
            // Year 99 falls outside the 2025 to 2026 period of the PDF test.
            store_po(static_cast<float>(n), 1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28),
                     years[rng() % 3], vendors[rng() % 5], lines, n % 3 != 0);
        }
        new_list += floats({1005});
        write_file(newpurch_idx, new_list);
    }
    // Sums per vendor, category and month from `quorvane export pos`, read as CSV here.
    std::map<std::string, std::map<std::string, group_sum>> export_sums() {
        const command_outcome e = run("export pos --format csv");
        EXPECT_EQ(e.status, 0) << e.err;
        const auto rows = csv_rows(e.out);
        // Columns are found by their heading, so the order of the export's columns does not matter
        // here.
        std::map<std::string, int> col;
        for (size_t i = 0; i < rows[0].size(); ++i) col[rows[0][i]] = static_cast<int>(i);
        std::map<std::string, std::map<std::string, group_sum>> sums;
        for (size_t r = 1; r < rows.size(); ++r) {
            const auto& row = rows[r];
            const std::string& date = row[col["order_date"]];  // MM/DD/YY
            const int yy = std::atoi(date.substr(6).c_str());
            // Two-digit years from 69 up belong to the 1900s and those below to the 2000s:
            // 03/01/98 becomes 1998-03 and 03/20/26 becomes 2026-03. The order_dates test checks
            // the same boundary in the program.
            const std::string month = std::to_string(yy < 69 ? 2000 + yy : 1900 + yy) + "-" + date.substr(0, 2);
            const std::string code = row[col["code"]];
            // A code without a product record falls under the empty key, which is how spend writes
            // that group in CSV.
            const std::string cat = product_category.count(code) ? product_category[code] : "";
            // Each exported line is added three times, once per grouping, so the three groupings
            // must share the same grand total.
            for (auto [by, key] : {std::pair{"vendor", row[col["vendor"]]}, {"category", cat}, {"month", month}}) {
                group_sum& g = sums[by][key];
                g.lines += 1;
                g.pieces += std::atol(row[col["quantity"]].c_str());
                // The export writes the shortest text of the stored float: read back, it is that float.
                g.cost += static_cast<double>(std::strtof(row[col["total"]].c_str(), nullptr));
            }
        }
        return sums;
    }

    std::string categories, products, printed_list, new_list;
    std::map<std::string, std::string> product_category;
};

// For each grouping the CSV is checked against the sums of the export, then the JSON against the
// CSV. At the end history is held against the same sums, so the three commands must agree on which
// lines exist and what they cost.
TEST_F(purchase_root, spend_agrees_with_sums_of_the_exported_lines) {
    random_fixture();
    auto sums = export_sums();
    for (const char* by : {"vendor", "category", "month"}) {
        SCOPED_TRACE(by);
        const command_outcome csv = run(std::string("spend --format csv --by ") + by);
        ASSERT_EQ(csv.status, 0) << csv.err;
        auto rows = csv_rows(csv.out);
        const size_t figures = std::string(by) == "category" ? 2 : 1;  // category has a description
        // The last row is the total, so the loop below runs from row 1 to the last but one.
        ASSERT_EQ(rows.back()[0], "Total");
        group_sum all;
        std::vector<std::string> keys;
        std::vector<double> costs;
        for (size_t r = 1; r + 1 < rows.size(); ++r) {
            const auto& row = rows[r];
            // Checked before the lookup because operator[] would add an empty group for an unknown
            // key and spoil the size comparison after the loop.
            ASSERT_TRUE(sums[by].count(row[0])) << row[0];
            const group_sum& want = sums[by][row[0]];
            EXPECT_EQ(row[figures], std::to_string(want.lines)) << row[0];
            EXPECT_EQ(row[figures + 1], std::to_string(want.pieces)) << row[0];
            EXPECT_EQ(row[figures + 2], cents(want.cost)) << row[0];
            all.lines += want.lines;
            all.pieces += want.pieces;
            all.cost += want.cost;
            keys.push_back(row[0]);
            costs.push_back(number(row[figures + 2]));
        }
        // Every key in the report was found in the export; the equal count then catches a group
        // that the report leaves out.
        EXPECT_EQ(keys.size(), sums[by].size());
        EXPECT_EQ(rows.back()[figures], std::to_string(all.lines));
        EXPECT_EQ(rows.back()[figures + 1], std::to_string(all.pieces));
        // The total is summed from unrounded costs and rounded once, so it may differ by a cent or
        // more from the sum of the rounded rows.
        EXPECT_EQ(rows.back()[figures + 2], cents(all.cost));
        // Months come in ascending order, which for YYYY-MM is also text order. Vendors and
        // categories come dearest first: read backwards the costs must not fall, and equal costs
        // are allowed in either order.
        if (std::string(by) == "month")
            EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        else
            EXPECT_TRUE(std::is_sorted(costs.rbegin(), costs.rend()));

        // JSON: the same figures.
        const command_outcome json = run(std::string("spend --format json --by ") + by);
        ASSERT_EQ(json.status, 0) << json.err;
        const auto j = nlohmann::json::parse(json.out);
        ASSERT_EQ(j["groups"].size(), keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            // The field holding the group's key is named after the grouping itself: vendor,
            // category or month.
            EXPECT_EQ(j["groups"][i][by], keys[i]);
            EXPECT_EQ(cents(j["groups"][i]["cost"].get<double>()), rows[i + 1][figures + 2]);
            EXPECT_EQ(std::to_string(j["groups"][i]["pieces"].get<long>()), rows[i + 1][figures + 1]);
        }
        EXPECT_EQ(cents(j["total"]["cost"].get<double>()), rows.back()[figures + 2]);
    }
    // history: every exported line once, oldest first, with the same line totals.
    const command_outcome h = run("history --format csv");
    ASSERT_EQ(h.status, 0) << h.err;
    auto rows = csv_rows(h.out);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"order_date", "po", "vendor", "code", "description", "unit",
                                                 "quantity", "price", "total", "category"}));
    double total = 0;
    std::vector<std::string> dates;
    for (size_t r = 1; r < rows.size(); ++r) {
        total += number(rows[r][8]);
        dates.push_back(rows[r][0]);
    }
    // Summing the vendor groups' line counts gives the number of exported lines, since each line
    // has exactly one vendor.
    EXPECT_EQ(
        static_cast<long>(rows.size() - 1), sums["vendor"].empty() ? 0 : [&] {
            long n = 0;
            for (auto& [k, g] : sums["vendor"]) n += g.lines;
            return n;
        }());
    // Dates written YYYY-MM-DD sort as text in time order, so comparing strings is enough.
    EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
    double exported = 0;
    for (auto& [k, g] : sums["vendor"]) exported += g.cost;
    // Each printed total is rounded to the cent and can be off by half a cent, so the allowed
    // difference grows with the number of rows.
    EXPECT_NEAR(total, exported, 0.005 * static_cast<double>(rows.size()));
}

TEST_F(purchase_root, a_products_prices_over_time) {
    small_fixture();
    // The code is given in lower case on purpose: it must still find H1.
    const command_outcome t = run("history --product h1");
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.out,
              "Date          PO  Vendor       Code  Description  Unit  Qty  Price  Total  Category\n"
              "1998-03-01  1003  ACME SUPPLY  H1    HAMMER       EA      4  11.00  44.00  TL\n"
              "2026-01-10  1001  ACME SUPPLY  H1    HAMMER       EA      2  12.00  24.00  TL\n"
              "2026-02-05  1002  BOLT CO      H1    HAMMER       EA      1  13.50  13.50  TL\n"
              "2026-03-20  1004  BOLT CO      H1    HAMMER       EA      6  12.25  73.50  TL\n"
              "\n"
              "Last price paid:  12.25 on 2026-03-20, PO 1004, BOLT CO\n"
              "Lowest price:     11.00 on 1998-03-01, PO 1003, ACME SUPPLY\n"
              "Highest price:    13.50 on 2026-02-05, PO 1002, BOLT CO\n"
              "Change since first purchase: +1.25 (+11.4%), from 11.00 on 1998-03-01, PO 1003, ACME SUPPLY\n");
    // The start date drops the 1998 purchase, so the first price is now 12.00 instead of 11.00.
    // The change is 12.25 - 12.00 = 0.25, and 0.25 / 12.00 = 2.08%, given as 2.1.
    const command_outcome j = run("history --product H1 --from 2026-01-01 --format json");
    ASSERT_EQ(j.status, 0) << j.err;
    const auto p = nlohmann::json::parse(j.out)["product"];
    EXPECT_EQ(p["purchases"], 3);
    EXPECT_EQ(p["first_price"], 12.0);
    EXPECT_EQ(p["last_price"], 12.25);
    EXPECT_EQ(p["last_po"], 1004);
    EXPECT_EQ(p["last_vendor"], "BOLT CO");
    EXPECT_EQ(p["lowest_price"], 12.0);
    EXPECT_EQ(p["highest_price"], 13.5);
    EXPECT_EQ(p["change"], 0.25);
    EXPECT_EQ(p["change_percent"], 2.1);
    // A vendor and a category choose lines too; a product never bought says so.
    EXPECT_EQ(split_lines(run("history --vendor 'bolt co' --category TL --format csv").out).size(), 3u);
    const command_outcome none = run("history --product NOPE");
    // Finding nothing is no failure: the status stays 0 and the message goes to standard error.
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.err, "quorvane history: no PO line matches\n");
}

// PO 1003 orders X9, which has no product record. Its 3 x 7.00 = 21.00 must still show in history
// and count in spend, in a group of its own that takes its place by cost between TL and HW.
TEST_F(purchase_root, a_deleted_product_keeps_its_line_with_no_category) {
    small_fixture();
    const command_outcome h = run("history --format csv --vendor 'ACME SUPPLY' --to 1998-12-31");
    ASSERT_EQ(h.status, 0) << h.err;
    EXPECT_EQ(h.out,
              "order_date,po,vendor,code,description,unit,quantity,price,total,category\r\n"
              "1998-03-01,1003,ACME SUPPLY,X9,GONE,EA,3,7.00,21.00,\r\n"
              "1998-03-01,1003,ACME SUPPLY,H1,HAMMER,EA,4,11.00,44.00,TL\r\n");
    const command_outcome s = run("spend --by category");
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out,
              "Category  Description   Lines  Pieces    Cost\n"
              "TL        TOOLS             4      13  155.00\n"
              "-         (no product)      1       3   21.00\n"
              "HW        HARDWARE          2     150   17.50\n"
              "Total                       7     166  193.50\n");
    // Row 2 follows the heading and TL. CSV leaves code and description empty where the table
    // prints "-" and "(no product)".
    EXPECT_EQ(csv_rows(run("spend --by category --format csv").out)[2],
              (std::vector<std::string>{"", "", "1", "3", "21.00"}));
}

// An order date as stored in the PO and the text history should show for it.
struct dated_po {
    int m, d, y;
    const char* shown;
};

TEST_F(purchase_root, order_dates_in_their_window_and_the_period) {
    // Both sides of the century boundary (68 and 69), year 0, a year stored with four digits, and
    // 30 February, which is no date and so is shown as it was stored.
    const dated_po pos[] = {{1, 1, 0, "2000-01-01"},   {12, 31, 68, "2068-12-31"},  {1, 1, 69, "1969-01-01"},
                            {6, 15, 99, "1999-06-15"}, {3, 14, 1994, "1994-03-14"}, {2, 30, 26, "2/30/26"}};
    for (size_t i = 0; i < std::size(pos); ++i)
        store_po(static_cast<float>(2000 + i), pos[i].m, pos[i].d, pos[i].y, "ACME SUPPLY",
                 {line_of("H1", "HAMMER", 1, 1.0f)});
    // Runs history and returns its date column without the heading. It uses EXPECT because a gtest
    // ASSERT cannot return from a function that has a value.
    auto dates = [&](const std::string& args) {
        const command_outcome o = run("history --format csv " + args);
        EXPECT_EQ(o.status, 0) << args << ": " << o.err;
        std::vector<std::string> d;
        for (const auto& row : csv_rows(o.out)) d.push_back(row[0]);
        d.erase(d.begin());
        return d;
    };
    // The unreadable date comes first in history, whereas spend by month puts it last.
    EXPECT_EQ(dates(""), (std::vector<std::string>{"2/30/26", "1969-01-01", "1994-03-14", "1999-06-15", "2000-01-01",
                                                   "2068-12-31"}));
    // Both ends of the window are included. A window without orders gives the heading alone and
    // still succeeds.
    const std::pair<const char*, std::vector<std::string>> windows[] = {
        {"--from 1999-06-15 --to 2000-01-01", {"1999-06-15", "2000-01-01"}},
        {"--to 1969-01-01", {"1969-01-01"}},
        {"--from 2068-12-31", {"2068-12-31"}},
        {"--from 2001-01-01 --to 2001-01-01", {}},
    };
    for (const auto& [args, want] : windows) EXPECT_EQ(dates(args), want) << args;
    const command_outcome month = run("spend --by month --format csv --from 1990-01-01");
    EXPECT_EQ(month.err, "quorvane spend: 1 PO without a readable order date left out of the period\n");
    // 1969 lies before the period, so 1994-03, 1999-06, 2000-01 and 2068-12 remain.
    EXPECT_EQ(csv_rows(month.out).size(), 6u);                                // heading, four months, total
    // Row 0 is the heading and rows 1 to 5 are the dated months, so the undated group is row 6,
    // just ahead of the total.
    EXPECT_EQ(csv_rows(run("spend --by month --format csv").out)[6][0], "");  // undated last

    const std::pair<const char*, const char*> refused[] = {
        {"history --from 2026-02-30", "--from takes a date as YYYY-MM-DD (e.g. 2026-03-31), not '2026-02-30'"},
        {"spend --to 26-01-01", "--to takes a date as YYYY-MM-DD (e.g. 2026-03-31), not '26-01-01'"},
        {"history --from 2026/01/01", "not '2026/01/01'"},
        {"spend --from 2026-03-01 --to 2026-01-01", "--from 2026-03-01 is after --to 2026-01-01"},
        {"spend --by week", "--by is vendor, category or month, not 'week'"},
        {"history --format xml", "unknown format 'xml' (table, csv or json)"},
        {"spend --bars sometimes", "--bars is auto, always or never, not 'sometimes'"},
        {"spend --paper a5 --pdf x.pdf", "--paper is a4 or letter, not 'a5'"},
    };
    // A refused argument gives status 2, a message on standard error and nothing on standard
    // output, so a script never takes a partial report for a result.
    for (const auto& [args, message] : refused) {
        const command_outcome o = run(args);
        EXPECT_EQ(o.status, 2) << args;
        EXPECT_NE(o.err.find(message), std::string::npos) << args << ": " << o.err;
        EXPECT_TRUE(o.out.empty()) << args;
    }
}

TEST_F(purchase_root, bars_in_a_terminal_scaled_to_the_widest) {
    random_fixture();
    // The CSV supplies the figures that the bars in the terminal are measured against.
    const auto rows = csv_rows(run("spend --format csv").out);
    for (unsigned short columns : {100, 72, 200}) {
        SCOPED_TRACE(columns);
        const auto lines = split_lines(in_terminal({"spend", "--root", root.string()}, columns));
        ASSERT_EQ(lines.size(), rows.size());
        const size_t width = lines.back().size();  // the Total line is as wide as the table
        // The bars get what the terminal leaves beside the table, less three columns, but at least
        // 10 and at most 60 cells. For a table 40 wide, 100 columns leave 57 cells, 72 leave 29,
        // and 200 would leave 157 and is held to 60.
        const long cells = std::clamp<long>(static_cast<long>(columns) - static_cast<long>(width) - 3, 10, 60);
        // Vendors are sorted by cost, so row 1 has the largest and sets the scale.
        const double widest = number(rows[1][3]);
        for (size_t r = 1; r + 1 < rows.size(); ++r) {
            const std::string& line = lines[r];
            // Where the table ends: `width` characters in (a vendor's name may hold a letter of two bytes).
            size_t at = 0;
            // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. The loop
            // stops right after the first byte of the last character, so the second loop steps
            // over whatever remains of it.
            for (size_t chars = 0; at < line.size() && chars < width; ++at)
                if ((static_cast<unsigned char>(line[at]) & 0xC0) != 0x80) ++chars;
            while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
            ASSERT_GE(line.size(), at + 2) << line;
            EXPECT_EQ(line.substr(at, 2), "  ");
            long eighths = 0;
            const std::string bar = line.substr(at + 2);
            // Each block character takes three bytes in UTF-8, E2 96 and one that tells its width.
            for (size_t i = 0; i < bar.size(); i += 3) {
                ASSERT_EQ(bar.compare(i, 2, "\xE2\x96"), 0) << line;
                const int c = static_cast<unsigned char>(bar[i + 2]);  // 0x88 full, 0x89..0x8F seven to one eighths
                ASSERT_TRUE(c >= 0x88 && c <= 0x8F) << line;
                ASSERT_TRUE(c == 0x88 || i + 3 == bar.size()) << "a partial block only at the end: " << line;
                // A full block counts 8; otherwise 0x89 gives 0x90 - 0x89 = 7 and 0x8F gives 1.
                eighths += c == 0x88 ? 8 : 0x90 - c;
            }
            // The length is rounded to the nearest eighth of a cell: with 57 cells, a vendor at
            // half the largest cost gets 228 eighths, or 28 full blocks and a half one.
            EXPECT_EQ(eighths, std::lround(number(rows[r][3]) / widest * static_cast<double>(cells * 8))) << line;
            if (r == 1) {
                EXPECT_EQ(eighths, cells * 8);
            }
        }
    }
    // Not a terminal, or CSV in one, or bars turned off: no blocks; forced: bars through a pipe.
    EXPECT_EQ(run("spend").out.find("\xE2\x96"), std::string::npos);
    EXPECT_EQ(in_terminal({"spend", "--format", "csv", "--root", root.string()}, 100).find("\xE2\x96"),
              std::string::npos);
    EXPECT_EQ(in_terminal({"spend", "--bars", "never", "--root", root.string()}, 100).find("\xE2\x96"),
              std::string::npos);
    EXPECT_NE(run("spend --bars always").out.find("\xE2\x96\x88"), std::string::npos);
}

// The bars of a PDF as drawn: the heights of the paths filled in the bars' colour.
std::vector<double> bar_heights(const std::string& svg) {
    std::vector<double> heights;
    // The decimals of the colour are matched loosely, as their number may vary; the group captures
    // the path's drawing commands.
    const std::regex path(R"re(<path [^>]*fill:rgb\(25%,44\.99[0-9]*%,69\.99[0-9]*%\)[^>]*d="([^"]*)")re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), path); it != std::sregex_iterator(); ++it) {
        std::vector<double> ys;
        std::string d = (*it)[1];
        std::istringstream words(d);
        std::string w;
        std::vector<std::string> all;
        while (words >> w) all.push_back(w);
        // The y coordinate stands two words after M or L: "M 10 700 L 30 700 L 30 500 L 10 500 Z"
        // gives 700, 700, 500, 500 and so a height of 200. Taking the largest less the smallest
        // works whichever way the y axis points.
        for (size_t i = 0; i + 2 < all.size(); ++i)
            if (all[i] == "M" || all[i] == "L") ys.push_back(number(all[i + 2]));
        heights.push_back(*std::max_element(ys.begin(), ys.end()) - *std::min_element(ys.begin(), ys.end()));
    }
    return heights;
}

TEST_F(purchase_root, the_pdf_report_holds_the_csv_figures_and_bars_in_proportion) {
    random_fixture();
    const auto rows = csv_rows(run("spend --format csv --from 2025-01-01 --to 2026-12-31").out);
    // The program inherits this mask, so a new file asked for as 0666 must end up as 0640. The old
    // mask is put back straight after the run so that later files are not affected.
    const mode_t before = umask(027);
    const command_outcome made =
        run("spend --from 2025-01-01 --to 2026-12-31 --pdf '" + (scratch / "spend.pdf").string() + "'");
    umask(before);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(made.out.empty());
    const std::string pdf = (scratch / "spend.pdf").string();
    struct stat st;
    ASSERT_EQ(stat(pdf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    for (const auto& e : fsys::directory_iterator(scratch))
        EXPECT_EQ(e.path().filename().string().find(".quorvane-pdf"), std::string::npos);
    EXPECT_NE(shell_output("pdfinfo '" + pdf + "'").find("Pages:           1"), std::string::npos);

    const std::string text = shell_output("pdftotext -layout '" + pdf + "' -");
    const auto lines = split_lines(text);
    for (const char* want :
         {"Spend by vendor", "Ordered 2025-01-01 to 2026-12-31", "Cost", "Vendor", "Lines", "Pieces"})
        EXPECT_NE(text.find(want), std::string::npos) << want;
    // The axis: ticks from 0 in even steps.
    std::vector<double> ticks;
    // An axis label is a line holding just spaces and digits. The text runs from the top of the
    // page down, so the highest tick comes first and 0 last.
    for (const std::string& l : lines)
        if (std::regex_match(l, std::regex(R"(\s+[0-9]+)")))
            ticks.push_back(number(l.substr(l.find_first_not_of(' '))));
    ASSERT_GE(ticks.size(), 3u) << text;
    EXPECT_EQ(ticks.back(), 0);
    EXPECT_GE(ticks.front(), number(rows[1][3]));
    // The table: each CSV row on a line of its own, figures as the CSV has them.
    for (size_t r = 1; r < rows.size(); ++r) {
        // The name is escaped so that its punctuation matches literally, and the gaps may be any
        // run of spaces, since pdftotext lays the columns out by position. The total row is looked
        // for as well.
        const std::regex row_line("\\s*" +
                                  std::regex_replace(rows[r][0], std::regex(R"([.^$|()\[\]{}*+?\\&])"), R"(\$&)") +
                                  "\\s+" + rows[r][1] + "\\s+" + rows[r][2] + "\\s+" +
                                  std::regex_replace(rows[r][3], std::regex("\\."), "\\.") + "\\s*");
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& l) { return std::regex_match(l, row_line); }))
            << "no line for " << rows[r][0] << " " << rows[r][3] << " in\n"
            << text;
    }
    // The bars: one a group, their heights in proportion to the costs.
    const std::vector<double> heights = bar_heights(shell_output("pdftocairo -svg '" + pdf + "' -"));
    // The heading and the total have no bar.
    ASSERT_EQ(heights.size(), rows.size() - 2);
    // Dividing by the first bar cancels the scale of the page, so the ratios can be compared with
    // those of the costs directly.
    for (size_t i = 0; i < heights.size(); ++i)
        EXPECT_NEAR(heights[i] / heights[0], number(rows[i + 1][3]) / number(rows[1][3]), 1e-4) << rows[i + 1][0];

    // Letter paper, and a report by month.
    ASSERT_EQ(run("spend --by month --paper letter --pdf '" + pdf + "'").status, 0);
    EXPECT_NE(shell_output("pdfinfo '" + pdf + "'").find("612 x 792"), std::string::npos);
    EXPECT_NE(shell_output("pdftotext -layout '" + pdf + "' -").find("Spend by month"), std::string::npos);
}

// What a directory holds but the program's temporary files: a PDF interrupted leaves none.
std::vector<std::string> temporaries(const fsys::path& dir) {
    // Collects bare file names, not paths, that begin with the prefix: rfind from position 0 can
    // match nowhere but at the start.
    std::vector<std::string> found;
    for (const auto& e : fsys::directory_iterator(dir))
        if (e.path().filename().string().rfind(".quorvane-pdf-", 0) == 0) found.push_back(e.path().filename());
    return found;
}

// Tries three ways of going wrong: a rename that fails, a stop just before it, and a signal at
// many moments. Each time the target must hold either the marker text OLD or a complete PDF.
TEST_F(purchase_root, an_interrupted_report_leaves_the_old_file_or_the_whole_new_one) {
    random_fixture();
    const fsys::path pdf = scratch / "spend.pdf";
    spill(pdf, "OLD");
    const std::string args = "spend --by category --pdf '" + pdf.string() + "'";
    // The rename fails: said, the old file kept, the temporary file gone.
    setenv("QV_FAULT_RENAME", "1", 1);
    const command_outcome refused = run(args);
    unsetenv("QV_FAULT_RENAME");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("quorvane spend: cannot write " + pdf.string()), std::string::npos) << refused.err;
    EXPECT_EQ(slurp(pdf), "OLD");
    EXPECT_TRUE(temporaries(scratch).empty());
    // Ended abruptly once the PDF is written but not named: the old file is whole.
    setenv("QV_FAULT_STOP", "pdf.written", 1);
    EXPECT_EQ(run(args).status, 99);
    unsetenv("QV_FAULT_STOP");
    EXPECT_EQ(slurp(pdf), "OLD");
    // An abrupt stop gives the program no chance to clean up, so a temporary file may remain here.
    // It is removed so that the checks in the loop below start from a directory without any.
    for (const std::string& t : temporaries(scratch)) fsys::remove(scratch / t);
    // A signal at any moment of a run (timed once whole): the old file or the whole new one,
    // and no temporary file.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run(args).status, 0);
    const long whole_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    // Steps of about a twentieth of a whole run, going a quarter beyond its end, give some 25
    // moments from before the program starts to after it is done. The + 1 keeps the step above
    // zero.
    for (long delay_us = 0; delay_us < whole_us * 5 / 4; delay_us += whole_us / 20 + 1) {
        spill(pdf, "OLD");
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("LC_ALL", "de_DE.UTF-8", 1);
            freopen("/dev/null", "w", stderr);
            execl(QV_BINARY, QV_BINARY, "spend", "--by", "category", "--pdf", pdf.c_str(), "--root", root.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        usleep(static_cast<useconds_t>(delay_us));
        // The program may already have ended, but until waitpid collects it the process number is
        // still its own, so the signal cannot hit another process.
        kill(pid, SIGTERM);
        int status;
        // The file is read after the program is gone, so it can no longer change. Either way of
        // ending is accepted, so the status is not checked.
        waitpid(pid, &status, 0);
        const std::string now = slurp(pdf);
        // Anything other than the marker has to be complete: a PDF header at the start and the end
        // mark within the last 8 bytes.
        if (now != "OLD") {
            EXPECT_EQ(now.rfind("%PDF-", 0), 0u) << delay_us;
            EXPECT_NE(now.find("%%EOF", now.size() - 8), std::string::npos) << delay_us;
        }
        const auto left = temporaries(scratch);
        EXPECT_TRUE(left.empty()) << "after " << delay_us << " us";
        // Cleared so that one leftover is reported for its own delay and not again for each later
        // one.
        for (const std::string& t : left) fsys::remove(scratch / t);
    }
}

TEST_F(purchase_root, a_missing_or_torn_po_is_named_and_the_rest_counted_without_changing_a_file) {
    small_fixture();
    // Puts number 1099 on the printed list without storing a file for it.
    printed_list += floats({1099});
    write_file(porders_idx, printed_list);
    std::string torn = file_bytes("purch/1004.PUR");
    // Extra bytes after the last whole line make the file end inside a line. That line is not
    // counted, while HAMMER before it is.
    write_file("purch/1004.PUR", torn + "PARTIAL");
    // Taken after the damage is done and compared after both commands, so a command that repaired
    // or rewrote a file would be caught.
    const auto files = tree_bytes(root);
    const command_outcome s = run("spend --format csv");
    // The status is 1 although the figures are still printed, so a caller can tell that they rest
    // on incomplete data.
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(s.err.find("PO 1099 is listed but"), std::string::npos) << s.err;
    EXPECT_NE(s.err.find("PO 1004: "), std::string::npos) << s.err;
    EXPECT_NE(s.err.find("ends inside a line; its whole lines are counted"), std::string::npos) << s.err;
    // The same totals as the undamaged fixture, since no whole line was lost.
    EXPECT_EQ(csv_rows(s.out).back(), (std::vector<std::string>{"Total", "7", "166", "193.50"}));
    const command_outcome h = run("history --format json");
    EXPECT_EQ(h.status, 1);
    EXPECT_EQ(nlohmann::json::parse(h.out)["lines"].size(), 7u);
    EXPECT_EQ(tree_bytes(root), files);
}

}  // namespace
}  // namespace qv
