/*
 * Renders the global video as one string, characters first and attributes after, and checks it
 * against a file in the source tree. expect_snapshot renders first, then either writes the string
 * as the new file or reads the stored one and reports the first line that differs. It only reads
 * video, so the screen must be fully drawn before the call.
 */
#include "tests/snapshot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shell/console/cp437.h"
#include "shell/console/text_screen.h"

namespace qv::test {

namespace {

std::string snapshot_path(const std::string& name) {
    return std::string(QV_SOURCE_DIR) + "/tests/snapshots/" + name + ".screen";
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty, which expect_snapshot takes for no snapshot.
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first line of `a` that differs from `b`, with both versions.
std::string first_difference(const std::string& a, const std::string& b) {
    std::istringstream sa(a), sb(b);
    std::string la, lb;
    for (int n = 1;; ++n) {
        bool more_a = static_cast<bool>(std::getline(sa, la));
        bool more_b = static_cast<bool>(std::getline(sb, lb));
        if (!more_a && !more_b) return {};
        // The flags catch a text that ends early, since its empty line could equal a blank one in
        // the other.
        if (la != lb || more_a != more_b)
            return "line " + std::to_string(n) + "\n  expected: " + lb + "\n  actual:   " + la;
    }
}

}  // namespace

std::string screen_snapshot() {
    std::string out = "text\n";
    for (int r = 0; r < screen_rows; ++r) {
        char number[8];
        std::snprintf(number, sizeof number, "%2d|", r + 1);
        out += number;
        for (int c = 0; c < screen_cols; ++c) append_utf8(out, cp437_to_unicode(video.ch[r][c]));
        out += "|\n";
    }
    out += "attributes\n";
    for (int r = 0; r < screen_rows; ++r) {
        char cell[8];
        std::snprintf(cell, sizeof cell, "%2d|", r + 1);
        out += cell;
        for (int c = 0; c < screen_cols; ++c) {
            std::snprintf(cell, sizeof cell, "%02X", video.attr[r][c]);
            out += cell;
        }
        out += "|\n";
    }
    return out;
}

void expect_snapshot(const std::string& name) {
    const std::string actual = screen_snapshot();
    const std::string path = snapshot_path(name);
    // Only the first character of the variable counts, and in this mode nothing is compared.
    if (const char* update = std::getenv("QV_UPDATE_SNAPSHOTS"); update && *update == '1') {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    const std::string expected = read_all(path);
    if (expected.empty()) {
        ADD_FAILURE() << "no snapshot " << path << " (QV_UPDATE_SNAPSHOTS=1 writes it); the screen:\n" << actual;
        return;
    }
    if (actual != expected)
        ADD_FAILURE() << "screen differs from " << path << ": " << first_difference(actual, expected);
}

}  // namespace qv::test
