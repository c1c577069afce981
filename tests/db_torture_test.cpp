// Several clerks at once on one database, doing random operations through the database
// store while clerks are killed with SIGKILL at random and the server is restarted at once
// in the middle; then a model check of what the clerks were told: every confirmed change
// there exactly once, no PO number twice, no PO both new and printed, no pending item lost
// or ordered twice. QV_TORTURE_SECONDS sets the length (default 8).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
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

// One clerk's life: random operations until killed or done; each line of its journal is
// written only after the store returned the outcome it names.
[[noreturn]] void clerk_life(const std::string& conninfo, int id, const std::string& journal,
                             std::chrono::steady_clock::time_point end) {
    // The clerk's last words ("Error Writing  -->  ...") beside its journal.
    if (!std::freopen((journal + ".out").c_str(), "w", stdout) ||
        !std::freopen((journal + ".out").c_str(), "a", stderr))
        _exit(5);
    std::string why;
    auto s = make_database_store(conninfo, false, why);
    if (!s) _exit(3);
    FILE* log = std::fopen(journal.c_str(), "a");
    if (!log) _exit(4);
    setvbuf(log, nullptr, _IOLBF, 0);
    std::mt19937 random(static_cast<unsigned>(id * 7919));
    const struct vendor acme = make_vendor("ACME");
    const ship_to dock = make_ship_to("DOCK");
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        const int op = static_cast<int>(random() % 10);
        if (op < 3) {
            // A vendor of this clerk's own, and one of a few every clerk tries to add.
            char name[26];
            std::snprintf(name, sizeof name, "V%d-%d", id, i);
            struct vendor v = make_vendor(name);
            if (s->append(record_set::vendors, &v) == outcome::done) std::fprintf(log, "vendor %s\n", name);
            std::snprintf(name, sizeof name, "SHARED%d", static_cast<int>(random() % 5));
            v = make_vendor(name);
            if (s->append(record_set::vendors, &v) == outcome::done) std::fprintf(log, "shared %s\n", name);
        } else if (op < 4) {
            char name[26];
            std::snprintf(name, sizeof name, "SHARED%d", static_cast<int>(random() % 5));
            struct vendor scratch {};
            if (s->remove(record_set::vendors, key_of(&vendor::name, name), &scratch) == outcome::done)
                std::fprintf(log, "removed %s\n", name);
        } else if (op < 7) {
            char code[16];
            std::snprintf(code, sizeof code, "I%d-%d", id, i);
            const ordered item = make_item(code, 1 + i % 9);
            if (s->append(record_set::pending_items, &item) == outcome::done) std::fprintf(log, "item %s\n", code);
        } else if (op < 9) {
            if (!s->prepare_generation()) continue;
            std::vector<struct line> lines;
            s->scan(record_set::pending_items, [&](const void* records, size_t count) -> size_t {
                for (size_t k = 0; k < count; ++k) {
                    struct line l {};
                    std::memcpy(l.vend_c, static_cast<const ordered*>(records)[k].v_code, sizeof l.vend_c);
                    l.q = static_cast<const ordered*>(records)[k].quant;
                    lines.push_back(l);
                }
                return count;
            });
            if (lines.empty()) {
                s->end_generation();
                continue;
            }
            const float number = current_po;
            purchase posting{};
            std::strcpy(posting.originate, "TORTURE");
            posting.pnum = number;
            s->begin_generation({acme}, {number});
            s->create_po(number);
            s->write_po(posting, acme, dock, lines);
            s->commit_generation({number}, number + 1);
            std::fprintf(log, "generated %.0f\n", static_cast<double>(number));
        } else {
            std::vector<float> numbers;
            s->read_list(po_list::unprinted, numbers);
            po_document doc;
            for (float n : numbers) s->read_po(n, doc);
            s->commit_printing(numbers);
            for (float n : numbers) std::fprintf(log, "printed %.0f\n", static_cast<double>(n));
        }
    }
    std::fclose(log);
    _exit(0);
}

class db_torture : public on_database<console_and_globals> {
  protected:
    void SetUp() override {
        on_database::SetUp();
        if (db.empty()) return;
        auto first = database_store(db, true);
        ASSERT_TRUE(first);
        first->write_counter(1000);
        journal_dir = pg_cluster::shared().socket_dir() + "/journal-" + db;
        std::filesystem::create_directories(journal_dir);
    }
    std::set<std::string> rows(const std::string& query) {
        std::set<std::string> out;
        std::istringstream in(sql(query));
        for (std::string l; std::getline(in, l);) out.insert(l);
        return out;
    }

