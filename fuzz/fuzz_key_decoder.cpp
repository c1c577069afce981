// The terminal driver's key decoder fed as the driver feeds it: reads of a few bytes at
// times that fall on both sides of the ESC timeout, expire() whenever the wait it asked for
// has passed. Every key must be a code getch can pass on, no byte may yield two keys, and
// nothing may be left waiting once the timeout has passed with no input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "shell/console/console.h"
#include "shell/console/key_decoder.h"

namespace {

using qv::fuzz::require;

struct reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
};

bool valid_key(int key) { return (key >= 0 && key <= 255) || (key >= qv::key_scan && key <= qv::key_scan + 255); }

void check_wait(const qv::key_decoder& d, long now) {
    long w = d.wait_ms(now);
    require(w == -1 || (w >= 0 && w <= qv::key_decoder::esc_timeout_ms), "wait_ms out of range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reader in{data, size};
    qv::key_decoder d;
    uint8_t options = in.next();
    if (options & 1) d.set_erase(in.next());
    if (options & 2) {
        // A terminal's own sequence, as terminfo might give it.
        std::string seq;
        for (int n = in.next() % 8 + 1; n > 0; --n) seq += static_cast<char>(in.next());
        int key = in.next();
        if (options & 4) key += qv::key_scan;
        d.add_sequence(seq, key);
    }

    std::vector<int> keys;
    size_t bytes_fed = 0;
    long now = 0;
    while (in.more()) {
        long gap = in.next();
        size_t n = in.next() % 16;
        std::string chunk;
        while (n-- > 0 && in.more()) chunk += static_cast<char>(in.next());
        // The driver polls for the wait the decoder asked for, and expires when it passes.
        long wait = d.wait_ms(now);
        if (wait >= 0 && wait <= gap) d.expire(now + wait, keys);
        now += gap;
        check_wait(d, now);
        d.feed(chunk, now, keys);
        bytes_fed += chunk.size();
        check_wait(d, now);
        if (gap == 255) d.reset();
    }
    d.expire(now + qv::key_decoder::esc_timeout_ms, keys);
    require(d.wait_ms(now + qv::key_decoder::esc_timeout_ms) == -1, "a sequence still waits after the timeout");
    require(keys.size() <= bytes_fed, "more keys than bytes");
    for (int k : keys) require(valid_key(k), "a key getch cannot pass on");
    return 0;
}
