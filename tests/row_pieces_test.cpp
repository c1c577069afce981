// A CSV or JSON read in pieces on several threads gives what the reader in order gives, whatever the
// input and wherever the pieces are cut: the same refusals, lines and order, the same records.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "commands/import_check.h"
#include "commands/row_pieces.h"
#include "commands/row_relay.h"

namespace qv::cmd {
namespace {

struct outcome {
    std::string problems, records;
    bool operator==(const outcome& o) const { return problems == o.problems && records == o.records; }
};

void PrintTo(const outcome& o, std::ostream* out) { *out << o.problems << "(" << o.records.size() << " record bytes)"; }

// The input in a file without a name, as import reads it.
struct input {
    int fd;
    explicit input(const std::string& data) : fd(memfd_create("row-pieces", MFD_CLOEXEC)) {
        EXPECT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    }
    ~input() { close(fd); }
};

// The rows of `data` checked in order (pieces 0) or in pieces of `piece` bytes; `used` says
// whether the pieces were.
outcome checked(const std::string& data, size_t piece, unsigned threads, const csv_dialect& dialect = {},
                bool* used = nullptr, table_format format = table_format::csv) {
    const record_kind& k = *find_kind("categories");
    references refs;
    import_checker checker(k, refs);
    read_context how;
    how.dialect = dialect;
    checker.read_as(how);
    outcome out;
    const problem_sink problems = [&](problem&& p) {
        out.problems += std::to_string(p.line) + " " + p.column + ": " + p.reason + "\n";
    };
    const import_checker::record_sink accept = [&](const char* record) { out.records.append(record, k.size); };
    const std::vector<std::string> names = column_names(k);
    input in(data);
    row_pieces pieces(in.fd, format, dialect, names, checker, {piece, threads});
    const bool started = piece && pieces.start();
    if (used) *used = started;
    checker.on_file(std::string("ZZ\0FILED\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", k.size).data());
    if (started) {
        pieces.finish(problems, accept);
    } else {
        memory_source bytes(data);
        check_rows(*make_row_source(format, bytes, dialect), names, checker, problems, accept, false);
    }
    return out;
}

// Every cut of pieces of 1 to 64 bytes, on one to three threads.
void expect_same_in_pieces(const std::string& data, const csv_dialect& dialect = {},
                           table_format format = table_format::csv) {
    const outcome in_order = checked(data, 0, 0, dialect, nullptr, format);
    for (size_t piece = 1; piece <= 64; ++piece)
        for (unsigned threads = 1; threads <= 3; ++threads)
            ASSERT_EQ(checked(data, piece, threads, dialect, nullptr, format), in_order)
                << "pieces of " << piece << " on " << threads << " threads of:\n"
                << data;
}

TEST(row_pieces, every_cut_reads_as_in_order) {
    const std::string header = "code,description\n";
    const std::vector<std::string> bodies = {
        "AB,ONE\nCD,TWO\nEF,THREE\n",
        // Repeats across pieces, one on file, members that break the rules.
        "AB,ONE\nCD,TWO\nAB,AGAIN\nZZ,FILED\nab,LOWER\nCD,TWICE\nGH," + std::string(60, 'X') + "\n",
        // Quoted fields with separators, doubled quotes, newlines in them.
        "AB,\"ONE, TWO\"\nCD,\"SAY \"\"HI\"\"\"\nEF,\"TWO\nLINES\"\nGH,AFTER\nAB,AGAIN\n",
        // CRLF and bare CR line ends.
        "AB,ONE\r\nCD,TWO\r\nEF,THREE\rGH,FOUR\r\nAB,AGAIN\r\n",
        // No final line end; empty lines; too few and too many fields.
        "AB,ONE\n\nCD,TWO\n\r\nEF\nGH,A,B\nIJ,LAST",
        // Not CSV part-way: libcsv stops the reading there.
        "AB,ONE\nCD,T\"WO\nEF,THREE\nAB,AGAIN\n",
        "AB,ONE\nCD,\"OPEN\nEF,THREE\n",
        "AB,ONE\nCD,\"CLOSED\"X\nEF,THREE\n",
        // A byte-order mark in the middle is only data.
        "AB,ONE\n\xEF\xBB\xBF"
        "CD,TWO\nEF,THREE\n",
        "",
        "\n\n",
    };
    for (const std::string& body : bodies) {
        expect_same_in_pieces(header + body);
        expect_same_in_pieces("\xEF\xBB\xBF" + header + body);
    }
    // Openings left to the reader in order.
    for (const std::string& data : {std::string("code,description"), std::string("code,\"description\nX\"\nAB,C\n"),
                                    std::string("code,other\nAB,C\n"), std::string("code\nAB\n"),
                                    std::string("code,description\r\nAB,ONE\r\n"), std::string("\n")})
        expect_same_in_pieces(data);
    csv_dialect semicolon;
    expect_same_in_pieces("code;description\nAB;ONE, WITH A COMMA\nCD;TWO\nAB;AGAIN\n", semicolon);
    semicolon.separator = ';';
    semicolon.separator_given = true;
    expect_same_in_pieces("code;description\nAB;ONE\nCD,TWO\n", semicolon);
}

TEST(row_pieces, plain_rows_are_read_in_pieces) {
    std::string data = "code,description\n";
    for (int i = 0; i < 3000; ++i)
        data += std::string{static_cast<char>('A' + i % 26), static_cast<char>('A' + i / 26 % 26)} + ",ITEM\n";
    bool used = false;
    const outcome in_pieces = checked(data, 1000, 4, {}, &used);
    EXPECT_TRUE(used);
    EXPECT_EQ(in_pieces, checked(data, 0, 0));
    EXPECT_NE(in_pieces.problems.find("code: AA repeats line 2\n"), std::string::npos) << in_pieces.problems;
    used = true;
    checked("code,\"description\"\"\"\nAB,ONE\n", 1000, 4, {}, &used);
    EXPECT_FALSE(used);
}

// Long lines: a piece leaves them to the reader in order, which refuses one of 1 MiB or more
// wherever it begins.
TEST(row_pieces, long_lines_read_as_in_order) {
    for (size_t before : {size_t{0}, size_t{700} << 10}) {
        std::string data = "code,description\n";
        while (data.size() < before) data += "AB,ITEM\n";
        data += "CD," + std::string(100 << 10, 'X') + "\nEF,ITEM\n";
        data += "GH," + std::string(csv_line_limit, 'X') + "\nIJ,ITEM\n";
        const outcome in_order = checked(data, 0, 0);
        EXPECT_NE(in_order.problems.find("a line longer than 1 MiB"), std::string::npos);
        for (size_t piece : {size_t{4093}, size_t{256} << 10}) EXPECT_EQ(checked(data, piece, 3), in_order);
    }
}

TEST(row_pieces, random_inputs_read_as_in_order) {
    std::mt19937 random(25);
    const std::string bytes[] = {"AB", "CD", "ZZ",   "ab", ",", ",",    "\"", "\"\"",     "\n",
                                 "\n", "\n", "\r\n", "\r", " ", "ITEM", "1",  "\xC3\xA9", ";"};
    for (int round = 0; round < 400; ++round) {
        std::string data = round % 5 ? "code,description\n" : "description,code\r\n";
        const int parts = static_cast<int>(random() % 200);
        for (int i = 0; i < parts; ++i) {
            // Mostly plain rows, so that pieces are used, with odd bytes among them.
            if (random() % 3)
                data += std::string(bytes[random() % 3]) + ",ITEM " + std::to_string(random() % 10) + "\n";
            else
                data += bytes[random() % std::size(bytes)];
        }
        const outcome in_order = checked(data, 0, 0);
        for (int cut = 0; cut < 4; ++cut) {
            const size_t piece = 1 + random() % 64;
            const unsigned threads = 1 + static_cast<unsigned>(random() % 4);
            ASSERT_EQ(checked(data, piece, threads), in_order) << "pieces of " << piece << " of:\n" << data;
        }
    }
}

TEST(row_pieces, every_cut_of_json_reads_as_in_order) {
    const std::string a = "{\"code\": \"AB\", \"description\": \"ONE\"}",
                      b = "{\"code\": \"CD\", \"description\": \"TWO\"}",
                      c = "{\"description\": \"THREE\", \"code\": \"AB\"}";
    const std::vector<std::string> inputs = {
        "[\n" + a + ",\n" + b + ",\n" + c + "\n]\n",
        "\xEF\xBB\xBF  \n[\r\n  " + a + ",\r\n  " + b + "\r\n]",
        "[" + a + "," + b + "," + c + "]",
        "[\n" + a + ", " + b + ",\n" + c + "\n]",
        "[\n" + a + "\n,\n" + b + "\n]\n",
        // Objects over several lines, a line inside one that begins with an object.
        "[\n{\"code\": \"AB\",\n \"description\": \"ONE\"},\n{\"code\": \"CD\", \"description\":\n[\n{\"x\": "
        "1}\n]},\n" +
            b + ",\n" + a + "\n]\n",
        // Columns missing, unknown, named twice, nested, numbers, null.
        "[\n{\"code\": \"EF\"},\n{\"code\": \"GH\", \"description\": \"X\", \"other\": 1},\n"
        "{\"code\": \"IJ\", \"code\": \"KL\", \"description\": \"Y\"},\n{\"code\": 12, \"description\": null},\n"
        "{\"code\": {\"a\": 1}, \"description\": [1, 2]},\n" +
            a + "\n]\n",
        // Elements that are not objects; malformed objects; the end missing; text after it.
        "[\n" + a + ",\n1,\n\"x\",\n[" + b + "],\nnull,\n" + c + "\n]\n",
        "[\n" + a + ",\n{\"code\": \"CD\" \"description\": \"TWO\"},\n" + b + "\n]\n",
        "[\n" + a + ",\n" + b + ",\n]\n",
        "[\n" + a + ",\n" + b + ",\n",
        "[\n" + a + "\n]\n" + b + "\n",
        "[\n" + a + ",\n{\"code\": \"CD\", \"description\": \"T\tWO\x01\"},\n" + c + "\n]\n",
        // Not ASCII: sound UTF-8, and bytes that are not.
        "[\n" + a +
            ",\n{\"code\": \"CD\", \"description\": \"CAF\xC3\x89\"},\n{\"code\": \"EF\", "
            "\"description\": \"\xFF\"},\n" +
            b + "\n]\n",
        "[\n" + a + ",\n{\"code\": \"CD\", \"description\": \"\\u00e9\\n\"},\n" + b + "\n]\n",
        "[]",
        "[\n]\n",
        "[",
        "",
        "\n",
        "{\"code\": \"AB\"}",
        "[\n" + a + "\n" + b + "\n]\n",
    };
    for (const std::string& data : inputs) expect_same_in_pieces(data, {}, table_format::json);
}

TEST(row_pieces, json_rows_are_read_in_pieces) {
    std::string data = "[\n";
    for (int i = 0; i < 3000; ++i)
        data += std::string(i ? ",\n" : "") + "{\"code\": \"" +
                std::string{static_cast<char>('A' + i % 26), static_cast<char>('A' + i / 26 % 26)} +
                "\", \"description\": \"ITEM\"}";
    data += "\n]\n";
    bool used = false;
    const outcome in_pieces = checked(data, 1000, 4, {}, &used, table_format::json);
    EXPECT_TRUE(used);
    EXPECT_EQ(in_pieces, checked(data, 0, 0, {}, nullptr, table_format::json));
    EXPECT_NE(in_pieces.problems.find("code: AA repeats line 2\n"), std::string::npos) << in_pieces.problems;
}

TEST(row_pieces, random_json_reads_as_in_order) {
    std::mt19937 random(26);
    const std::string bits[] = {"{\"code\": \"AB\", \"description\": \"ONE\"}",
                                "{\"code\": \"CD\", \"description\": \"TWO\"}",
                                "{\"code\": \"ZZ\", \"description\": \"X\"}",
                                "{\"code\": \"EF\"}",
                                ",",
                                ",",
                                "\n",
                                "\n",
                                "\r\n",
                                " ",
                                "{",
                                "}",
                                "[",
                                "]",
                                "\"",
                                "1",
                                "\xC3\xA9",
                                "\x01",
                                ":"};
    for (int round = 0; round < 300; ++round) {
        std::string data = "[\n";
        const int parts = static_cast<int>(random() % 150);
        for (int i = 0; i < parts; ++i) {
            if (random() % 3)
                data += bits[random() % 3] + ",\n";
            else
                data += bits[random() % std::size(bits)];
        }
        if (random() % 2) data += "]\n";
        const outcome in_order = checked(data, 0, 0, {}, nullptr, table_format::json);
        for (int cut = 0; cut < 4; ++cut) {
            const size_t piece = 1 + random() % 64;
            const unsigned threads = 1 + static_cast<unsigned>(random() % 4);
            ASSERT_EQ(checked(data, piece, threads, {}, nullptr, table_format::json), in_order)
                << "pieces of " << piece << " of:\n"
                << data;
        }
    }
}

}  // namespace
}  // namespace qv::cmd
