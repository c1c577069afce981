// The storage interface over the flat files: the outcomes a screen is told, the quirks the
// screens rely on, and the faults of the calls only the interface makes (opens, reads, removals).
#include "store/storage.h"

#include <cstring>
#include <string>
#include <vector>

#include "store/fatal.h"
#include "store/fault.h"
#include "store/globals.h"
#include "tests/ordering_fixtures.h"

namespace qv::test {
namespace {

using ::testing::ExitedWithCode;

class storage_flat : public data_root {
  protected:
    void SetUp() override {
        data_root::SetUp();
        write_file("data/vendor.dat", old_bytes);
        restart();
    }
    void TearDown() override {
        fault::clear();
        data_root::TearDown();
    }
    static record_key name_is(const char* name) { return key_of(&vendor::name, name); }

    const struct vendor acme = make_vendor("ACME", "ONE"), bolt = make_vendor("BOLT", "TWO"),
                        acme2 = make_vendor("ACME", "THREE"), cog = make_vendor("COG", "FOUR");
    const std::string old_bytes = bytes_of(acme) + bytes_of(bolt) + bytes_of(acme2) + bytes_of(cog);
};

// Add refuses a key that is there and writes nothing; remove and rewrite say when no record
// has the key, leaving the file's bytes as they were.
TEST_F(storage_flat, changes_report_what_they_came_to) {
    struct vendor scratch {};
    EXPECT_EQ(store().add(record_set::vendors, name_is("BOLT"), &bolt), outcome::exists);
    EXPECT_EQ(file_bytes("data/vendor.dat"), old_bytes);
    EXPECT_EQ(store().remove(record_set::vendors, name_is("NONE"), &scratch), outcome::not_found);
    EXPECT_EQ(store().rewrite(record_set::vendors, name_is("NONE"), &cog, &scratch), outcome::not_found);
    EXPECT_EQ(file_bytes("data/vendor.dat"), old_bytes);

    const struct vendor dyne = make_vendor("DYNE");
    EXPECT_EQ(store().add(record_set::vendors, name_is("DYNE"), &dyne), outcome::done);
    EXPECT_EQ(store().remove(record_set::vendors, name_is("ACME"), &scratch), outcome::done);
    EXPECT_EQ(file_bytes("data/vendor.dat"), bytes_of(bolt) + bytes_of(cog) + bytes_of(dyne));
    EXPECT_EQ(store().count(record_set::vendors), 3);
    // The scratch record is the last one looked at, as the screens have always had it.
    EXPECT_STREQ(scratch.name, "DYNE");
}

// A look-up that finds nothing leaves the last record in the buffer; an empty set leaves it
// untouched. Keys are whole texts: a prefix is no match.
TEST_F(storage_flat, find_gives_the_first_match_or_the_last_record) {
    struct vendor into {};
    EXPECT_TRUE(find_record(into, &vendor::name, "ACME"));
    EXPECT_STREQ(into.city, "ONE");
    EXPECT_FALSE(find_record(into, &vendor::name, "ACM"));
    EXPECT_STREQ(into.name, "COG");
    write_file("data/vendor.dat", "");
    restart();
    std::strcpy(into.name, "KEPT");
    EXPECT_FALSE(find_record(into, &vendor::name, "ACME"));
    EXPECT_STREQ(into.name, "KEPT");
}

// The pending items have no key: they are reached by position.
TEST_F(storage_flat, pending_items_by_position) {
    write_file("data/orderitm.dat",
               bytes_of(make_item("A1", 1)) + bytes_of(make_item("B2", 2)) + bytes_of(make_item("C3", 3)));
    restart();
    ordered scratch{}, found{};
    const ordered replacement = make_item("Z9", 9);
    EXPECT_TRUE(store().find(record_set::pending_items, position_key(2), &found));
    EXPECT_STREQ(found.v_code, "B2");
    EXPECT_EQ(store().rewrite(record_set::pending_items, position_key(3), &replacement, &scratch), outcome::done);
    EXPECT_EQ(store().remove(record_set::pending_items, position_key(1), &scratch), outcome::done);
    EXPECT_EQ(store().remove(record_set::pending_items, position_key(5), &scratch), outcome::not_found);
    EXPECT_EQ(file_bytes("data/orderitm.dat"), bytes_of(make_item("B2", 2)) + bytes_of(replacement));
}

// The whole set in a new order keeps the part of a record the file ends with.
TEST_F(storage_flat, a_whole_set_replaced_keeps_its_torn_tail) {
    write_file("data/vendor.dat", old_bytes + "torn");
    restart();
    std::string bytes;
    ASSERT_TRUE(store().read_all(record_set::vendors, bytes));
    EXPECT_EQ(bytes, old_bytes + "torn");
    const std::string reordered = bytes_of(cog) + bytes_of(bolt) + bytes_of(acme2) + bytes_of(acme) + "torn";
    store().replace_all(record_set::vendors, reordered.data(), reordered.size());
    EXPECT_EQ(file_bytes("data/vendor.dat"), reordered);
}

TEST_F(storage_flat, lists_and_stored_pos) {
    std::vector<float> numbers = {1};
    EXPECT_TRUE(store().read_list(po_list::unprinted, numbers));  // never written
    EXPECT_TRUE(numbers.empty());
    const float listed[] = {1000, 1001};
    write_file("newpurch.idx", std::string(reinterpret_cast<const char*>(listed), sizeof listed) + "xy");
    EXPECT_TRUE(store().read_list(po_list::unprinted, numbers));
    EXPECT_EQ(numbers, (std::vector<float>{1000, 1001}));

    po_document po{};
    EXPECT_EQ(store().read_po(1000, po), po_read::absent);
    write_file("purch/1000.PUR", "");
    write_file("purch/notes.txt", "");
    EXPECT_EQ(store().read_po(1000, po), po_read::found);
    EXPECT_FALSE(po_complete(po));
    EXPECT_EQ(store().stored_pos(), (std::vector<float>{1000}));
}

// A read that fails in the middle of a delete, a look-up's data file that cannot be reopened,
// and a removal that fails: each ends the program on the file it names, the data as it was.
TEST_F(storage_flat, opens_reads_and_removals_pass_the_fault_seam) {
    EXPECT_EXIT(
        {
            struct vendor scratch {};
            fault::fail(fault::op::read, 2);
            store().remove(record_set::vendors, name_is("ACME"), &scratch);
            std::_Exit(0);
        },
        ExitedWithCode(status_write_failed), "^Error Writing  -->  VENDOR.DAT$");
    EXPECT_EQ(file_bytes("data/vendor.dat"), old_bytes);

    EXPECT_EXIT(
        {
            struct vendor scratch {};
            fault::fail(fault::op::open, 2);  // SYSMAINT.TMP, then the new VENDOR.DAT beside it
            store().remove(record_set::vendors, name_is("ACME"), &scratch);
            std::_Exit(0);
        },
        ExitedWithCode(status_write_failed), "^Error Writing  -->  VENDOR.DAT$");
    EXPECT_EQ(file_bytes("data/vendor.dat"), old_bytes);

    // The commit record of a print run that cannot be removed: the run is finished again at
    // the next start, and listed once.
    const float n = 1000;
    write_file("newpurch.idx", std::string(reinterpret_cast<const char*>(&n), sizeof n));
    EXPECT_EXIT(
        {
            fault::fail(fault::op::unlink, 1);
            store().commit_printing({1000});
            std::_Exit(0);
        },
        ExitedWithCode(status_write_failed), "^Error Writing  -->  PRCOMMIT.DAT$");
    restart();
    EXPECT_EQ(file_bytes("porders.idx"), std::string(reinterpret_cast<const char*>(&n), sizeof n));
    EXPECT_EQ(file_bytes("newpurch.idx"), "");
}

}  // namespace
}  // namespace qv::test
