// The storage interface as the commands use it, without the file set open: the record sets
// read as stored, and what sending POs by mail keeps (contacts, mailed POs, hand-off marks),
// with the flat files' bytes and the fault seam on every read and write.
#include <cerrno>
#include <string>
#include <vector>

#include "store/fault.h"
#include "store/storage.h"
#include "tests/ordering_fixtures.h"

namespace qv::test {
namespace {

class storage_for_commands : public data_root {
  protected:
    storage_for_commands() { open = false; }
    void TearDown() override {
        fault::clear();
        data_root::TearDown();
    }

    // The vendor names read_records hands over, block by block.
    bool vendor_names(std::vector<std::string>& names, std::string& error) {
        return store().read_records(
            record_set::vendors,
            [&](const void* records, size_t count) {
                for (size_t i = 0; i < count; ++i) names.push_back(static_cast<const struct vendor*>(records)[i].name);
                return count;
            },
            error);
    }

    // The PO numbers of one of the mail files, in order.
    std::vector<long> numbers(mail_kept kept) {
        std::vector<mail_entry> entries;
        std::vector<tsv_problem> problems;
        std::string error;
        EXPECT_TRUE(kept == mail_kept::mailed ? store().read_mailed(entries, problems, error)
                                              : store().read_handoffs(entries, problems, error))
            << error;
        EXPECT_TRUE(problems.empty());
        std::vector<long> out;
        for (const mail_entry& e : entries) out.push_back(e.po);
        return out;
    }

    static mail_entry entry(long po) {
        return {po, "2026-01-02T03:04:05Z", "<" + std::to_string(po) + "@x>", "a@b.example"};
    }
    static constexpr const char* heading = "po\twhen\tmessage_id\tto\n";
};

// Whole records in file order, a torn tail left out; a set never written holds none; a read
// that fails (injected, or a directory in the file's place) is false and names the file.
TEST_F(storage_for_commands, record_sets_are_read_as_stored_without_opening) {
    std::vector<std::string> names;
    std::string error;
    EXPECT_TRUE(vendor_names(names, error));
    EXPECT_TRUE(names.empty());
    write_file("data/vendor.dat", bytes_of(make_vendor("ACME")) + bytes_of(make_vendor("BOLT")) + "torn");
    EXPECT_TRUE(vendor_names(names, error)) << error;
    EXPECT_EQ(names, (std::vector<std::string>{"ACME", "BOLT"}));
    EXPECT_FALSE(std::filesystem::exists(path("data/invitems.dat")));  // nothing made on the way

    names.clear();
    fault::fail(fault::op::read, 1);
    EXPECT_FALSE(vendor_names(names, error));
    EXPECT_NE(error.find(path("data/vendor.dat").string()), std::string::npos) << error;
    fault::clear();

    std::filesystem::create_directory(path("data/categor.dat"));
    error.clear();
    EXPECT_FALSE(store().read_records(
        record_set::categories, [](const void*, size_t count) { return count; }, error));
    EXPECT_NE(error.find("categor.dat"), std::string::npos) << error;
}

// Contacts replaced whole and read back; where they are kept, and whether they ever were.
TEST_F(storage_for_commands, contacts_replaced_whole_and_read_back) {
    EXPECT_FALSE(store().mail_stored(mail_kept::contacts));
    EXPECT_EQ(store().mail_place(mail_kept::contacts), path("data/contacts.tsv").string());
    const std::vector<contact> all = {{"ACME", "Ann", {"ann@acme.example", "orders@acme.example"}},
                                      {"BOLT", "", {"b@bolt.example"}}};
    std::string error;
    ASSERT_TRUE(store().replace_contacts(all, error)) << error;
    EXPECT_TRUE(store().mail_stored(mail_kept::contacts));
    EXPECT_EQ(file_bytes("data/contacts.tsv"),
              "vendor\tname\temail\nACME\tAnn\tann@acme.example, orders@acme.example\nBOLT\t\tb@bolt.example\n");

    std::vector<contact> back;
    std::vector<tsv_problem> problems;
    ASSERT_TRUE(store().read_contacts(back, problems, error)) << error;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].emails, all[0].emails);
    EXPECT_EQ(back[1].vendor, "BOLT");

