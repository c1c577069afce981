#pragma once
// A set of fixed-width keys, each with a number (the line or the record that brought it), for
// the importers and the check. Keys are compared as their bytes, NUL-padded to the width:
// no string per key, no allocation per key. Open addressing over slots that carry the hash
// beside the index, so that a probe reads an entry only for a likely match; the entries live
// in fixed blocks, so that growing never copies them. About 40 bytes a key of 16.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace qv::cmd {

class key_table {
  public:
    explicit key_table(size_t width) : width_(width), stride_(width + sizeof(int)), slots_(1024, 0) {}

    size_t width() const { return width_; }
    size_t size() const { return count_; }

    static uint32_t hash(const char* key, size_t width) {
        return static_cast<uint32_t>(std::hash<std::string_view>{}(std::string_view(key, width)));
    }
    uint32_t hash(const char* key) const { return hash(key, width_); }

    // Asks for the first slot of `hash` ahead of its use: the table is larger than the caches.
    void prefetch(uint32_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }

    // Adds the `width()` bytes at `key` with `value`; false, with the value it came with, when
    // it is there already.
    bool add(const char* key, uint32_t hash, int value, int& earlier) {
        const size_t mask = slots_.size() - 1;
        size_t at = hash & mask;
        for (; slots_[at]; at = (at + 1) & mask) {
            const uint64_t slot = slots_[at];
            if (slot >> 32 != hash) continue;
            const char* e = entry(static_cast<uint32_t>(slot) - 1);
            if (std::memcmp(e, key, width_) == 0) {
                std::memcpy(&earlier, e + width_, sizeof earlier);
                return false;
            }
        }
        if ((count_ & (block_entries - 1)) == 0) blocks_.push_back(std::make_unique<char[]>(block_entries * stride_));
        char* e = entry(count_);
        std::memcpy(e, key, width_);
        std::memcpy(e + width_, &value, sizeof value);
        slots_[at] = uint64_t{hash} << 32 | ++count_;
        if (4 * count_ > 3 * slots_.size()) grow();
        return true;
    }

    // Whether the key is in the table.
    bool contains(const char* key, uint32_t hash) const {
        const size_t mask = slots_.size() - 1;
        for (size_t at = hash & mask; slots_[at]; at = (at + 1) & mask) {
            const uint64_t slot = slots_[at];
            if (slot >> 32 == hash && std::memcmp(entry(static_cast<uint32_t>(slot) - 1), key, width_) == 0) return true;
        }
        return false;
    }

    // The text up to its NUL of `size` bytes at `text` as a key of the table's width, into
    // `key` (which holds width() bytes).
    void pad(const char* text, size_t size, char* key) const {
        const size_t n = strnlen(text, std::min(size, width_));
        std::memcpy(key, text, n);
        std::memset(key + n, 0, width_ - n);
    }

  private:
    static constexpr size_t block_entries = 1 << 16;

    char* entry(size_t i) const { return blocks_[i / block_entries].get() + (i % block_entries) * stride_; }

    void grow() {
        std::vector<uint64_t> old(2 * slots_.size(), 0);
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (uint64_t slot : old) {
            if (!slot) continue;
            size_t at = (slot >> 32) & mask;
            while (slots_[at]) at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    size_t width_, stride_;  // an entry: the key's bytes, then its value
    std::vector<uint64_t> slots_;  // the key's hash, then 1 + the index of its entry; 0: free
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t count_ = 0;
};

}  // namespace qv::cmd
