#pragma once
// The module quorvane-archive: back-up archives read with libzip. The program calls it
// through this table, loaded on first use (a restore that extracts an archive).
#include <functional>
#include <string>

namespace qv {

constexpr const char* archive_module_name = "quorvane-archive";

struct archive_module {
    unsigned size;  // sizeof(archive_module) where it was built
    std::string (*root)(const std::string&);
    bool (*extract)(const std::string&, const std::string&, const std::function<bool()>&, std::string&);
    bool (*extract_into_fresh_tree)(const std::string&, const std::string&, const std::function<bool()>&, std::string&);
};

}  // namespace qv
