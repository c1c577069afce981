// What a screen says when the store reports that another clerk was first: a key added or a
// record removed between the screen's own check and its change. The flat store cannot see
// this (the root's lock keeps a second clerk out), so a store in front of it makes the other
// clerk's change just before passing each change on.
#include <memory>
#include <string>
#include <vector>

#include "master/categories.h"
#include "master/vendors.h"
#include "store/paths.h"
#include "store/storage.h"
#include "tests/master_steps.h"

namespace qv::test {
namespace {

// The flat store, with another clerk's change made before every add, remove and rewrite.
class racing_store : public storage {
  public:
    // The wrapped store does the real file work. It is public, and owned here, so it goes away
    // together with this object.
    std::unique_ptr<storage> flat = make_flat_store();
    // Handed to the flat store as raw bytes with no length, so it must be a whole record of the
    // set the screen adds to, and its key must be the one the screen will pass. A test sets it
    // before running a screen that adds; tests that only remove or rewrite leave it empty, because
    // nothing reads it then.
    std::string other_record;  // what the other clerk adds under the same key

    // Calls other than add, remove and rewrite go straight through, so a screen's own look-up
    // before its change still sees the file without the other clerk's work.
    void open() override { flat->open(); }
    void close() override { flat->close(); }
    void close_quietly() override { flat->close_quietly(); }
    bool scan(record_set set, block_visit visit) override { return flat->scan(set, visit); }
    bool find(record_set set, const record_key& key, void* into) override { return flat->find(set, key, into); }
    long count(record_set set) override { return flat->count(set); }
    outcome append(record_set set, const void* record) override { return flat->append(set, record); }
    // append does not look for the key, so the other clerk's record always goes to the end of the
    // file. The add that follows then meets that key and answers outcome::exists, writing nothing.
    outcome add(record_set set, const record_key& key, const void* record) override {
        flat->append(set, other_record.data());
        return flat->add(set, key, record);
    }
    // The first call takes out every record with the key and its outcome is dropped; the second
    // finds none left, and its outcome::not_found is what the screen gets.
    outcome remove(record_set set, const record_key& key, void* scratch) override {
        flat->remove(set, key, scratch);
        return flat->remove(set, key, scratch);
    }
    outcome rewrite(record_set set, const record_key& key, const void* record, void* scratch) override {
        // The early removal reads records into a buffer of its own, which must have room for one
        // record of the set. The caller's scratch is thus touched by the rewrite alone, as it
        // would be without a race.
        std::string unused(256, '\0');
        flat->remove(set, key, unused.data());
        return flat->rewrite(set, key, record, scratch);
    }
    bool read_all(record_set set, std::string& bytes) override { return flat->read_all(set, bytes); }
    void replace_all(record_set set, const void* bytes, size_t size) override { flat->replace_all(set, bytes, size); }
    bool read_list(po_list list, std::vector<float>& numbers) override { return flat->read_list(list, numbers); }
    void write_counter(float counter) override { flat->write_counter(counter); }
    void write_port(int port) override { flat->write_port(port); }
    po_read read_po(float number, po_document& po) override { return flat->read_po(number, po); }
    std::string po_place(float number) override { return flat->po_place(number); }
    std::vector<float> stored_pos() override { return flat->stored_pos(); }
    std::string company_text() override { return flat->company_text(); }
    void begin_generation(const std::vector<struct vendor>& v, const std::vector<float>& numbers) override {
        flat->begin_generation(v, numbers);
    }
    void create_po(float number) override { flat->create_po(number); }
    void write_po(const purchase& p, const struct vendor& v, const ship_to& s,
                  const std::vector<struct line>& lines) override {
        flat->write_po(p, v, s, lines);
    }
    void abandon_generation() override { flat->abandon_generation(); }
    void commit_generation(const std::vector<float>& numbers, float next) override {
        flat->commit_generation(numbers, next);
    }
    void commit_printing(const std::vector<float>& numbers) override { flat->commit_printing(numbers); }
    bool read_records(record_set set, block_visit visit, std::string& error) override {
        return flat->read_records(set, visit, error);
    }
    std::string mail_place(mail_kept kept) override { return flat->mail_place(kept); }
    bool mail_stored(mail_kept kept) override { return flat->mail_stored(kept); }
    bool read_contacts(std::vector<contact>& out, std::vector<tsv_problem>& problems, std::string& error) override {
        return flat->read_contacts(out, problems, error);
    }
    bool replace_contacts(const std::vector<contact>& all, std::string& error) override {
        return flat->replace_contacts(all, error);
    }
    bool read_mailed(std::vector<mail_entry>& out, std::vector<tsv_problem>& problems, std::string& error) override {
        return flat->read_mailed(out, problems, error);
    }
    bool record_mailed(const mail_entry& entry, std::string& error) override {
        return flat->record_mailed(entry, error);
    }
    bool read_handoffs(std::vector<mail_entry>& out, std::vector<tsv_problem>& problems, std::string& error) override {
        return flat->read_handoffs(out, problems, error);
    }
    bool mark_handoff(const mail_entry& entry, std::string& error) override { return flat->mark_handoff(entry, error); }
    bool clear_handoff(long po, std::string& error) override { return flat->clear_handoff(po, error); }
};

class raced_screen : public data_root {
  protected:
    // The files are written before restart() so that the start-up opens them with these records.
    // The racing store goes in last, and from then on the screens reach the files through it.
    void SetUp() override {
        data_root::SetUp();
        write_file(categor_dat, bytes_of(cat_rec("AB", "HARDWARE")) + bytes_of(cat_rec("CD", "PAPER")));
        write_file(vendor_dat, bytes_of(vendor_rec("ACME")));
        restart();
        auto racing = std::make_unique<racing_store>();
        // Taken before the move, which leaves the unique_ptr empty.
        racer = racing.get();
        use_store(std::move(racing));
    }
    // Puts a plain flat store back before the base class cleans up, so the race does not leak into
    // later tests. racer must not be used after this.
    void TearDown() override {
        use_store(make_flat_store());
        data_root::TearDown();
    }
    // Plays one script through one screen. Keys left over mean the screen ended earlier than the
    // script expects. A failed ASSERT leaves only this function, so the calling test still goes on
    // to its file check.
    void run(void (*screen)(), const std::vector<std::string>& script) {
        queue(script);
        ASSERT_TRUE(run_screen(screen, ""));
        EXPECT_EQ(keys_left(), 0u);
    }
    // Not the owner: use_store() took the object, and this pointer only lets a test set
    // other_record.
    racing_store* racer = nullptr;
};

TEST_F(raced_screen, a_category_added_meanwhile_is_not_added_twice) {
    // EF is in neither starting record, so the screen's own check passes and only the store can
    // refuse. The record has the upper-case key although the script types "ef".
    racer->other_record = bytes_of(cat_rec("EF", "OTHER"));
    run(categories, {"a\r", "ef\r", "tools\r", "!Category Already Exists", "x", "!Category NOT Added", "x", esc,
                     "!Category NOT Added", "x", esc});
    // EF is there once, with the other clerk's description; the typed "tools" reached no record.
    EXPECT_EQ(file_bytes(categor_dat), bytes_of(cat_rec("AB", "HARDWARE")) + bytes_of(cat_rec("CD", "PAPER")) +
                                           bytes_of(cat_rec("EF", "OTHER")));
}

TEST_F(raced_screen, a_category_removed_meanwhile_is_neither_deleted_nor_changed) {
    // AB is still in the file when the screen looks it up, and is gone by the time the confirmed
    // delete reaches the store. This leaves CD alone for the second script.
    run(categories, {"d\r", "ab\r", "y", "!Category Does NOT Exist", "x", "!Category NOT Deleted", "x", esc, esc});
    run(categories, {"e\r", "cd\r", "box\r", "!Category Does NOT Exist", "x", "!Category NOT Changed", "x", esc,
                     "!Category NOT Changed", "x", esc});
    // Both removals were the other clerk's: AB during the first script, CD during the second. The
    // refused rewrite must not put CD back with its new description.
    EXPECT_EQ(file_bytes(categor_dat), "");
}

TEST_F(raced_screen, a_vendor_added_meanwhile_is_not_added_twice) {
    racer->other_record = bytes_of(vendor_rec("BOLT"));
    // The key is free when typed, so the screen goes on to ask for all the other fields; the
    // refusal comes only once the finished record is passed to the store.
    run(vendor, {"a\r", "bolt\r", "2 elm st\r", "town\r", "il\r", "62701\r", "2175550100\r", "2175550101\r",
                 "!Vendor Already Exists", "x", "!Vendor NOT Added", "x", esc, "!Vendor NOT Added", "x", esc});
    EXPECT_EQ(file_bytes(vendor_dat), bytes_of(vendor_rec("ACME")) + bytes_of(vendor_rec("BOLT")));
}

}  // namespace
}  // namespace qv::test
