// Purchase-order generation: the screen and its preconditions, the POs and their files, the
// ship-to entry, and generation cut short at every step of its commit.
#include "ordering/gen_purch.h"

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "store/fatal.h"
#include "store/fault.h"
#include "store/globals.h"
#include "store/po_commit.h"
#include "tests/ordering_fixtures.h"

namespace qv::test {
namespace {

using ::testing::ExitedWithCode;

std::string floats(std::initializer_list<float> values) {
    std::string out;
    for (float v : values) out.append(reinterpret_cast<const char*>(&v), sizeof v);
    return out;
}

line make_line(const inventory& p, int q) {
    line l{};
    std::strcpy(l.vend_c, p.vend_code);
    std::strcpy(l.i_des, p.description);
    std::strcpy(l.u_m, p.unit_measure);
    l.q = static_cast<int16_t>(q);
    l.pr = p.price;
    l.t_l = static_cast<float>(static_cast<double>(q) * p.price);
    return l;
}

class gen_purch_screen : public data_root {
  protected:
    void SetUp() override {
        data_root::SetUp();
        write_file("data/vendor.dat", bytes_of(alpha) + bytes_of(bravo) + bytes_of(charlie));
        write_file("data/invitems.dat", bytes_of_all(std::vector<inventory>{b1, a1, x1, b2, b3}));
        write_file("data/shipaddr.dat", bytes_of(dock) + bytes_of(yard) + bytes_of(long_name));
        write_file("data/postart.dat", floats({1000}));
        write_file("newpurch.idx", floats({999}));
        write_file("data/orderitm.dat", pending_bytes);
        reopen();
    }
    void TearDown() override {
        fault::clear();
        noted_messages().clear();
        data_root::TearDown();
    }
    // A restart, then the posting data entered again.
    void reopen() {
        restart();
        std::strcpy(po[0].originate, "BOB");
        po[0].omon = 6;
        po[0].oday = 15;
        po[0].oyear = 93;
        po[0].smon = 7;
        po[0].sday = 1;
        po[0].syear = 93;
    }
    std::string po_header(float number) const {
        purchase p = po[0];
        p.pnum = number;
        return bytes_of(p);
    }
    std::string alpha_po() const {
        return po_header(1000) + bytes_of(alpha) + bytes_of(dock) + bytes_of(make_line(a1, 3));
    }
    std::string bravo_po() const {
        return po_header(1001) + bytes_of(bravo) + bytes_of(yard) + bytes_of(make_line(b1, 2)) +
               bytes_of(make_line(b2, 0)) + bytes_of(make_line(b3, 1));
    }
    // The whole generation for the fixture: a ship-to name per PO, then the closing message.
    static void generate() {
        type_noting("dock\rYARD\rx");
        gen_purch();
    }
    void expect_untouched() {
        EXPECT_EQ(file_bytes("data/orderitm.dat"), pending_bytes);
        EXPECT_EQ(entered_items, 6);
        EXPECT_EQ(file_bytes("newpurch.idx"), floats({999}));
        EXPECT_EQ(file_bytes("data/postart.dat"), floats({1000}));
        EXPECT_EQ(current_po, 1000);
        EXPECT_FALSE(std::filesystem::exists(path(po_commit_dat)));
    }
    void expect_generated() {
        EXPECT_EQ(file_bytes("purch/1000.PUR"), alpha_po());
        EXPECT_EQ(file_bytes("purch/1001.PUR"), bravo_po());
        EXPECT_EQ(file_bytes("newpurch.idx"), floats({999, 1000, 1001}));
        EXPECT_EQ(file_bytes("data/postart.dat"), floats({1002}));
        EXPECT_EQ(current_po, 1002);
        EXPECT_EQ(file_bytes("data/orderitm.dat"), "");
        EXPECT_EQ(entered_items, 0);
        EXPECT_FALSE(std::filesystem::exists(path(po_commit_dat)));
    }

