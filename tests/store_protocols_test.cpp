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

    const vendor a1 = make_vendor("ACME", "ONE"), b = make_vendor("BOLT", "TWO"), a2 = make_vendor("ACME", "THREE"),
                 c = make_vendor("COG", "FOUR"), lower_a = make_vendor("acme", "FIVE");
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

// The record-by-record scan the block scans replace: what they must leave behind.
struct scan_outcome {
    bool stopped;
    std::string scratch;
    long position;
    bool operator==(const scan_outcome&) const = default;
};

scan_outcome one_by_one(FILE* f, const char* key) {
    std::rewind(f);
    std::memset(&prods[1], 0x5a, sizeof prods[1]);
    bool stopped = false;
    while (read_record(f, prods[1]))
        if (std::strcmp(prods[1].vend_code, key) == 0) {
            stopped = true;
            break;
        }
    return {stopped, bytes_of(prods[1]), std::ftell(f)};
}

TEST_F(store_protocols, block_scans_end_where_a_record_by_record_scan_ends) {
    // More records than one block holds, so blocks and their boundaries are crossed.
    const int count = 2 * static_cast<int>(records_per_block(sizeof(inventory))) + 5;
    std::string file;
    for (int i = 0; i < count; ++i) {
        inventory p{};
        std::snprintf(p.vend_code, sizeof p.vend_code, "C%d", i);
        std::memset(p.description, 'D', sizeof p.description);  // read back cut at its end
        file += bytes_of(p);
    }
    inventory full{};
    std::memset(full.vend_code, 'F', sizeof full.vend_code);  // a key filling its member
    file += bytes_of(full);
    const std::string filled(15, 'F'), boundary = "C" + std::to_string(records_per_block(sizeof(inventory)) - 1);
    const std::string torn = file + std::string(40, 'T');
    const std::string too_long(20, 'F');
    struct {
        std::string bytes;
        std::string key;
    } cases[] = {
        {file, "C0"},
        {file, boundary},
        {file, "C700"},
        {file, filled},
        {file, "NONE"},
        {file, ""},
        {file, too_long},
        {torn, filled},
        {torn, "NONE"},
        {"", "C0"},
        {std::string(40, 'T'), "C0"},
        {file.substr(0, 3 * sizeof(inventory)), "C2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " in " + std::to_string(c.bytes.size()) + " bytes");
        write_file("data/invitems.dat", c.bytes);
        restart();
        const scan_outcome expected = one_by_one(items, c.key.c_str());
        std::memset(&prods[1], 0x5a, sizeof prods[1]);
        std::fseek(items, 0, SEEK_END);
        bool stopped = scan_for_text(items, prods[1], &inventory::vend_code, c.key.c_str());
        EXPECT_EQ((scan_outcome{stopped, bytes_of(prods[1]), std::ftell(items)}), expected);
        std::memset(&prods[1], 0x5a, sizeof prods[1]);
        stopped = scan_records(items, prods[1], [&] { return c.key == prods[1].vend_code; });
        EXPECT_EQ((scan_outcome{stopped, bytes_of(prods[1]), std::ftell(items)}), expected);
        // Reading on after a stop continues with the next record.
        if (expected.stopped &&
            expected.position + static_cast<long>(sizeof(inventory)) <= static_cast<long>(c.bytes.size())) {
            inventory next;
            ASSERT_TRUE(read_record(items, next));
            EXPECT_EQ(bytes_of(next).substr(0, 20), c.bytes.substr(expected.position, 20));
        }
    }
}

}  // namespace
}  // namespace qv
