// quorvane check on a file judged by several threads: the same lines, in the same order, as
// one thread prints, whichever range a problem or a repeated key's first record falls in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "commands/record_judge.h"
#include "commands/root_check.h"
#include "store/paths.h"
#include "store/records.h"
#include "store/settings.h"
#include "tests/command_run.h"
#include "tests/master_steps.h"

namespace qv {
namespace {

using test::bytes_of;

class check_threads : public test::command_root {
  protected:
    void TearDown() override {
        cmd::sharing = saved;
        test::command_root::TearDown();
    }
    // What check_root prints, with its closing line, the file shared among up to `threads`
    // threads of at least `least` records each.
    std::string check(unsigned threads, size_t least) {
        cmd::sharing = {threads, least};
        app_settings.root = root.string();
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        const cmd::check_counts counts = cmd::check_root(out, false);
        std::fclose(out);
        std::string printed(text, size);
        std::free(text);
        return printed + cmd::check_summary(counts) + "\n";
    }
    cmd::record_sharing saved = cmd::sharing;
};

TEST_F(check_threads, several_threads_print_what_one_thread_prints) {
    write_file(categor_dat, bytes_of(test::cat_rec("AB", "HARDWARE")) + bytes_of(test::cat_rec("CD", "TOOLS")));
    write_file(vendor_dat, bytes_of(test::vendor_rec("ACME")) + bytes_of(test::vendor_rec("BOLT CO")));
    // 120 products, each range of a few records holding problems: lower case, a text without
    // its NUL, keys repeated within a range and across ranges (three records of one key, the
    // first in the first range), categories and suppliers not on file.
    std::string products;
    for (int i = 1; i <= 120; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "P%d", i);
        if (i == 40 || i == 97) std::strcpy(code, "P3");
        if (i == 61) std::strcpy(code, "P60");
        if (i == 118) std::strcpy(code, "P117");
        inventory p = test::product_rec(i % 17 == 0 ? "ZZ"
                                        : i % 2     ? "AB"
                                                    : "CD",
                                        i % 23 == 0 ? "NOBODY" : "ACME", code, 1, "BOLT", "EA", 1.5f, 1, 2);
        if (i % 29 == 0) std::strcpy(p.description, "Bolt");
        if (i == 8 || i == 9 || i == 120) std::memset(p.unit_measure, 'X', sizeof p.unit_measure);
        products += bytes_of(p);
    }
    write_file(invitems_dat, products);
    std::string items;
    for (int i = 1; i <= 50; ++i) items += bytes_of(test::ordered_rec("AB", 1, i % 11 == 0 ? "Q9" : "P5"));
    write_file(orderitm_dat, items);

    const std::string one = check(1, 1);
    for (const char* line : {"data/invitems.dat: record 8: unit has no NUL\n",
                             "data/invitems.dat: record 29: description holds lower case\n",
                             "data/invitems.dat: record 40: code P3 repeats record 3\n",
                             "data/invitems.dat: record 97: code P3 repeats record 3\n",
                             "data/invitems.dat: record 61: code P60 repeats record 60\n",
                             "data/invitems.dat: record 118: code P117 repeats record 117\n",
                             "data/invitems.dat: record 17: category ZZ is not on file\n",
                             "data/invitems.dat: record 23: supplier NOBODY is not a vendor on file\n",
                             "data/orderitm.dat: record 44: product Q9 is not on file\n"})
        EXPECT_NE(one.find(line), std::string::npos) << line << one;
    // Sharings that put range boundaries between a repeat and its first record, between two
    // records of one key, and in the middle of a run of problems; each run several times, as
    // the threads may add keys in any order.
    const struct {
        unsigned threads;
        size_t least;
    } sharings[] = {{2, 1}, {3, 7}, {8, 4}, {8, 1}, {5, 24}};
    for (const auto& s : sharings)
        for (int run = 0; run < 5; ++run) EXPECT_EQ(check(s.threads, s.least), one) << s.threads << " " << s.least;
}

}  // namespace
}  // namespace qv