    const struct vendor alpha = make_vendor("ALPHA"), bravo = make_vendor("BRAVO", "CITY"),
                        charlie = make_vendor("CHARLIE");
    const inventory b1 = make_product("B1", "BRAVO", 1.0f, 1, "HW", "BOLT"), a1 = make_product("A1", "ALPHA", 2.5f),
                    x1 = make_product("X1", "NOBODY"), b2 = make_product("B2", "BRAVO", 0.1f, 1, "HW", "NUT"),
                    b3 = make_product("B3", "BRAVO", 3.0f, 1, "HW", "WASHER");
    const ship_to dock = make_ship_to("DOCK"), yard = make_ship_to("YARD"),
                  long_name = make_ship_to("ABCDEFGHIJKLMNOPQRSTUVWXY");
    // Three items for BRAVO and one for ALPHA, one with no product and one whose product's
    // supplier is no vendor.
    const std::string pending_bytes =
        bytes_of_all(std::vector<ordered>{make_item("B3", 1), make_item("A1", 3), make_item("ZZ", 5),
                                          make_item("B1", 2), make_item("X1", 1), make_item("B2", 0)});
};

TEST_F(gen_purch_screen, one_po_per_vendor_in_vendor_order) {
    at_key([] {
        EXPECT_EQ(text_at(28, 1, 24), "GENERATE PURCHASE ORDERS");
        EXPECT_EQ(text_at(1, 24, 80),
                  "                            ESC  Exit PO Generation                             ");
        EXPECT_EQ(fg_at(29, 24), 4);
        EXPECT_EQ(fg_at(34, 24), 8);
        EXPECT_EQ(text_at(24, 4, 29), "Fetching Starting PO # : 1000");
        EXPECT_EQ(fg_at(24, 4), 3);
        EXPECT_EQ(fg_at(49, 4), 15);
        EXPECT_EQ(text_at(13, 6, 49), "Sorting Ordered Items By Vendor : 2 Vendors Found");
        EXPECT_EQ(text_at(27, 8, 25), "Items Being Ordered :   4");
        EXPECT_EQ(text_at(24, 10, 29), "Writing Purchase Order # 1000");
        EXPECT_EQ(text_at(10, 12, 42), "Vendor Name For Current PO Writing : ALPHA");
        EXPECT_EQ(text_at(12, 14, 29), "Ship-To Address For This PO :");
        EXPECT_EQ(bg_at(42, 14), 1);
        EXPECT_EQ(bg_at(66, 14), 1);
        EXPECT_EQ(bg_at(67, 14), 0);
        EXPECT_EQ(text_at(33, 16, 14), "LOOK-UP WINDOW");
        EXPECT_EQ(fg_at(1, 16), 14);
        EXPECT_EQ(wherex(), 42);
        EXPECT_EQ(wherey(), 14);
    });
    type_noting("dock\r");
    at_key([] {
        EXPECT_EQ(text_at(49, 10, 4), "1001");
        EXPECT_EQ(text_at(47, 12, 10), "BRAVO     ");
        EXPECT_EQ(text_at(42, 14, 25), std::string(25, ' '));
    });
    type_noting("YARD\rx");
    ASSERT_TRUE(run_screen([] { EXPECT_EQ(gen_purch(), 0); }, ""));
    EXPECT_EQ(noted_messages(), std::vector<std::string>{"All Purchase Orders Have been Generated"});
    expect_generated();
    EXPECT_EQ(file_bytes("data/sysmaint.tmp"), bytes_of(alpha) + bytes_of(bravo));
    EXPECT_EQ(+po[0].pnum, 1001);
    EXPECT_FALSE(std::filesystem::exists(path("purch/1002.PUR")));
}

TEST_F(gen_purch_screen, a_po_file_holds_header_records_then_lines) {
    ASSERT_TRUE(run_screen(generate, ""));
    const std::string po = file_bytes("purch/1000.PUR");
    ASSERT_EQ(po.size(), 32u + 116 + 161 + 67);
    EXPECT_EQ(po.substr(0, 32), po_header(1000));
    float pnum;
    std::memcpy(&pnum, po.data() + 6, 4);
    EXPECT_EQ(pnum, 1000);
    EXPECT_EQ(po.substr(32, 116), bytes_of(alpha));
    EXPECT_EQ(po.substr(148, 161), bytes_of(dock));
    const std::string l = po.substr(309);
    EXPECT_STREQ(l.c_str(), "A1");
    EXPECT_STREQ(l.c_str() + 16, "WIDGET");
    EXPECT_STREQ(l.c_str() + 51, "EA");
    int16_t q;
    float pr, t_l;
    std::memcpy(&q, l.data() + 57, 2);
    std::memcpy(&pr, l.data() + 59, 4);
    std::memcpy(&t_l, l.data() + 63, 4);
    EXPECT_EQ(q, 3);
    EXPECT_EQ(pr, 2.5f);
    EXPECT_EQ(t_l, 7.5f);
    // The quantity-0 line of B2 is there, with a zero total.
    EXPECT_EQ(file_bytes("purch/1001.PUR").substr(309 + 67, 67), bytes_of(make_line(b2, 0)));
}

TEST_F(gen_purch_screen, items_matching_no_vendor_are_emptied_with_no_po) {
    write_file("data/orderitm.dat", bytes_of(make_item("ZZ", 5)) + bytes_of(make_item("X1", 1)));
    reopen();
    at_key([] {
        EXPECT_EQ(text_at(47, 6, 15), "0 Vendors Found");
        EXPECT_EQ(text_at(49, 8, 3), "  0");
    });
    type_noting("x");
    ASSERT_TRUE(run_screen(gen_purch, ""));
    EXPECT_EQ(noted_messages(), std::vector<std::string>{"All Purchase Orders Have been Generated"});
    EXPECT_TRUE(std::filesystem::is_empty(path("purch")));
    EXPECT_EQ(file_bytes("data/orderitm.dat"), "");
    EXPECT_EQ(entered_items, 0);
    EXPECT_EQ(file_bytes("data/postart.dat"), floats({1000}));
    EXPECT_EQ(file_bytes("newpurch.idx"), floats({999}));
    EXPECT_EQ(file_bytes("data/sysmaint.tmp"), "");
}

// A vendor name stored twice (a file written elsewhere) still gets one PO, addressed to its
// first record, rather than a file with two headers listed twice.
TEST_F(gen_purch_screen, a_vendor_name_stored_twice_gets_one_po) {
    write_file("data/vendor.dat", bytes_of(alpha) + bytes_of(make_vendor("ALPHA", "ELSEWHERE")) + bytes_of(bravo));
    reopen();
    at_key([] {
        EXPECT_EQ(text_at(47, 6, 15), "2 Vendors Found");
        EXPECT_EQ(text_at(49, 8, 3), "  4");
    });
    ASSERT_TRUE(run_screen(generate, ""));
    expect_generated();
    EXPECT_EQ(file_bytes("data/sysmaint.tmp"), bytes_of(alpha) + bytes_of(bravo));
}

TEST_F(gen_purch_screen, the_preconditions_in_their_order) {
    struct precondition {
        bool posting, items;
        const char* message;
    };
    for (const precondition& c : {precondition{false, false, "You Must First Enter Posting Data"},
                                  precondition{false, true, "You Must First Enter Posting Data"},
                                  precondition{true, false, "You Must First Enter Items To Order"}}) {
        SCOPED_TRACE(c.message);
        noted_messages().clear();
        if (!c.posting) po[0].originate[0] = 0;
        entered_items = c.items ? 6 : 0;
        type_noting("x");
        ASSERT_TRUE(run_screen(gen_purch, ""));
        EXPECT_EQ(noted_messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(file_bytes("data/orderitm.dat"), pending_bytes);
        EXPECT_EQ(row_text(4), "");
        reopen();
    }
}

TEST_F(gen_purch_screen, escape_at_the_first_po_leaves_only_its_empty_file) {
    type_noting("do" + esc);
    ASSERT_TRUE(run_screen(gen_purch, ""));
    EXPECT_TRUE(noted_messages().empty());
    expect_untouched();
    EXPECT_TRUE(std::filesystem::exists(path("purch/1000.PUR")));
    EXPECT_EQ(file_bytes("purch/1000.PUR"), "");
    EXPECT_FALSE(std::filesystem::exists(path("purch/1001.PUR")));
    EXPECT_EQ(file_bytes("data/sysmaint.tmp"), bytes_of(alpha) + bytes_of(bravo));
    EXPECT_EQ(+po[0].pnum, 1000);
    EXPECT_EQ(field, -1);
    // Not a generation cut short: the next start-up leaves the empty file in place.
    reopen();
    EXPECT_TRUE(std::filesystem::exists(path("purch/1000.PUR")));
    EXPECT_FALSE(std::filesystem::exists(path(po_begun_dat)));
}

// A counter the starting-number screen could not have set, and numbers that would reach a
// listed PO or pass 999999: refused before any file is written.
TEST_F(gen_purch_screen, counters_that_cannot_be_used_are_refused) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct counter_case {
        float counter;
        const char* message;
    };
    const char* damaged = "POSTART.DAT Is Damaged - Set The Starting PO # Again";
    const counter_case cases[] = {
        {nan, damaged},
        {inf, damaged},
        {-inf, damaged},
        {-1, damaged},
        {1000.5f, damaged},
        {16777216, damaged},
        {1000000, damaged},
        {999, "Purchase Order Number Exists - Set A New Starting PO #"},  // 999 is listed as new
        {998, "Purchase Order Number Exists - Set A New Starting PO #"},  // 998, 999: reaches it
        {999998, "PO #s Would Pass 999999 - Set A Lower Starting PO #"},
    };
    write_file("purch/999.PUR", "listed PO");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counter);
        write_file("data/postart.dat", floats({c.counter}));
        reopen();
        type_noting("x");
        ASSERT_TRUE(run_screen(gen_purch, ""));
        EXPECT_EQ(noted_messages(), std::vector<std::string>{c.message});
        noted_messages().clear();
        EXPECT_EQ(file_bytes("purch/999.PUR"), "listed PO");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("purch")), {}), 1);
        EXPECT_EQ(file_bytes("newpurch.idx"), floats({999}));
        EXPECT_EQ(file_bytes("data/orderitm.dat"), pending_bytes);
    }
}

