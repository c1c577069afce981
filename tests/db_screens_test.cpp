// The real screens on the database store while a second clerk works on the same database:
// the screens' own messages when the other clerk got there first, and a generation that
// leaves the other clerk's work alone.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "master/vendors.h"
#include "ordering/gen_purch.h"
#include "ordering/order_items.h"
#include "store/db_store.h"
#include "store/globals.h"
#include "store/storage.h"
#include "tests/address_screens.h"
#include "tests/ordering_fixtures.h"
#include "tests/pg_test.h"
#include "utility/reports.h"

namespace qv::test {
namespace {

class db_screens : public on_database<data_root> {
  protected:
    void SetUp() override {
        open = false;
        on_database::SetUp();
        if (db.empty()) return;
        auto mine = database_store(db, true);
        ASSERT_TRUE(mine);
        use_store(std::move(mine));
        other = database_store(db, false);
        ASSERT_TRUE(other);
    }
    void TearDown() override {
        use_store(make_flat_store());
        data_root::TearDown();
    }

    std::unique_ptr<storage> other;  // the second clerk
};

// The product list of a store, in either order, as printed.
std::string product_lists() {
    std::string bytes;
    for (bool by_category : {true, false}) {
        std::FILE* out = std::tmpfile();
        product_list(out, by_category);
        const size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(std::ftell(out)));
        std::rewind(out);
        EXPECT_EQ(std::fread(bytes.data() + at, 1, bytes.size() - at, out), bytes.size() - at);
        std::fclose(out);
    }
    return bytes;
}

// A database's products are read a block at a time, a data directory's where they lie in its
// file: both lists are the same, texts that fill their members among them.
TEST_F(db_screens, the_product_list_is_the_one_a_data_directory_prints) {
    std::string file;
    for (int i = 0; i < 40; ++i) {
        inventory p{};
        std::snprintf(p.category, sizeof p.category, "%c%c", 'A' + i % 3, 'A' + i % 2);
        std::snprintf(p.supplier, sizeof p.supplier, "SUPPLIER %d", i % 4);
        std::snprintf(p.vend_code, sizeof p.vend_code, "C%02d", (i * 7) % 40);
        std::memset(p.description, 'D', sizeof p.description - 1);
        if (i % 5 == 0) std::snprintf(p.vend_code, sizeof p.vend_code, "VVVVVVVVVVVVV%02d", i);
        std::strcpy(p.unit_measure, "EACH");
        p.price = static_cast<float>(i) * 1.25f;
        p.priority = static_cast<int16_t>(i % 9);
        p.roq = static_cast<int16_t>(i);
        ASSERT_EQ(other->append(record_set::products, &p), outcome::done);
        file.append(reinterpret_cast<const char*>(&p), sizeof p);
    }
    store().open();
    const std::string on_database = product_lists();
    store().close();
    use_store(make_flat_store());
    write_file("data/invitems.dat", file);
    restart();
    EXPECT_EQ(product_lists(), on_database);
    EXPECT_NE(on_database.find("VVVVVVVVVVVVV35"), std::string::npos);
}

TEST_F(db_screens, a_vendor_the_other_clerk_stored_first_already_exists) {
    store().open();
    struct vendor theirs = make_vendor("NEW CO");
    std::strcpy(theirs.street, "THEIRS");
    type("a\rnew co\r1 main st\rspringfield\ril\r627011234\r2175551234\r2175554321");
    // The other clerk presses the last ENTER first.
    at_key([&] { EXPECT_EQ(other->append(record_set::vendors, &theirs), outcome::done); });
    type_noting("\rxx\x1bx\x1b");
    ASSERT_TRUE(run_screen(vendor, ""));
    // The other clerk's record stays; this one is told, and not told it was added.
    EXPECT_EQ(noted_messages(),
              (std::vector<std::string>{"Vendor Already Exists", "Vendor NOT Added", "Vendor NOT Added"}));
    noted_messages().clear();
    EXPECT_EQ(sql("SELECT name, street FROM vendor"), "NEW CO|THEIRS\n");
}

TEST_F(db_screens, a_vendor_the_other_clerk_removed_is_not_found_on_edit) {
    const struct vendor acme = make_vendor("ACME");
    ASSERT_EQ(other->append(record_set::vendors, &acme), outcome::done);
    store().open();
    type_noting("e\racme\r");
    at_key([&] {
        struct vendor scratch {};
        EXPECT_EQ(other->remove(record_set::vendors, key_of(&vendor::name, "ACME"), &scratch), outcome::done);
    });
    type_noting("\r\r\r\r\r\rxx\x1bx\x1b");
    ASSERT_TRUE(run_screen(vendor, ""));
    // Told it is gone, not that it changed; then ESC at the name.
    EXPECT_EQ(noted_messages(),
              (std::vector<std::string>{"Vendor Does NOT Exist", "Vendor NOT Changed", "Vendor NOT Changed"}));
    noted_messages().clear();
    EXPECT_EQ(sql("SELECT count(*) FROM vendor"), "0\n");
}

TEST_F(db_screens, a_vendor_the_other_clerk_removed_is_not_found_on_delete) {
    const struct vendor acme = make_vendor("ACME");
    ASSERT_EQ(other->append(record_set::vendors, &acme), outcome::done);
    store().open();
    type_noting("d\racme\r");
    at_key([&] {
        struct vendor scratch {};
        EXPECT_EQ(other->remove(record_set::vendors, key_of(&vendor::name, "ACME"), &scratch), outcome::done);
    });
    type_noting("yxx\x1b\x1b");
    ASSERT_TRUE(run_screen(vendor, ""));
    EXPECT_EQ(noted_messages().front(), "Vendor Does NOT Exist");
    EXPECT_EQ(std::count(noted_messages().begin(), noted_messages().end(), "Vendor Deleted"), 0);
    noted_messages().clear();
}

TEST_F(db_screens, an_item_the_other_clerk_ordered_first_is_already_ordered) {
    const cat_code hw = make_category("HW");
    const inventory a100 = make_product("A100", "ACME");
    other->append(record_set::categories, &hw);
    other->append(record_set::products, &a100);
    store().open();
    std::strcpy(po[0].originate, "BOB");
    type_noting("A\rhw\ra100\r");
    // The other clerk orders the same code while this one types the quantity.
    at_key([&] {
        const ordered theirs = make_item("A100", 9);
        EXPECT_EQ(other->append(record_set::pending_items, &theirs), outcome::done);
    });
    type_noting("5\rxx\x1bx\x1b");
    ASSERT_TRUE(run_screen(order, ""));
    EXPECT_EQ(noted_messages().front(), "Item Already Ordered");
    EXPECT_EQ(std::count(noted_messages().begin(), noted_messages().end(), "Item Placed For Order"), 0);
    noted_messages().clear();
    EXPECT_EQ(sql("SELECT v_code, quant FROM ordered_item"), "A100|9\n");
    EXPECT_EQ(entered_items, 0) << "this clerk placed nothing";
}

TEST_F(db_screens, the_other_clerk_orders_on_while_a_generation_waits_for_its_ship_to) {
    const struct vendor acme = make_vendor("ACME");
    const inventory a1 = make_product("A1", "ACME"), b1 = make_product("B1", "ACME");
    const ship_to dock = make_ship_to("DOCK");
    const ordered first = make_item("A1", 3), late = make_item("B1", 1);
    other->append(record_set::vendors, &acme);
    other->append(record_set::products, &a1);
    other->append(record_set::products, &b1);
    other->append(record_set::ship_to, &dock);
    other->append(record_set::pending_items, &first);
    other->write_counter(1000);
    store().open();
    std::strcpy(po[0].originate, "BOB");
    po[0].omon = 6, po[0].oday = 15, po[0].oyear = 93, po[0].smon = 7, po[0].sday = 1, po[0].syear = 93;
    at_key([&] {
        // Looking up and ordering go on; a second generation is turned away, not blocked.
        EXPECT_EQ(other->count(record_set::products), 2);
        EXPECT_EQ(other->append(record_set::pending_items, &late), outcome::done);
        EXPECT_FALSE(other->prepare_generation());
    });
    type_noting("dock\rx");
    ASSERT_TRUE(run_screen([] { gen_purch(); }, ""));
    EXPECT_EQ(noted_messages(), std::vector<std::string>{"All Purchase Orders Have been Generated"});
    noted_messages().clear();
    EXPECT_EQ(sql("SELECT number FROM new_po"), "1000\n");
    EXPECT_EQ(sql("SELECT v_code FROM ordered_item"), "B1\n");
    EXPECT_EQ(sql("SELECT vend_c, q FROM po_line"), "A1|3\n");
    EXPECT_EQ(sql("SELECT next_po FROM po_counter"), "1001\n");
    // The next generation starts from the counter as stored, with the item left pending.
    EXPECT_TRUE(other->prepare_generation());
    EXPECT_EQ(current_po, 1001);
    EXPECT_EQ(entered_items, 1);
    other->end_generation();
}

}  // namespace
}  // namespace qv::test
