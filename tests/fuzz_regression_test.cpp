// Inputs the fuzz targets found, kept as tests.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "store/files.h"
#include "store/paths.h"
#include "store/po_commit.h"
#include "tests/harness.h"

namespace qv {
namespace {

std::string floats(std::initializer_list<float> values) {
    std::string s;
    for (float v : values) s.append(reinterpret_cast<const char*>(&v), sizeof v);
    return s;
}

// A generation's commit record as store/po_commit.cpp writes it.
std::string commit_record(uint64_t listed_before, float new_counter, std::initializer_list<float> numbers) {
    std::string r = "QVPOCMT1";
    r.append(reinterpret_cast<const char*>(&listed_before), 8);
    r.append(reinterpret_cast<const char*>(&new_counter), 4);
    uint32_t count = static_cast<uint32_t>(numbers.size());
    r.append(reinterpret_cast<const char*>(&count), 4);
    return r + floats(numbers);
}

class commit_record_at_start : public test::data_root {
  protected:
    commit_record_at_start() { open = false; }
};

// fuzz_commit_record: a listed length of NEWPURCH.IDX above 2^63 once turned negative in a
// signed comparison, ftruncate failed and start-up ended with "Error Writing  -->
// NEWPURCH.IDX"; the record stayed, so the program could never start again.
TEST_F(commit_record_at_start, an_impossible_listed_length_does_not_stop_start_up) {
    write_file(newpurch_idx, floats({1000, 1001}));
    write_file(po_commit_dat, commit_record(0xfffffffd00000000ull, 1007, {1005, 1006}));
    EXPECT_EXIT(
        {
            open_files();
            std::exit(std::filesystem::exists(path(po_commit_dat)) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// fuzz_commit_record: a listed length that is not whole floats once cut NEWPURCH.IDX inside
// a number, and every number appended after it was read shifted by printing.
TEST_F(commit_record_at_start, a_listed_length_inside_a_number_leaves_whole_floats) {
    write_file(newpurch_idx, floats({1000, 1001}));
    write_file(po_commit_dat, commit_record(2, 1007, {1005, 1006}));
    open_files();
    files_open = true;
    EXPECT_EQ(file_bytes(newpurch_idx), floats({1000, 1001, 1005, 1006}));
}

}  // namespace
}  // namespace qv