TEST_F(gen_purch_screen, escape_at_a_later_po_is_ignored) {
    type_noting("DOCK\r" + esc + "YA" + esc + "RD\rx");
    ASSERT_TRUE(run_screen(gen_purch, ""));
    expect_generated();
}

TEST_F(gen_purch_screen, the_ship_to_field) {
    // Blanks only: empty after trimming, so not found; an unknown name; the look-up discards
    // what was typed.
    type_noting("   \rxNOPE\rxzz~");
    at_key([] {
        EXPECT_EQ(text_at(42, 14, 25), std::string(25, ' '));
        EXPECT_EQ(text_at(1, 17, 4), "DOCK");
        EXPECT_EQ(text_at(1, 18, 4), "YARD");
    });
    // 25 characters fill the field; a 26th, ESC and SHIFT+TAB are then not taken.
    type_noting("abcdefghijklmnopqrstuvwxyZ" + esc + shift_tab);
    at_key([] {
        EXPECT_EQ(text_at(42, 14, 25), "ABCDEFGHIJKLMNOPQRSTUVWXY");
        EXPECT_EQ(wherex(), 67);
    });
    // Lower case with trailing blanks is the upper-case name without them.
    type_noting("\ryard  \tx");
    ASSERT_TRUE(run_screen(gen_purch, ""));
    EXPECT_EQ(noted_messages(),
              (std::vector<std::string>{"Ship-To Address Does NOT Exist", "Ship-To Address Does NOT Exist",
                                        "All Purchase Orders Have been Generated"}));
    EXPECT_EQ(file_bytes("purch/1000.PUR").substr(148, 161), bytes_of(long_name));
    EXPECT_EQ(file_bytes("purch/1001.PUR").substr(148, 161), bytes_of(yard));
}

