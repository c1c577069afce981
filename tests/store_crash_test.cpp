// Whole-file changes interrupted at every step, and writes that fail: the data file always
// holds the old records or the new ones, and the next start reads it.
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "store/fatal.h"
#include "store/fault.h"
#include "store/globals.h"
#include "store/protocols.h"
#include "store/safe_file.h"
#include "tests/harness.h"

namespace qv {
namespace {

using test::bytes_of;
using ::testing::ExitedWithCode;

// No file of this process grows past `bytes` from now on (for a forked child).
void limit_file_size(size_t bytes) {
    rlimit limit{};
    limit.rlim_cur = bytes;
    limit.rlim_max = RLIM_INFINITY;
    setrlimit(RLIMIT_FSIZE, &limit);
}

vendor make_vendor(const char* name, const char* city) {
    vendor v{};
    std::strcpy(v.name, name);
    std::strcpy(v.city, city);
    return v;
}

class store_crash : public test::data_root {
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
    static void delete_acme() {
        std::strcpy(vends[0].name, "ACME");
        delete_records(vendor_file, vends[1], same_vendor);
    }
    static void rewrite_acme() {
        vends[0] = make_vendor("ACME", "NEW");
        rewrite_records(vendor_file, vends[1], vends[0], same_vendor);
    }
    // After the child ended: a start-up opens the files and scans every record.
    std::vector<std::string> cities_after_restart() {
        restart();
        std::vector<std::string> cities;
        scan_records(vendors, vends[1], [&] {
            cities.push_back(vends[1].city);
            return false;
        });
        return cities;
    }