    // A failed write keeps the old contacts; a failed read says so.
    fault::fail_write(1);
    EXPECT_FALSE(store().replace_contacts({}, error));
    fault::clear();
    fault::fail(fault::op::read, 1);
    back.clear();
    EXPECT_FALSE(store().read_contacts(back, problems, error));
    fault::clear();
    EXPECT_EQ(file_bytes("data/contacts.tsv").substr(0, 24), "vendor\tname\temail\nACME\tA");
}

// A PO recorded again moves to the end; a mark replaces an earlier one of its PO, and marks
// of POs recorded as mailed go whenever the marks are rewritten.
TEST_F(storage_for_commands, mailed_record_and_hand_off_marks) {
    std::string error;
    ASSERT_TRUE(store().mark_handoff(entry(1000), error)) << error;
    ASSERT_TRUE(store().mark_handoff(entry(1002), error)) << error;
    ASSERT_TRUE(store().mark_handoff(entry(1000), error)) << error;
    EXPECT_EQ(numbers(mail_kept::handoffs), (std::vector<long>{1002, 1000}));
    EXPECT_EQ(file_bytes("data/mail-handoff.tsv"), std::string(heading) +
                                                       "1002\t2026-01-02T03:04:05Z\t<1002@x>\ta@b.example\n"
                                                       "1000\t2026-01-02T03:04:05Z\t<1000@x>\ta@b.example\n");

    ASSERT_TRUE(store().record_mailed(entry(1000), error)) << error;
    ASSERT_TRUE(store().record_mailed(entry(1001), error)) << error;
    ASSERT_TRUE(store().record_mailed(entry(1000), error)) << error;
    EXPECT_EQ(numbers(mail_kept::mailed), (std::vector<long>{1001, 1000}));
    // 1000's mark stays until the marks are next rewritten (a run cut short leaves it so).
    EXPECT_EQ(numbers(mail_kept::handoffs), (std::vector<long>{1002, 1000}));
    ASSERT_TRUE(store().mark_handoff(entry(1003), error)) << error;
    EXPECT_EQ(numbers(mail_kept::handoffs), (std::vector<long>{1002, 1003}));
    ASSERT_TRUE(store().clear_handoff(1002, error)) << error;
    EXPECT_EQ(numbers(mail_kept::handoffs), (std::vector<long>{1003}));
    // A PO mailed before and sent again on purpose is marked all the same.
    ASSERT_TRUE(store().mark_handoff(entry(1001), error)) << error;
    EXPECT_EQ(numbers(mail_kept::handoffs), (std::vector<long>{1003, 1001}));
}

// Nothing is rewritten over entries that cannot be read (they would be lost), nor when the
// write fails: the files stay as they were.
TEST_F(storage_for_commands, mail_records_refuse_to_lose_entries) {
    const std::string unsound = std::string(heading) + "1000\t2026-01-02T03:04:05Z\n";
    write_file("data/mailed.tsv", unsound);
    std::string error;
    EXPECT_FALSE(store().record_mailed(entry(1001), error));
    EXPECT_NE(error.find("mailed.tsv:2:"), std::string::npos) << error;
    EXPECT_FALSE(store().mark_handoff(entry(1001), error));
    EXPECT_EQ(file_bytes("data/mailed.tsv"), unsound);
    EXPECT_FALSE(std::filesystem::exists(path("data/mail-handoff.tsv")));

    std::filesystem::remove(path("data/mailed.tsv"));
    ASSERT_TRUE(store().mark_handoff(entry(1000), error)) << error;
    const std::string marked = file_bytes("data/mail-handoff.tsv");
    fault::fail(fault::op::rename, 1);
    EXPECT_FALSE(store().clear_handoff(1000, error));
    fault::clear();
    EXPECT_EQ(file_bytes("data/mail-handoff.tsv"), marked);
}

}  // namespace
}  // namespace qv::test
