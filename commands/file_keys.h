#pragma once
// The keys of one file's records, for the check of a root: each record's key held in the
// record's own place, and a slot taken by one compare-and-swap, so that threads judging
// different records of the file add keys at once without a lock. Sized once, for the file's
// number of records: nothing grows or moves while keys are added. About 32 bytes a key of 16.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

#include "commands/key_table.h"
#include "store/large_pages.h"

namespace qv::cmd {

class file_keys : public key_form {
  public:
    explicit file_keys(size_t width) : key_form(width) {
        prepare(0);
        clear(0, 1);
    }

    // Makes room for the keys of `records` records, to be added by one thread or by several
    // (`shared`); the set is empty once each of `parts` parts is cleared by clear().
    void prepare(size_t records, bool shared = false) {
        shared_ = shared;
        size_t slots = 1024;
        while (4 * records > 3 * slots) slots *= 2;
        // In huge pages where the system gives them: the slots are read at random.
        slots_ = make_large_array<uint64_t>(slots);
        entries_ = make_large_array<char>(std::max<size_t>(1, records) * width_);
        mask_ = slots - 1;
    }
    // Clears part `part` of `parts` of the slots. Written, not left to calloc: a page of zeros
    // first read and then written is copied, and its old mapping flushed on every processor.
    void clear(size_t part, size_t parts) {
        const size_t slots = mask_ + 1, from = slots * part / parts, to = slots * (part + 1) / parts;
        std::memset(slots_.get() + from, 0, (to - from) * sizeof(uint64_t));
    }

    // Asks for the first slot of `hash` ahead of its use: the set is larger than the caches.
    void prefetch(uint32_t hash) const { __builtin_prefetch(&slots_[hash & mask_], 1); }

    // Adds the key (width() bytes at `key`) of record `number` (1 = the first); false, with the
    // number of the record the set holds it for, when it is there already. With several threads
    // adding, that record is the one added first, not always the earliest in the file.
    bool add(const char* key, uint32_t hash, uint32_t number, uint32_t& held) {
        char* mine = entries_.get() + (number - 1) * width_;
        std::memcpy(mine, key, width_);
        const uint64_t taken = uint64_t{hash} << 32 | number;
        for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
            uint64_t seen;
            if (shared_) {
                std::atomic_ref<uint64_t> slot(slots_[at]);
                seen = slot.load(std::memory_order_acquire);
                if (!seen &&
                    slot.compare_exchange_strong(seen, taken, std::memory_order_release, std::memory_order_acquire))
                    return true;
            } else if (!(seen = slots_[at])) {
                slots_[at] = taken;
                return true;
            }
            // Taken, now or before: by this key?
            if (seen >> 32 == hash && same(entry(static_cast<uint32_t>(seen)), key)) {
                held = static_cast<uint32_t>(seen);
                return false;
            }
        }
    }

    // Whether the key is in the set; only while no key is being added.
    bool contains(const char* key, uint32_t hash) const {
        for (size_t at = hash & mask_; slots_[at]; at = (at + 1) & mask_) {
            const uint64_t slot = slots_[at];
            if (slot >> 32 == hash && same(entry(static_cast<uint32_t>(slot)), key)) return true;
        }
        return false;
    }

  private:
    const char* entry(uint32_t number) const { return entries_.get() + size_t{number - 1} * width_; }

    large_array<uint64_t> slots_;  // the key's hash, then its record's number; 0: free
    large_array<char> entries_;    // each record's key, in the record's place
    size_t mask_ = 0;
    bool shared_ = false;  // slots taken by compare-and-swap
};

}  // namespace qv::cmd