// Generation stopped at each step, then a start-up: before the commit record is in place
// nothing counts; from then on the start-up completes it. Either way nothing is listed twice.
struct stop_case {
    const char* step;
    int occurrence;
    bool committed;
};

const stop_case stop_cases[] = {
    {"generate.po_written", 1, false}, {"generate.po_written", 2, false}, {"generate.pos_synced", 1, false},
    {"replace.new_written", 1, false}, {"replace.renamed", 1, true},      {"generate.committed", 1, true},
    {"generate.listed", 1, true},      {"generate.counted", 1, true},     {"replace.new_written", 2, true},
    {"replace.renamed", 2, true},      {"generate.emptied", 1, true},
};

void PrintTo(const stop_case& c, std::ostream* os) { *os << c.step << " #" << c.occurrence; }

class gen_purch_stopped : public gen_purch_screen, public ::testing::WithParamInterface<stop_case> {};

TEST_P(gen_purch_stopped, leaves_nothing_or_everything) {
    const stop_case& c = GetParam();
    EXPECT_EXIT(
        {
            fault::stop_at(c.step, c.occurrence);
            generate();
            std::_Exit(0);
        },
        ExitedWithCode(fault::fault_stop_status), "");
    reopen();
    if (!c.committed) {
        expect_untouched();
        // The rollback took the files nothing lists.
        EXPECT_FALSE(std::filesystem::exists(path("purch/1000.PUR")));
        EXPECT_FALSE(std::filesystem::exists(path("purch/1001.PUR")));
        // The next generation reuses the numbers of the files nothing lists.
        ASSERT_TRUE(run_screen(generate, ""));
    }
    expect_generated();
}

INSTANTIATE_TEST_SUITE_P(steps, gen_purch_stopped, ::testing::ValuesIn(stop_cases), [](const auto& info) {
    std::string name = std::string(info.param.step) + "_" + std::to_string(info.param.occurrence);
    for (char& ch : name)
        if (ch == '.') ch = '_';
    return name;
});

