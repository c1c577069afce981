#include "store/settings.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qv {

settings app_settings;

std::string in_home(const char* name) {
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/" + name;
}

std::string default_backup_directory(const std::string& root) { return root + "-backup"; }

void choose_root(const std::string& chosen) {
    std::string root = chosen.empty() ? in_home("purchase") : chosen;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    app_settings.root = root;
}

std::string chosen_backup_directory() {
    const std::string& dir =
        app_settings.backup_to.empty() ? default_backup_directory(app_settings.root) : app_settings.backup_to;
    // Taken from where the program was started; the archiver runs in the data root.
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(dir, ec);
    return ec ? dir : p.lexically_normal().string();
}

std::string log_directory() {
    std::error_code ec;
    const std::string dir = chosen_backup_directory();
    return std::filesystem::is_directory(dir, ec) ? dir : app_settings.root;
}

}  // namespace qv
