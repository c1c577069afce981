#include "shell/console/key_decoder.h"

#include <charconv>
#include <cstring>

#include "shell/console/console.h"
#include "shell/console/keys.h"

namespace qv {

namespace {

constexpr char esc = 0x1b;
constexpr size_t longest_sequence = 64;

constexpr int ext(int scan) { return key_scan + scan; }

// The cursor keys CSI and SS3 sequences share, by their final byte, or -1.
int cursor_key(char final) {
    switch (final) {
    case 'A': return ext(scan_up);
    case 'B': return ext(scan_down);
    case 'C': return ext(scan_right);
    case 'D': return ext(scan_left);
    case 'H': return ext(scan_home);
    case 'F': return ext(scan_end);
    default: return -1;
    }
}

// The key of a complete CSI sequence (ESC [ parameters final), or -1. Modifier parameters
// (";5" for Ctrl and so on) are ignored: Ctrl+Up is Up.
int csi_key(const std::string& seq) {
    char final = seq.back();
    std::string params = seq.substr(2, seq.size() - 3);
    if (!params.empty() && (params[0] < '0' || params[0] > ';')) return -1;  // private forms
    int n = 0;
    for (char c : params) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        if (n > 1000) return -1;
    }
    if (int key = cursor_key(final); key >= 0) return key;
    switch (final) {
    case 'Z': return ext(k_shift_tab);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        // Only the bare and "1;modifier" forms: ESC [ row ; col R is a cursor report.
        return n <= 1 ? ext(scan_f1 + final - 'P') : -1;
    case '~': break;
    default: return -1;
    }
    switch (n) {
    case 1:
    case 7: return ext(scan_home);
    case 2: return ext(scan_insert);
    case 3: return ext(scan_delete);
    case 4:
    case 8: return ext(scan_end);
    case 5: return ext(scan_pgup);
    case 6: return ext(scan_pgdn);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return ext(scan_f1 + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return ext(scan_f1 + 5 + n - 17);
    case 23: return ext(133);
    case 24: return ext(134);
    default: return -1;
    }
}

// The key of a complete SS3 sequence (ESC O final), as sent in application mode, or -1.
int ss3_key(const std::string& seq) {
    char final = seq.back();
    if (int key = cursor_key(final); key >= 0) return key;
    switch (final) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return ext(scan_f1 + final - 'P');
    case 'M': return k_enter;
    case 'j': return '*';
    case 'k': return '+';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    default: break;
    }
    if (final >= 'p' && final <= 'y') return '0' + (final - 'p');
    return -1;
}

}  // namespace

key_decoder::key_decoder() {
    for (int b = 0; b < 256; ++b) single_[b] = b < 128 ? b : -1;
    single_[127] = k_backspace;
    single_['\n'] = k_enter;
    // The Linux console's F1-F5.
    for (int i = 0; i < 5; ++i) add_sequence(std::string("\x1b[[") + char('A' + i), ext(scan_f1 + i));
}

void key_decoder::add_sequence(std::string_view bytes, int key) {
    if (bytes.size() == 1) {
        auto b = static_cast<uint8_t>(bytes[0]);
        if (b < 128 && b != esc) single_[b] = key;
        return;
    }
    if (bytes.size() < 2 || bytes[0] != esc || bytes.size() > longest_sequence) return;
    for (auto& s : sequences_) {
        if (s.bytes == bytes) {
            s.key = key;
            return;
        }
    }
    sequences_.push_back({std::string(bytes), key});
}

void key_decoder::set_erase(uint8_t byte) {
    if (byte == 0 || byte >= 128 || byte == k_tab || byte == '\n' || byte == '\r' || byte == esc) return;
    single_[byte] = k_backspace;
}

long key_decoder::esc_delay_from(const char* value) {
    constexpr long longest = 10000;
    if (!value || !*value) return esc_timeout_ms;
    long ms = 0;
    const char* end = value + std::strlen(value);
    auto [rest, ec] = std::from_chars(value, end, ms);
    if (ec == std::errc::result_out_of_range && rest == end) return longest;
    if (ec != std::errc() || rest != end || ms < 0) return esc_timeout_ms;
    return ms < longest ? ms : longest;
}

