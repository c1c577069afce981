#include "commands/import_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qv::cmd {

std::string key_of(const char* record, const member& m) {
    return std::string(record + m.offset, strnlen(record + m.offset, m.size));
}

namespace {

std::string_view key_view(const char* record, const member& m) {
    return {record + m.offset, strnlen(record + m.offset, m.size)};
}

// The keys met so far, each with the line that brought it (0: on file). Open addressing over
// one block of fixed-width key bytes: no allocation per key. A slot holds the key's hash
// beside its index, so that a probe reads the entries only for a likely match.
class key_table {
  public:
    key_table(size_t width, size_t expected) : width_(width) {
        size_t n = 16;
        while (n < 2 * expected) n *= 2;
        slots_.assign(n, 0);
        entries_.reserve(expected);
        bytes_.reserve(expected * width);
    }

    static uint32_t hash(std::string_view key) { return static_cast<uint32_t>(std::hash<std::string_view>{}(key)); }

    // Asks for the first slot of `hash` ahead of its add: the table is larger than the caches.
    void prefetch(uint32_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }

    // Adds `key` (whose hash is `hash`) from `line`; false, with the line it came from, when it
    // is there already.
    bool add(std::string_view key, uint32_t hash, int line, int& earlier) {
        const size_t mask = slots_.size() - 1;
        size_t at = hash & mask;
        for (; slots_[at]; at = (at + 1) & mask) {
            const uint64_t slot = slots_[at];
            const auto i = static_cast<uint32_t>(slot) - 1;
            if (slot >> 32 == hash && text(i) == key) {
                earlier = entries_[i].line;
                return false;
            }
        }
        entries_.push_back({static_cast<uint32_t>(key.size()), line});
        bytes_.append(key).resize(entries_.size() * width_);
        slots_[at] = slot_of(hash, entries_.size() - 1);
        if (2 * entries_.size() > slots_.size()) grow();
        return true;
    }

  private:
    struct entry {
        uint32_t size;
        int line;
    };

    static uint64_t slot_of(uint32_t hash, size_t i) { return uint64_t{hash} << 32 | (i + 1); }

    std::string_view text(size_t i) const { return {bytes_.data() + i * width_, entries_[i].size}; }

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

    size_t width_;                 // the key member's size: entry i's bytes are at i * width_
    std::vector<uint64_t> slots_;  // the key's hash, then 1 + the index of its entry; 0: free
    std::vector<entry> entries_;
    std::string bytes_;
};

// A product's category (member 0) and supplier (member 1) are on file.
void check_product(const record_kind& k, const references& refs, const input_row& r, const char* record,
                   std::vector<problem>& problems) {
    const std::string_view category = key_view(record, k.members[0]);
    if (refs.categories.find(category) == refs.categories.end())
        problems.push_back({r.line, k.members[0].rule->column, "no category " + std::string(category) + " on file"});
    const std::string_view supplier = key_view(record, k.members[1]);
    if (refs.vendors.find(supplier) == refs.vendors.end())
        problems.push_back({r.line, k.members[1].rule->column, "no vendor named " + std::string(supplier) + " on file"});
}

}  // namespace

void check_import(const record_kind& k, std::string_view data, table_format format, const std::string& existing,
                  const references& refs, import_result& out) {
    std::vector<std::string> names;
    for (const member& m : k.members) names.push_back(m.rule->column);
    const member& key = k.members[static_cast<size_t>(k.key)];
    key_table keys(key.size, existing.size() / k.size + data.size() / 64);
    int earlier = 0;
    for (size_t at = 0; at + k.size <= existing.size(); at += k.size) {
        const std::string_view on_file = key_view(existing.data() + at, key);
        keys.add(on_file, key_table::hash(on_file), 0, earlier);
    }
    const bool products = std::strcmp(k.kind, "products") == 0;
    std::string record(k.size, '\0');
    std::string why;
    out.records.reserve(data.size() / 64 * k.size);
    read_table(data, format, names, [&](input_row& r) {
        std::fill(record.begin(), record.end(), '\0');
        bool whole = true;
        uint32_t hash = 0;
        for (size_t i = 0; i < k.members.size(); ++i) {
            if (store_member(k.members[i], r.values[i], record.data(), why)) {
                if (i == static_cast<size_t>(k.key) && whole) {
                    hash = key_table::hash(key_view(record.data(), key));
                    keys.prefetch(hash);
                }
                continue;
            }
            out.problems.push_back({r.line, k.members[i].rule->column, why});
            whole = false;
        }
        if (!whole) return;
        const std::string_view value = key_view(record.data(), key);
        if (!keys.add(value, hash, r.line, earlier)) {
            out.problems.push_back({r.line, key.rule->column,
                                    earlier == 0 ? std::string(value) + " is already on file"
                                                 : std::string(value) + " repeats line " + std::to_string(earlier)});
            return;
        }
        const size_t before = out.problems.size();
        if (products) check_product(k, refs, r, record.data(), out.problems);
        if (out.problems.size() != before) return;
        out.records += record;
        ++out.count;
    }, out.problems);
}

}  // namespace qv::cmd
