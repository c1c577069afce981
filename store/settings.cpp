#include "store/settings.h"

#include "store/root.h"

#include <cstdlib>

namespace qv {

settings app_settings;

std::string in_home(const char* name) {
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/" + name;
}

void choose_root(const std::string& chosen) {
    std::string root = chosen.empty() ? in_home("purchase") : chosen;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    app_settings.root = root;
    complete_restore(root);
}

}  // namespace qv
