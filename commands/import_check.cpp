#include "commands/import_check.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace qv::cmd {

std::string key_of(const char* record, const member& m) {
    return std::string(record + m.offset, strnlen(record + m.offset, m.size));
}

namespace {

// A product's category (member 0) and supplier (member 1) are on file.
void check_product(const record_kind& k, const references& refs, const input_row& r, const char* record,
                   std::vector<problem>& problems) {
    const std::string category = key_of(record, k.members[0]);
    if (!refs.categories.count(category))
        problems.push_back({r.line, k.members[0].rule->column, "no category " + category + " on file"});
    const std::string supplier = key_of(record, k.members[1]);
    if (!refs.vendors.count(supplier))
        problems.push_back({r.line, k.members[1].rule->column, "no vendor named " + supplier + " on file"});
}

}  // namespace

void check_import(const record_kind& k, std::string_view data, table_format format, const std::string& existing,
                  const references& refs, import_result& out) {
    std::vector<std::string> names;
    for (const member& m : k.members) names.push_back(m.rule->column);
    std::unordered_map<std::string, int> keys;  // key -> the line that brought it; 0: on file
    keys.reserve(existing.size() / k.size + data.size() / 32);
    const member& key = k.members[static_cast<size_t>(k.key)];
    for (size_t at = 0; at + k.size <= existing.size(); at += k.size) keys.emplace(key_of(existing.data() + at, key), 0);
    const bool products = std::strcmp(k.kind, "products") == 0;
    std::string record(k.size, '\0');
    std::string why, value;
    out.records.reserve(data.size() / 64 * k.size);
    read_table(data, format, names, [&](input_row& r) {
        std::fill(record.begin(), record.end(), '\0');
        bool whole = true;
        for (size_t i = 0; i < k.members.size(); ++i) {
            if (store_member(k.members[i], r.values[i], record.data(), why)) continue;
            out.problems.push_back({r.line, k.members[i].rule->column, why});
            whole = false;
        }
        if (!whole) return;
        value.assign(record.data() + key.offset, strnlen(record.data() + key.offset, key.size));
        auto [at, fresh] = keys.emplace(value, r.line);
        if (!fresh) {
            out.problems.push_back({r.line, key.rule->column,
                                    at->second == 0 ? value + " is already on file"
                                                    : value + " repeats line " + std::to_string(at->second)});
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
