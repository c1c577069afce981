// A back-up archive as restore reads it: any bytes given to the extractor must be refused
// or extracted into the new tree only, as regular files and directories, and the root it
// records read without harm.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/support.h"
#include "store/archive_extract.h"
#include "store/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    qv::fuzz::fresh_root();
    const std::string root = qv::app_settings.root;
    qv::fuzz::put_file("in.zip", data, size);
    const std::string into = root + "/tree";
    fs::create_directory(into);
    (void)qv::archive_root(root + "/in.zip");
    std::string error;
    qv::extract_archive(
        root + "/in.zip", into, [] { return false; }, error);
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
        const std::string path = e.path().string();
        const bool ours = path == root + "/in.zip" || path == root + "/data" || path == root + "/purch" ||
                          path == into || path.rfind(into + "/", 0) == 0;
        qv::fuzz::require(ours, "the archive wrote outside its tree");
        qv::fuzz::require(!e.is_symlink(ec) && (e.is_regular_file(ec) || e.is_directory(ec)),
                          "the archive made something other than a file or directory");
    }
    return 0;
}
