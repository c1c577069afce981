/*
 * Feeds a screen function from a queue of keys and checks instead of a keyboard. Installing the
 * scripted driver routes each key read to the front of the queue, where pending checks run before
 * the next key is returned. An empty queue records a failure and throws, and run_screen turns that
 * exception into false. The data_root fixture adds a temporary directory, with settings and
 * globals reset before the file set opens.
 */
#include "tests/harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>

#include "store/files.h"
#include "store/globals.h"
#include "store/settings.h"
#include "store/settings_file.h"

namespace qv::test {

namespace {

struct step {
    int key;  // -1 for a check
    std::function<void()> check;
};

std::deque<step> script;
std::string plain_text;

void scripted_present(const text_screen&) {}

int scripted_read_key() {
    while (!script.empty() && script.front().key < 0) {
        // The step leaves the queue before its check runs, so a check may queue more keys without
        // disturbing the entry being run.
        auto check = std::move(script.front().check);
        script.pop_front();
        check();
    }
    if (script.empty()) {
        ADD_FAILURE() << "the key script ran out; the screen was:\n" << screen_dump();
        // ADD_FAILURE only records the failure; the throw is what gets out of a screen loop still
        // waiting for a key.
        throw script_exhausted{};
    }
    int key = script.front().key;
    script.pop_front();
    return key;
}

void scripted_plain_output(const char* text) {
    plain_text += text;
    // Death tests match what the dying process wrote to standard error.
    std::fputs(text, stderr);
    std::fflush(stderr);
}

const console_driver scripted_driver = {
    scripted_present, scripted_read_key, scripted_plain_output, nullptr, nullptr, nullptr,
};

char ascii_of(unsigned char c) {
    if (c >= 32 && c < 127) return static_cast<char>(c);
    switch (c) {
    case 176: return '#';
    case 201:
    case 187:
    case 200:
    case 188:
    case 203:
    case 202:
    case 204:
    case 185: return '+';
    case 205: return '=';
    case 186: return '|';
    case 0: return ' ';
    default: return '?';
    }
}

}  // namespace

void type(std::string_view keys) {
    // Going through unsigned char keeps bytes above 127 positive; a negative key would be taken
    // for a check.
    for (unsigned char c : keys) script.push_back({static_cast<int>(c), {}});
}

void type_key(int code) { script.push_back({code, {}}); }

void at_key(std::function<void()> check) { script.push_back({-1, std::move(check)}); }

size_t keys_left() {
    size_t n = 0;
    for (auto& s : script) n += s.key >= 0;
    return n;
}

void install_scripted_console() {
    script.clear();
    plain_text.clear();
    reset_video();
    install_driver(&scripted_driver);
}

const std::string& plain_output_text() { return plain_text; }

bool run_screen(const std::function<void()>& screen_fn, std::string_view keys) {
    type(keys);
    try {
        screen_fn();
    } catch (const script_exhausted&) {
        return false;
    }
    return true;
}

std::string screen_dump() {
    std::string out;
    for (int r = 0; r < screen_rows; ++r) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%2d|", r + 1);
        out += buf;
        for (int c = 0; c < screen_cols; ++c) out += ascii_of(video.ch[r][c]);
        out += "|\n";
    }
    return out;
}

std::string row_text(int row) {
    std::string s = video_text(1, row, screen_cols);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void data_root::SetUp() {
    // mkdtemp overwrites the X's in place, so this must be a writable array, not a pointer to a
    // literal.
    char tmpl[] = "/tmp/qv-test-XXXXXX";
    char* dir = mkdtemp(tmpl);
    ASSERT_NE(dir, nullptr);
    root = dir;
    std::filesystem::create_directories(root / "data");
    std::filesystem::create_directories(root / "purch");
    app_settings = settings{};
    app_settings.root = root.string();
    clear_settings();
    reset_globals();
    install_scripted_console();
    // A fixture that wants the files left closed must clear open before this SetUp runs.
    if (open) {
        open_files();
        files_open = true;
    }
}

void data_root::TearDown() {
    if (files_open) close_files_quietly();
    files_open = false;
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing out of TearDown.
    std::filesystem::remove_all(root, ec);
}

std::string data_root::file_bytes(const char* relative) const {
    std::ifstream in(root / relative, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void data_root::write_file(const char* relative, const std::string& bytes) const {
    std::ofstream out(root / relative, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void data_root::restart() {
    if (files_open) close_files_quietly();
    // Globals are reset between close and open, so nothing held in memory carries over and the
    // state comes from the files.
    reset_globals();
    open_files();
    files_open = true;
}

}  // namespace qv::test
