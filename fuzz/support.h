#pragma once
// What the fuzz targets share: a data root of their own under the temporary directory,
// emptied before each input, and a console that draws into the video buffer only and reads
// its keys from a list, so that no screen can block a run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::fuzz {

// Makes the root empty again (data/ and purch/ present, no files), points the settings at it
// (printers on /dev/null), resets the globals and the screen and installs the console.
void fresh_root();
// Writes bytes as a file under the root.
void put_file(const char* relative, const uint8_t* data, size_t size);
void put_file(const std::string& relative, std::string_view bytes);
// The bytes of a file under the root (empty when it is missing).
std::string file_bytes(const char* relative);
std::string file_bytes_at(const std::string& path);
// Keys for the screens; when they run out every read gets ESC. A screen that goes on reading
// long after that ignores ESC and would hang a user: the run aborts with a message.
void script_keys(std::string_view keys);

// Aborts with a message when a check fails: the fuzzer records the input as a crash.
void require(bool ok, const char* what);

}  // namespace qv::fuzz
