#include "commands/record_judge.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <latch>
#include <memory>
#include <system_error>
#include <thread>

#include "commands/import_check.h"
#include "commands/text_marks.h"
#include "store/in_parts.h"
#include "store/root_files.h"

namespace qv::cmd {

record_sharing sharing;

namespace {

// Past a block's last record: the marks read up to 63 bytes past a record, a key up to a
// word past its text.
constexpr size_t slack = 64;
// Keys remembered per reference: records in a row often name one of a few.
constexpr size_t recalled = 4;

// A text member of the kind, by its place among the members.
struct text_part {
    size_t index;
    const member* m;
};

// The keys a reference last found on file, padded as the key set holds them.
struct recent_keys {
    char keys[recalled][64];
    size_t count = 0, next = 0;
};

// What one piece of the file holds.
struct range_finds {
    std::vector<std::pair<std::string, std::string>> problems, later;
    std::vector<std::pair<uint32_t, uint32_t>> repeats;  // a record, the record the key set holds its key for
    int unterminated = 0;
};

// Whether the member's text of `length` bytes is a key of `set`.
[[gnu::always_inline]] inline bool known(const file_keys& set, const char* text, size_t length, char* key,
                                         recent_keys& recent) {
    if (!set.pad_known(text, length, key)) return false;
    for (size_t i = 0; i < recent.count; ++i)
        if (set.same(recent.keys[i], key)) return true;
    if (!set.contains(key, set.hash(key))) return false;
    std::memcpy(recent.keys[recent.next], key, set.width());
    recent.next = (recent.next + 1) % recalled;
    recent.count = std::min(recent.count + 1, recalled);
    return true;
}

// A reference of record `n` to a key not on file.
[[gnu::noinline]] void missing(const record_kind& k, const char* record, size_t n, const member& m, const char* what,
                               const char* not_on_file, range_finds& out) {
    out.later.emplace_back(std::string(k.relative) + ": record " + std::to_string(n),
                           what + key_of(record, m) + not_on_file);
}

// A product's category and supplier, an item's product, with the lengths of the record's texts.
[[gnu::always_inline]] inline void check_references(const record_kind& k, bool products, const char* record,
                                                    const size_t* lengths, size_t n, const known_keys& keys, char* key,
                                                    recent_keys* recent, range_finds& out) {
    if (products) {
        const member& category = k.members[0];
        const member& supplier = k.members[1];
        if (!known(keys.categories, record + category.offset, lengths[0], key, recent[0]))
            missing(k, record, n, category, "category ", " is not on file", out);
        if (!known(keys.vendors, record + supplier.offset, lengths[1], key, recent[1]))
            missing(k, record, n, supplier, "supplier ", " is not a vendor on file", out);
    } else {
        const member& wanted = k.members[2];
        if (!known(keys.products, record + wanted.offset, lengths[2], key, recent[2]))
            missing(k, record, n, wanted, "product ", " is not on file", out);
    }
}

bool has_lower(const char* text, size_t n) {
    for (size_t i = 0; i < n && text[i]; ++i)
        if (text[i] >= 'a' && text[i] <= 'z') return true;
    return false;
}

// The texts of a record judged one by one: each problem added to `out`, a text without its
// NUL ended within its bytes; `lengths` gets each text's length.
void judge_texts(const record_kind& k, const std::vector<text_part>& texts, char* record, size_t number,
                 const text_marks* marks, size_t* lengths, range_finds& out) {
    for (const text_part& t : texts) {
        const member& m = *t.m;
        bool ended, lower;
        if (marks) {
            lengths[t.index] = marks->judge(record, m.offset, m.size, ended, lower);
        } else {
            ended = std::memchr(record + m.offset, '\0', m.size) != nullptr;
            lower = has_lower(record + m.offset, ended ? m.size : m.size - 1);
            lengths[t.index] = strnlen(record + m.offset, ended ? m.size : m.size - 1);
        }
        auto where = [&] { return k.relative + std::string(": record ") + std::to_string(number); };
        if (!ended) {
            out.problems.emplace_back(where(), std::string(m.rule->column) + " has no NUL");
            record[m.offset + m.size - 1] = '\0';
            ++out.unterminated;
        }
        if (lower) out.problems.emplace_back(where(), std::string(m.rule->column) + " holds lower case");
    }
}

// What judging a kind's records takes, worked out once for a range.
struct kind_plan {
    explicit kind_plan(const record_kind& k, file_keys* table)
        : products(std::strcmp(k.kind, "products") == 0),
          refers(products || std::strcmp(k.kind, "items") == 0),
          key_member(table && k.key >= 0 ? &k.members[static_cast<size_t>(k.key)] : nullptr) {
        for (size_t i = 0; i < k.members.size(); ++i)
            if (k.members[i].type == member_type::text) {
                texts.push_back({i, &k.members[i]});
                layout.add(k.members[i].offset, k.members[i].size);
            }
        for (const text_part& t : texts)
            if ((key_member && t.m == key_member) || (refers && (products ? t.index < 2 : t.index == 2)))
                wanted.push_back(t);
        const bool marked =
            k.size <= text_marks::most &&
            std::all_of(wanted.begin(), wanted.end(), [](const text_part& t) { return t.m->size <= 64; });
        words = marked ? (k.size + 63) / 64 : 0;
        block = std::max<size_t>(1, (size_t{1} << 18) / k.size) * k.size;
    }
    bool products, refers;
    const member* key_member;
    std::vector<text_part> texts;
    std::vector<text_part> wanted;  // the texts whose lengths are wanted: the key, the references
    text_layout layout;
    size_t words;  // of the marks of a record; 0: judged byte by byte
    size_t block;  // the bytes read at a time: whole records
};

// Judges records [first, last) (0 = the first of the file), read a block at a time, their
// texts marked in `words` words (0: judged byte by byte).
template <size_t words>
void judge_range_in(const record_kind& k, const kind_plan& plan, size_t first, size_t last, file_keys* table,
                    const known_keys& keys, char* block, range_finds& out) {
    const member* key_member = plan.key_member;
    char key[64];
    recent_keys recent[3];
    // A group of records is judged, then its keys hashed and their slots fetched, then added.
    constexpr size_t group = 16;
    char group_keys[group][64];
    uint32_t hashes[group];
    bool keyed[group];
    size_t lengths[group][16] = {};  // of each text member of each record of the group
    text_marks marks;
    size_t number = first;  // of the record before the group
    root_files::read_range(
        k.relative, first * k.size, (last - first) * k.size, block, plan.block, [&](char* bytes, size_t got) {
            const size_t records = got / k.size;
            for (size_t from = 0; from < records; from += group) {
                const size_t count = std::min(group, records - from);
                for (size_t j = 0; j < count; ++j) {
                    char* record = bytes + (from + j) * k.size;
                    bool sound = false;
                    if constexpr (words > 0) {
                        marks.mark<words>(record);
                        sound = marks.sound<words>(plan.layout);
                    }
                    if (sound) {
                        for (const text_part& t : plan.wanted) lengths[j][t.index] = marks.length(t.m->offset);
                    } else {
                        judge_texts(k, plan.texts, record, number + j + 1, words ? &marks : nullptr, lengths[j], out);
                    }
                    if (key_member) {
                        keyed[j] = table->pad_known(record + key_member->offset, lengths[j][k.key], group_keys[j]);
                        hashes[j] = table->hash(group_keys[j]);
                        table->prefetch(hashes[j]);
                    }
                }
                for (size_t j = 0; j < count; ++j) {
                    const auto n = static_cast<uint32_t>(number + j + 1);
                    uint32_t held;
                    if (key_member && keyed[j] && !table->add(group_keys[j], hashes[j], n, held))
                        out.repeats.emplace_back(n, held);
                    if (plan.refers)
                        check_references(k, plan.products, bytes + (from + j) * k.size, lengths[j], n, keys, key,
                                         recent, out);
                }
                number += count;
            }
        });
}

void judge_range(const record_kind& k, const kind_plan& plan, size_t first, size_t last, file_keys* table,
                 const known_keys& keys, char* block, range_finds& out) {
    switch (plan.words) {
    case 1: return judge_range_in<1>(k, plan, first, last, table, keys, block, out);
    case 2: return judge_range_in<2>(k, plan, first, last, table, keys, block, out);
    case 3: return judge_range_in<3>(k, plan, first, last, table, keys, block, out);
    case 4: return judge_range_in<4>(k, plan, first, last, table, keys, block, out);
    default: return judge_range_in<0>(k, plan, first, last, table, keys, block, out);
    }
}

// The repeats as one thread adding the keys in record order finds them: each record whose key
// an earlier record has repeats the first record with it.
std::vector<std::pair<size_t, int>> in_record_order(std::vector<std::pair<uint32_t, uint32_t>> found) {
    // Each is (a record, the record the set holds its key for): grouped by the latter.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    std::vector<std::pair<size_t, int>> repeats;
    for (size_t i = 0; i < found.size();) {
        const uint32_t held = found[i].second;
        const uint32_t least = std::min(held, found[i].first);
        if (held != least) repeats.emplace_back(held, static_cast<int>(least));
        for (; i < found.size() && found[i].second == held; ++i)
            if (found[i].first != least) repeats.emplace_back(found[i].first, static_cast<int>(least));
    }
    std::sort(repeats.begin(), repeats.end());
    return repeats;
}

}  // namespace

void judge_records(const record_kind& k, size_t records, file_keys* table, known_keys& keys, judged_file& out) {
    const size_t least = std::max<size_t>(1, sharing.least);
    const size_t most = sharing.threads ? sharing.threads : std::min(8u, usable_processors());
    const size_t threads = std::max<size_t>(1, std::min(most, records / least));
    // The file in pieces of whole records, each thread taking the next piece as it is done, so
    // that a thread the system runs less does not hold the others up.
    const size_t piece = threads == 1 ? std::max<size_t>(1, records) : std::max(least, records / (16 * threads) + 1);
    const size_t pieces = (records + piece - 1) / piece;
    if (table) table->prepare(records, threads > 1);
    std::vector<range_finds> finds(pieces);
    std::atomic<size_t> next{0};
    // Each thread clears its part of the key set's slots, then all judge.
    std::latch cleared(static_cast<std::ptrdiff_t>(threads));
    auto clear = [&](size_t t) {
        if (table) table->clear(t, threads);
    };
    auto judge = [&](size_t t) {
        clear(t);
        cleared.arrive_and_wait();
        const kind_plan plan(k, table);
        const std::unique_ptr<char[]> block(new char[plan.block + slack]);
        std::memset(block.get() + plan.block, 0, slack);
        for (size_t p; (p = next.fetch_add(1)) < pieces;)
            judge_range(k, plan, p * piece, std::min(records, (p + 1) * piece), table, keys, block.get(), finds[p]);
    };
    std::vector<std::thread> helpers;
    size_t started = 1;
    try {
        for (; started < threads; ++started) helpers.emplace_back(judge, started);
    } catch (const std::system_error&) {
        // Fewer threads than planned: their parts are cleared here, their pieces taken by the rest.
        for (size_t t = started; t < threads; ++t) clear(t);
        cleared.count_down(static_cast<std::ptrdiff_t>(threads - started));
    }
    judge(0);
    for (std::thread& h : helpers) h.join();
    std::vector<std::pair<uint32_t, uint32_t>> repeats;
    for (range_finds& f : finds) {
        out.problems.insert(out.problems.end(), std::make_move_iterator(f.problems.begin()),
                            std::make_move_iterator(f.problems.end()));
        keys.later.insert(keys.later.end(), std::make_move_iterator(f.later.begin()),
                          std::make_move_iterator(f.later.end()));
        repeats.insert(repeats.end(), f.repeats.begin(), f.repeats.end());
        out.unterminated += f.unterminated;
    }
    out.repeats = in_record_order(std::move(repeats));
}

}  // namespace qv::cmd
