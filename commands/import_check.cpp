/*
 * Turns each row into a fixed-size record in two stages: the first reads the members and works out
 * the key's hash, the second looks the key up in the shared key table and, for products, the names
 * in the references. A row goes through both at once, or is prepared early and concluded later,
 * directly or through a ring that keeps the rows in order. The keys on file must be entered before
 * the first row is settled, and rows settled in line order, since a refusal names the line that
 * took the key.
 */
#include "commands/import_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qv::cmd {

// A value may fill all `m.size` bytes with no NUL after it, so the length is bounded by the width.
std::string key_of(const char* record, const member& m) {
    return std::string(record + m.offset, strnlen(record + m.offset, m.size));
}

namespace {

std::string_view key_view(const char* record, const member& m) {
    return {record + m.offset, strnlen(record + m.offset, m.size)};
}

}  // namespace

// The order matters: fields() pairs `values[i]` of a row with `members[i]` by position alone.
std::vector<std::string> column_names(const record_kind& k) {
    std::vector<std::string> names;
    for (const member& m : k.members) names.push_back(m.rule->column);
    return names;
}

// `kind` and `refs` are held by reference and must outlive the checker; `kind.key` must not be
// negative, as it is used as an index.
import_checker::import_checker(const record_kind& kind, const references& refs)
    : kind_(kind),
      key_(kind.members[static_cast<size_t>(kind.key)]),
      refs_(refs),
      products_(std::strcmp(kind.kind, "products") == 0),
      keys_(key_.size),
      record_(kind.size, '\0'),
      key_bytes_(keys_.width(), '\0') {}

void import_checker::on_file(const char* record) {
    keys_.pad(record + key_.offset, key_.size, key_bytes_.data());
    int earlier;
    keys_.add(key_bytes_.data(), keys_.hash(key_bytes_.data()), 0, earlier);
}

bool import_checker::fields(const input_row& r, char* record, char* key, uint32_t& hash, std::vector<problem>& refusals,
                            scratch& s) {
    // The buffer is reused from row to row; without this, bytes of the previous record could
    // remain behind a shorter value.
    std::memset(record, 0, kind_.size);
    bool whole = true;
    for (size_t i = 0; i < kind_.members.size(); ++i) {
        const member& m = kind_.members[i];
        std::string_view value = r.values[i];
        if (how_.dialect.decimal_comma && m.type == member_type::price && value.find(',') != std::string_view::npos) {
            if (!from_decimal_comma(value, s.comma)) {
                refusals.push_back(
                    {r.line, m.rule->column, refusal_text(*m.rule, value, "character '.' not allowed here", how_)});
                whole = false;
                continue;
            }
            // The view now points into the scratch text, which the next price rewrites, so threads
            // preparing rows at once cannot share a scratch.
            value = s.comma;
        }
        if (store_member(m, value, record, s.why)) continue;
        // Quotes the row's own text, so a refused 3,50 is shown with its comma and not as
        // rewritten.
        refusals.push_back({r.line, m.rule->column, refusal_text(*m.rule, r.values[i], s.why, how_)});
        whole = false;
    }
    // All members are tried first, so one row can report several refusals; `key` and `hash` are
    // left untouched when any failed.
    if (!whole) return false;
    keys_.pad(record + key_.offset, key_.size, key);
    hash = keys_.hash(key);
    return true;
}