    std::string journal_dir;
};

TEST_F(db_torture, clerks_killed_and_a_server_restart_lose_and_double_nothing) {
    const char* env = std::getenv("QV_TORTURE_SECONDS");
    const int seconds = env ? std::max(2, std::atoi(env)) : 8;
    constexpr int clerks = 4;
    const std::string conninfo = pg_cluster::shared().conninfo(db);
    std::map<pid_t, int> running;
    int next_id = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto start_clerk = [&] {
        const int id = next_id++;
        const std::string journal = journal_dir + "/" + std::to_string(id);
        const pid_t pid = fork();
        if (pid == 0) clerk_life(conninfo, id, journal, end);
        running[pid] = id;
    };
    for (int i = 0; i < clerks; ++i) start_clerk();
    std::mt19937 random(42);
    const auto begin = std::chrono::steady_clock::now();
    bool restarted = false;
    int killed = 0, ended_by_loss = 0;
    while (!running.empty()) {
        usleep(100000 + static_cast<useconds_t>(random() % 200000));
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (!restarted && elapsed > seconds / 2.0) {
            ASSERT_TRUE(pg_cluster::shared().restart_immediate());
            restarted = true;
        }
        if (elapsed < seconds - 1 && random() % 3 == 0) {
            auto victim = running.begin();
            std::advance(victim, static_cast<long>(random() % running.size()));
            kill(victim->first, SIGKILL);
            ++killed;
        }
        int status;
        for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
            running.erase(pid);
            const bool lost = WIFEXITED(status) && WEXITSTATUS(status) == 40;
            ended_by_loss += lost;
            EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || lost)))
                << "a clerk ended with " << status;
            // A clerk killed or cut off is replaced while the run lasts.
            if (elapsed < seconds - 1 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) start_clerk();
        }
    }
    EXPECT_TRUE(restarted);
    std::printf("%d clerks, %d killed, %d ended by the restart\n", next_id, killed, ended_by_loss);

    std::map<std::string, std::vector<std::string>> told;
    for (int id = 0; id < next_id; ++id) {
        std::ifstream in(journal_dir + "/" + std::to_string(id));
        for (std::string kind, what; in >> kind >> what;) told[kind].push_back(what);
    }
    const auto vendors = rows("SELECT name FROM vendor");
    EXPECT_EQ(sql("SELECT count(*) - count(DISTINCT name) FROM vendor"), "0\n");
    for (const auto& name : told["vendor"]) EXPECT_TRUE(vendors.count(name)) << "vendor " << name << " lost";
    // The shared names: each stored at most once (a remove may commit without its clerk
    // living to note it, so the counts bound nothing more).
    EXPECT_FALSE(told["shared"].empty());
    // No PO number twice, none both new and printed, each listed one a stored PO.
    EXPECT_EQ(sql("SELECT count(*) - count(DISTINCT number) FROM new_po"), "0\n");
    EXPECT_EQ(sql("SELECT count(*) - count(DISTINCT number) FROM printed_po"), "0\n");
    EXPECT_EQ(sql("SELECT count(*) FROM new_po JOIN printed_po USING (number)"), "0\n");
    EXPECT_EQ(sql("SELECT count(*) FROM (SELECT number FROM new_po UNION SELECT number FROM printed_po) l "
                  "WHERE NOT EXISTS (SELECT 1 FROM po_document d WHERE d.number = l.number)"),
              "0\n");
    const auto printed = rows("SELECT number FROM printed_po");
    std::set<std::string> printed_told;
    for (const auto& n : told["printed"]) {
        EXPECT_TRUE(printed_told.insert(n).second) << "PO " << n << " printed by two runs";
        EXPECT_TRUE(printed.count(n)) << "PO " << n << " printed but not listed";
    }
    const auto generated = rows("SELECT number FROM po_document");
    for (const auto& n : told["generated"]) EXPECT_TRUE(generated.count(n)) << "PO " << n << " lost";
    // Every item ordered is pending or on exactly one PO line, never both.
    const auto pending = rows("SELECT v_code FROM ordered_item");
    const auto on_pos = rows("SELECT vend_c FROM po_line");
    EXPECT_EQ(sql("SELECT count(*) - count(DISTINCT vend_c) FROM po_line"), "0\n");
    for (const auto& code : told["item"]) EXPECT_TRUE(pending.count(code) + on_pos.count(code) == 1) << "item " << code;
    EXPECT_GT(told["item"].size(), 10u);
    EXPECT_GT(told["generated"].size(), 0u);
}

}  // namespace
}  // namespace qv::test
