#include "store/print_commit.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "store/fatal.h"
#include "store/fault.h"
#include "store/globals.h"
#include "store/paths.h"
#include "store/po_commit.h"
#include "store/record_io.h"
#include "store/safe_file.h"

namespace qv {

namespace {

constexpr char print_magic[8] = {'Q', 'V', 'P', 'R', 'C', 'M', 'T', '1'};
constexpr const char* print_title = "PRCOMMIT.DAT";

#pragma pack(push, 1)
struct print_head {
    char magic[8];
    uint64_t printed_before;  // length of PORDERS.IDX before this run
    uint32_t count;           // last: read_numbers_record finds it there
};
#pragma pack(pop)

// PORDERS.IDX as it was before, followed by the printed numbers: listed once however often
// this is redone. Uses purchos when it is open.
void record_printed(const print_head& head, const std::vector<float>& numbers) {
    FILE* f = purchos ? purchos : open_file(data_path(porders_idx).c_str(), "ab+");
    if (!f) fatal_open("PORDERS.IDX", 3);
    if (!put_numbers_after(f, head.printed_before, numbers)) fatal_write("PORDERS.IDX");
    if (f != purchos && std::fclose(f) != 0) fatal_close("PORDERS.IDX", 27);
}

void apply_print(const print_head& head, const std::vector<float>& numbers) {
    record_printed(head, numbers);
    fault::reached("print.recorded");
    empty_file(newpurch_idx, "NEWPURCH.IDX");
    fault::reached("print.emptied");
    const std::string path = data_path(print_commit_dat);
    if (!remove_file(path.c_str()) || !sync_directory_of(path)) fatal_write(print_title);
}

}  // namespace

void commit_printing(const std::vector<float>& numbers) {
    print_head head{};
    std::memcpy(head.magic, print_magic, sizeof print_magic);
    head.printed_before = numbers_length(porders_idx);
    head.count = static_cast<uint32_t>(numbers.size());
    // Written beside its name and renamed: the record is whole or absent.
    replace_file(print_commit_dat, print_title, [&](FILE* out) {
        return write_bytes(out, &head, sizeof head) &&
               (numbers.empty() || write_bytes(out, numbers.data(), numbers.size() * sizeof(float)));
    });
    fault::reached("print.committed");
    apply_print(head, numbers);
}

void complete_printing() {
    print_head head{};
    std::vector<float> numbers;
    if (read_numbers_record(print_commit_dat, print_magic, &head, sizeof head, numbers)) {
        apply_print(head, numbers);
        return;
    }
    // Not a record this program wrote (replace_file never leaves a partial one): nothing to do.
    const std::string path = data_path(print_commit_dat);
    if (remove_file(path.c_str())) sync_directory_of(path);
}

}  // namespace qv
