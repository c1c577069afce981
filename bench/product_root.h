#pragma once
// A data root holding `count` products made by `product`, opened as at start; removed at the
// end. For the scan and report benchmarks.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "store/files.h"
#include "store/globals.h"
#include "store/paths.h"
#include "store/records.h"
#include "store/settings.h"

namespace bench {

// Product i of the benchmarks on a large product file: code CODE and seven digits, one of 50
// vendors, all of category AB.
inline qv::inventory numbered_product(int i) {
    qv::inventory p{};
    std::snprintf(p.vend_code, sizeof p.vend_code, "CODE%07d", i);
    std::snprintf(p.supplier, sizeof p.supplier, "VENDOR %d", i % 50);
    std::strcpy(p.category, "AB");
    std::strcpy(p.description, "A PRODUCT OF SOME KIND");
    std::strcpy(p.unit_measure, "EA");
    p.price = 1.25f;
    p.priority = 1;
    return p;
}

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

// The floor of a scan: the file at `path` read with read() in blocks of the buffer's size;
// the bytes read.
inline size_t read_through(const std::string& path, std::vector<char>& buffer) {
    const int fd = open(path.c_str(), O_RDONLY);
    size_t total = 0;
    ssize_t got;
    while ((got = read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<size_t>(got);
    close(fd);
    return total;
}

// How many products the benchmarks on a large product file hold, and their root, made on
// first use.
constexpr int numbered_count = 100000;
inline product_root& numbered_root() {
    static product_root r(numbered_count, numbered_product);
    return r;
}

}  // namespace bench
