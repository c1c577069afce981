#pragma once
// The record kinds as rows of named columns: which member each column holds, how it is
// written out (UTF-8 text, a whole number, a price as the shortest decimal that reads back
// to the same float) and how an imported value is checked against the field rules.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/field_rules.h"
#include "store/storage.h"

namespace qv::cmd {

enum class member_type { text, int16, price };

struct member {
    const field_rule* rule;  // the column's name and the rules a value must keep
    member_type type;
    size_t offset;
    size_t size;  // bytes of the member
};

struct record_kind {
    const char* kind;      // the word on the command line
    const char* relative;  // the data file
    const char* noun;      // "vendors" in "12 vendors imported"
    size_t size;           // bytes of one record
    std::vector<member> members;
    int key;         // index of the key member; -1: none
    record_set set;  // where the records are stored
};

// The kinds whose records are rows of their own members: categories, vendors, products,
// ship-to, items. Null when `kind` is none of them.
const record_kind* find_kind(const std::string& kind);

// The member's value of `record` as the column text.
void member_text(std::string& out, const member& m, const char* record);
// The same for a number member (int16 or price) at `text`, which has room for
// number_text_size bytes; the end of it.
constexpr size_t number_text_size = 64;
char* member_number(const member& m, const char* record, char* text);

// Checks `value` against the member's rules and stores it into `record`; false with `why`.
// Common values (printable ASCII that keeps the rule) take a quick reading.
bool store_member(const member& m, std::string_view value, char* record, std::string& why);
// The same by the full reading only, which every value may take; the two agree on every value.
bool store_member_fully(const member& m, std::string_view value, char* record, std::string& why);

// A float as the shortest decimal with a point that reads back to the same float.
void append_float(std::string& out, float value);

}  // namespace qv::cmd
