// The record of a PO generation cut short after its commit, as start-up finds it. The first
// input byte says how many numbers NEWPURCH.IDX already lists (0-7), the rest is the record.
// Whatever the record holds, the program must start; afterwards the record is gone, and when
// it was whole its numbers close NEWPURCH.IDX, its counter is the next PO number and the
// pending items are gone.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz/support.h"
#include "store/files.h"
#include "store/globals.h"
#include "store/paths.h"
#include "store/po_commit.h"
#include "store/records.h"

namespace {

using qv::fuzz::require;

constexpr size_t head_size = 8 + 8 + 4 + 4;  // magic, listed length, new counter, count

// True when the record is one the program could have written.
bool whole(const std::string& r) {
    if (r.size() < head_size || r.compare(0, 8, "QVPOCMT1") != 0) return false;
    uint64_t listed_before;
    uint32_t count;
    std::memcpy(&listed_before, r.data() + 8, 8);
    std::memcpy(&count, r.data() + 20, 4);
    return listed_before % 4 == 0 && count < (1u << 24) && r.size() >= head_size + 4ull * count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string record(reinterpret_cast<const char*>(data + 1), size - 1);

    qv::fuzz::fresh_root();
    std::string listed;
    for (int i = 0; i < data[0] % 8; ++i) {
        float n = 1000.0f + static_cast<float>(i);
        listed.append(reinterpret_cast<const char*>(&n), 4);
    }
    qv::fuzz::put_file(qv::newpurch_idx, listed);
    qv::ordered pending{};
    std::strcpy(pending.c_code, "HW");
    std::strcpy(pending.v_code, "A-100");
    qv::fuzz::put_file(qv::orderitm_dat, std::string(reinterpret_cast<const char*>(&pending), sizeof pending));
    qv::fuzz::put_file(qv::po_commit_dat, record);

    qv::open_files();
    require(!std::filesystem::exists(qv::data_path(qv::po_commit_dat)), "the record outlived start-up");
    std::string after = qv::fuzz::file_bytes(qv::newpurch_idx);
    require(after.size() % 4 == 0, "NEWPURCH.IDX is not whole floats");
    if (whole(record)) {
        uint32_t count;
        std::memcpy(&count, record.data() + 20, 4);
        const std::string numbers = record.substr(head_size, 4ull * count);
        require(after.size() >= numbers.size() &&
                    after.compare(after.size() - numbers.size(), numbers.size(), numbers) == 0,
                "NEWPURCH.IDX does not end with the record's numbers");
        require(std::memcmp(&qv::current_po, record.data() + 16, 4) == 0, "the counter is not the record's");
        require(qv::entered_items == 0, "the pending items outlived a completed generation");
    }
    qv::close_files();
    return 0;
}
