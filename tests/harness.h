#pragma once
// The scripted console for tests: keys come from a script, checks can run at the moment the
// program waits for a given key, and a script that runs out fails the test with the screen
// printed (the screen code is unwound by an exception; it never hangs).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/console/console.h"
#include "shell/console/keys.h"
#include "shell/console/text_screen.h"

namespace qv::test {

// Key strings for scripts.
inline const std::string shift_tab("\0\x0f", 2);
inline const std::string esc = "\x1b";
inline const std::string enter = "\r";
inline const std::string tab = "\t";
inline const std::string bs = "\b";

struct script_exhausted {};

// Queue keys; each byte is one getch() result.
void type(std::string_view keys);
// Queue one key code as a driver reports it, e.g. key_scan + 72 for an arrow.
void type_key(int code);
// Queue a check, run when getch() is reached after the keys queued before it.
void at_key(std::function<void()> check);
// Keys still queued.
size_t keys_left();
// Drop the script and install the scripted driver; resets the video buffer.
void install_scripted_console();
// What the program wrote through plain_output (the fatal messages).
const std::string& plain_output_text();

// Runs a screen function with the keys given; fails the test (with the screen printed) if
// the script runs out before the function returns. Returns false in that case.
bool run_screen(const std::function<void()>& screen_fn, std::string_view keys);

// The screen as 25 lines of text (CP437 box and shade characters shown as ASCII).
std::string screen_dump();
// Text of a row from a column (1-based), trailing blanks kept.
inline std::string text_at(int column, int row, int length) { return video_text(column, row, length); }
// Whole row, trailing blanks dropped.
std::string row_text(int row);
// Foreground and background of a cell.
inline int fg_at(int column, int row) { return video_attr(column, row) & 0x8F; }
inline int bg_at(int column, int row) { return (video_attr(column, row) >> 4) & 7; }

// A data root in a fresh temporary directory with data/ and purch/, the settings pointing
// at it, the globals and the screen reset, the scripted console installed. SetUp opens the
// file set unless `open` is false; TearDown closes it and removes the directory.
class data_root : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Reads a whole file under the root.
    std::string file_bytes(const char* relative) const;
    void write_file(const char* relative, const std::string& bytes) const;
    std::filesystem::path path(const char* relative) const { return root / relative; }
    // Close and reopen the file set, as a restart would.
    void restart();

    std::filesystem::path root;
    bool open = true;
    bool files_open = false;
};

// Bytes of a record, for building fixtures and comparing files.
template <class R>
std::string bytes_of(const R& r) {
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

}  // namespace qv::test