    const vendor a1 = make_vendor("ACME", "ONE"), b = make_vendor("BOLT", "TWO"), a2 = make_vendor("ACME", "THREE"),
                 c = make_vendor("COG", "FOUR");
    const std::string old_bytes = bytes_of(a1) + bytes_of(b) + bytes_of(a2) + bytes_of(c);
    const std::string new_bytes = bytes_of(b) + bytes_of(c);
};

TEST_F(store_crash, a_delete_stopped_at_any_step_leaves_old_or_new_file) {
    bool renamed = false;
    for (const char* step : fault::delete_steps) {
        SCOPED_TRACE(step);
        renamed = renamed || std::strcmp(step, "replace.renamed") == 0;
        write_file("data/vendor.dat", old_bytes);
        restart();
        EXPECT_EXIT(
            {
                fault::stop_at(step);
                delete_acme();
                std::_Exit(0);
            },
            ExitedWithCode(fault::fault_stop_status), "");
        EXPECT_EQ(file_bytes("data/vendor.dat"), renamed ? new_bytes : old_bytes);
        EXPECT_EQ(cities_after_restart().size(), renamed ? 2u : 4u);
        // The next delete works over whatever the stopped one left behind.
        delete_acme();
        EXPECT_EQ(file_bytes("data/vendor.dat"), new_bytes);
    }
}

// Each record is old or new, none is lost, none is torn; the other records stay.
TEST_F(store_crash, a_rewrite_stopped_at_any_step_leaves_every_record_whole) {
    struct stop {
        const char* step;
        int occurrence;
        std::vector<std::string> cities;
    };
    const stop stops[] = {
        {"rewrite.closed", 1, {"ONE", "TWO", "THREE", "FOUR"}},
        {"rewrite.reopened", 1, {"ONE", "TWO", "THREE", "FOUR"}},
        {"rewrite.overwrote", 1, {"NEW", "TWO", "THREE", "FOUR"}},
        {"rewrite.overwrote", 2, {"NEW", "TWO", "NEW", "FOUR"}},
        {"rewrite.synced", 1, {"NEW", "TWO", "NEW", "FOUR"}},
    };
    for (const auto& s : stops) {
        SCOPED_TRACE(std::string(s.step) + " #" + std::to_string(s.occurrence));
        write_file("data/vendor.dat", old_bytes);
        restart();
        EXPECT_EXIT(
            {
                fault::stop_at(s.step, s.occurrence);
                rewrite_acme();
                std::_Exit(0);
            },
            ExitedWithCode(fault::fault_stop_status), "");
        EXPECT_EQ(cities_after_restart(), s.cities);
    }
}

// The nth write of a delete fails: the program ends naming the file, the old records stay.
TEST_F(store_crash, a_failed_write_in_a_delete_keeps_the_old_file) {
    // Two records go to SYSMAINT.TMP one by one, then to the new data file in one block.
    const char* names[] = {"SYSMAINT.TMP", "SYSMAINT.TMP", "VENDOR.DAT"};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EXIT(
            {
                fault::fail_write(n);
                delete_acme();
            },
            ExitedWithCode(status_write_failed), std::string("^Error Writing  -->  ") + names[n - 1] + "$");
        EXPECT_EQ(file_bytes("data/vendor.dat"), old_bytes);
        EXPECT_EQ(cities_after_restart().size(), 4u);
    }
}

TEST_F(store_crash, a_failed_append_or_rewrite_is_never_success) {
    EXPECT_EXIT(
        {
            fault::fail_write(1);
            append_record(vendor_file, c);
            std::_Exit(0);
        },
        ExitedWithCode(status_write_failed), "^Error Writing  -->  VENDOR.DAT$");
    EXPECT_EQ(file_bytes("data/vendor.dat"), old_bytes);

    // The second match fails: the first is new, the rest as they were.
    EXPECT_EXIT(
        {
            fault::fail_write(2);
            rewrite_acme();
            std::_Exit(0);
        },
        ExitedWithCode(status_write_failed), "^Error Writing  -->  VENDOR.DAT$");
    EXPECT_EQ(cities_after_restart(), (std::vector<std::string>{"NEW", "TWO", "THREE", "FOUR"}));
}

// Under a file-size limit that ends inside a new record, appended or in a whole new content
// (as a sort writes it): the process lives to say so, and the old records stay whole.
TEST_F(store_crash, a_write_past_the_file_size_limit_is_an_error_not_a_signal) {
    for (bool append : {true, false}) {
        EXPECT_EXIT(
            {
                limit_file_size(old_bytes.size() + 50);
                if (append)
                    append_record(vendor_file, c);
                else
                    replace_records(vendor_file, [this](FILE* out) {
                        return write_bytes(out, old_bytes.data(), old_bytes.size()) && write_record(out, c);
                    });
                std::_Exit(0);
            },
            ExitedWithCode(status_write_failed), "^Error Writing  -->  VENDOR.DAT$")
            << append;
        EXPECT_EQ(file_bytes("data/vendor.dat"), old_bytes) << append;
    }
}

TEST_F(store_crash, emptying_a_file_is_all_or_nothing) {
    EXPECT_EXIT(
        {
            fault::stop_at("replace.new_written");
            empty_file("data/vendor.dat", "VENDOR.DAT");
            std::_Exit(0);
        },
        ExitedWithCode(fault::fault_stop_status), "");
    EXPECT_EQ(file_bytes("data/vendor.dat"), old_bytes);
    empty_file("data/vendor.dat", "VENDOR.DAT");
    EXPECT_EQ(file_bytes("data/vendor.dat"), "");
}

// Flushes and syncs, renames and truncations that fail: never success, the old file whole.
TEST_F(store_crash, a_failed_sync_rename_or_truncate_keeps_the_old_file) {
    const std::string torn = old_bytes + std::string(10, 'x');
    struct failing {
        fault::op op;
        int n;
        const char* what;
        void (*change)();
        const std::string* before;
    };
    const failing cases[] = {
        {fault::op::sync, 1, "append's sync", [] { append_record(vendor_file, make_vendor("COG", "FIVE")); },
         &old_bytes},
        {fault::op::sync, 1, "the scratch flush of a delete", delete_acme, &old_bytes},
        {fault::op::sync, 2, "the new file's sync", delete_acme, &old_bytes},
        {fault::op::rename, 1, "the rename over the data file", delete_acme, &old_bytes},
        {fault::op::sync, 1, "a rewrite's flush", rewrite_acme, &old_bytes},
        {fault::op::truncate, 1, "cutting a torn tail", [] { append_record(vendor_file, make_vendor("COG", "FIVE")); },
         &torn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("data/vendor.dat", *c.before);
        restart();
        EXPECT_EXIT(
            {
                fault::fail(c.op, c.n);
                c.change();
                std::_Exit(0);
            },
            ExitedWithCode(status_write_failed), "^Error Writing  -->  ");
        EXPECT_EQ(file_bytes("data/vendor.dat"), *c.before);
    }
}

// The seam can be set from outside, for tests that drive the built program.
TEST_F(store_crash, faults_from_the_environment) {
    EXPECT_EXIT(
        {
            setenv("QV_FAULT_STOP", "rewrite.overwrote:2", 1);
            fault::load_environment();
            rewrite_acme();
            std::_Exit(0);
        },
        ExitedWithCode(fault::fault_stop_status), "");
    EXPECT_EQ(cities_after_restart(), (std::vector<std::string>{"NEW", "TWO", "NEW", "FOUR"}));
    EXPECT_EXIT(
        {
            setenv("QV_FAULT_WRITE", "1", 1);
            fault::load_environment();
            append_record(vendor_file, c);
            std::_Exit(0);
        },
        ExitedWithCode(status_write_failed), "VENDOR.DAT");
}

}  // namespace
}  // namespace qv
