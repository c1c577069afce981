#include "store/po_commit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "store/fatal.h"
#include "store/fault.h"
#include "store/globals.h"
#include "store/paths.h"
#include "store/record_io.h"
#include "store/safe_file.h"

namespace qv {

namespace {

constexpr char commit_magic[8] = {'Q', 'V', 'P', 'O', 'C', 'M', 'T', '1'};
constexpr const char* commit_title = "POCOMMIT.DAT";

#pragma pack(push, 1)
struct commit_head {
    char magic[8];
    uint64_t listed_before;  // length of NEWPURCH.IDX before this generation
    float new_counter;
    uint32_t count;
};
#pragma pack(pop)

struct commit {
    commit_head head;
    std::vector<float> numbers;
};

long file_length(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// NEWPURCH.IDX as it was before, followed by the new numbers: whatever an earlier attempt
// appended is cut off first, so the numbers are listed once.
void list_numbers(const commit& c) {
    npo = std::fopen(data_path(newpurch_idx).c_str(), "ab+");
    if (!npo) fatal_open("NEWPURCH.IDX", 5);
    std::fseek(npo, 0, SEEK_END);
    const long end = std::ftell(npo);
    const uint64_t length = end > 0 ? static_cast<uint64_t>(end) : 0;
    // A length this program did not write (not whole numbers, or past the end) keeps every
    // whole number listed, rather than cutting into one or stopping the start-up.
    const uint64_t before = c.head.listed_before;
    const uint64_t keep = before % sizeof(float) == 0 && before <= length ? before : length - length % sizeof(float);
    if (keep < length && !truncate_stream(npo, static_cast<long>(keep))) fatal_write("NEWPURCH.IDX");
    std::fseek(npo, 0, SEEK_END);
    for (float result : c.numbers)
        if (!write_bytes(npo, &result, sizeof result)) fatal_write("NEWPURCH.IDX");
    if (!sync_stream(npo)) fatal_write("NEWPURCH.IDX");
    FILE* s = npo;
    npo = nullptr;
    if (std::fclose(s) != 0) fatal_close("NEWPURCH.IDX", 27);
}

void write_counter(float counter) {
    number = std::fopen(data_path(postart_dat).c_str(), "wb+");
    if (!number) fatal_open("POSTART.DAT", 6);
    std::fseek(number, 0, SEEK_SET);
    if (!write_bytes(number, &counter, sizeof counter) || !sync_stream(number)) fatal_write("POSTART.DAT");
    FILE* s = number;
    number = nullptr;
    if (std::fclose(s) != 0) fatal_close_on_console("POSTART.DAT", 24);
}

void empty_pending_items(bool open_now) {
    if (open_now) {
        FILE* s = limbo_items;
        limbo_items = nullptr;
        if (!s || std::fclose(s) != 0) fatal_close("ORDERITM.DAT", 29);
    }
    empty_file(orderitm_dat, "ORDERITM.DAT");
    if (open_now) {
        limbo_items = std::fopen(data_path(orderitm_dat).c_str(), "ab+");
        if (!limbo_items) fatal_open("ORDERITM.DAT", 9);
    }
}

void apply(const commit& c, bool items_open) {
    list_numbers(c);
    fault::reached("generate.listed");
    write_counter(c.head.new_counter);
    fault::reached("generate.counted");
    empty_pending_items(items_open);
    fault::reached("generate.emptied");
    const std::string path = data_path(po_commit_dat);
    if (std::remove(path.c_str()) != 0 || !sync_directory_of(path)) fatal_write(commit_title);
}

bool read_commit(commit& c) {
    FILE* f = std::fopen(data_path(po_commit_dat).c_str(), "rb");
    if (!f) return false;
    bool ok = std::fread(&c.head, sizeof c.head, 1, f) == 1 &&
              std::memcmp(c.head.magic, commit_magic, sizeof commit_magic) == 0 && c.head.count < (1u << 24);
    if (ok) {
        c.numbers.resize(c.head.count);
        ok = c.head.count == 0 || std::fread(c.numbers.data(), sizeof(float), c.head.count, f) == c.head.count;
    }
    std::fclose(f);
    return ok;
}

}  // namespace

void commit_generation(const std::vector<float>& numbers, float new_counter) {
    commit c{};
    std::memcpy(c.head.magic, commit_magic, sizeof commit_magic);
    c.head.listed_before = static_cast<uint64_t>(file_length(data_path(newpurch_idx)));
    c.head.listed_before -= c.head.listed_before % sizeof(float);
    c.head.new_counter = new_counter;
    c.head.count = static_cast<uint32_t>(numbers.size());
    c.numbers = numbers;
    // Written beside its name and renamed: the record is whole or absent.
    replace_file(po_commit_dat, commit_title, [&](FILE* out) {
        return write_bytes(out, &c.head, sizeof c.head) &&
               (c.numbers.empty() || write_bytes(out, c.numbers.data(), c.numbers.size() * sizeof(float)));
    });
    fault::reached("generate.committed");
    apply(c, true);
}

void complete_generation() {
    commit c{};
    if (read_commit(c)) {
        apply(c, false);
        return;
    }
    // Not a record this program wrote (replace_file never leaves a partial one): nothing to do.
    const std::string path = data_path(po_commit_dat);
    if (std::remove(path.c_str()) == 0) sync_directory_of(path);
}

}  // namespace qv