// The bytes of one read arrived together: none of them ends the wait of an ESC before it.
void key_decoder::feed(std::string_view bytes, long now_ms, std::vector<int>& out) {
    expire(now_ms, out);
    for (char c : bytes) feed_byte(static_cast<uint8_t>(c), now_ms, out);
}

// A lone ESC is the key; ESC [ or ESC O that went no further are ESC and that key, typed.
void key_decoder::expire(long now_ms, std::vector<int>& out) {
    if (pending_.empty() || now_ms - pending_since_ < esc_delay_ms_) return;
    if (pending_.size() <= 2) {
        out.push_back(k_esc);
        if (pending_.size() == 2) typed_after_esc(out);
    }
    pending_.clear();
}

long key_decoder::wait_ms(long now_ms) const {
    if (pending_.empty()) return -1;
    long left = pending_since_ + esc_delay_ms_ - now_ms;
    return left > 0 ? left : 0;
}

void key_decoder::reset() {
    pending_.clear();
    utf8_left_ = 0;
}

// The byte after a pending ESC, taken as a key of its own.
void key_decoder::typed_after_esc(std::vector<int>& out) const {
    int key = single_[static_cast<uint8_t>(pending_[1])];
    if (key >= 0) out.push_back(key);
}

bool key_decoder::table_prefix() const {
    for (const auto& s : sequences_)
        if (s.bytes.size() > pending_.size() && s.bytes.compare(0, pending_.size(), pending_) == 0) return true;
    return false;
}

void key_decoder::start(uint8_t byte, long now_ms, std::vector<int>& out) {
    if (byte == esc) {
        pending_.assign(1, esc);
        pending_since_ = now_ms;
    } else if (byte >= 0xC2 && byte <= 0xF4) {
        utf8_left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    } else if (single_[byte] >= 0) {
        out.push_back(single_[byte]);
    }
}

void key_decoder::feed_byte(uint8_t byte, long now_ms, std::vector<int>& out) {
    if (utf8_left_ > 0) {
        if (byte >= 0x80 && byte <= 0xBF) {
            --utf8_left_;
            return;
        }
        utf8_left_ = 0;
    }
    if (pending_.empty()) {
        start(byte, now_ms, out);
        return;
    }
    pending_.push_back(static_cast<char>(byte));
    pending_since_ = now_ms;
    for (const auto& s : sequences_) {
        if (s.bytes == pending_) {
            out.push_back(s.key);
            pending_.clear();
            return;
        }
    }
    if (table_prefix()) return;
    finish_escape(out);
}

// Goes on with an escape sequence the table does not know, by the grammar of CSI and SS3.
void key_decoder::finish_escape(std::vector<int>& out) {
    auto byte = static_cast<uint8_t>(pending_.back());
    bool csi = pending_[1] == '[', ss3 = pending_[1] == 'O';
    if (pending_.size() == 2) {
        if (csi || ss3) return;
        // ESC and a byte that starts no sequence: the ESC was a key of its own, and so is
        // the byte (ESC 7 ENTER typed in a burst is three keys).
        pending_.clear();
        out.push_back(k_esc);
        start(byte, pending_since_, out);
        return;
    }
    if ((csi || ss3) && byte >= 0x20 && byte <= 0x3F) {
        if (pending_.size() > longest_sequence) pending_.erase(2, 1);  // keep reading, bounded
        return;
    }
    if ((csi || ss3) && byte >= 0x40 && byte <= 0x7E) {
        int key = csi ? csi_key(pending_) : ss3_key(pending_);
        if (key >= 0) out.push_back(key);
        pending_.clear();
        return;
    }
    // A control byte (or any byte ending an unknown non-CSI form) breaks the sequence off:
    // the sequence is dropped, a control byte still counts. ESC [ or ESC O and a control
    // byte were typed, not sent: ESC, that key and the control byte.
    if ((csi || ss3) && pending_.size() == 3) {
        out.push_back(k_esc);
        typed_after_esc(out);
    }
    pending_.clear();
    if (byte < 0x20 || byte >= 0x80) start(byte, pending_since_, out);
}

}  // namespace qv