TEST_F(gen_purch_screen, a_start_up_stopped_while_completing_is_completed_by_the_next) {
    EXPECT_EXIT(
        {
            fault::stop_at("generate.listed");
            generate();
            std::_Exit(0);
        },
        ExitedWithCode(fault::fault_stop_status), "");
    EXPECT_EXIT(
        {
            fault::stop_at("generate.counted");
            reopen();
            std::_Exit(0);
        },
        ExitedWithCode(fault::fault_stop_status), "");
    reopen();
    expect_generated();
}

TEST_F(gen_purch_screen, a_failed_po_write_lists_nothing) {
    EXPECT_EXIT(
        {
            fault::fail_write(3);  // SYSMAINT.TMP and the begun note take one write each; this is the first PO's header
            generate();
            std::_Exit(0);
        },
        ExitedWithCode(31), "Error Writing  -->  .*1000.PUR");
    reopen();
    expect_untouched();
}

// The commit's counter is written beside POSTART.DAT and renamed over it: stopped before the
// rename, POSTART.DAT holds the old counter whole; the start-up after completes the generation,
// and the steps after it (ORDERITM.DAT emptied by the third replace) complete the same way.
TEST_F(gen_purch_screen, the_counter_is_old_or_new_never_torn) {
    struct stop {
        const char* step;
        int occurrence;
        float counter;  // what POSTART.DAT holds when the process ends there
    };
    const stop stops[] = {{"generate.listed", 1, 1000},
                          {"replace.new_written", 2, 1000},
                          {"replace.renamed", 2, 1002},
                          {"replace.new_written", 3, 1002},
                          {"replace.renamed", 3, 1002}};
    for (const stop& s : stops) {
        SCOPED_TRACE(std::string(s.step) + " #" + std::to_string(s.occurrence));
        TearDown();  // a fresh root for each
        SetUp();
        EXPECT_EXIT(
            {
                fault::stop_at(s.step, s.occurrence);
                generate();
                std::_Exit(0);
            },
            ExitedWithCode(fault::fault_stop_status), "");
        EXPECT_EQ(file_bytes("data/postart.dat"), floats({s.counter}));
        fault::clear();
        reopen();
        expect_generated();
    }
}

// Each kind of failure the commit can meet ends the program on the file it names, leaves the
// counter whole, and the next start-up completes the generation from the commit record.
TEST_F(gen_purch_screen, a_failure_in_the_commit_is_completed_at_the_next_start) {
    struct failure {
        fault::op op;
        int n;
        const char* message;
    };
    // Renames: the commit record, POSTART.DAT, ORDERITM.DAT. Removals: the begun note, the
    // commit record.
    const failure failures[] = {{fault::op::rename, 2, "^Error Writing  -->  POSTART.DAT$"},
                                {fault::op::rename, 3, "^Error Writing  -->  ORDERITM.DAT$"},
                                {fault::op::unlink, 2, "^Error Writing  -->  POCOMMIT.DAT$"}};
    for (const failure& f : failures) {
        SCOPED_TRACE(f.message);
        TearDown();  // a fresh root for each
        SetUp();
        EXPECT_EXIT(
            {
                fault::fail(f.op, f.n);
                generate();
                std::_Exit(0);
            },
            ExitedWithCode(status_write_failed), f.message);
        EXPECT_EQ(file_bytes("data/postart.dat").size(), sizeof(float));
        EXPECT_TRUE(std::filesystem::exists(path(po_commit_dat)));
        fault::clear();
        reopen();
        expect_generated();
    }
}

// The list of vendors and the note of the numbers about to be written fail like any write:
// the program ends on the file, and nothing is listed.
TEST_F(gen_purch_screen, a_failed_vendor_list_or_note_lists_nothing) {
    const char* names[] = {"SYSMAINT.TMP", "POBEGUN.DAT"};
    for (int n = 1; n <= 2; ++n) {
        EXPECT_EXIT(
            {
                fault::fail_write(n);
                generate();
                std::_Exit(0);
            },
            ExitedWithCode(status_write_failed), std::string("^Error Writing  -->  ") + names[n - 1] + "$");
        reopen();
        expect_untouched();
        EXPECT_FALSE(std::filesystem::exists(path("purch/1000.PUR")));
    }
}

// A PO file that cannot be created ends the program before anything is listed.
TEST_F(gen_purch_screen, a_po_file_that_cannot_be_opened_lists_nothing) {
    // NEWPURCH.IDX (the numbers checked), SYSMAINT.TMP, the begun note and its directory
    // are opened first.
    EXPECT_EXIT(
        {
            fault::fail(fault::op::open, 5);
            generate();
            std::_Exit(0);
        },
        ExitedWithCode(5), "Error Opening  -->  .*1000.PUR");
    reopen();
    expect_untouched();
}

}  // namespace
}  // namespace qv::test
