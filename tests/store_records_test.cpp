// The record layouts byte by byte, and reading records whose texts carry no terminator.
#include <algorithm>
#include <cstring>
#include <string>

#include "store/globals.h"
#include "store/lookup.h"
#include "store/paths.h"
#include "store/protocols.h"
#include "store/record_io.h"
#include "store/records.h"
#include "store/settings.h"
#include "tests/harness.h"

namespace qv {
namespace {

using test::bytes_of;

// n-1 copies of c: the longest text a char[n] holds.
std::string full_text(size_t n, char c) { return std::string(n - 1, c); }

// The array reference lets n be deduced from the member, so the copy covers exactly its n bytes:
// n-1 letters and the terminator.
template <size_t n>
void put_full(char (&member)[n], char c) {
    std::memcpy(member, full_text(n, c).c_str(), n);
}

// Expected bytes: all zero but for `patch` at `offset`.
std::string zeros_with(size_t size, size_t offset, const std::string& patch) {
    std::string b(size, '\0');
    // Replacing as many bytes as the patch holds keeps the length at `size`; the chained replace
    // calls in the layout table keep it the same way.
    b.replace(offset, patch.size(), patch);
    return b;
}

struct layout_case {
    const char* type;
    std::string actual;
    std::string expected;
};

// Low byte first, and negatives in two's complement: 300 (0x012C) gives 2C 01, and -2 gives FE FF.
std::string le16(int v) { return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }

// Filling a text to its last usable byte and setting a number beside it makes a shifted offset, a
// changed member size or added padding show up as a byte difference.
TEST(store_records, layouts_match_hand_written_bytes) {
    cat_code c{};
    put_full(c.cat_desc, 'D');
    purchase p{};
    p.pnum = 1005.0f;  // 0x447B4000
    put_full(p.originate, 'O');
    inventory i{};
    i.priority = 1;
    put_full(i.vend_code, 'V');
    i.price = 2.5f;  // 0x40200000
    i.roq = -2;
    vendor v{};
    put_full(v.fax, '9');
    v.state[0] = 'N';
    ship_to s{};
    put_full(s.special, 'S');
    put_full(s.szip, '1');
    ordered o{};
    o.quant = 300;
    put_full(o.v_code, 'C');
    line l{};
    l.q = 7;
    l.t_l = 17.5f;  // 0x418C0000
    put_full(l.u_m, 'U');

    // Offsets and sizes are written out by hand rather than taken from offsetof or sizeof, so they
    // stay independent of the structs. In ordered, for example, quant sits at 3, v_code at 5, and
    // 5 + 16 gives the 21 bytes. Float patches pass an explicit length of 4 because their first
    // byte is NUL, which would otherwise end the string at once. The round trips below pick
    // entries by index, so keep the order.
    const layout_case cases[] = {
        {"cat_code", bytes_of(c), zeros_with(23, 3, full_text(20, 'D'))},
        {"purchase", bytes_of(p),
         zeros_with(32, 6, std::string("\x00\x40\x7b\x44", 4)).replace(16, 15, full_text(16, 'O'))},
        {"inventory", bytes_of(i),
         zeros_with(96, 26, le16(1) + full_text(16, 'V'))
             .replace(88, 4, std::string("\x00\x00\x20\x40", 4))
             .replace(94, 2, le16(-2))},
        {"vendor", bytes_of(v), zeros_with(116, 103, full_text(13, '9')).replace(76, 1, "N")},
        {"ship_to", bytes_of(s), zeros_with(161, 79, full_text(11, '1')).replace(90, 70, full_text(71, 'S'))},
        {"ordered", bytes_of(o), zeros_with(21, 3, le16(300) + full_text(16, 'C'))},
        {"line", bytes_of(l),
         zeros_with(67, 51, full_text(6, 'U'))
             .replace(57, 2, le16(7))
             .replace(63, 4, std::string("\x00\x00\x8c\x41", 4))},
    };
    for (const auto& k : cases) EXPECT_EQ(k.actual, k.expected) << k.type;

    // Texts of n-1 characters come back from a file whole.
    auto round_trip = [](auto r, const std::string& bytes) {
        // The const_cast only satisfies the signature of fmemopen; mode "rb" never writes to the
        // buffer.
        FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
        bool read = read_record(f, r);
        std::fclose(f);
        // A failed read yields an empty string, which cannot equal any expected record.
        return read ? bytes_of(r) : std::string();
    };
    EXPECT_EQ(round_trip(cat_code{}, cases[0].expected), cases[0].expected);
    EXPECT_EQ(round_trip(purchase{}, cases[1].expected), cases[1].expected);
    EXPECT_EQ(round_trip(inventory{}, cases[2].expected), cases[2].expected);
    EXPECT_EQ(round_trip(vendor{}, cases[3].expected), cases[3].expected);
    EXPECT_EQ(round_trip(ship_to{}, cases[4].expected), cases[4].expected);
    EXPECT_EQ(round_trip(ordered{}, cases[5].expected), cases[5].expected);
    EXPECT_EQ(round_trip(line{}, cases[6].expected), cases[6].expected);
}

TEST(store_paths, names_under_the_root) {
    app_settings.root = "/srv/purchase";
    EXPECT_EQ(data_path(vendor_dat), "/srv/purchase/data/vendor.dat");
    // The index file lies directly under the root, not in data like the vendor file.
    EXPECT_EQ(data_path(porders_idx), "/srv/purchase/porders.idx");
    EXPECT_EQ(po_path(1005.0f), "/srv/purchase/purch/1005.PUR");
    EXPECT_EQ(po_path(12.0f), "/srv/purchase/purch/12.PUR");
    // The settings are global, so the made-up root must not linger for tests that run later.
    app_settings.root.clear();
}

class store_unterminated : public test::data_root {};

// Files written elsewhere are input: a record of nothing but letters is read with every text
// ending inside its member.
TEST_F(store_unterminated, texts_end_within_their_members) {
    // Exactly one record's worth of letters, with no NUL anywhere in it.
    write_file("data/vendor.dat", std::string(sizeof(vendor), 'A'));
    restart();
    ASSERT_TRUE(read_record(vendors, vends[1]));
    // The name takes 26 bytes; its last one gives way to the terminator, leaving 25 letters.
    EXPECT_EQ(std::strlen(vends[1].name), 25u);
    EXPECT_EQ(std::strlen(vends[1].street), 29u);
    EXPECT_EQ(std::strlen(vends[1].fax), 12u);

    std::memset(vends[0].name, 'A', 25);
    // The look-up has to find the record by its cut name and leave it in vends[0], where city and
    // state must be terminated too.
    ASSERT_EQ(validate_exist(2), 1);
    EXPECT_EQ(std::string(vends[0].city), full_text(20, 'A'));
    EXPECT_EQ(std::string(vends[0].state), "AA");
}

TEST_F(store_unterminated, texts_of_every_type_are_terminated) {
    // Longer than the largest record (ship_to, 161 bytes), so one buffer can fill every type.
    std::string raw(200, 'x');
    auto check = [&](auto r) {
        std::memcpy(&r, raw.data(), sizeof r);
        terminate_texts(r);
        // The last byte of every text member is the only one changed.
        std::string b = bytes_of(r);
        // The raw bytes hold no zero, numbers included, so the count of NULs equals the number of
        // texts terminated.
        return std::count(b.begin(), b.end(), '\0');
    };
    EXPECT_EQ(check(cat_code{}), 2);
    EXPECT_EQ(check(purchase{}), 1);
    EXPECT_EQ(check(inventory{}), 5);
    EXPECT_EQ(check(vendor{}), 7);
    EXPECT_EQ(check(ship_to{}), 6);
    EXPECT_EQ(check(ordered{}), 2);
    EXPECT_EQ(check(line{}), 3);

    // A text that ends early keeps every byte after its NUL.
    vendor v;
    std::memset(&v, 'z', sizeof v);
    v.name[3] = '\0';
    vendor before = v;
    terminate_texts(v);
    // Byte 25 is the one a full name would lose to its terminator.
    EXPECT_EQ(v.name[25], 'z');
    // memcmp also sees the bytes behind the NUL, which a string comparison would skip.
    EXPECT_EQ(std::memcmp(v.name, before.name, sizeof v.name), 0);
}

}  // namespace
}  // namespace qv
