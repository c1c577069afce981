/*
 * Builds file paths under app_settings.root and reads a PO's number back from its file name.
 */
#include "store/paths.h"

#include <cstdio>
#include <cstdlib>

#include "store/settings.h"

namespace qv {

std::string data_path(const char* relative) { return app_settings.root + "/" + relative; }

std::string po_path(float number) {
    char name[64];
    std::snprintf(name, sizeof name, "/%s/%.0f.PUR", purch_dir, number);
    return app_settings.root + name;
}

double po_file_number(const std::string& name) {
    // At least one digit must precede the suffix: "1005.PUR" gives dot 4, while ".PUR" gives 0 and
    // so -1.
    const size_t dot = name.size() >= 5 ? name.size() - 4 : 0;
    if (dot == 0 || name.compare(dot, 4, ".PUR") != 0) return -1;
    for (size_t i = 0; i < dot; ++i)
        if (name[i] < '0' || name[i] > '9') return -1;
    return std::strtod(name.c_str(), nullptr);
}

}  // namespace qv
