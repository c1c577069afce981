// Append, delete through SYSMAINT.TMP and rewrite in place, on the files and on the streams.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "store/globals.h"
#include "store/protocols.h"
#include "tests/harness.h"

namespace qv {
namespace {

using test::bytes_of;

vendor make_vendor(const char* name, const char* city) {
    vendor v{};
    std::strcpy(v.name, name);
    std::strcpy(v.city, city);
    return v;
}

std::string vendor_bytes(const std::vector<vendor>& list) {
    std::string b;
    for (const auto& v : list) b += bytes_of(v);
    return b;
}

class store_protocols : public test::data_root {
protected:
    // VENDOR.DAT holding `list`, opened as at start.
    void vendors_are(const std::vector<vendor>& list) {
        write_file("data/vendor.dat", vendor_bytes(list));
        restart();
    }
    void delete_vendor(const char* name) {
        std::strcpy(vends[0].name, name);
        delete_records(vendor_file, vends[1], same_vendor);
    }
    // What a scan of the open stream delivers.
    std::vector<std::string> scanned_names() {
        std::vector<std::string> names;
        scan_records(vendors, vends[1], [&] {
            names.push_back(vends[1].name);
            return false;
        });
        return names;
    }

    const vendor a1 = make_vendor("ACME", "ONE"), b = make_vendor("BOLT", "TWO"),
                 a2 = make_vendor("ACME", "THREE"), c = make_vendor("COG", "FOUR"),
                 lower_a = make_vendor("acme", "FIVE");
};

TEST_F(store_protocols, append_lands_at_the_end_and_is_on_disk_at_once) {
    vendors_are({a1});
    append_record(vendor_file, b);
    // Read through another descriptor: nothing waits in the stream's buffer.
    EXPECT_EQ(file_bytes("data/vendor.dat"), vendor_bytes({a1, b}));
    EXPECT_EQ(scanned_names(), (std::vector<std::string>{"ACME", "BOLT"}));
}

TEST_F(store_protocols, deleting_the_only_record_leaves_both_files_empty) {
    vendors_are({a1});
    delete_vendor("ACME");
    EXPECT_EQ(file_bytes("data/vendor.dat"), "");
    ASSERT_TRUE(std::filesystem::exists(path("data/sysmaint.tmp")));
    EXPECT_EQ(file_bytes("data/sysmaint.tmp"), "");
    EXPECT_EQ(sysmaint, nullptr);
    EXPECT_FALSE(std::filesystem::exists(path("data/vendor.dat.new")));
    EXPECT_TRUE(scanned_names().empty());
}

TEST_F(store_protocols, delete_drops_every_record_of_the_key_and_keeps_the_order) {
    vendors_are({a1, b, lower_a, a2, c});
    delete_vendor("ACME");
    // The case of a key matters.
    std::string rest = vendor_bytes({b, lower_a, c});
    EXPECT_EQ(file_bytes("data/vendor.dat"), rest);
    EXPECT_EQ(file_bytes("data/sysmaint.tmp"), rest);

    append_record(vendor_file, a2);
    EXPECT_EQ(file_bytes("data/vendor.dat"), rest + bytes_of(a2));
    EXPECT_EQ(scanned_names(), (std::vector<std::string>{"BOLT", "acme", "COG", "ACME"}));
}

TEST_F(store_protocols, delete_of_an_absent_key_keeps_every_record) {
    vendors_are({a1, b});
    delete_vendor("NONE");
    EXPECT_EQ(file_bytes("data/vendor.dat"), vendor_bytes({a1, b}));
}

TEST_F(store_protocols, rewrite_overwrites_every_record_of_the_key_in_its_place) {
    vendors_are({a1, b, lower_a, a2});
    vends[0] = make_vendor("ACME", "NEW");
    rewrite_records(vendor_file, vends[1], vends[0], same_vendor);
    const vendor fresh = vends[0];
    EXPECT_EQ(file_bytes("data/vendor.dat"), vendor_bytes({fresh, b, lower_a, fresh}));

    append_record(vendor_file, c);
    EXPECT_EQ(file_bytes("data/vendor.dat"), vendor_bytes({fresh, b, lower_a, fresh, c}));
    EXPECT_EQ(scanned_names().back(), "COG");
}

// A torn record at the end, left by some other writer, is no record: the next append
// starts where it started, so the new record is read back.
TEST_F(store_protocols, append_drops_a_torn_tail) {
    write_file("data/vendor.dat", bytes_of(a1) + bytes_of(b).substr(0, 40));
    restart();
    append_record(vendor_file, c);
    EXPECT_EQ(file_bytes("data/vendor.dat"), vendor_bytes({a1, c}));
    EXPECT_EQ(scanned_names(), (std::vector<std::string>{"ACME", "COG"}));
}

// A delete copies the records it keeps byte for byte, texts without a terminator included,
// and a torn tail does not reach the look-up buffer.
TEST_F(store_protocols, delete_keeps_other_records_byte_for_byte) {
    vendor raw;
    std::memset(&raw, 'R', sizeof raw);
    write_file("data/vendor.dat", bytes_of(raw) + bytes_of(a1) + bytes_of(c).substr(0, 30));
    restart();
    delete_vendor("ACME");
    EXPECT_EQ(file_bytes("data/vendor.dat"), bytes_of(raw));
    EXPECT_STREQ(vends[1].name, "ACME");
}

// Ordered items have no key: the delete drops the record at position i_number.
TEST_F(store_protocols, ordered_items_are_deleted_by_position) {
    std::string all;
    for (int q = 1; q <= 3; ++q) {
        ordered o{};
        o.quant = static_cast<int16_t>(q);
        std::strcpy(o.v_code, "SAME");
        all += bytes_of(o);
    }
    write_file("data/orderitm.dat", all);
    restart();
    i_number = 2;
    delete_records(orderitm_file, select[1], at_item_number());
    EXPECT_EQ(file_bytes("data/orderitm.dat"), all.substr(0, 21) + all.substr(42));
}

// A delete or rewrite replaces the stream; the screens only ever use the global handle.
TEST_F(store_protocols, the_global_handle_follows_the_reopened_file) {
    vendors_are({a1, b});
    delete_vendor("BOLT");
    vends[0] = make_vendor("ACME", "EDITED");
    rewrite_records(vendor_file, vends[1], vends[0], same_vendor);
    delete_vendor("NONE");
    append_record(vendor_file, c);
    restart();
    EXPECT_EQ(scanned_names(), (std::vector<std::string>{"ACME", "COG"}));
    EXPECT_STREQ(vends[1].city, "FOUR");
}

}  // namespace
}  // namespace qv
