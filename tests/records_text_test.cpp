// The importers' quick reading of common values against the full reading: over every field
// rule and a spread of values (each character class, every length up to past the longest,
// blanks, case, points, non-ASCII), both give the same verdict, reason and stored bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "commands/records_text.h"
#include "store/field_rules.h"

namespace qv {
namespace {

using cmd::member;
using cmd::member_type;

const field_rule* const every_rule[] = {
    &rules::cat,       &rules::cat_desc,  &rules::name,        &rules::street,       &rules::city,     &rules::state,
    &rules::zip,       &rules::phone,     &rules::fax,         &rules::special,      &rules::supplier, &rules::priority,
    &rules::vend_code, &rules::category,  &rules::description, &rules::unit_measure, &rules::price,    &rules::rop,
    &rules::roq,       &rules::originate, &rules::date_part,   &rules::quant,        &rules::v_code,
};

std::vector<std::string> sample_values() {
    std::vector<std::string> values = {
        "",      " ",         "A",          "a", "AB",    "ab",   "A1",  "1A",    "12A",
        "a b",   "AB  ",      "  AB",       "0", "7",     "12",   "-1",  "+1",    "1.5",
        "0.99",  ".5",        "5.",         ".", "1.2.3", "1,5",  "1e3", "9999",  "10000",
        "62701", "627011234", "2175550100", "É", "ÀB",    "A\tB", "A:B", "\"Q\"", "!#$%&'()*+,-./"};
    for (char c : std::string("AaZz09 .-")) {
        for (size_t n = 1; n <= 72; n += (n < 12 ? 1 : 7)) values.push_back(std::string(n, c));
    }
    for (size_t n = 1; n <= 40; ++n) values.push_back(std::string(n, '1') + "X");
    return values;
}

member member_for(const field_rule& r) {
    if (r.kind == char_kind::price) return {&r, member_type::price, 0, sizeof(float)};
    if (r.low != r.high) return {&r, member_type::int16, 0, sizeof(int16_t)};
    return {&r, member_type::text, 0, static_cast<size_t>(r.max) + 1};
}

TEST(records_text, the_quick_and_the_full_reading_agree_on_every_rule) {
    const std::vector<std::string> values = sample_values();
    int quick_accepted = 0;
    for (const field_rule* r : every_rule) {
        const member m = member_for(*r);
        for (const std::string& v : values) {
            std::string quick(80, '\x55'), full(80, '\x55'), why_quick, why_full;
            const bool a = cmd::store_member(m, v, quick.data(), why_quick);
            const bool b = cmd::store_member_fully(m, v, full.data(), why_full);
            ASSERT_EQ(a, b) << r->column << " '" << v << "'";
            if (a) {
                EXPECT_EQ(quick, full) << r->column << " '" << v << "'";
                ++quick_accepted;
            } else {
                EXPECT_EQ(why_quick, why_full) << r->column << " '" << v << "'";
            }
        }
    }
    EXPECT_GT(quick_accepted, 100);  // the spread reaches the accepting side too
    // The list above holds every rule the header defines.
    std::ifstream header(std::string(QV_SOURCE_DIR) + "/store/field_rules.h");
    const std::string text((std::istreambuf_iterator<char>(header)), std::istreambuf_iterator<char>());
    const std::regex defined(R"(inline constexpr field_rule \w+)");
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), defined), std::sregex_iterator()),
              static_cast<long>(std::size(every_rule)));
}

}  // namespace
}  // namespace qv
