#pragma once
// A data root holding `count` products made by `product`, opened as at start; removed at the
// end. For the scan and report benchmarks.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "store/files.h"
#include "store/globals.h"
#include "store/paths.h"
#include "store/records.h"
#include "store/settings.h"

namespace bench {

struct product_root {
    std::filesystem::path root;
    product_root(int count, qv::inventory (*product)(int)) {
        char tmpl[] = "/tmp/qv-bench-XXXXXX";
        root = mkdtemp(tmpl);
        std::filesystem::create_directories(root / "data");
        std::filesystem::create_directories(root / "purch");
        qv::app_settings.root = root.string();
        std::vector<qv::inventory> all;
        for (int i = 0; i < count; ++i) all.push_back(product(i));
        FILE* f = std::fopen((root / qv::invitems_dat).c_str(), "wb");
        std::fwrite(all.data(), sizeof(qv::inventory), all.size(), f);
        std::fclose(f);
        qv::reset_globals();
        qv::open_files();
    }
    ~product_root() {
        qv::close_files_quietly();
        std::filesystem::remove_all(root);
    }
};

}  // namespace bench
