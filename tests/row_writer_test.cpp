// The row writers' way for whole records (each member written straight from its stored bytes)
// against rows of the members' texts: over a table of stored texts (plain, needing quotes or
// escapes, control and code-page bytes, every length around a word) and numbers, in every CSV
// dialect and in JSON, to memory and to a file, both give the same bytes and the same outcome.
// And the shortest form of a price against the general float conversion.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "commands/records_text.h"
#include "commands/table_io.h"

namespace qv {
namespace {

using namespace cmd;

const std::vector<std::string> stored_texts = {
    "",
    "BOLT",
    "ACME, \"BEST\" CO",
    "A;B",
    "TAB\tIN",
    "CR\rLF\n",
    "BACK\\SLASH",
    "\"",
    "\"\"",
    " LEADING AND TRAILING ",
    "\x82T\xC9",          // code-page letters
    "\x01\x7F\xFF",       // glyphs of control codes, the house, a no-break space
    "QUOTE\" \x82 MIX,",  // a quote, a separator and a code-page letter together
    "1234567",
    "12345678",
    "123456789",
    "123456789012345",
    "1234567890123456",
    "12345678901234567",
    std::string(40, 'X'),  // longer than any member: cut at its size, without a NUL
    std::string(40, ','),
};

const std::vector<int16_t> whole_numbers = {0, 1, -1, 12, 9999, 32767, -32768};
const std::vector<float> prices = {0.0f,     -0.0f,     0.1f,       1.75f,   3.5f,        123.456f,
                                   0.001f,   0.005f,    0.01f,      1234567, 9999999,     131071.99f,
                                   131072,   1e-10f,    1e30f,      -2.5f,   16777217.0f, std::nanf(""),
                                   INFINITY, -INFINITY, 0.3333333f, 1024.0f, 0.5f};

// Records of `k` whose members go through the tables, each at its own pace.
std::string records_of(const record_kind& k, size_t count) {
    std::string bytes(count * k.size, '\0');
    for (size_t r = 0; r < count; ++r) {
        char* record = bytes.data() + r * k.size;
        for (size_t i = 0; i < k.members.size(); ++i) {
            const member& m = k.members[i];
            const size_t pick = r * (i + 1) + i;
            if (m.type == member_type::text) {
                const std::string& t = stored_texts[pick % stored_texts.size()];
                std::memcpy(record + m.offset, t.data(), std::min(t.size(), m.size));
            } else if (m.type == member_type::int16) {
                std::memcpy(record + m.offset, &whole_numbers[pick % whole_numbers.size()], sizeof(int16_t));
            } else {
                std::memcpy(record + m.offset, &prices[pick % prices.size()], sizeof(float));
            }
        }
    }
    return bytes;
}

struct written {
    std::string bytes;
    bool finished;
    std::string why;
};

// The records written as whole records or as rows of member_text; to memory, or to a file
// (whose blocks are written on a thread of their own).
written write(const record_kind& k, const std::string& records, table_format format, const csv_dialect& d, bool whole,
              bool to_file = false) {
    char* memory = nullptr;
    size_t size = 0;
    FILE* out = to_file ? std::tmpfile() : open_memstream(&memory, &size);
    std::vector<std::string> names;
    std::vector<bool> numeric;
    for (const member& m : k.members) {
        names.push_back(m.rule->column);
        numeric.push_back(m.type != member_type::text);
    }
    std::unique_ptr<row_writer> w = make_row_writer(out, format, names, numeric, d);
    const size_t count = records.size() / k.size;
    if (whole) {
        // In uneven blocks, as a read hands them over.
        for (size_t at = 0, step = 1; at < count; at += step, step = step * 3 + 1)
            w->records(k, records.data() + at * k.size, std::min(step, count - at));
    } else {
        std::vector<std::string> row(k.members.size());
        for (size_t r = 0; r < count; ++r) {
            for (size_t i = 0; i < k.members.size(); ++i) {
                row[i].clear();
                member_text(row[i], k.members[i], records.data() + r * k.size);
            }
            w->row(row);
        }
    }
    written result{"", w->finish(), w->why()};
    w.reset();
    if (to_file) {
        std::rewind(out);
        char block[1 << 16];
        for (size_t n; (n = std::fread(block, 1, sizeof block, out)) > 0;) result.bytes.append(block, n);
        std::fclose(out);
        return result;
    }
    std::fclose(out);
    result.bytes.assign(memory, size);
    std::free(memory);
    return result;
}

TEST(row_writer, whole_records_give_the_bytes_of_rows_of_their_member_texts) {
    struct way {
        table_format format;
        char separator;
        bool decimal_comma;
        text_encoding encoding;
    };
    const way ways[] = {
        {table_format::json, ',', false, text_encoding::utf8},  {table_format::csv, ',', false, text_encoding::utf8},
        {table_format::csv, ',', true, text_encoding::utf8},    {table_format::csv, ';', true, text_encoding::utf8},
        {table_format::csv, '\t', false, text_encoding::utf8},  {table_format::csv, ';', true, text_encoding::cp1252},
        {table_format::csv, ',', false, text_encoding::latin1},
    };
    for (const char* kind : {"categories", "vendors", "products", "ship-to", "items"}) {
        const record_kind& k = *find_kind(kind);
        // Enough records to fill the output buffer more than once.
        const std::string records = records_of(k, 40000);
        for (const way& w : ways) {
            csv_dialect d;
            d.separator = w.separator;
            d.decimal_comma = w.decimal_comma;
            d.encoding = w.encoding;
            const written rows = write(k, records, w.format, d, false);
            for (bool to_file : {false, true}) {
                const written whole = write(k, records, w.format, d, true, to_file);
                const std::string name = std::string(kind) + (to_file ? " to a file" : "") +
                                         (w.format == table_format::json ? " json" : " csv ") + w.separator +
                                         (w.decimal_comma ? " comma" : "") + " encoding " +
                                         std::to_string(static_cast<int>(w.encoding));
                EXPECT_EQ(whole.finished, rows.finished) << name;
                EXPECT_EQ(whole.why, rows.why) << name;
                ASSERT_EQ(whole.bytes.size(), rows.bytes.size()) << name;
                EXPECT_TRUE(whole.bytes == rows.bytes) << name;
            }
        }
    }
}

// The general conversion, which a price's shortest form must match.
std::string general(float value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr);
}

TEST(row_writer, a_price_is_the_shortest_decimal_the_general_conversion_gives) {
    std::vector<float> values = prices;
    for (float edge : {0.001f, 0.00099999f, 131072.0f, 131071.992f, 65536.0f, 0.0078125f, 1e-38f, 1e-45f,
                       std::numeric_limits<float>::max(), std::numeric_limits<float>::min()})
        for (float v = edge, n = 0; n < 5; ++n, v = std::nextafter(v, 0.0f)) values.push_back(v);
    // Typed prices (digits and up to two decimals), and their neighbours.
    for (int cents = 0; cents < 2000000; cents += 7) {
        const float typed =
            std::strtof((std::to_string(cents / 100) + "." + std::to_string(cents % 100)).c_str(), nullptr);
        values.push_back(typed);
        values.push_back(std::nextafter(typed, INFINITY));
        values.push_back(-typed);
    }
    // A spread of every magnitude.
    for (uint32_t bits = 0; bits < 0x7F800000u; bits += 0x1357u) {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
    }
    const member price{nullptr, member_type::price, 0, sizeof(float)};
    for (float v : values) {
        std::string appended;
        append_float(appended, v);
        char text[number_text_size];
        const std::string number(text, member_number(price, reinterpret_cast<const char*>(&v), text));
        ASSERT_EQ(appended, general(v)) << v;
        ASSERT_EQ(number, appended) << v;
    }
}

}  // namespace
}  // namespace qv
