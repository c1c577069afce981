#pragma once
// Refusals as a clerk needs them: the value as read, the rule it breaks, and a hint at the
// likely cause (a spreadsheet that dropped leading zeros, a decimal comma, a file from an
// older program, another separator).
#include <string>
#include <string_view>
#include <vector>

#include "commands/csv_dialect.h"
#include "commands/table_io.h"
#include "store/field_rules.h"

namespace qv::cmd {

// How the refused file was read.
struct read_context {
    bool workbook = false;
    csv_dialect dialect;
};

// The value as a message shows it: in double quotes, control characters and bytes that are
// not UTF-8 escaped (\t, \x01), a long one cut short with "...".
std::string shown_value(std::string_view value);

// `why`, the field rule's refusal of `value`, with the value, the rule and a hint:
// "\"2134\" must be 5 or 9 digits (a spreadsheet drops leading zeros: ...)".
std::string refusal_text(const field_rule& rule, std::string_view value, const std::string& why,
                         const read_context& how);

// An unknown column `field` of the header, with the names expected, and how the header was
// split when another separator would have split it into names.
std::string unknown_column_text(std::string_view field, const std::vector<std::string>& names, const read_context& how);

// Matches the fields of a header (on `line`) to the expected `names`: `order[i]` becomes the
// column of field i, or -1 for an empty field of a workbook. Unknown, repeated and missing
// columns go to `problems` (the missing ones on one line); false when there were any.
bool match_header(const std::vector<std::string_view>& fields, const std::vector<std::string>& names, int line,
                  const read_context& how, std::vector<int>& order, const problem_sink& problems);

}  // namespace qv::cmd
