// quorvane check: one fault per damaged root named exactly, a root the screens wrote found
// sound, and --repair mending what loses nothing, keeping the originals as .bak files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "master/categories.h"
#include "master/products.h"
#include "master/ship_to.h"
#include "master/vendors.h"
#include "store/files.h"
#include "store/paths.h"
#include "store/records.h"
#include "store/settings.h"
#include "tests/command_run.h"
#include "tests/harness.h"
#include "tests/master_steps.h"

namespace qv {
namespace {

namespace fsys = std::filesystem;
using test::bytes_of;
using test::esc;

// Builds a small sound data root, damages it in one way at a time and compares the check's lines
// and exit status with exact text. The fixture writes raw record bytes into the files and runs the
// program as a separate process, so the tests judge only files, output and status. Later tests
// cover repair, a locked root, a root typed in through the entry screens, and temporary names.
// float_bytes gives a float's bytes in memory, the form in which the counter and the index files
// are written here.
std::string float_bytes(float f) { return std::string(reinterpret_cast<const char*>(&f), sizeof f); }

// The fixture writes no records in a SetUp of its own, so a test must call sound_root before it
// damages anything.
class check_root : public test::command_root {
  protected:
    // The options go before the --root that run appends; with none given, the check only reports.
    test::command_outcome check(const std::string& options = "") { return run("check " + options); }
    // Every file of a sound root: one record of each kind, the counter, and PO 1005 printed.
    void sound_root() {
        // The records refer to each other: product X1 names category AB and vendor ACME, and the
        // ordered item names X1. Changing one key here breaks those lookups and adds problems to
        // every case.
        write_file(categor_dat, bytes_of(test::cat_rec("AB", "HARDWARE")));
        write_file(vendor_dat, bytes_of(test::vendor_rec("ACME")));
        write_file(invitems_dat, bytes_of(test::product_rec("AB", "ACME", "X1", 1, "BOLT", "EA", 1.5f, 1, 2)));
        ship_to s{};
        std::strcpy(s.sname, "DOCK");
        write_file(shipaddr_dat, bytes_of(s));
        write_file(orderitm_dat, bytes_of(test::ordered_rec("AB", 3, "X1")));
        // The counter holds the next PO number, so it stands one above the 1005 listed in the
        // index.
        write_file(postart_dat, float_bytes(1006.0f));
        write_file(porders_idx, float_bytes(1005.0f));
        write_file("purch/1005.PUR", po_bytes(1005.0f));
    }
    // The number goes only into the header, so a caller can store the bytes under a file name that
    // disagrees with it, as the 1007.PUR case does.
    static std::string po_bytes(float number) {
        purchase p{6, 15, 95, number, 7, 1, 95, "JOHN"};
        line l{"X1", "BOLT", "EA", 3, 1.5f, 4.5f};
        return bytes_of(p) + bytes_of(test::vendor_rec("ACME")) + bytes_of(ship_to{}) + bytes_of(l);
    }
    // Rewrites the file with the bytes added at its end, so the sound record stays record 1 and an
    // appended one is reported as record 2.
    void append(const char* relative, const std::string& bytes) { write_file(relative, file_bytes(relative) + bytes); }
};

struct fault_case {
    const char* fault;
    // Run later, once the root has been rebuilt, and not while the table is being filled.
    std::function<void()> damage;
    const char* line;  // the one line the check prints for it
};

TEST_F(check_root, names_exactly_the_one_fault_of_each_damaged_root) {
    // The lambdas capture this record by reference, so it has to outlive the loop that calls them.
    cat_code unended = test::cat_rec("CD", "");
    // Fills the description to its last byte, leaving no room for a terminating NUL.
    std::memset(unended.cat_desc, 'X', sizeof unended.cat_desc);
    // Each damage must cause a single problem, as the loop also demands a count of 1. A new case
    // therefore has to keep its other fields and references sound, as the missing-supplier case
    // does by using category AB, which is on file.
    const fault_case cases[] = {
        {"torn tail", [&] { append(vendor_dat, "xx"); },
         "data/vendor.dat: a torn tail of 2 bytes after 1 whole records"},
        {"text without NUL", [&] { append(categor_dat, bytes_of(unended)); },
         "data/categor.dat: record 2: description has no NUL"},
        {"lower case",
         [&] {
             // The struct keyword is needed because vendor also names the entry screen that is
             // passed to run_screen further down.
             struct vendor v = test::vendor_rec("BOLT CO");
             std::strcpy(v.city, "Peoria");
             append(vendor_dat, bytes_of(v));
         },
         "data/vendor.dat: record 2: city holds lower case"},
        {"duplicate key", [&] { append(categor_dat, bytes_of(test::cat_rec("AB", "TOOLS"))); },
         "data/categor.dat: record 2: code AB repeats record 1"},
        {"missing category",
         [&] { append(invitems_dat, bytes_of(test::product_rec("ZZ", "ACME", "X2", 1, "NUT", "EA", 1, 1, 1))); },
         "data/invitems.dat: record 2: category ZZ is not on file"},
        {"missing supplier",
         [&] { append(invitems_dat, bytes_of(test::product_rec("AB", "NOBODY", "X2", 1, "NUT", "EA", 1, 1, 1))); },
         "data/invitems.dat: record 2: supplier NOBODY is not a vendor on file"},
        {"missing product", [&] { append(orderitm_dat, bytes_of(test::ordered_rec("AB", 1, "Q9"))); },
         "data/orderitm.dat: record 2: product Q9 is not on file"},
        {"counter not whole", [&] { write_file(postart_dat, float_bytes(1006.5f)); },
         "data/postart.dat: the next PO number 1006.5 is not a whole number 0 to 999999"},
        {"counter too large", [&] { write_file(postart_dat, float_bytes(1e7f)); },
         "data/postart.dat: the next PO number 10000000 is not a whole number 0 to 999999"},
        {"index of part floats", [&] { append(porders_idx, "x"); },
         "porders.idx: a torn tail of 1 bytes after 1 whole numbers"},
        {"listed PO without file", [&] { write_file(newpurch_idx, float_bytes(1006.0f)); },
         "newpurch.idx: PO 1006 has no file purch/1006.PUR"},
        {"PO file of a wrong size", [&] { append("purch/1005.PUR", "abc"); },
         "purch/1005.PUR: 379 bytes, not 309 + 67n"},
        {"PO header numbered otherwise", [&] { write_file("purch/1007.PUR", po_bytes(1005.0f)); },
         "purch/1007.PUR: its header is numbered 1005"},
        {"leftover", [&] { write_file("data/vendor.dat.new", "half"); },
         "data/vendor.dat.new: left over from an interrupted write"},
    };
    // The undamaged root is checked first; if it already had a problem, no later line could be put
    // down to its damage.
    sound_root();
    auto outcome = check();
    ASSERT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_EQ(outcome.out, "no problems found in " + root.string() + " (9 files read)\n");
    for (const fault_case& f : cases) {
        // Empties the root completely, since a file added by one case, such as 1007.PUR or
        // vendor.dat.new, would be a second problem in the next.
        for (const auto& e : fsys::directory_iterator(root)) fsys::remove_all(e.path());
        fsys::create_directories(root / "data");
        fsys::create_directories(root / "purch");
        sound_root();
        // Comes after sound_root, because append builds on the bytes already there.
        f.damage();
        outcome = check();
        EXPECT_EQ(outcome.status, 1) << f.fault;
        EXPECT_EQ(outcome.out.substr(0, outcome.out.find('\n')), f.line) << f.fault;
        // The newline before the 1 ties the count to the start of a line, so a total such as 11
        // cannot match.
        EXPECT_NE(outcome.out.find("\n1 problem found in " + root.string()), std::string::npos) << f.fault << "\n"
                                                                                                << outcome.out;
    }
}

TEST_F(check_root, repair_mends_what_loses_nothing_and_keeps_the_originals) {
    sound_root();
    cat_code unended = test::cat_rec("CD", "");
    std::memset(unended.cat_desc, 'X', sizeof unended.cat_desc);
    // Puts two faults in one file: record 2 has an unended text, and four stray bytes follow it.
    append(categor_dat, bytes_of(unended) + "torn");
    // Two bytes are less than one float, hence the 0 whole numbers in the expected line.
    append(newpurch_idx, "xy");
    write_file("data/invitems.dat.new", "half");
    // Taken after the damage and before the repair, since the .bak files must hold the damaged
    // bytes.
    const std::string categories = file_bytes(categor_dat), list = file_bytes(newpurch_idx);

    auto outcome = check("--repair");
    // Status 0 although four problems are printed, because none of them is left.
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    // The two faults of categor.dat count as two problems but share one repair line and one .bak
    // file.
    EXPECT_EQ(outcome.out,
              "data/categor.dat: a torn tail of 4 bytes after 2 whole records\n"
              "data/categor.dat: record 2: description has no NUL\n"
              "data/categor.dat: repaired: cut the torn tail of 4 bytes, ended 1 text within their bytes "
              "(the file as it was is kept as data/categor.dat.bak)\n"
              "newpurch.idx: a torn tail of 2 bytes after 0 whole numbers\n"
              "newpurch.idx: repaired: cut the torn tail of 2 bytes (the file as it was is kept as newpurch.idx.bak)\n"
              "data/invitems.dat.new: left over from an interrupted write\n"
              "data/invitems.dat.new: repaired: set aside (the file as it was is kept as data/invitems.dat.new.bak)\n"
              "4 problems found in " +
                  root.string() + ", 4 repaired, 0 left (9 files read)\n");
    EXPECT_EQ(file_bytes("data/categor.dat.bak"), categories);
    EXPECT_EQ(file_bytes("newpurch.idx.bak"), list);
    EXPECT_EQ(file_bytes("data/invitems.dat.new.bak"), "half");
    cat_code ended = unended;
    // The repair gives up the last byte of the text for the NUL, so the record keeps its size and
    // the records after it their places.
    ended.cat_desc[sizeof ended.cat_desc - 1] = '\0';
    EXPECT_EQ(file_bytes(categor_dat), bytes_of(test::cat_rec("AB", "HARDWARE")) + bytes_of(ended));
    // A plain check afterwards also shows that the .bak files are not taken for leftovers.
    outcome = check();
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    // What only a user can decide is reported and left alone.
    append(vendor_dat, bytes_of(test::vendor_rec("ACME")));
    // The snapshot includes the .bak files of the first repair, so equality below also means that
    // no new one was made.
    const auto before = test::tree_bytes(root);
    outcome = check("--repair");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(test::tree_bytes(root), before);
}

TEST_F(check_root, repair_is_refused_while_the_root_is_locked) {
    sound_root();
    append(vendor_dat, "xx");
    // lock_root takes no argument, so the root has to be set in the settings before it is called.
    app_settings.root = root.string();
    // The lock is held by this test process while the repair runs in another one.
    ASSERT_TRUE(lock_root());
    const auto outcome = check("--repair");
    EXPECT_EQ(outcome.status, status_locked);
    // Status 1 also shows that the torn tail is still there after the refused repair.
    EXPECT_EQ(check().status, 1);  // reading needs no lock
}

// A root written by the entry screens themselves is sound.
class screens_root : public test::data_root {};

TEST_F(screens_root, a_root_the_screens_wrote_is_sound) {
    using test::queue;
    // Category and vendor are entered before the product, whose keys name both.
    queue({"a\r", "ab\r", "12 tools\r", "x", esc, "x", esc});
    ASSERT_TRUE(test::run_screen(categories, ""));
    queue({"a\r", "bolt co\r1 main st\rspringfield\ril\r627011234\r2175551234\r2175554321\r", "x", esc, "x", esc});
    ASSERT_TRUE(test::run_screen(vendor, ""));
    queue({"a\r", "ab\rbolt co\rz9\r1\ra4 pad\rpk\r1.75\r3\r12\r", "x", esc, "x", esc});
    ASSERT_TRUE(test::run_screen(product, ""));
    queue({"a\r", "dock\r9 dock rd\rpeoria\ril\r61602\rcall ahead\r", "x", esc, "x", esc});
    ASSERT_TRUE(test::run_screen(ship_address, ""));
    // Closed before the check, which reads the files from another process.
    close_files();
    files_open = false;
    // This fixture has no scratch directory, so one is made beside the root, where the command's
    // outputs cannot be taken for files of the root.
    const fsys::path scratch = root.string() + "-io";
    fsys::create_directories(scratch);
    const auto outcome = test::quorvane("check --root '" + root.string() + "'", scratch);
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    // The export shows what was stored: text typed in lower case comes back in upper case, and the
    // price has a decimal point although the command runs in a comma-decimal locale.
    const auto exported = test::quorvane("export products --root '" + root.string() + "'", scratch);
    EXPECT_EQ(exported.out,
              "category,supplier,code,priority,description,unit,price,reorder_point,reorder_quantity\r\n"
              "AB,BOLT CO,Z9,1,A4 PAD,PK,1.75,3,12\r\n");
    fsys::remove_all(scratch);
}

// What a killed PDF run or command output leaves beside its final name is a leftover too;
// names that only look alike are not.
TEST_F(check_root, temporaries_of_killed_outputs_are_set_aside) {
    sound_root();
    for (const char* name : {".quorvane-pdf-Ab12Cd", "purch/.quorvane-pdf-Xy34Zw", "export.csv.new-Qr56St"})
        write_file(name, "half");
    // Near misses: an extra ending after the PDF pattern, four characters instead of six after
    // .new-, and a plain .new beside a PO file.
    for (const char* name : {".quorvane-pdf-Ab12Cd.kept", "notes.new-tidy", "purch/1005.PUR.new"})
        write_file(name, "mine");
    auto outcome = check("--repair");
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    for (const char* name : {".quorvane-pdf-Ab12Cd", "purch/.quorvane-pdf-Xy34Zw", "export.csv.new-Qr56St"}) {
        EXPECT_NE(outcome.out.find(std::string(name) + ": left over from an interrupted write\n"), std::string::npos)
            << name << "\n"
            << outcome.out;
        EXPECT_FALSE(fsys::exists(path(name))) << name;
        // Setting aside is a rename to NAME.bak with the bytes unchanged.
        EXPECT_EQ(file_bytes((std::string(name) + ".bak").c_str()), "half") << name;
    }
    // Exactly three, so the look-alike names were not counted.
    EXPECT_NE(outcome.out.find("3 problems found in " + root.string() + ", 3 repaired, 0 left"), std::string::npos)
        << outcome.out;
    EXPECT_EQ(check().status, 0);
}

}  // namespace
}  // namespace qv