bool import_checker::settle(const char* record, const char* key, uint32_t hash, int line,
                            const problem_sink& problems) {
    int earlier = 0;
    if (!keys_.add(key, hash, line, earlier)) {
        const std::string value(key_view(record, key_));
        problems({line, key_.rule->column,
                  earlier == 0 ? value + " is already on file" : value + " repeats line " + std::to_string(earlier)});
        return false;
    }
    if (products_) {
        // A product's category (member 0) and supplier (member 1) are on file.
        bool known = true;
        // Rows in a row often name the same categories and suppliers: the last found are kept.
        const std::string_view category = key_view(record, kind_.members[0]);
        // A hit needs no further lookup. Only names that were found are remembered, so a missing
        // one is reported for each row that names it.
        if (categories_.has(category)) {
        } else if (refs_.categories.find(category) != refs_.categories.end()) {
            categories_.add(category);
        } else {
            problems({line, kind_.members[0].rule->column, "no category " + std::string(category) + " on file"});
            known = false;
        }
        const std::string_view supplier = key_view(record, kind_.members[1]);
        if (suppliers_.has(supplier)) {
        } else if (refs_.vendors.find(supplier) != refs_.vendors.end()) {
            suppliers_.add(supplier);
        } else {
            problems({line, kind_.members[1].rule->column, "no vendor named " + std::string(supplier) + " on file"});
            known = false;
        }
        if (!known) return false;
    }
    ++accepted_;
    return true;
}

bool import_checker::check(const input_row& r, const problem_sink& problems) {
    refusals_.clear();
    uint32_t hash = 0;
    const bool sound = fields(r, record_.data(), key_bytes_.data(), hash, refusals_, scratch_);
    for (problem& p : refusals_) problems(std::move(p));
    return sound && settle(record_.data(), key_bytes_.data(), hash, r.line, problems);
}

void import_checker::prepare(const input_row& r, pending& p, scratch& s) {
    // Sized on first use only; a slot used again keeps its buffers, and fields() clears the
    // record.
    if (p.record.size() != kind_.size) {
        p.record.assign(kind_.size, '\0');
        p.key.assign(keys_.width(), '\0');
    }
    p.refusals.clear();
    p.line = r.line;
    p.sound = fields(r, p.record.data(), p.key.data(), p.hash, p.refusals, s);
}

// The pointer given to `accept` is into `p`, so the record must be used or copied before `p` is
// prepared again.
void import_checker::conclude(pending& p, const problem_sink& problems, const record_sink& accept) {
    for (problem& q : p.refusals) problems(std::move(q));
    if (p.sound && settle(p.record.data(), p.key.data(), p.hash, p.line, problems)) accept(p.record.data());
}

void import_checker::take(const input_row& r, const problem_sink& problems, const record_sink& accept) {
    if (ahead_.empty()) ahead_.resize(rows_ahead);
    if (waiting_ == ahead_.size()) {
        pending& first = ahead_[first_];
        first_ = (first_ + 1) % ahead_.size();
        --waiting_;
        conclude(first, problems, accept);
    }
    // With 16 slots full, the 17th row first concludes the one in slot 0; then `first_` is 1 and
    // `waiting_` 15, and (1 + 15) % 16 gives the freed slot 0.
    pending& p = ahead_[(first_ + waiting_++) % ahead_.size()];
    prepare(r, p);
    ahead(p);
}

// Concludes the oldest row first. With nothing waiting it does nothing, even before the ring has
// been sized, and rows may be taken again afterwards.
void import_checker::flush(const problem_sink& problems, const record_sink& accept) {
    while (waiting_) {
        pending& first = ahead_[first_];
        first_ = (first_ + 1) % ahead_.size();
        --waiting_;
        conclude(first, problems, accept);
    }
}

void check_import(const record_kind& k, std::string_view data, table_format format, const std::string& existing,
                  const references& refs, import_result& out) {
    import_checker checker(k, refs);
    // Only whole records are read: with a size of 100 and 250 bytes, the keys at 0 and 100 are
    // taken and the last 50 bytes skipped.
    for (size_t at = 0; at + k.size <= existing.size(); at += k.size) checker.on_file(existing.data() + at);
    read_table(
        data, format, column_names(k),
        [&](input_row& r) {
            if (checker.check(r, [&](problem&& p) { out.problems.push_back(std::move(p)); })) {
                // Copied at once, as the next check overwrites record(). Sound rows are added even
                // when others are refused, so the caller must look at `problems` before using
                // them.
                out.records.append(checker.record(), k.size);
                ++out.count;
            }
        },
        out.problems);
}

}  // namespace qv::cmd
