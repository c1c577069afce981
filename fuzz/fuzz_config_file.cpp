// The settings file, which a user writes by hand: any text must be taken or refused with a
// FILE:LINE message, and `config set` on a file that reads must leave one that reads again
// with the new value in it (or say why it cannot).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support.h"
#include "store/paths.h"
#include "store/settings.h"
#include "store/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using qv::fuzz::require;
    qv::fuzz::fresh_root();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    qv::clear_settings();
    const bool read = qv::read_settings_text(text, "config", qv::setting_origin::user_file, error);
    require(read || error.rfind("config:", 0) == 0, "a refusal that does not name the file and line");
    if (!read) return 0;
    const std::string path = qv::data_path("config");
    qv::fuzz::put_file("config", data, size);
    // A company table written inline, or as dotted keys, is left for the user to mend.
    const bool written = qv::write_setting_file(path, *qv::find_setting_key("company.name"), "ACME \"1\"", error);
    require(written || !error.empty(), "config set failed without saying why");
    if (!written) return 0;
    const std::string after = qv::fuzz::file_bytes("config");
    qv::clear_settings();
    require(qv::read_settings_text(after, "config", qv::setting_origin::user_file, error),
            "config set made a file that does not read");
    require(qv::setting("company.name") == "ACME \"1\"", "config set lost the value");
    return 0;
}
