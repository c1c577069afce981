// The product list by category over 10,000 and 100,000 products, printed to a spool file, against the
// floor: one read of INVITEMS.DAT and one write of the same printed bytes, both in 64 KiB blocks.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/peak_rss.h"
#include "bench/product_root.h"
#include "devices/printer_device.h"
#include "store/files.h"
#include "store/globals.h"
#include "store/paths.h"
#include "store/settings.h"
#include "utility/reports.h"

namespace {

using namespace qv;

// Products of 40 categories and 300 suppliers, in no order.
inventory product(int i) {
    inventory p{};
    unsigned h = static_cast<unsigned>(i) * 2654435761u;
    std::snprintf(p.vend_code, sizeof p.vend_code, "K%07u", h % 10000000);
    std::snprintf(p.supplier, sizeof p.supplier, "SUPPLIER %03u INC", (h >> 8) % 300);
    p.category[0] = static_cast<char>('A' + (h >> 4) % 5);
    p.category[1] = static_cast<char>('A' + (h >> 12) % 8);
    std::snprintf(p.description, sizeof p.description, "PART NUMBER %d OF A KIND", i);
    std::strcpy(p.unit_measure, "EACH");
    p.price = static_cast<float>(h % 100000) / 100.0f;
    p.priority = static_cast<int16_t>(h % 10);
    p.rop = static_cast<int16_t>(h % 500);
    p.roq = static_cast<int16_t>(h % 2000);
    return p;
}

struct report_root : bench::product_root {
    explicit report_root(int count) : product_root(count, product) {}
    std::string spool() const { return data_path("LPT1.PRN"); }
};

// One root at a time, made again when the count changes.
report_root& data(int product_count) {
    static std::unique_ptr<report_root> r;
    static int count = -1;
    if (count != product_count) {
        r.reset();
        r = std::make_unique<report_root>(product_count);
        count = product_count;
    }
    return *r;
}

// 10,000 and 100,000 products; QV_BENCH_MILLION=1 adds 1,000,000.
void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000);
    if (const char* m = std::getenv("QV_BENCH_MILLION"); m && *m == '1') b->Arg(1000000);
}

void product_report_by_category(benchmark::State& state) {
    const std::string spool = data(static_cast<int>(state.range(0))).spool();
    bench::reset_peak_rss();
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(spool.c_str());
        state.ResumeTiming();
        FILE* out = open_printer(1);
        product_list(out, true);
        close_printer(out);
    }
    state.counters["peak_rss_kib"] = static_cast<double>(bench::peak_rss_kib());
    state.counters["peak_growth_kib"] = static_cast<double>(bench::peak_growth_kib());
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(spool));
}
BENCHMARK(product_report_by_category)->Apply(sizes)->Unit(benchmark::kMillisecond);

// The same list into /dev/null: what reading, sorting and formatting cost without the
// printer device (its line-end translation and the file's writes).
void product_report_to_null(benchmark::State& state) {
    data(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        FILE* out = std::fopen("/dev/null", "w");
        product_list(out, true);
        std::fclose(out);
    }
}
BENCHMARK(product_report_to_null)->Apply(sizes)->Unit(benchmark::kMillisecond);

// The floor: INVITEMS.DAT read once, the report's printed bytes written once; `synced` adds
// the one sync the printer device makes of a spool file before the report counts as printed.
template <bool synced>
void read_products_write_report(benchmark::State& state) {
    const std::string spool = data(static_cast<int>(state.range(0))).spool(), copy = spool + ".floor";
    std::string printed;
    {
        std::remove(spool.c_str());
        FILE* out = open_printer(1);
        product_list(out, true);
        close_printer(out);
        FILE* in = std::fopen(spool.c_str(), "rb");
        printed.resize(std::filesystem::file_size(spool));
        benchmark::DoNotOptimize(std::fread(printed.data(), 1, printed.size(), in));
        std::fclose(in);
    }
    const std::string products = data_path(invitems_dat);
    std::vector<char> buffer(1 << 16);
    bench::reset_peak_rss();
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(copy.c_str());
        state.ResumeTiming();
        const size_t total = bench::read_through(products, buffer);
        int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        for (size_t at = 0; at < printed.size(); at += 1 << 16)
            benchmark::DoNotOptimize(write(out, printed.data() + at, std::min<size_t>(1 << 16, printed.size() - at)));
        if (synced) fsync(out);
        close(out);
        benchmark::DoNotOptimize(total);
    }
    std::remove(copy.c_str());
    state.counters["peak_rss_kib"] = static_cast<double>(bench::peak_rss_kib());
    state.counters["peak_growth_kib"] = static_cast<double>(bench::peak_growth_kib());
    state.counters["bytes"] = static_cast<double>(printed.size());
}
BENCHMARK_TEMPLATE(read_products_write_report, false)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(read_products_write_report, true)->Apply(sizes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
