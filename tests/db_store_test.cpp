// The database store on a private server: the operations the screens use, two clerks
// colliding, a killed clerk, and a server restart in the middle of work.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "store/db_store.h"
#include "store/globals.h"
#include "store/storage.h"
#include "tests/harness.h"
#include "tests/ordering_fixtures.h"
#include "tests/pg_test.h"

namespace qv::test {
namespace {

class db_store : public on_database<console_and_globals> {
  protected:
    void SetUp() override {
        on_database::SetUp();
        if (db.empty()) return;
        a = clerk(true);
        b = clerk(false);
    }
    std::unique_ptr<storage> clerk(bool init) { return database_store(db, init); }
    static record_key vendor_key(const char* name) { return key_of(&vendor::name, name); }

    std::unique_ptr<storage> a, b;
};

TEST_F(db_store, the_operations_keep_file_order_and_the_screens_outcomes) {
    const struct vendor acme = make_vendor("ACME"), bolts = make_vendor("BOLTS"), cogs = make_vendor("COGS");
    for (const auto* v : {&cogs, &acme, &bolts})
        EXPECT_EQ(a->add(record_set::vendors, vendor_key(v->name), v), outcome::done);
    EXPECT_EQ(a->add(record_set::vendors, vendor_key("ACME"), &acme), outcome::exists);
    EXPECT_EQ(a->count(record_set::vendors), 3);

    struct vendor found {};
    EXPECT_TRUE(a->find(record_set::vendors, vendor_key("ACME"), &found));
    EXPECT_EQ(bytes_of(found), bytes_of(acme));
    // No match leaves the last record, as a whole scan of the file does.
    EXPECT_FALSE(a->find(record_set::vendors, vendor_key("NOBODY"), &found));
    EXPECT_STREQ(found.name, "BOLTS");

    struct vendor moved = acme;
    std::strcpy(moved.city, "ELSEWHERE");
    struct vendor scratch {};
    EXPECT_EQ(a->rewrite(record_set::vendors, vendor_key("ACME"), &moved, &scratch), outcome::done);
    EXPECT_EQ(a->rewrite(record_set::vendors, vendor_key("NOBODY"), &moved, &scratch), outcome::not_found);
    // A rewrite onto a key another record holds is refused by the table, nothing written.
    EXPECT_EQ(a->rewrite(record_set::vendors, vendor_key("COGS"), &bolts, &scratch), outcome::exists);

    std::vector<std::string> order;
    a->scan(record_set::vendors, [&](const void* records, size_t count) -> size_t {
        for (size_t i = 0; i < count; ++i) order.push_back(static_cast<const struct vendor*>(records)[i].name);
        return count;
    });
    EXPECT_EQ(order, (std::vector<std::string>{"COGS", "ACME", "BOLTS"}));

    // A sort gives the order of the records handed back; a record added meanwhile goes after.
    std::string bytes;
    ASSERT_TRUE(a->read_all(record_set::vendors, bytes));
    EXPECT_EQ(bytes, bytes_of(cogs) + bytes_of(moved) + bytes_of(bolts));
    const struct vendor late = make_vendor("LATE");
    EXPECT_EQ(b->add(record_set::vendors, vendor_key("LATE"), &late), outcome::done);
    a->replace_all(record_set::vendors, (bytes_of(moved) + bytes_of(bolts) + bytes_of(cogs)).data(),
                   3 * sizeof(struct vendor));
    ASSERT_TRUE(b->read_all(record_set::vendors, bytes));
    EXPECT_EQ(bytes, bytes_of(moved) + bytes_of(bolts) + bytes_of(cogs) + bytes_of(late));

    EXPECT_EQ(a->remove(record_set::vendors, vendor_key("BOLTS"), &scratch), outcome::done);
    EXPECT_EQ(a->remove(record_set::vendors, vendor_key("BOLTS"), &scratch), outcome::not_found);
    EXPECT_STREQ(scratch.name, "LATE");

    // Pending items by position; the counter and port come back at the next start.
    const ordered first = make_item("A1", 3), second = make_item("B1", 2);
    EXPECT_EQ(a->append(record_set::pending_items, &first), outcome::done);
    EXPECT_EQ(a->append(record_set::pending_items, &second), outcome::done);
    ordered item{};
    EXPECT_TRUE(a->find(record_set::pending_items, position_key(2), &item));
    EXPECT_STREQ(item.v_code, "B1");
    a->write_counter(1005);
    a->write_port(2);
    reset_globals();
    b->open();
    EXPECT_EQ(current_po, 1005);
    EXPECT_EQ(printer_port, 2);
    EXPECT_EQ(entered_items, 2);
    EXPECT_STREQ(select[1].v_code, "B1");
}

TEST_F(db_store, two_clerks_colliding_get_the_screens_messages) {
    const struct vendor acme = make_vendor("ACME");
    // Both pressed the last ENTER: one stored it, the other is told it exists.
    EXPECT_EQ(a->append(record_set::vendors, &acme), outcome::done);
    EXPECT_EQ(b->append(record_set::vendors, &acme), outcome::exists);
    EXPECT_EQ(sql("SELECT count(*) FROM vendor"), "1\n");
    // One removed it while the other was editing or removing it.
    struct vendor scratch {};
    EXPECT_EQ(a->remove(record_set::vendors, vendor_key("ACME"), &scratch), outcome::done);
    EXPECT_EQ(b->rewrite(record_set::vendors, vendor_key("ACME"), &acme, &scratch), outcome::not_found);
    EXPECT_EQ(b->remove(record_set::vendors, vendor_key("ACME"), &scratch), outcome::not_found);
    // The same vendor item ordered by both.
    const ordered item = make_item("A1", 3);
    EXPECT_EQ(a->append(record_set::pending_items, &item), outcome::done);
    EXPECT_EQ(b->append(record_set::pending_items, &item), outcome::exists);
}

TEST_F(db_store, two_print_runs_print_each_new_po_once) {
    ASSERT_EQ(pg_cluster::shared().run_psql("INSERT INTO new_po (number) VALUES (1000), (1001)", db), 0);
    std::vector<float> first, second;
    ASSERT_TRUE(a->read_list(po_list::unprinted, first));
    ASSERT_TRUE(b->read_list(po_list::unprinted, second));
    EXPECT_EQ(first, (std::vector<float>{1000, 1001}));
    EXPECT_TRUE(second.empty()) << "the other run holds them";
    a->commit_printing(first);
    b->commit_printing(second);
    EXPECT_EQ(sql("SELECT number FROM printed_po ORDER BY pos"), "1000\n1001\n");
    EXPECT_EQ(sql("SELECT count(*) FROM new_po"), "0\n");
    // A run that never reached the printer gives them back at the clerk's next operation.
    ASSERT_EQ(pg_cluster::shared().run_psql("INSERT INTO new_po (number) VALUES (1002)", db), 0);
    ASSERT_TRUE(a->read_list(po_list::unprinted, first));
    a->count(record_set::vendors);
    ASSERT_TRUE(b->read_list(po_list::unprinted, second));
    EXPECT_EQ(second, std::vector<float>{1002});
}

// What a command reads of the lists takes nothing: a print run still gets the new numbers.
TEST_F(db_store, a_command_reads_the_lists_and_sizes_without_claiming_them) {
    ASSERT_EQ(pg_cluster::shared().run_psql("INSERT INTO new_po (number) VALUES (1000), (1001);"
                                            "INSERT INTO printed_po (number) VALUES (999)",
                                            db),
              0);
    std::vector<float> numbers;
    size_t torn = 1;
    std::string error;
    ASSERT_TRUE(a->read_numbers(po_list::unprinted, numbers, torn, error)) << error;
    EXPECT_EQ(numbers, (std::vector<float>{1000, 1001}));
    EXPECT_EQ(torn, 0u);
    ASSERT_TRUE(a->read_numbers(po_list::printed, numbers, torn, error)) << error;
    EXPECT_EQ(numbers, std::vector<float>{999});
    ASSERT_TRUE(b->read_list(po_list::unprinted, numbers));
    EXPECT_EQ(numbers, (std::vector<float>{1000, 1001}));
    const struct vendor v = make_vendor("ACME");
    a->append(record_set::vendors, &v);
    EXPECT_EQ(a->stored_size(record_set::vendors), static_cast<long long>(sizeof v));
    EXPECT_EQ(a->stage_set(record_set::vendors), nullptr) << "a database appends in one transaction";
}

TEST_F(db_store, a_generation_takes_the_items_there_when_it_began) {
    const ordered early = make_item("A1", 3), late = make_item("B1", 1);
    ASSERT_EQ(a->append(record_set::pending_items, &early), outcome::done);
    const struct vendor acme = make_vendor("ACME");
    const ship_to dock = make_ship_to("DOCK");
    purchase posting{};
    std::strcpy(posting.originate, "BOB");
    posting.pnum = 1000;
    a->begin_generation({acme}, {1000});
    a->create_po(1000);
    // Another clerk orders and looks up while the first types the ship-to name.
    EXPECT_EQ(b->append(record_set::pending_items, &late), outcome::done);
    EXPECT_EQ(b->count(record_set::pending_items), 2);
    struct line l {};
    std::strcpy(l.vend_c, "A1");
    l.q = 3;
    l.pr = 2.5f;
    l.t_l = 7.5f;
    a->write_po(posting, acme, dock, {l});
    a->commit_generation({1000}, 1001);
    EXPECT_EQ(sql("SELECT v_code FROM ordered_item"), "B1\n");
    EXPECT_EQ(sql("SELECT number FROM new_po"), "1000\n");
    EXPECT_EQ(sql("SELECT next_po FROM po_counter"), "1001\n");
    po_document doc;
    ASSERT_EQ(b->read_po(1000, doc), po_read::found);
    EXPECT_TRUE(po_complete(doc));
    EXPECT_EQ(bytes_of(doc.posting), bytes_of(posting));
    EXPECT_EQ(bytes_of(doc.ship), bytes_of(dock));
    ASSERT_EQ(doc.lines.size(), 1u);
    EXPECT_EQ(bytes_of(doc.lines[0]), bytes_of(l));
    EXPECT_EQ(b->read_po(1001, doc), po_read::absent);
}

TEST_F(db_store, a_clerk_killed_mid_run_leaves_nothing_locked) {
    ASSERT_EQ(pg_cluster::shared().run_psql("INSERT INTO new_po (number) VALUES (1000)", db), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        auto s = clerk(false);
        std::vector<float> held;
        s->read_list(po_list::unprinted, held);
        if (write(ready[1], held.empty() ? "0" : "1", 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, '1');
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::vector<float> numbers;
    // The server sees the connection close at once and lets the row go.
    for (int i = 0; i < 50 && numbers.empty(); ++i) {
        a->count(record_set::vendors);
        a->read_list(po_list::unprinted, numbers);
        if (numbers.empty()) usleep(20000);
    }
    EXPECT_EQ(numbers, std::vector<float>{1000});
}

TEST_F(db_store, work_goes_on_after_a_server_restart) {
    const struct vendor acme = make_vendor("ACME"), bolts = make_vendor("BOLTS");
    EXPECT_EQ(a->append(record_set::vendors, &acme), outcome::done);
    ASSERT_TRUE(pg_cluster::shared().restart_immediate());
    // The lost connection is made again on the next operation, which then completes.
    EXPECT_EQ(a->append(record_set::vendors, &bolts), outcome::done);
    EXPECT_EQ(b->count(record_set::vendors), 2);
}

TEST_F(db_store, a_server_gone_for_good_ends_with_a_clear_message) {
    EXPECT_EXIT(
        {
            pg_cluster::shared().run_psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                                          db + "' AND pid <> pg_backend_pid()");
            // Not reachable again: its database is gone.
            pg_cluster::shared().run_psql("DROP DATABASE " + db + " WITH (FORCE)");
            const struct vendor acme = make_vendor("ACME");
            a->append(record_set::vendors, &acme);
        },
        ::testing::ExitedWithCode(40), "Error Writing  -->  VENDOR.DAT");
}

}  // namespace
}  // namespace qv::test
