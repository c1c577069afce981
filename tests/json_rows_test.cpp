// The JSON reader reads objects in memory and hands the rest to a stream reader: both ways
// must give the same rows and the same refusals on the same lines, in the same order, however
// the input arrives and wherever its blocks end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commands/table_io.h"

namespace qv::cmd {
namespace {

// Bytes in memory handed over `chunk` at a time, failing (once `fail_at` bytes are read) when asked.
class chunked_source : public byte_source {
  public:
    chunked_source(std::string_view bytes, size_t chunk, size_t fail_at = std::string::npos)
        : bytes_(bytes), chunk_(chunk), fail_at_(fail_at) {}
    long read(char* into, size_t size) override {
        if (done_ >= fail_at_) {
            error_ = "Input/output error";
            return -1;
        }
        const size_t n = std::min({size, chunk_, bytes_.size() - done_, fail_at_ - done_});
        std::memcpy(into, bytes_.data() + done_, n);
        done_ += n;
        return static_cast<long>(n);
    }

  private:
    std::string_view bytes_;
    size_t chunk_, fail_at_, done_ = 0;
};

const std::vector<std::string> names = {"code", "description"};

// Everything a reading gives, in order: "row LINE: values" and "LINE: column: reason".
std::string reading(std::string_view json, bool in_memory, size_t chunk, size_t fail_at = std::string::npos) {
    chunked_source in(json, chunk, fail_at);
    std::string out;
    make_json_source(in, in_memory)
        ->read(
            names,
            [&](input_row& r) {
                out += "row " + std::to_string(r.line) + ":";
                for (std::string_view v : r.values) out += " [" + std::string(v) + "]";
                out += "\n";
            },
            [&](problem&& p) { out += std::to_string(p.line) + ": " + p.column + ": " + p.reason + "\n"; });
    return out;
}

// The stream reader with whole blocks, against the reader in memory with chunks of every size.
void expect_same(const std::string& json, size_t fail_at = std::string::npos) {
    const std::string expected = reading(json, false, size_t{1} << 20, fail_at);
    for (size_t chunk : {size_t{1}, size_t{3}, size_t{64}, size_t{4096}, size_t{1} << 20})
        ASSERT_EQ(reading(json, true, chunk, fail_at), expected) << "chunks of " << chunk << " in:\n" << json;
}

const std::string documents[] = {
    "[]",
    "  \n[ ]\n",
    "\xEF\xBB\xBF[{\"code\": \"AB\", \"description\": \"X\"}]",
    "[{\"code\": \"AB\", \"description\": \"X\"},\r\n {\"description\": \"Y\", \"code\": \"CD\"}]\r\n",
    "[\n  {\"code\": \"AB\",\n   \"description\": \"X\"\n  },\n\n  {\"code\": 12, \"description\": 1.5e3}\n]\n",
    "[{\"code\": \"A\\\"B\\u00e9\\n\", \"description\": \"caf\xC3\xA9\"}]",
    "[{\"code\": \"AB\", \"description\": \"bad \xFF byte\"}, {\"code\": \"CD\", \"description\": \"Y\"}]",
    "[{\"code\": \"AB\", \"description\": \"X\"} \xC3\xA9]",
    "[{\"code\": \"AB\", \"extra\": 1, \"code\": \"CD\"}]",
    "[{\"code\": [1, {\"a\": 2}], \"description\": {\"b\": []}, \"x\": true}, {\"code\": null, \"description\": "
    "false}]",
    "[1, \"two\", [3], null, {\"code\": \"AB\", \"description\": \"X\"}, true]",
    "[{\"code\": \"AB\", \"description\": \"X\"},]",
    "[{\"code\": \"AB\", \"description\": \"X\"} {\"code\": \"CD\"}]",
    "[{\"code\": \"AB\", \"description\": \"X\"}] {}",
    "[{\"code\": \"AB\", \"description\": \"X\"}]\n\n  ",
    "[{\"code\": \"AB\" \"description\": \"X\"}, {\"code\": \"CD\", \"description\": \"Y\"}]",
    "[{\"code\": \"AB\", \"description\": \"X\"}, {\"code\": \"CD\", \"description\": \"Y\"",
    "[{\"code\": \"AB\", \"description\": \"X\"},\n{\"code\": \"C",
    "[{\"code\": \"AB\", \"description\": \"X\", \"n\": 1.}]",
    "[{\"code\": \"AB\", \"description\": \"\\u12\"}]",
    "[{\"code\": \"AB\", \"description\": \"X\\q\"}]",
    "[{\"code\": \"A\nB\", \"description\": \"X\"}]",
    "[{\"code\": tru, \"description\": \"X\"}]",
    "[\n  {\"categosuppliriority" + std::string(65, '\x1b') + "priority\": 1, \"dexxxxxxxxodetity\": \"25\"}\n]\n",
    "[{\"code\": \"A\x1f\", \"description\": \"X\x1a\"}, {\"code\": \"AB\", \"description\": \"\x7f\"}]",
    "[{\"code\": \"AB\", \"description\": \"X\"}e1]",
    "[{\"code\": \"AB\", \"description\": \"X\"}.5, 1]",
    "{\"code\": \"AB\"}",
    "",
    "[",
    "[{",
};

TEST(json_rows, read_in_memory_as_read_as_a_stream) {
    for (const std::string& d : documents) expect_same(d);
    // Nesting deeper than is read in memory.
    expect_same("[{\"code\": \"AB\", \"x\": " + std::string(40, '[') + "{}" + std::string(40, ']') +
                ", \"description\": \"X\"}, {\"code\": \"CD\", \"description\": \"Y\"}]");
    // A NUL ends what either reads.
    expect_same(std::string("[{\"code\": \"AB\", \"description\": \"X\"}, {\"code\": \"A\0B\"}]", 52));
}

// Cut anywhere, or failing to be read anywhere, a document reads the same both ways.
TEST(json_rows, every_cut_and_every_failed_read_reads_the_same) {
    const std::string json =
        "[\n  {\"code\": \"AB\", \"description\": \"A \\\"B\\\" \xC3\xA9\"},\n  {\"code\": 1, \"description\": "
        "[2]},\n  {\"code\": \"CD\", \"description\": \"Y\", \"z\": -1.5e+3}\n]\n";
    for (size_t n = 0; n <= json.size(); ++n) {
        expect_same(json.substr(0, n));
        expect_same(json, n);
    }
}

// Objects that straddle blocks, one longer than a block, one longer than what is read in
// memory, and the lines after them.
TEST(json_rows, long_inputs_and_long_objects_keep_their_rows_and_lines) {
    std::string json = "[\n";
    for (int i = 0; i < 30000; ++i)
        json +=
            "  {\"code\": \"C" + std::to_string(i) + "\", \"description\": \"" + std::string(i % 50, 'x') + "\"},\n";
    json += "  {\"code\": \"LONG\", \"description\": \"" + std::string(3 << 20, 'y') + "\"},\n";
    json += "  {\"code\": \"AFTER\", \"x\": 1, \"description\": \"Z\"},\n";
    json += "  {\"code\": \"HUGE\",\n \"description\": \"" + std::string(5 << 20, 'z') + "\"},\n";
    json += "  {\"code\": \"LAST\", \"description\": 5}, 7\n]\n";
    const std::string expected = reading(json, false, size_t{1} << 20);
    EXPECT_EQ(reading(json, true, size_t{1} << 20), expected);
    EXPECT_EQ(reading(json, true, 1000), expected);
    EXPECT_NE(expected.find("30003: x: unknown column\nrow 30003: [AFTER] [Z]\n"), std::string::npos);
    EXPECT_EQ(expected.substr(expected.size() - 45), "row 30006: [LAST] [5]\n30006: : not an object\n");
}

}  // namespace
}  // namespace qv::cmd
