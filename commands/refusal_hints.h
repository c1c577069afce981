#pragma once
// Refusals as a clerk needs them: the value as read, the rule it breaks, and a hint at the
// likely cause (a spreadsheet that dropped leading zeros, a decimal comma, a file from an
// older program, another separator).
#include <string>
#include <string_view>
#include <vector>

#include "commands/csv_dialect.h"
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
std::string refusal_text(const field_rule& rule, std::string_view value, const std::string& why, const read_context& how);

// An unknown column of the header, with the names expected and how the header was split.
std::string unknown_column_text(const std::vector<std::string>& names, const read_context& how);

}  // namespace qv::cmd
