// The store's scans and deletes on a large product file, against plain reads and copies of
// the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/peak_rss.h"
#include "bench/product_root.h"
#include "store/files.h"
#include "store/globals.h"
#include "store/lookup.h"
#include "store/paths.h"
#include "store/protocols.h"
#include "store/settings.h"

namespace {

using namespace qv;

constexpr int product_count = bench::numbered_count;

void look_up_last_product(benchmark::State& state) {
    bench::numbered_root();
    bench::reset_peak_rss();
    for (auto _ : state) {
        std::strcpy(prods[0].vend_code, bench::numbered_product(product_count - 1).vend_code);
        benchmark::DoNotOptimize(validate_exist(4));
    }
    state.counters["peak_rss_kib"] = static_cast<double>(bench::peak_rss_kib());
    state.counters["peak_growth_kib"] = static_cast<double>(bench::peak_growth_kib());
    state.SetBytesProcessed(state.iterations() * product_count * sizeof(inventory));
}
BENCHMARK(look_up_last_product)->Unit(benchmark::kMillisecond);

// The floor for any scan: the same file read record by record with fread.
void fread_records(benchmark::State& state) {
    std::string path = data_path(invitems_dat);
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        inventory r;
        long n = 0;
        while (std::fread(&r, sizeof r, 1, f) == 1) ++n;
        std::fclose(f);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * product_count * sizeof(inventory));
}
BENCHMARK(fread_records)->Unit(benchmark::kMillisecond);

// The same file read in large blocks.
void fread_blocks(benchmark::State& state) {
    std::string path = data_path(invitems_dat);
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        size_t total = 0, got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) total += got;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * product_count * sizeof(inventory));
}
BENCHMARK(fread_blocks)->Unit(benchmark::kMillisecond);

// The floor for a scan: the file read with read() in 64 KiB blocks.
void read_blocks(benchmark::State& state) {
    std::string path = data_path(invitems_dat);
    std::vector<char> buffer(1 << 16);
    bench::reset_peak_rss();
    for (auto _ : state) benchmark::DoNotOptimize(bench::read_through(path, buffer));
    state.counters["peak_rss_kib"] = static_cast<double>(bench::peak_rss_kib());
    state.counters["peak_growth_kib"] = static_cast<double>(bench::peak_growth_kib());
    state.SetBytesProcessed(state.iterations() * product_count * sizeof(inventory));
}
BENCHMARK(read_blocks)->Unit(benchmark::kMillisecond);

// A scan that visits every record (lists, reports): each copied into the scratch buffer.
void scan_every_product(benchmark::State& state) {
    bench::numbered_root();
    bench::reset_peak_rss();
    for (auto _ : state) {
        long n = 0;
        scan_records(items, prods[1], [&] {
            n += prods[1].priority;
            return false;
        });
        benchmark::DoNotOptimize(n);
    }
    state.counters["peak_rss_kib"] = static_cast<double>(bench::peak_rss_kib());
    state.counters["peak_growth_kib"] = static_cast<double>(bench::peak_growth_kib());
    state.SetBytesProcessed(state.iterations() * product_count * sizeof(inventory));
}
BENCHMARK(scan_every_product)->Unit(benchmark::kMillisecond);

// One product deleted (then put back, untimed, so every round sees the same file).
void delete_one_product(benchmark::State& state) {
    bench::numbered_root();
    const inventory victim = bench::numbered_product(product_count / 2);
    for (auto _ : state) {
        prods[0] = victim;
        delete_records(invitems_file, prods[1],
                       [] { return std::strcmp(prods[1].vend_code, prods[0].vend_code) == 0; });
        state.PauseTiming();
        append_record(invitems_file, victim);
        state.ResumeTiming();
    }
}
BENCHMARK(delete_one_product)->Unit(benchmark::kMillisecond);

// The floor for a delete: the file copied once through stdio, synced and closed.
void copy_file_once(benchmark::State& state) {
    std::string from = data_path(invitems_dat), to = from + ".copy";
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        FILE* in = std::fopen(from.c_str(), "rb");
        FILE* out = std::fopen(to.c_str(), "wb");
        size_t got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) std::fwrite(buffer.data(), 1, got, out);
        std::fflush(out);
        fsync(fileno(out));
        std::fclose(out);
        std::fclose(in);
    }
    std::remove(to.c_str());
}
BENCHMARK(copy_file_once)->Unit(benchmark::kMillisecond);

// Start-up (opening the file set, reading the settings, counting the pending items) on a root
// of 100,000 products and 200,000 pending items, against the same on an empty root.
struct start_root {
    std::filesystem::path root;
    explicit start_root(bool large) {
        char tmpl[] = "/tmp/qv-bench-XXXXXX";
        root = mkdtemp(tmpl);
        std::filesystem::create_directories(root / "data");
        std::filesystem::create_directories(root / "purch");
        if (!large) return;
        std::filesystem::copy_file(bench::numbered_root().root / invitems_dat, root / invitems_dat);
        std::vector<ordered> pending(200000);
        for (size_t i = 0; i < pending.size(); ++i)
            std::snprintf(pending[i].v_code, sizeof pending[i].v_code, "CODE%07zu", i % product_count);
        FILE* f = std::fopen((root / orderitm_dat).c_str(), "wb");
        std::fwrite(pending.data(), sizeof(ordered), pending.size(), f);
        std::fclose(f);
    }
    ~start_root() { std::filesystem::remove_all(root); }
};

void start_up(benchmark::State& state, bool large) {
    const std::string before = bench::numbered_root().root.string();
    start_root r(large);
    close_files_quietly();
    app_settings.root = r.root.string();
    bench::reset_peak_rss();
    for (auto _ : state) {
        reset_globals();
        open_files();
        benchmark::DoNotOptimize(entered_items);
        close_files();
    }
    state.counters["peak_rss_kib"] = static_cast<double>(bench::peak_rss_kib());
    state.counters["peak_growth_kib"] = static_cast<double>(bench::peak_growth_kib());
    app_settings.root = before;
    reset_globals();
    open_files();
}
void start_up_large_root(benchmark::State& state) { start_up(state, true); }
void start_up_empty_root(benchmark::State& state) { start_up(state, false); }
BENCHMARK(start_up_large_root)->Unit(benchmark::kMicrosecond);
BENCHMARK(start_up_empty_root)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
