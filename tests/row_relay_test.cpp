// An import's rows checked on three threads give what one thread gives: the same refusals in
// the same order, the reader's among the checker's, and the same records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/import_check.h"
#include "commands/row_relay.h"

namespace qv::cmd {
namespace {

struct outcome {
    std::string problems, records;
};

outcome checked(const std::string& data, table_format format, bool threads) {
    const record_kind& k = *find_kind("categories");
    references refs;
    import_checker checker(k, refs);
    checker.on_file(std::string("ZZ\0FILED\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", k.size).data());
    outcome out;
    memory_source in(data);
    const auto source = make_row_source(format, in);
    check_rows(
        *source, column_names(k), checker,
        [&](problem&& p) { out.problems += std::to_string(p.line) + " " + p.column + ": " + p.reason + "\n"; },
        [&](const char* record) { out.records.append(record, k.size); }, threads);
    return out;
}

TEST(row_relay, three_threads_check_as_one_does) {
    std::string csv = "code,description\n", json = "[\n";
    for (int i = 0; i < 30000; ++i) {
        const std::string code(1, static_cast<char>('A' + i % 26)), second(1, static_cast<char>('A' + i / 26 % 26));
        // Some codes repeat, some break the rules, some rows are not whole, one is on file.
        const std::string row_code = i % 997 == 0 ? "A1" : i == 5000 ? "ZZ" : code + second;
        csv += i % 1499 == 0 ? row_code + "\n"
                             : row_code + ",ITEM " + std::string(1, static_cast<char>('A' + i % 7)) + "\n";
        json += std::string(i ? ",\n" : "") + "{\"code\": \"" + row_code + "\"" +
                (i % 1499 == 0 ? std::string(", \"extra\": 1") : ", \"description\": \"ITEM\"") + "}";
    }
    json += "\n]\n";
    for (const auto& [data, format] : {std::pair{csv, table_format::csv}, std::pair{json, table_format::json}}) {
        const outcome one = checked(data, format, false), three = checked(data, format, true);
        EXPECT_EQ(three.problems, one.problems);
        EXPECT_EQ(three.records, one.records);
        EXPECT_NE(one.problems.find(" code: ZZ is already on file"), std::string::npos);
        EXPECT_NE(one.problems.find("repeats line"), std::string::npos);
        EXPECT_GT(one.records.size(), 0u);
    }
}

}  // namespace
}  // namespace qv::cmd
