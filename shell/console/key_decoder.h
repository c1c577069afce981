#pragma once
// Turns the bytes a terminal sends into the key codes of read_key: 0-255, or key_scan plus
// a scan code. Pure: bytes and the time they arrived go in, keys come out, so it can be fed
// byte by byte in tests. An ESC alone is a key only once no further byte followed it for the
// ESC delay; ESC and a byte that cannot start a sequence are two keys (no screen uses Alt);
// unknown escape sequences are swallowed whole.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class key_decoder {
  public:
    // The default wait for the byte after an ESC.
    static constexpr long esc_timeout_ms = 30;
    // The wait an ESCDELAY value asks for (milliseconds, as ncurses reads it); the default
    // when it is unset or not a number.
    static long esc_delay_from(const char* value);

    // Knows the common xterm, VT and Linux-console sequences.
    key_decoder();
    // A terminal's own sequence (from terminfo); bytes starting with ESC, or a single byte.
    void add_sequence(std::string_view bytes, int key);
    // The terminal's erase character, read as BACKSPACE.
    void set_erase(uint8_t byte);
    // How long an ESC waits for a following byte before it counts alone.
    void set_esc_delay(long ms) { esc_delay_ms_ = ms; }

    // Bytes read at time now_ms; the keys they complete are appended to out.
    void feed(std::string_view bytes, long now_ms, std::vector<int>& out);
    // No byte came until now_ms: ends a waiting ESC or an unfinished sequence.
    void expire(long now_ms, std::vector<int>& out);
    // How long to wait for more bytes before calling expire; -1 when nothing waits.
    long wait_ms(long now_ms) const;
    // Forgets a half-read sequence (after the terminal was handed to another program).
    void reset();

  private:
    struct sequence {
        std::string bytes;
        int key;
    };
    void feed_byte(uint8_t byte, long now_ms, std::vector<int>& out);
    void start(uint8_t byte, long now_ms, std::vector<int>& out);
    void finish_escape(std::vector<int>& out);
    void typed_after_esc(std::vector<int>& out) const;
    bool table_prefix() const;

    std::vector<sequence> sequences_;
    int single_[256];      // what a byte outside a sequence means; -1 dropped
    std::string pending_;  // an escape sequence read so far
    long pending_since_ = 0;
    long esc_delay_ms_ = esc_timeout_ms;
    int utf8_left_ = 0;  // continuation bytes still to drop
};

}  // namespace qv
