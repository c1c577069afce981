// Printing POs: the printed form byte for byte (written out here from the form's layout),
// printing all new POs and what it records, reprinting a range, and the refusals.
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "output/po_print.h"
#include "store/fault.h"
#include "store/globals.h"
#include "store/po_files.h"
#include "store/print_commit.h"
#include "store/settings.h"
#include "tests/po_fixture.h"

namespace qv {
namespace {

using namespace test;

// Tests of print_po that queue keys and screen checks first, then let run_screen play them back,
// so a check sees the screen as it stands when the program asks for its next key. What counts
// afterwards is the bytes left on disk: the spool file LPT1.PRN, the list of new numbers
// newpurch.idx and the list of printed ones porders.idx. The expected form is assembled from small
// text builders, heading, then items, then totals, with `continued` between pages. Tests that must
// end the process run in a forked child, and the parent then inspects the files it left.
const std::string crlf = "\r\n";

// No file of this process grows past `bytes` from now on (for a forked child).
void limit_file_size(size_t bytes) {
    rlimit limit{};
    // The limit holds for the whole process and is not lifted here, so a call in the test process
    // itself would also cut short the files that later tests write.
    limit.rlim_cur = bytes;
    limit.rlim_max = RLIM_INFINITY;
    setrlimit(RLIMIT_FSIZE, &limit);
}

std::string blanks(size_t n) { return std::string(n, ' '); }
// The text must not be longer than the width: the subtraction is unsigned and would wrap to a huge
// count. pad("EA", 6) gives EA and four blanks.
std::string pad(const std::string& text, size_t width) { return text + blanks(width - text.size()); }

// The heading block of the sample PO (tests/po_fixture.h) for one page.
std::string heading(int page, const std::string& vendor_zip) {
    // Date, number, names and addresses are fixed because store_po puts the same header in each
    // file it writes; just the page number and the vendor zip differ between cases.
    std::string h = crlf;
    h += blanks(64) + "3/14/1994" + crlf;
    h += blanks(64) + "1000" + crlf;
    h += blanks(64) + std::to_string(page) + crlf;
    h += blanks(64) + "J SMITH" + crlf;
    // The first line end closes the date line and the seven after it leave seven empty lines above
    // the addresses.
    h += blanks(64) + "4/1/1994" + crlf + crlf + crlf + crlf + crlf + crlf + crlf + crlf;
    // The vendor name starts after 54 characters (5 + 20 + 29), but the vendor lines below it
    // start after 55. Lining them up here would break the byte comparison.
    h += blanks(5) + pad("WAREHOUSE 2", 20) + blanks(29) + "ACME SUPPLY" + crlf;
    h += blanks(5) + pad("400 DOCK RD", 30) + blanks(20) + "12 MAIN ST" + crlf;
    // The state takes three characters, right aligned. The ship-to zip is padded to 11 without a
    // dash, while the vendor zip comes from the caller with its dash, as in "62701-" or
    // "62701-1234".
    h += blanks(5) + pad("PEORIA", 20) + " " + " IL" + "  " + pad("61602", 11) + blanks(13) + pad("SPRINGFIELD", 20) +
         " " + " IL" + "  " + vendor_zip + crlf;
    h += blanks(55) + "Telephone (217) 555-0123" + crlf;
    h += blanks(55) + "Facsimile (217) 555-0199" + crlf;
    h += crlf;
    h += blanks(5) + "LEAVE AT DOCK B" + crlf + crlf + crlf + crlf;
    return h;
}

// Code, description and unit are padded here, but the numbers must arrive already right aligned:
// quantity in 3 characters, price in 7, total in 9.
std::string item(const std::string& code, const std::string& description, const std::string& quantity,
                 const std::string& price, const std::string& total) {
    return " " + pad(code, 16) + "   " + pad(description, 35) + "   " + pad("EA", 6) + "   " + quantity + "   $" +
           price + "  $" + total + crlf;
}

// Item k of numbered_lines: quantity k at 1.00.
std::string numbered_item(int k) {
    std::string n = std::to_string(k);
    // At a price of 1.00 the line total equals the quantity. For k = 12 the quantity is one blank
    // and "12", the total four blanks and "12.00". A k above 999 would not fit the quantity width.
    std::string total = n + ".00";
    return item("P" + n, "PART " + n, blanks(3 - n.size()) + n, "   1.00", blanks(9 - total.size()) + total);
}

// The form feed at the end closes the PO's last page, so the next PO's heading follows with no
// separator of its own.
std::string totals(const std::string& cost, int items, int pieces) {
    return crlf + crlf + crlf + "\t\t\t\t\t\t\t TOTAL COST OF THIS ORDER: $" + cost + crlf +
           "\t\t\t\t\t\t    DIFFERENT ITEMS ON THIS ORDER: " + std::to_string(items) + crlf +
           "\t\t\t\t\t\t     TOTAL PIECE COUNT THIS ORDER: " + std::to_string(pieces) + "\f";
}

// Ends in a form feed as totals() does, which is why a heading with the next page number must come
// right after it.
const std::string continued = crlf + crlf + "\t\t\t\t\t\t   ** ORDER CONTINUED TO NEXT PAGE **\f";

// 3 at 2.50 and 2 at 1.25 make 7.50 + 2.50 = 10.00, with 2 items and 5 pieces: the figures
// two_line_form passes to totals().
const std::vector<struct line> two_lines = {line_of("A100", "WIDGET", 3, 2.50f),
                                            line_of("B200", "GASKET SET", 2, 1.25f)};

std::string two_line_form(const std::string& zip) {
    return heading(1, zip) + item("A100", "WIDGET", "  3", "   2.50", "     7.50") +
           item("B200", "GASKET SET", "  2", "   1.25", "     2.50") + totals("10.00", 2, 5);
}

class po_print : public data_root {
  protected:
    void SetUp() override {
        data_root::SetUp();
        // With port 0 print_po refuses both choices, so the tests start from port 1, whose output
        // lands in LPT1.PRN.
        set_port(1);
    }
    void set_port(int16_t port) {
        // The setting is the two raw bytes of the number in host byte order, not text. The restart
        // after it makes the program take up the new port.
        write_file("data/printer.cfg", std::string(reinterpret_cast<const char*>(&port), 2));
        restart();
    }
    void store_po(float number, const std::vector<struct line>& lines, const char* zip = "62701") {
        // Just the file name carries the number asked for. PO 1001 still prints 1000 in its
        // heading, so two POs in one spool file can be told apart by their lines but not by their
        // number.
        std::string name = "purch/" + std::to_string(static_cast<int>(number)) + ".PUR";
        purchase p = posting_of(1000);  // every PO carries 1000 inside, so one heading fits all
        write_file(name.c_str(), po_file_bytes(p, vendor_of(zip), ship_to_of(), lines));
    }
    void printed(std::initializer_list<float> numbers) {
        write_file("porders.idx", floats(numbers));
        restart();
    }
    static void expect_box(const std::string& message) {
        // The message is captured by copy because the check runs later, inside run_screen, when
        // the caller's temporary string is gone.
        at_key([message] {
            EXPECT_NE(row_text(15).find(" . . " + message + " . ."), std::string::npos) << screen_dump();
        });
        type(" ");
    }
    // Choice 1 with the numbers listed as new.
    void print_new(const std::string& listed) {
        // No restart follows this write, so the tests count on choice 1 reading the list at the
        // time it runs.
        write_file("newpurch.idx", listed);
        type("1");
        expect_box("The Purchase Orders Have Been Printed");
        ASSERT_TRUE(run_screen([] { print_po(); }, ""));
        // The status is back at 0 when the screen ends. The failing targets below expect 0 as
        // well, so this does not tell a good run from a failed one; the box and the files do.
        EXPECT_EQ(PRINTER_STATUS, 0);
    }
    // Choice 2 with the keys of the two number fields.
    void reprint(const std::string& keys) {
        // The keys hold both numbers, each ended by ENTER, as in "1001\r1005\r". They must be
        // queued after the choice and before the box check, because the queue plays in order.
        type("2");
        type(keys);
        expect_box("The Purchase Orders Have Been Printed");
        ASSERT_TRUE(run_screen([] { print_po(); }, ""));
        EXPECT_EQ(PRINTER_STATUS, 0);
    }
};

TEST_F(po_print, the_printed_form) {
    // A page takes 25 items. Once the 25th is printed the form goes on to page 2 even if no item
    // is left, so the 25-line PO has a second page with just the heading and totals, and the
    // 26-line PO puts its last item there.
    std::string form25 = heading(1, "62701-");
    for (int k = 1; k <= 25; ++k) form25 += numbered_item(k);
    form25 += continued + heading(2, "62701-");
    struct form_case {
        const char* name;
        std::vector<struct line> lines;
        const char* zip;
        std::string expected;
    };
    // The sums follow from quantity k at 1.00: 25 lines give 25 * 26 / 2 = 325 and 26 lines give
    // 351, as cost and as piece count alike.
    const form_case cases[] = {
        {"two lines, zip of 5", two_lines, "62701", two_line_form("62701-")},
        {"two lines, zip of 9", two_lines, "627011234", two_line_form("62701-1234")},
        {"no lines", {}, "62701", heading(1, "62701-") + totals("0.00", 0, 0)},
        {"25 lines", numbered_lines(25), "62701", form25 + totals("325.00", 25, 325)},
        {"26 lines", numbered_lines(26), "62701", form25 + numbered_item(26) + totals("351.00", 26, 351)},
    };
    for (const auto& c : cases) {
        // Removed before each case so that the file holds this case's form and nothing from the
        // one before.
        std::filesystem::remove(path("LPT1.PRN"));
        store_po(1000, c.lines, c.zip);
        print_new(floats({1000}));
        std::string got = file_bytes("LPT1.PRN");
        EXPECT_EQ(got, c.expected) << c.name;
        if (got != c.expected) {
            // The forms differ mostly in blanks and control characters, which are hard to compare
            // by eye, so the offset is reported too. If one text is the start of the other, the
            // offset is the length of the shorter.
            size_t at = 0;
            while (at < got.size() && at < c.expected.size() && got[at] == c.expected[at]) ++at;
            ADD_FAILURE() << c.name << ": first difference at byte " << at;
        }
    }
    EXPECT_EQ(float{po[0].pnum}, 1000.0f);  // the header of the last PO printed
}

TEST_F(po_print, short_po_file_prints_blanks_not_the_po_before) {
    store_po(1000, two_lines);
    // The file breaks off 20 bytes into its first record. The expected heading shows nothing of
    // those bytes: a record that is cut short counts as blank as a whole.
    write_file("purch/1001.PUR", bytes_of(posting_of(1000)).substr(0, 20));
    print_new(floats({1000, 1001}));
    // Same layout as heading() with each field blank. The page number stays, since it is counted
    // while printing and not read from the file.
    std::string blank_heading = crlf + blanks(64) + crlf + blanks(64) + crlf + blanks(64) + "1" + crlf + blanks(64) +
                                crlf + blanks(64) + crlf + crlf + crlf + crlf + crlf + crlf + crlf + crlf;
    blank_heading += blanks(5 + 20 + 29) + crlf + blanks(5 + 30 + 20) + crlf;
    // Widths are added in the order heading() uses them, 81 blanks up to the vendor zip. The zip
    // is then five blanks, and its dash is part of the form.
    blank_heading += blanks(5 + 20 + 1 + 3 + 2 + 11 + 13 + 20 + 1 + 3 + 2) + "     -" + crlf;
    blank_heading += blanks(55) + "Telephone (   )    -    " + crlf + blanks(55) + "Facsimile (   )    -    " + crlf;
    blank_heading += crlf + blanks(5) + crlf + crlf + crlf + crlf;
    // The full PO is printed first on purpose: if its data stayed in memory, it would show up in
    // the second form.
    EXPECT_EQ(file_bytes("LPT1.PRN"), two_line_form("62701-") + blank_heading + totals("0.00", 0, 0));
}

TEST_F(po_print, all_new_orders_are_printed_and_recorded) {
    store_po(1000, two_lines);
    store_po(1001, {});
    // Two numbers are already on record, so the check below shows that new ones are added behind
    // them and do not replace them.
    printed({998, 999});
    // 1002 has no PO file: nothing printed for it, but it counts as printed.
    print_new(floats({1000, 1001, 1002}));
    // The second PO starts again at page 1.
    EXPECT_EQ(file_bytes("LPT1.PRN"), two_line_form("62701-") + heading(1, "62701-") + totals("0.00", 0, 0));
    EXPECT_EQ(file_bytes("porders.idx"), floats({998, 999, 1000, 1001, 1002}));
    EXPECT_EQ(file_bytes("newpurch.idx"), "");
}

TEST_F(po_print, nothing_new_to_print) {
    // Empty, and never created (a fresh installation).
    for (bool exists : {true, false}) {
        std::filesystem::remove(path("newpurch.idx"));
        if (exists) write_file("newpurch.idx", "");
        type("1");
        // An empty run ends with the same message as a real one.
        expect_box("The Purchase Orders Have Been Printed");
        ASSERT_TRUE(run_screen([] { print_po(); }, ""));
        // The printer is opened before it is known whether there is anything to print, so an empty
        // spool file is left behind.
        EXPECT_TRUE(std::filesystem::exists(path("LPT1.PRN"))) << exists;
        EXPECT_EQ(file_bytes("LPT1.PRN"), "");
        EXPECT_EQ(file_bytes("newpurch.idx"), "");
        EXPECT_EQ(file_bytes("porders.idx"), "");
    }
}

TEST_F(po_print, no_printer_port_or_no_selection) {
    set_port(0);
    write_file("newpurch.idx", floats({1000}));
    store_po(1000, two_lines);
    for (const char* choice : {"1", "2"}) {
        // A key that is no choice is passed over, and the choice after it still works.
        type("x");
        type(choice);
        at_key([] {
            EXPECT_EQ(text_at(21, 7, 37), ".  .  .  .  PRINTER ERROR  .  .  .  .");
            EXPECT_EQ(text_at(21, 12, 38), "You Must First Select A Valid LPT Port");
            EXPECT_EQ(text_at(25, 13, 31), "Please Reconfigure Your Printer");
            EXPECT_EQ(fg_at(21, 7), 14);
            EXPECT_EQ(text_at(27, 23, 25), "PRESS ANY KEY TO CONTINUE");
        });
        ASSERT_TRUE(run_screen([] { print_po(); }, " "));
    }
    // Port 0 is still set here, yet ESC gives its own message: the port is checked once a choice
    // has been made, not on entry.
    type(esc);
    expect_box("No Purchase Orders Selected For Printing");
    ASSERT_TRUE(run_screen([] { print_po(); }, ""));
    // Neither a refused choice nor ESC opens the printer or touches the two lists.
    EXPECT_FALSE(std::filesystem::exists(path("LPT1.PRN")));
    EXPECT_EQ(file_bytes("newpurch.idx"), floats({1000}));
    EXPECT_EQ(file_bytes("porders.idx"), "");
}

TEST_F(po_print, screen_and_range_fields) {
    printed({1001, 1002, 1003, 1004, 1005});
    type("2");
    at_key([] {
        EXPECT_EQ(row_text(1).substr(28), "PRINT PURCHASE ORDERS");
        EXPECT_EQ(text_at(27, 5, 25), "Make A Printing Selection");
        EXPECT_EQ(fg_at(27, 5), 9);
        EXPECT_EQ(text_at(19, 9, 44), "1.  Print All New, Unprinted Purchase Orders");
        EXPECT_EQ(text_at(19, 10, 45), "2.  Reprint Range Of Existing Purchase Orders");
        EXPECT_EQ(fg_at(19, 10), 14);
        EXPECT_EQ(text_at(55, 24, 3), "ESC");
        EXPECT_EQ(fg_at(55, 24), 4);
        EXPECT_EQ(text_at(58, 24, 23), "  Exit To Main Menu    ");
        EXPECT_EQ(text_at(24, 12, 25), "Starting Purchase Order #");
        EXPECT_EQ(text_at(26, 13, 23), "Ending Purchase Order #");
        EXPECT_EQ(text_at(33, 16, 14), "LOOK-UP WINDOW");
        EXPECT_EQ(bg_at(50, 12), 1);
        EXPECT_EQ(bg_at(55, 13), 1);
        // `field` counts the number fields still to fill: 2 at the starting number, 1 at the
        // ending number and 0 once both are accepted.
        EXPECT_EQ(field, 2);
    });
    type("~");
    at_key([] {
        // The window fills downwards, four rows to a column (17 to 20) and seven characters
        // across, so 1005 opens the second column beside 1001.
        EXPECT_EQ(row_text(17), "1001   1005");
        EXPECT_EQ(row_text(20), "1004");
        EXPECT_EQ(video.cursor_y, 12);  // no wait after a partly filled page
    });
    // 999 lies below the printed range and 1006 above it. Both are refused and the same field is
    // asked again.
    type("999\r");
    expect_box("Purchase Order Does NOT Exist");
    type("1006\r");
    expect_box("Purchase Order Does NOT Exist");
    type("1003\r");
    at_key([] { EXPECT_EQ(field, 1); });
    type("1001\r");
    // With 1003 as the start, 1001 is a printed number but lies below it, so it gets the message
    // about order and not the one about existence.
    expect_box("Ending PO Must Be Greater Than Starting PO");
    type("1006\r");
    expect_box("Purchase Order Does NOT Exist");
    type(esc);
    // ESC within the range fields has a different message from ESC at the menu.
    expect_box("No Purchase Orders Will Be Printed");
    ASSERT_TRUE(run_screen([] { print_po(); }, ""));
    EXPECT_FALSE(std::filesystem::exists(path("LPT1.PRN")));
}

TEST_F(po_print, reprinting_a_range) {
    // 1003 is on the printed list below but gets no file, which makes the gap in the first range.
    for (float n : {1001, 1002, 1004, 1005}) store_po(n, two_lines);
    printed({1001, 1002, 1003, 1004, 1005});
    write_file("newpurch.idx", floats({1006}));
    struct range_case {
        const char* keys;
        int copies;
    };
    // In the last case 1004 is refused, the space closes the box, ENTER is pressed on the empty
    // ending field, and 1005 then completes the range 1005 to 1005: one copy.
    const range_case cases[] = {
        {"1001\r1005\r", 4},           // the gap at 1003 prints nothing
        {"1004\r1004\r", 1},           // start = end: that PO alone
        {"1005\r1004\r \r1005\r", 1},  // an end below the start is refused, the start stays
    };
    for (const auto& c : cases) {
        std::filesystem::remove(path("LPT1.PRN"));
        reprint(c.keys);
        std::string expected;
        for (int i = 0; i < c.copies; ++i) expected += two_line_form("62701-");
        EXPECT_EQ(file_bytes("LPT1.PRN"), expected) << c.keys;
        EXPECT_EQ(field, 0);
    }
    // A reprint records nothing: the printed list does not grow, and 1006, still new, is neither
    // printed nor taken off its list.
    EXPECT_EQ(file_bytes("porders.idx"), floats({1001, 1002, 1003, 1004, 1005}));
    EXPECT_EQ(file_bytes("newpurch.idx"), floats({1006}));
}

// Every way the printer can fail records nothing: the POs stay new, PORDERS.IDX as it was,
// and the run ends saying so.
TEST_F(po_print, printer_targets_that_fail) {
    store_po(1000, two_lines);
    struct failing_target {
        const char* kind;
        std::string target;
        const char* shown;
    };
    // Two targets fail on opening, the others not before closing, when the output has to be
    // written out and a command's result is known. `true` ends with status 0, so its exit status
    // alone would not show the failure.
    const failing_target cases[] = {
        {"cannot be opened", path("no-dir/lpt1").string(), "Error Opening  -->  LPT1"},
        {"cannot be started", "|no-such-command-for-quorvane", "Error Opening  -->  LPT1"},
        {"exits with a failure", "|false", "Error Closing  -->  LPT1"},
        {"closes its input", "|true", "Error Closing  -->  LPT1"},
        {"full disk", "/dev/full", "Error Closing  -->  LPT1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Set in memory, not through a file. It has to outlast the restart inside printed(), which
        // runs before each choice.
        app_settings.lpt[1] = c.target;
        for (const char* choice : {"1", "2"}) {
            // 1000 is put on both lists so that either choice has something to print: choice 1
            // takes it as new, choice 2 accepts it as a range.
            write_file("newpurch.idx", floats({1000}));
            printed({1000});
            type(choice);
            if (choice[0] == '2') type("1000\r1000\r");
            at_key([&c] {
                EXPECT_EQ(row_text(1), c.shown);
                EXPECT_NE(row_text(15).find(" . . The Purchase Orders Were NOT Printed . ."), std::string::npos);
            });
            ASSERT_TRUE(run_screen([] { print_po(); }, " "));
            EXPECT_EQ(file_bytes("newpurch.idx"), floats({1000}));
            EXPECT_EQ(file_bytes("porders.idx"), floats({1000}));
            EXPECT_EQ(PRINTER_STATUS, 0);
            EXPECT_FALSE(std::filesystem::exists(path(print_commit_dat)));
        }
    }

    // A spool file that cannot grow (a file-size limit), in a child that reports by its status.
    write_file("porders.idx", "");
    write_file("newpurch.idx", floats({1000}));
    restart();
    app_settings.lpt[1] = path("limited.prn").string();
    // Failed expectations inside the child would not reach the parent, so the three conditions are
    // folded into status 7. The limit of 100 bytes is passed within the first lines of the
    // heading.
    EXPECT_EXIT(
        {
            limit_file_size(100);
            type("1");
            bool told = false;
            at_key([&told] { told = row_text(1) == "Error Closing  -->  LPT1"; });
            run_screen([] { print_po(); }, " ");
            std::_Exit(told && file_bytes("newpurch.idx") == floats({1000}) && file_bytes("porders.idx").empty() ? 7
                                                                                                                 : 1);
        },
        ::testing::ExitedWithCode(7), "");

    // A command that works receives the form.
    app_settings.lpt[1] = "|tee " + path("piped.prn").string();
    printed({1000});
    reprint("1000\r1000\r");
    EXPECT_EQ(file_bytes("piped.prn"), two_line_form("62701-"));
}

// Choice 1 stopped at each step of its commit, then a start-up: before the record is in place
// the POs are still new, from then on printed; never both, and listed once.
TEST_F(po_print, a_run_stopped_in_its_commit_is_printed_once_or_still_new) {
    struct stop_case {
        const char* step;
        int occurrence;
        bool committed;
    };
    // The replace steps occur twice in a run, and `occurrence` picks which one to stop at. The
    // first rename is the turning point: stopped just before it, 1000 and 1001 are still new;
    // stopped at it or later, the next start-up must finish the job.
    const stop_case cases[] = {
        {"replace.new_written", 1, false}, {"replace.renamed", 1, true},     {"print.committed", 1, true},
        {"print.recorded", 1, true},       {"replace.new_written", 2, true}, {"replace.renamed", 2, true},
        {"print.emptied", 1, true},
    };
    store_po(1000, two_lines);
    store_po(1001, {});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " #" + std::to_string(c.occurrence));
        write_file("newpurch.idx", floats({1000, 1001}));
        printed({998});
        // The child is stopped in mid-run and the parent goes on with the files it left. If the
        // step is not reached, the child exits with 0 instead and the case fails.
        EXPECT_EXIT(
            {
                fault::stop_at(c.step, c.occurrence);
                run_screen([] { print_po(); }, "1 ");
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(fault::fault_stop_status), "");
        fault::clear();
        // Stands for the next start of the program, which completes or drops the interrupted
        // commit. The checks below depend on it having run.
        restart();
        EXPECT_FALSE(std::filesystem::exists(path(print_commit_dat)));
        EXPECT_EQ(file_bytes("porders.idx"), c.committed ? floats({998, 1000, 1001}) : floats({998}));
        EXPECT_EQ(file_bytes("newpurch.idx"), c.committed ? "" : floats({1000, 1001}));
        // The next run prints what is still new, and nothing twice.
        print_new(file_bytes("newpurch.idx"));
        EXPECT_EQ(file_bytes("porders.idx"), floats({998, 1000, 1001}));
    }
}

// A directory where NEWPURCH.IDX belongs: the run ends on it before a word of success.
TEST_F(po_print, an_unreadable_new_list_is_never_reported_printed) {
    std::filesystem::create_directory(path("newpurch.idx"));
    // The pattern is matched against what the child writes to standard error, and status 5 is the
    // exit on the open error. The box with the success message is not reached.
    EXPECT_EXIT(run_screen([] { print_po(); }, "1 "), ::testing::ExitedWithCode(5),
                "^Error Opening  -->  NEWPURCH.IDX$");
    EXPECT_EQ(file_bytes("porders.idx"), "");
    EXPECT_FALSE(std::filesystem::exists(path(print_commit_dat)));
}

TEST(po_print_amounts, money_text_is_what_printf_gives) {
    // Many of these have no exact float. 2.675f is stored slightly below 2.675 and must give 2.67,
    // so rounding has to follow the stored value and not the decimal one written here.
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 0.005f,
                                 0.015f,
                                 2.675f,
                                 1.005f,
                                 -0.001f,
                                 -7.5f,
                                 99999.99f,
                                 123456.785f,
                                 1e15f,
                                 1e17f,
                                 3e38f,
                                 std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::denorm_min()};
    // Eighths are exact in binary, so 0.125 is a true tie: glibc rounds it to the even digit,
    // 0.12, and 0.375 to 0.38. Adding half a cent and cutting off would give 0.13.
    for (int k = -400; k <= 400; ++k) values.push_back(k / 8.0f);  // exact halves of a cent and more
    // A fixed seed makes the sequence the same on each run, so a failure can be repeated.
    std::mt19937 bits(12345);
    for (int i = 0; i < 200000; ++i) {
        uint32_t b = bits();
        float f;
        std::memcpy(&f, &b, sizeof f);
        // Random bit patterns also give NaN, infinities and huge values. They are left out here,
        // and the list above covers them by hand.
        if (std::isfinite(f) && std::fabs(f) < 1e9f) values.push_back(f);
        // Whole cents from 0.00 to 99999.99, the kind of amount a PO carries.
        values.push_back(static_cast<float>(bits() % 10000000) / 100.0f);
    }
    for (float v : values) {
        // 3e38 has 39 digits before the point; with ".00" and the closing zero that makes 43
        // bytes, which fits both buffers.
        char want[64], got[48];
        std::snprintf(want, sizeof want, "%.2f", v);
        // ASSERT stops at the first mismatch instead of reporting thousands, and hexfloat shows
        // the exact value that failed.
        ASSERT_STREQ(money_text(v, got), want) << std::hexfloat << v;
    }
}

}  // namespace
}  // namespace qv
