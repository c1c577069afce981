#include "store/po_commit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "store/fatal.h"
#include "store/fault.h"
#include "store/files.h"
#include "store/globals.h"
#include "store/paths.h"
#include "store/record_io.h"
#include "store/safe_file.h"
#include "store/storage.h"

namespace qv {

namespace {

constexpr char commit_magic[8] = {'Q', 'V', 'P', 'O', 'C', 'M', 'T', '1'};
constexpr char begun_magic[8] = {'Q', 'V', 'P', 'O', 'B', 'G', 'N', '1'};
constexpr const char* commit_title = "POCOMMIT.DAT";
constexpr const char* begun_title = "POBEGUN.DAT";

// Each head ends with the count of the numbers that follow (read_numbers_record).
#pragma pack(push, 1)
struct commit_head {
    char magic[8];
    uint64_t listed_before;  // length of NEWPURCH.IDX before this generation
    float new_counter;
    uint32_t count;
};
struct begun_head {
    char magic[8];
    uint32_t count;
};
#pragma pack(pop)

struct commit {
    commit_head head;
    std::vector<float> numbers;
};

// NEWPURCH.IDX as it was before, followed by the new numbers: whatever an earlier attempt
// appended is cut off first, so the numbers are listed once.
void list_numbers(const commit& c) {
    npo = open_or_end(newpurch_idx, "NEWPURCH.IDX", 5);
    if (!put_numbers_after(npo, c.head.listed_before, c.numbers)) fatal_write("NEWPURCH.IDX");
    close_or_end(npo, "NEWPURCH.IDX", 27);
}

// Beside and renamed like the other files: a crash in between leaves the old counter whole.
void write_counter(float counter) {
    replace_file(postart_dat, "POSTART.DAT", [&](FILE* out) { return write_bytes(out, &counter, sizeof counter); });
}

void empty_pending_items(bool open_now) {
    if (open_now) {
        close_or_end(limbo_items, "ORDERITM.DAT", 29);
    }
    empty_file(orderitm_dat, "ORDERITM.DAT");
    if (open_now) {
        limbo_items = open_records(orderitm_dat, "ORDERITM.DAT", 9, sizeof(ordered));
    }
}

void remove_record(const char* relative, const char* title) {
    const std::string path = data_path(relative);
    if (!remove_file(path.c_str()) || !sync_directory_of(path)) fatal_write(title);
}

void apply_commit(const commit& c, bool items_open) {
    list_numbers(c);
    fault::reached("generate.listed");
    write_counter(c.head.new_counter);
    fault::reached("generate.counted");
    empty_pending_items(items_open);
    fault::reached("generate.emptied");
    // The note of the begun generation goes first: while the commit record stays, the
    // next start-up completes rather than rolls back.
    if (access(data_path(po_begun_dat).c_str(), F_OK) == 0) remove_record(po_begun_dat, begun_title);
    remove_record(po_commit_dat, commit_title);
}

std::vector<float> listed_numbers(const char* relative) {
    std::vector<float> listed;
    FILE* f = open_file(data_path(relative).c_str(), "rb");
    if (!f) return listed;
    for (float n; read_block(&n, sizeof n, 1, f) == 1;) listed.push_back(n);
    std::fclose(f);
    return listed;
}

// The PO files of a generation cut short before its commit go; a number listed after all
// keeps its file.
void roll_back(const std::vector<float>& numbers) {
    std::unordered_set<float> listed;
    for (const char* relative : {newpurch_idx, porders_idx})
        for (float n : listed_numbers(relative)) listed.insert(n);
    for (float n : numbers)
        if (!listed.contains(n)) remove_file(po_path(n).c_str());
    if (!numbers.empty() && !sync_directory_of(po_path(numbers.front()))) fatal_write(begun_title);
}

}  // namespace

bool read_numbers_record(const char* relative, const char (&magic)[8], void* head, size_t head_size,
                         std::vector<float>& numbers) {
    FILE* f = open_file(data_path(relative).c_str(), "rb");
    if (!f) return false;
    uint32_t count = 0;
    auto* bytes = static_cast<char*>(head);
    bool ok = read_block(head, head_size, 1, f) == 1 && std::memcmp(bytes, magic, sizeof magic) == 0;
    if (ok) std::memcpy(&count, bytes + head_size - sizeof count, sizeof count);
    ok = ok && count < (1u << 24);
    if (ok) {
        numbers.resize(count);
        ok = count == 0 || read_block(numbers.data(), sizeof(float), count, f) == count;
    }
    std::fclose(f);
    return ok;
}

bool usable_counter(float counter) {
    return std::isfinite(counter) && counter >= 0 && counter <= max_counter && std::floor(counter) == counter;
}

bool numbers_listed(float first, float last) {
    std::vector<float> listed;
    for (po_list list : {po_list::unprinted, po_list::printed}) {
        store().read_list(list, listed);
        for (float n : listed)
            if (n >= first && n <= last) return true;
    }
    return false;
}

uint64_t numbers_length(const char* relative) {
    struct stat st;
    if (stat(data_path(relative).c_str(), &st) != 0 || st.st_size < 0) return 0;
    const auto length = static_cast<uint64_t>(st.st_size);
    return length - length % sizeof(float);
}

bool put_numbers_after(FILE* f, uint64_t before, const std::vector<float>& numbers) {
    if (std::fflush(f) != 0 || std::fseek(f, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(f);
    const uint64_t length = end > 0 ? static_cast<uint64_t>(end) : 0;
    // A length this program did not write (not whole numbers, or past the end) keeps every
    // whole number listed, rather than cutting into one or stopping the start-up.
    const uint64_t keep = before % sizeof(float) == 0 && before <= length ? before : length - length % sizeof(float);
    if (keep < length && !truncate_stream(f, static_cast<long>(keep))) return false;
    std::fseek(f, 0, SEEK_END);
    for (float n : numbers)
        if (!write_bytes(f, &n, sizeof n)) return false;
    return sync_stream(f);
}

void begin_generation(const std::vector<float>& numbers) {
    begun_head head{};
    std::memcpy(head.magic, begun_magic, sizeof begun_magic);
    head.count = static_cast<uint32_t>(numbers.size());
    // Written in place: a torn note can only be left before the first PO file exists, and
    // reads as no note.
    const std::string path = data_path(po_begun_dat);
    FILE* f = open_file(path.c_str(), "wb");
    if (!f) fatal_open(begun_title, 5);
    // One write: the head and the numbers.
    std::string note(reinterpret_cast<const char*>(&head), sizeof head);
    note.append(reinterpret_cast<const char*>(numbers.data()), numbers.size() * sizeof(float));
    bool ok = write_bytes(f, note.data(), note.size()) && sync_stream(f);
    ok = std::fclose(f) == 0 && ok;
    if (!ok || !sync_directory_of(path)) fatal_write(begun_title);
}

void abandon_generation() { remove_record(po_begun_dat, begun_title); }

void commit_generation(const std::vector<float>& numbers, float new_counter) {
    commit c{};
    std::memcpy(c.head.magic, commit_magic, sizeof commit_magic);
    c.head.listed_before = numbers_length(newpurch_idx);
    c.head.new_counter = new_counter;
    c.head.count = static_cast<uint32_t>(numbers.size());
    c.numbers = numbers;
    // Written beside its name and renamed: the record is whole or absent.
    replace_file(po_commit_dat, commit_title, [&](FILE* out) {
        return write_bytes(out, &c.head, sizeof c.head) &&
               (c.numbers.empty() || write_bytes(out, c.numbers.data(), c.numbers.size() * sizeof(float)));
    });
    fault::reached("generate.committed");
    apply_commit(c, true);
}

void complete_generation() {
    commit c{};
    if (read_numbers_record(po_commit_dat, commit_magic, &c.head, sizeof c.head, c.numbers)) {
        apply_commit(c, false);
        return;
    }
    // Not a record this program wrote (replace_file never leaves a partial one): nothing to do.
    const std::string path = data_path(po_commit_dat);
    if (remove_file(path.c_str())) sync_directory_of(path);
    begun_head head{};
    std::vector<float> numbers;
    if (read_numbers_record(po_begun_dat, begun_magic, &head, sizeof head, numbers)) roll_back(numbers);
    if (access(data_path(po_begun_dat).c_str(), F_OK) == 0) remove_record(po_begun_dat, begun_title);
}

}  // namespace qv
