#pragma once
// What import does short of writing: the rows of a file read and checked against the records
// already on file. Kept apart so that the fuzz targets can drive it directly.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "commands/records_text.h"
#include "commands/table_io.h"

namespace qv::cmd {

struct import_result {
    std::string records;  // the bytes to append
    std::vector<problem> problems;
    size_t count = 0;
};

// Texts looked up by a view, without making a string of it.
struct text_hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using text_set = std::unordered_set<std::string, text_hash, std::equal_to<>>;

// The keys a product must name: category codes and vendor names on file.
struct references {
    text_set categories, vendors;
};

// Reads `data` as rows of `kind` and checks each against the field rules, the keys in
// `existing` (the data file's bytes) and earlier rows, and (products) `refs`.
void check_import(const record_kind& kind, std::string_view data, table_format format, const std::string& existing,
                  const references& refs, import_result& out);

// The text of a member up to its NUL.
std::string key_of(const char* record, const member& m);

}  // namespace qv::cmd
