// Printing POs to a spool file, against the floor: reading the PO files once and writing the
// same bytes through one buffered stream. And the whole job of printing all new POs (choice 1:
// NEWPURCH.IDX read, every PO printed, the spool synced, the print commit) against reading the
// PO files once, writing the same spool bytes and one sync, in real time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/po_root.h"
#include "bench/typing.h"
#include "devices/printer_device.h"
#include "output/po_print.h"
#include "shell/console/console.h"
#include "store/files.h"
#include "store/globals.h"
#include "store/paths.h"
#include "store/settings.h"

namespace {

using namespace qv;

constexpr int lines_per_po = 30;
constexpr float first_po = 100000;

std::string make_root(int count) { return bench::make_po_root(count, lines_per_po, first_po); }

void print_all(int count) {
    printer_port = 1;
    printer_initialize();
    for (int n = 0; n < count; ++n) po_print_process(first_po, n);
    close_printer(fs);
    fs = nullptr;
    PRINTER_STATUS = 0;
}

void BM_print_pos(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::string root = make_root(count);
    std::string spool = root + "/LPT1.PRN";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(spool);
        state.ResumeTiming();
        print_all(count);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(spool)));
    state.SetItemsProcessed(state.iterations() * count * lines_per_po);
    state.SetComplexityN(count);
    std::filesystem::remove_all(root);
}

// The same bytes through one buffered stream, after reading every PO file once; `synced`
// adds the one sync the printer device makes of a spool file before the job counts as done.
template <bool synced>
void BM_floor_read_and_write(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::string root = make_root(count);
    std::string spool = root + "/LPT1.PRN";
    print_all(count);
    std::string bytes;
    {
        FILE* f = std::fopen(spool.c_str(), "rb");
        bytes.resize(std::filesystem::file_size(spool));
        std::fread(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const size_t per_po = bytes.size() / static_cast<size_t>(count);
    std::vector<char> record(4096);
    std::string out = root + "/floor.prn";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(out);
        state.ResumeTiming();
        FILE* o = std::fopen(out.c_str(), "ab");
        for (int n = 0; n < count; ++n) {
            FILE* in = std::fopen(po_path(first_po + n).c_str(), "rb");
            benchmark::DoNotOptimize(std::fread(record.data(), 1, record.size(), in));
            std::fclose(in);
            size_t from = per_po * static_cast<size_t>(n);
            size_t size = n == count - 1 ? bytes.size() - from : per_po;
            std::fwrite(bytes.data() + from, 1, size, o);
        }
        if (synced) {
            std::fflush(o);
            fsync(fileno(o));
        }
        std::fclose(o);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    state.SetItemsProcessed(state.iterations() * count * lines_per_po);
    state.SetComplexityN(count);
    std::filesystem::remove_all(root);
}

double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Untimed: every PO listed as new again, nothing printed yet, the file set open.
void list_all_as_new(const std::string& root, int count) {
    close_files_quietly();
    std::filesystem::remove(root + "/LPT1.PRN");
    std::filesystem::remove(root + "/porders.idx");
    FILE* f = std::fopen((root + "/newpurch.idx").c_str(), "wb");
    for (int n = 0; n < count; ++n) {
        float number = first_po + static_cast<float>(n);
        std::fwrite(&number, sizeof number, 1, f);
    }
    std::fclose(f);
    int16_t port = 1;
    f = std::fopen((root + "/data/printer.cfg").c_str(), "wb");
    std::fwrite(&port, sizeof port, 1, f);
    std::fclose(f);
    reset_globals();
    open_files();
    // Choice 1, then a key for its closing message.
    bench::typing::type("1 ");
}

void BM_print_new_job(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::string root = make_root(count);
    std::filesystem::create_directories(root + "/data");
    bench::typing::install();
    for (auto _ : state) {
        state.PauseTiming();
        list_all_as_new(root, count);
        state.ResumeTiming();
        print_po();
    }
    state.counters["printed"] = static_cast<double>(std::filesystem::file_size(root + "/porders.idx") / sizeof(float));
    state.counters["peak_rss_MB"] = peak_rss_mb();
    close_files_quietly();
    std::filesystem::remove_all(root);
}

// The floor of the job: the PO files read once, the same spool bytes written, one sync.
void BM_print_new_floor(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::string root = make_root(count);
    std::string spool = root + "/LPT1.PRN";
    print_all(count);
    std::string bytes(std::filesystem::file_size(spool), '\0');
    FILE* f = std::fopen(spool.c_str(), "rb");
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    std::vector<char> record(4096);
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(spool);
        state.ResumeTiming();
        for (int n = 0; n < count; ++n) {
            FILE* in = std::fopen(po_path(first_po + n).c_str(), "rb");
            benchmark::DoNotOptimize(std::fread(record.data(), 1, record.size(), in));
            std::fclose(in);
        }
        int fd = open(spool.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
        fsync(fd);
        close(fd);
    }
    state.counters["peak_rss_MB"] = peak_rss_mb();
    std::filesystem::remove_all(root);
}

BENCHMARK(BM_print_new_job)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_print_new_floor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_print_pos)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(BM_floor_read_and_write, false)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(BM_floor_read_and_write, true)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
