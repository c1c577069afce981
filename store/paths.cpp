#include "store/paths.h"

#include <cstdio>

#include "store/settings.h"

namespace qv {

std::string data_path(const char* relative) { return app_settings.root + "/" + relative; }

std::string po_path(float number) {
    char name[64];
    std::snprintf(name, sizeof name, "/purch/%.0f.PUR", number);
    return app_settings.root + name;
}

}  // namespace qv
