/*
 * Gives each fuzz input an empty directory tree and a scripted keyboard. The tree's path, the key
 * list and the count of ESC reads are shared by the functions below and live as long as the
 * process. fresh_root() has to come first: it creates the directory the file helpers work under,
 * and it clears the key list, so keys are scripted after it.
 */
#include "fuzz/support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell/console/console.h"
#include "shell/console/keys.h"
#include "shell/console/text_screen.h"
#include "store/globals.h"
#include "store/settings.h"

namespace qv::fuzz {

namespace {

namespace fs = std::filesystem;

constexpr int esc_reads_allowed = 1000;

fs::path root;
std::string keys;
size_t next_key = 0;
int esc_reads = 0;

// Takes an error_code so that nothing is thrown while the process exits. abort() skips atexit
// handlers, so after a failed check the tree stays.
void remove_root() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
}

void no_present(const text_screen&) {}
void no_output(const char*) {}

// Bytes are returned unsigned, so a character above 127 does not turn negative. The 1001st read
// after the list has run out aborts.
int listed_key() {
    if (next_key < keys.size()) return static_cast<unsigned char>(keys[next_key++]);
    if (++esc_reads > esc_reads_allowed) {
        std::fprintf(stderr, "a screen kept reading keys after %d ESCs\n", esc_reads_allowed);
        std::abort();
    }
    return k_esc;
}

const console_driver listed_driver = {no_present, listed_key, no_output, nullptr, nullptr, nullptr};

}  // namespace

void fresh_root() {
    if (root.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "qv-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        root = tmpl;
        // Inside the test for an empty root, so it is registered once per process.
        std::atexit(remove_root);
    }
    std::error_code ec;
    // Only the contents go; the directory keeps its name for the next input.
    for (const auto& entry : fs::directory_iterator(root, ec)) fs::remove_all(entry.path(), ec);
    fs::create_directories(root / "data");
    fs::create_directories(root / "purch");
    app_settings = settings{};
    app_settings.root = root.string();
    app_settings.lpt[1] = app_settings.lpt[2] = "/dev/null";
    app_settings.archiver = "/bin/true";
    app_settings.shell = "/bin/true";
    reset_globals();
    reset_video();
    script_keys("");
    install_driver(&listed_driver);
}

void put_file(const char* relative, const uint8_t* data, size_t size) {
    std::ofstream out(root / relative, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void put_file(const std::string& relative, std::string_view bytes) {
    put_file(relative.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string file_bytes(const char* relative) { return file_bytes_at((root / relative).string()); }

std::string file_bytes_at(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void script_keys(std::string_view k) {
    keys.assign(k);
    next_key = 0;
    esc_reads = 0;
}

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
}

}  // namespace qv::fuzz
