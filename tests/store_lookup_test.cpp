// Finding records by key, the refusal messages and the checks before a delete.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

#include "shell/messages.h"
#include "store/globals.h"
#include "store/lookup.h"
#include "store/paths.h"
#include "tests/harness.h"

namespace qv {
namespace {

using test::bytes_of;

// Fills a fixed-size text member, taking its size from the array type. Text that does not fit is
// cut to n - 1 characters so that the ending zero always has room. Bytes after that zero keep
// their old values, which matters because records are compared byte by byte; the makers below
// therefore start from zeroed records.
template <size_t n>
void set(char (&member)[n], const char* text) {
    size_t length = std::min(std::strlen(text), n - 1);
    std::memcpy(member, text, length);
    member[length] = '\0';
}

// The key goes into the key member and the tag into all the others, so a test can tell from the
// tag which stored record a member was loaded from.
vendor vendor_rec(const char* key, const char* tag) {
    vendor v{};
    set(v.name, key);
    set(v.street, tag), set(v.city, tag), set(v.state, tag), set(v.zip, tag), set(v.phone, tag);
    set(v.fax, tag);
    return v;
}
ship_to ship_rec(const char* key, const char* tag) {
    ship_to s{};
    set(s.sname, key);
    set(s.sstreet, tag), set(s.scity, tag), set(s.sstate, tag), set(s.szip, tag), set(s.special, tag);
    return s;
}
inventory product_rec(const char* key, const char* tag) {
    inventory p{};
    set(p.vend_code, key);
    set(p.supplier, tag), set(p.category, tag), set(p.description, tag), set(p.unit_measure, tag);
    // The numbers come from the tag's characters too, so a tag needs at least three. "FIRST" gives
    // priority 70 ('F'), price 109.5 (1.5 times 73, 'I'), rop 82 ('R') and roq 83 ('S'). Halves
    // are exact in a float, so the price can be compared as bytes.
    p.priority = static_cast<int16_t>(tag[0]);
    p.price = 1.5f * tag[1];
    p.rop = static_cast<int16_t>(tag[2]);
    p.roq = static_cast<int16_t>(tag[3]);
    return p;
}
cat_code category_rec(const char* key, const char* tag) {
    cat_code c{};
    set(c.cat, key);
    set(c.cat_desc, tag);
    return c;
}

// A file and its buffers, seen as bytes.
struct keyed_file {
    // The number validate_exist() takes to choose this file and its buffer.
    int selector;
    const char* file;
    std::function<std::string(const char* key, const char* tag)> record;
    // The first element of the global buffer: the look-up takes its key from here and loads the
    // match into it.
    void* element0;
    size_t size;
    size_t key_offset;
    const char* key;
    const char* other_case;  // the key in another case
};

// Hides the record type behind bytes, so one loop can test all four files. R comes from both the
// buffer and the maker, so a pair of different types does not compile.
template <class R>
keyed_file keyed(int selector, const char* file, R* buffer, R (*make)(const char*, const char*), size_t key_offset,
                 const char* key, const char* other_case) {
    return {selector,   file,      [make](const char* k, const char* t) { return bytes_of(make(k, t)); },
            &buffer[0], sizeof(R), key_offset,
            key,        other_case};
}

class store_lookup : public test::data_root {
  protected:
    const keyed_file files[4] = {
        keyed(2, "data/vendor.dat", vends, vendor_rec, offsetof(vendor, name), "ACME", "Acme"),
        keyed(3, "data/shipaddr.dat", shipad, ship_rec, offsetof(ship_to, sname), "DOCK", "dock"),
        keyed(4, "data/invitems.dat", prods, product_rec, offsetof(inventory, vend_code), "X-1", "x-1"),
        keyed(11, "data/categor.dat", legal_codes, category_rec, offsetof(cat_code, cat), "AB", "Ab"),
    };
    // Built with an explicit size, because a record has zero bytes in the middle.
    std::string element0(const keyed_file& f) { return {static_cast<char*>(f.element0), f.size}; }
    // Copies f.size bytes whatever the string's length, so the string must be a full record.
    void set_element0(const keyed_file& f, const std::string& bytes) { std::memcpy(f.element0, bytes.data(), f.size); }
};

TEST_F(store_lookup, empty_files_hold_nothing) {
    for (const auto& f : files) {
        // With a real key in place, a result of 0 means that no record was found, not that there
        // was nothing to look for.
        std::strcpy(static_cast<char*>(f.element0) + f.key_offset, f.key);
        EXPECT_EQ(validate_exist(f.selector), 0) << f.file;
    }
    EXPECT_EQ(check_cats(), 0);
    EXPECT_EQ(check_vend(), 0);
    EXPECT_EQ(check_prod(), 0);
}

// The first record of the exact key in file order is loaded: all members but the key, which
// is equal already. A key in another case, stored ahead of it, is a different key.
TEST_F(store_lookup, the_first_exact_match_is_loaded) {
    for (const auto& f : files) {
        write_file(f.file, f.record(f.other_case, "LOWER") + f.record(f.key, "FIRST") + f.record(f.key, "SECOND"));
    }
    restart();
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        // All zero but for the key, so a member the look-up failed to load would show up in the
        // comparison with FIRST.
        std::string probe(f.size, '\0');
        std::strcpy(probe.data() + f.key_offset, f.key);
        set_element0(f, probe);
        EXPECT_EQ(validate_exist(f.selector), 1);
        EXPECT_EQ(element0(f), f.record(f.key, "FIRST"));

        // Not found: element [0] keeps every member, including those of the earlier match.
        std::string kept = f.record("MISSING", "KEPT");
        // The whole element is replaced, so nothing loaded by the earlier match can hide a change
        // made by the failed look-up.
        set_element0(f, kept);
        EXPECT_EQ(validate_exist(f.selector), 0);
        EXPECT_EQ(element0(f), kept);
    }
}

// The product add screen asks only whether the code is taken.
TEST_F(store_lookup, product_exists_loads_nothing) {
    write_file("data/invitems.dat", bytes_of(product_rec("X-1", "STORED")));
    restart();
    prods[0] = product_rec("X-1", "TYPED");
    EXPECT_EQ(product_exists(), 1);
    // TYPED is still there after a match, where validate_exist() would have brought in STORED;
    // what the user has entered must survive the question.
    EXPECT_EQ(bytes_of(prods[0]), bytes_of(product_rec("X-1", "TYPED")));
    set(prods[0].vend_code, "X-2");
    EXPECT_EQ(product_exists(), 0);
}

TEST_F(store_lookup, checks_before_a_delete) {
    // One product serves both the category and the vendor checks, since its tag fills category and
    // supplier alike. Category SU is expected to be in use through "SUPPLY CO", while vendor
    // "SUPPLY" is not: a supplier must match as a whole.
    write_file("data/invitems.dat", bytes_of(product_rec("P1", "SUPPLY CO")));
    ordered o{};
    set(o.v_code, "P1");
    write_file("data/orderitm.dat", bytes_of(o));
    restart();
    struct check_case {
        const char* what;
        // Puts the key into element [0] of the global buffer that the check reads, so it has to
        // run before check.
        std::function<void()> set_key;
        std::function<int()> check;
        int expected;
    };
    const check_case cases[] = {
        {"category in use", [] { set(legal_codes[0].cat, "SU"); }, check_cats, 1},
        {"category in other case", [] { set(legal_codes[0].cat, "Su"); }, check_cats, 0},
        {"vendor in use", [] { set(vends[0].name, "SUPPLY CO"); }, check_vend, 1},
        {"vendor unused", [] { set(vends[0].name, "SUPPLY"); }, check_vend, 0},
        {"product on order", [] { set(prods[0].vend_code, "P1"); }, check_prod, 1},
        {"product not on order", [] { set(prods[0].vend_code, "P"); }, check_prod, 0},
    };
    for (const auto& c : cases) {
        c.set_key();
        EXPECT_EQ(c.check(), c.expected) << c.what;
    }
}

TEST_F(store_lookup, refusals_show_the_filled_message_then_white_on_blue) {
    struct refusal {
        void (*show)(const char*);
        const char* place;
        const char* text;
    };
    const refusal cases[] = {
        {already_exist, "Ship-To Address", "Ship-To Address Already Exists"},
        {not_exist, "Vendor", "Vendor Does NOT Exist"},
    };
    for (const auto& c : cases) {
        test::install_scripted_console();
        // Looks at row 15 while the message is waiting for its key, the "x" given to run_screen()
        // below, and not after the call has returned.
        test::at_key([&] { EXPECT_NE(test::row_text(15).find(c.text), std::string::npos) << test::screen_dump(); });
        ASSERT_TRUE(test::run_screen([&] { c.show(c.place); }, "x"));
        gotoxy(1, 1);
        // The current colours can be read only from a written cell, so a star is put at a known
        // place and its cell examined: 15 is white, 1 is blue.
        cprintf("*");
        EXPECT_EQ(test::fg_at(1, 1), 15);
        EXPECT_EQ(test::bg_at(1, 1), 1);
    }
}

}  // namespace
}  // namespace qv
