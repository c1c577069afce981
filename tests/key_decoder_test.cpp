// The key decoder fed as a terminal would feed it: bytes in reads, each read at a time.
#include "shell/console/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "shell/console/console.h"
#include "shell/console/keys.h"

namespace qv {
namespace {

// Extended keys sit above key_scan, apart from plain bytes: the random test below accepts scans
// from 1 to 255 on top of that base.
constexpr int ext(int scan) { return key_scan + scan; }
// Five milliseconds past the default delay, so an ESC fed at 0 is overdue by then. It is measured
// from 0; a test that feeds at 100 has to add that itself.
constexpr long after_timeout = key_decoder::esc_timeout_ms + 5;

// One read from the terminal: the bytes that came together and the time they came. The split
// matters, since ESC and "n" read far apart and "\x1b[Z" cut into three quick reads have to decode
// by time as well as by content.
struct read_at {
    std::string bytes;
    long at_ms;
};

// One row of the table: reads fed in order to a single decoder, an optional expiry, and the keys
// expected from all of it together.
struct decode_case {
    const char* name;
    std::vector<read_at> reads;
    long idle_until_ms;  // expire() is called then; -1: not at all
    std::vector<int> keys;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// decode_case; a failure then shows the row's name instead of a dump of the struct.
void PrintTo(const decode_case& c, std::ostream* os) { *os << c.name; }

// Keys from all the reads gather in one list, because a sequence begun in one read may yield its
// key in a later one. With idle_until_ms at -1 an unfinished sequence stays inside the decoder and
// adds nothing to the list.
std::vector<int> decode(key_decoder& d, const decode_case& c) {
    std::vector<int> out;
    for (const auto& r : c.reads) d.feed(r.bytes, r.at_ms, out);
    if (c.idle_until_ms >= 0) d.expire(c.idle_until_ms, out);
    return out;
}

// Some literals are cut in two because a hex escape takes every hex digit after it: "\x1b7" would
// be one escape, not ESC and "7". Timeouts treat prefixes differently: a lone "\x1b[" comes out as
// ESC and "[", while "\x1b[1;" is dropped, so an "A" arriving after it is a plain letter.
const decode_case cases[] = {
    {"shift_tab_csi", {{"\x1b[Z", 0}}, -1, {ext(k_shift_tab)}},
    {"shift_tab_split_over_reads", {{"\x1b", 0}, {"[", 3}, {"Z", 6}}, -1, {ext(k_shift_tab)}},
    {"backspace_del", {{"\x7f", 0}}, -1, {k_backspace}},
    {"backspace_ctrl_h", {{"\x08", 0}}, -1, {k_backspace}},
    {"enter_cr_lf_keypad", {{"\r\n\x1bOM", 0}}, -1, {k_enter, k_enter, k_enter}},
    {"tab", {{"\t", 0}}, -1, {k_tab}},
    {"lone_esc_before_timeout", {{"\x1b", 0}}, key_decoder::esc_timeout_ms - 1, {}},
    {"lone_esc_after_timeout", {{"\x1b", 0}}, after_timeout, {k_esc}},
    {"esc_then_key_after_timeout", {{"\x1b", 0}, {"n", after_timeout}}, -1, {k_esc, 'n'}},
    {"esc_then_digit_after_timeout", {{"\x1b", 0}, {"1", after_timeout}}, -1, {k_esc, '1'}},
    {"esc_then_printable_in_one_read", {{"\x1bn", 0}}, after_timeout, {k_esc, 'n'}},
    {"esc_digit_enter_burst",
     {{"\x1b"
       "7\r",
       0}},
     -1,
     {k_esc, '7', k_enter}},
    {"esc_then_y_burst", {{"\x1by", 0}}, -1, {k_esc, 'y'}},
    {"esc_then_non_ascii",
     {{"\x1b\xc3\xa9"
       "a",
       0}},
     -1,
     {k_esc, 'a'}},
    {"esc_bracket_alone_at_timeout", {{"\x1b[", 0}}, after_timeout, {k_esc, '['}},
    {"esc_letter_o_then_enter", {{"\x1bO\r", 0}}, -1, {k_esc, 'O', k_enter}},
    {"two_escs", {{"\x1b\x1b", 0}}, after_timeout, {k_esc, k_esc}},
    {"esc_then_enter", {{"\x1b\r", 0}}, -1, {k_esc, k_enter}},
    {"arrows_csi",
     {{"\x1b[A\x1b[B\x1b[C\x1b[D", 0}},
     -1,
     {ext(scan_up), ext(scan_down), ext(scan_right), ext(scan_left)}},
    {"arrows_ss3",
     {{"\x1bOA\x1bOB\x1bOC\x1bOD", 0}},
     -1,
     {ext(scan_up), ext(scan_down), ext(scan_right), ext(scan_left)}},
    {"arrow_with_modifier", {{"\x1b[1;5A", 0}}, -1, {ext(scan_up)}},
    {"home_end_forms",
     {{"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1bOF", 0}},
     -1,
     {ext(scan_home), ext(scan_end), ext(scan_home), ext(scan_end), ext(scan_home), ext(scan_end)}},
    {"ins_del_pgup_pgdn",
     {{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", 0}},
     -1,
     {ext(scan_insert), ext(scan_delete), ext(scan_pgup), ext(scan_pgdn)}},
    {"function_keys",
     {{"\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[23~\x1b[24~\x1b[[A", 0}},
     -1,
     {ext(scan_f1), ext(scan_f1 + 3), ext(scan_f1 + 4), ext(scan_f1 + 9), ext(133), ext(134), ext(scan_f1)}},
    {"function_key_split", {{"\x1b[1", 0}, {"5", 2}, {"~", 4}}, -1, {ext(scan_f1 + 4)}},
    {"unknown_csi_swallowed", {{"\x1b[99~x\x1b[?1;2c\x1b[12;40R", 0}}, -1, {'x'}},
    {"unknown_ss3_swallowed", {{"\x1bOz5", 0}}, -1, {'5'}},
    {"unfinished_sequence_dropped_at_timeout", {{"\x1b[1;", 0}, {"A", after_timeout}}, -1, {'A'}},
    {"control_byte_breaks_sequence", {{"\x1b[1\r", 0}}, -1, {k_enter}},
    {"esc_restarts_sequence", {{"\x1b[1\x1b[B", 0}}, -1, {ext(scan_down)}},
    {"utf8_dropped",
     {{"a\xc3\xa9"
       "b\xe2\x82\xac\xf0\x9f\x98\x80"
       "c",
       0}},
     -1,
     {'a', 'b', 'c'}},
    {"utf8_split_over_reads",
     {{"\xe2", 0},
      {"\x82", 1},
      {"\xac"
       "d",
       2}},
     -1,
     {'d'}},
    {"stray_high_bytes_dropped",
     {{"\x80\xff\xc3"
       "e",
       0}},
     -1,
     {'e'}},
    {"printable_and_ctrl_pass", {{"~ 0Az\x01\x0f", 0}}, -1, {'~', ' ', '0', 'A', 'z', 1, 15}},
};

// Carries no state of its own; each row gets a new decoder in the test body, so nothing pending
// leaks from row to row.
class decoder_cases : public ::testing::TestWithParam<decode_case> {};

TEST_P(decoder_cases, decodes) {
    key_decoder d;
    EXPECT_EQ(decode(d, GetParam()), GetParam().keys);
}

// The row's name becomes part of the test's name, so names in the table must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(key_decoder, decoder_cases, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Added sequences work beside the built-in ones, and adding "\x1b[Z" again with the same key does
// no harm. The refused '\r' also leaves the earlier erase character in force: 0x15 still gives
// backspace.
TEST(key_decoder, terminal_sequences_and_erase_character) {
    key_decoder d;
    d.add_sequence("\x1b[25~", ext(scan_f1 + 2));
    d.add_sequence("\x1b[Z", ext(k_shift_tab));
    d.set_erase(0x15);
    d.set_erase('\r');  // never taken from ENTER
    std::vector<int> out;
    d.feed("\x1b[25~\x1b[Z\x15\r", 0, out);
    EXPECT_EQ(out, (std::vector<int>{ext(scan_f1 + 2), ext(k_shift_tab), k_backspace, k_enter}));
}

// The wait is what remains of the delay counted from the ESC: fed at 100 and asked at 110, 10 ms
// are used up. An overdue ESC gives 0 rather than a negative number, since -1 means that nothing
// is pending.
TEST(key_decoder, waits_only_while_a_sequence_is_open) {
    key_decoder d;
    std::vector<int> out;
    EXPECT_EQ(d.wait_ms(0), -1);
    d.feed("\x1b", 100, out);
    EXPECT_EQ(d.wait_ms(110), key_decoder::esc_timeout_ms - 10);
    EXPECT_EQ(d.wait_ms(100 + after_timeout), 0);
    d.reset();
    EXPECT_EQ(d.wait_ms(110), -1);
}

// Unset, empty, negative or partly numeric text falls back to the default, while "0" is a real
// setting. A number too large to represent is held to 10000 ms.
TEST(key_decoder, esc_delay_from_the_environment) {
    const struct {
        const char* value;
        long ms;
    } values[] = {{nullptr, key_decoder::esc_timeout_ms},
                  {"", key_decoder::esc_timeout_ms},
                  {"200", 200},
                  {"0", 0},
                  {"-5", key_decoder::esc_timeout_ms},
                  {"12x", key_decoder::esc_timeout_ms},
                  {"99999999999999999999", 10000}};
    for (const auto& v : values) EXPECT_EQ(key_decoder::esc_delay_from(v.value), v.ms) << (v.value ? v.value : "unset");
}

// With a delay of 200, the ESC fed at 100 falls due at 300: 150 ms remain at 150, and "[A" at 299
// still completes the arrow. The second ESC, fed at 400, is released at exactly 600, so the
// deadline itself counts as expired.
TEST(key_decoder, esc_waits_for_the_delay_it_is_given) {
    key_decoder d;
    d.set_esc_delay(200);
    std::vector<int> out;
    d.feed("\x1b", 100, out);
    EXPECT_EQ(d.wait_ms(150), 150);
    d.expire(100 + after_timeout, out);
    EXPECT_TRUE(out.empty());  // the default delay is past, this one is not
    d.feed("[A", 299, out);
    EXPECT_EQ(out, std::vector<int>{ext(scan_up)});
    d.feed("\x1b", 400, out);
    d.expire(600, out);
    EXPECT_EQ(out, (std::vector<int>{ext(scan_up), k_esc}));
    // No delay at all: a sequence that comes in one read is still one key.
    key_decoder none;
    none.set_esc_delay(0);
    out.clear();
    // The arrow comes out whole although no time is allowed, and the trailing ESC waits for
    // expire(), which releases it at the same instant it was fed.
    none.feed("\x1b[B\x1b", 0, out);
    none.expire(0, out);
    EXPECT_EQ(out, (std::vector<int>{ext(scan_down), k_esc}));
}

// However the bytes are split into reads, the keys are the same, and every key is a byte
// below 128 or an extended key.
TEST(key_decoder, random_input_splits_alike_and_yields_valid_codes) {
    // The fixed seed gives the same inputs on each run, so the round number in a failure is enough
    // to find the input again.
    std::mt19937 rng(7);
    // Mostly bytes that open, extend or end sequences, plus pieces of UTF-8, so that short random
    // strings often hit broken and nested sequences.
    const std::string alphabet = "\x1b[O~;0123456789ABCDHFPZMz\r\n\x7f\x08\t\xc3\xa9\x80 ";
    for (int round = 0; round < 300; ++round) {
        std::string input;
        for (int i = 0, n = rng() % 24; i < n; ++i) input += alphabet[rng() % alphabet.size()];
        key_decoder whole, split;
        std::vector<int> a, b;
        whole.feed(input, 0, a);
        // Each byte is its own read, but all at time 0, so no timeout can fall between them and
        // account for a difference.
        for (char c : input) split.feed(std::string(1, c), 0, b);
        // Both decoders are flushed before comparing; otherwise a trailing ESC would remain
        // pending and its key would go unchecked.
        whole.expire(after_timeout, a);
        split.expire(after_timeout, b);
        ASSERT_EQ(a, b) << "input of " << input.size() << " bytes, round " << round;
        for (int k : a) EXPECT_TRUE((k >= 0 && k < 128) || (k > key_scan && k < key_scan + 256)) << k;
    }
}

}  // namespace
}  // namespace qv
