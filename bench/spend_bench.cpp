// quorvane spend over 10,000 stored POs of 20 lines (200,000 lines, 200 vendors, 20 products)
// against its floor, reading the same PO documents once (the lists, then each file opened and
// read whole), in the same run. Reports lines a second and the peak resident memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/peak_rss.h"
#include "bench/po_root.h"
#include "commands/command.h"
#include "store/paths.h"
#include "store/po_files.h"
#include "store/records.h"
#include "store/settings.h"

namespace {

using namespace qv;

// Builds one set of PO files on first use and times two kinds of work over it: a plain read of the
// documents, and the spend command run inside this process. The benchmarks share the directory
// that root() returns. The plain read finds it through app_settings.root, while the command gets
// it as its --root argument. Each run is checked, by line count or exit status, and report() turns
// the iterations into the counters.
constexpr int po_count = 10000;
constexpr int lines_per_po = 20;
// PO numbers are floats running from 1000 to 10999, whole values that a float holds exactly.
constexpr float first_po = 1000;

// The fixture of stored POs, listed as printed, each to one of 200 vendors, with the
// products its lines name.
const std::string& root() {
    // The static initializer runs the lambda on the first call only; later calls return the same
    // path.
    static const std::string r = [] {
        std::string dir = bench::make_po_root(po_count, lines_per_po, first_po);
        std::vector<float> numbers;
        for (int n = 0; n < po_count; ++n) {
            numbers.push_back(first_po + static_cast<float>(n));
            char name[26] = {};
            // PO n and PO n + 200 share a vendor, so each of the 200 names gets 50 POs.
            std::snprintf(name, sizeof name, "VENDOR %03d", n % 200);
            FILE* f = std::fopen(po_path(numbers.back()).c_str(), "rb+");
            // The name goes right after the leading purchase record; "rb+" overwrites those 26
            // bytes in place, where "wb" would empty the file.
            std::fseek(f, sizeof(purchase), SEEK_SET);
            std::fwrite(name, sizeof name, 1, f);
            std::fclose(f);
        }
        std::filesystem::create_directories(dir + "/data");
        FILE* idx = std::fopen((dir + "/porders.idx").c_str(), "wb");
        std::fwrite(numbers.data(), sizeof(float), numbers.size(), idx);
        std::fclose(idx);
        FILE* products = std::fopen((dir + "/data/invitems.dat").c_str(), "wb");
        for (int k = 0; k < lines_per_po; ++k) {
            inventory p{};
            std::snprintf(p.vend_code, sizeof p.vend_code, "V%05d", k);
            // Products V00000 to V00019 fall into C0 to C4, four to a category.
            std::snprintf(p.category, sizeof p.category, "C%d", k % 5);
            std::fwrite(&p, sizeof p, 1, products);
        }
        std::fclose(products);
        return dir;
    }();
    return r;
}

// The floor: the numbers of the list, then every PO file opened and read whole.
size_t read_every_po() {
    std::vector<float> numbers;
    FILE* idx = std::fopen(data_path(porders_idx).c_str(), "rb");
    float n;
    while (std::fread(&n, sizeof n, 1, idx) == 1) numbers.push_back(n);
    std::fclose(idx);
    po_document po{};
    size_t lines = 0;
    for (float number : numbers) {
        FILE* f = std::fopen(po_path(number).c_str(), "rb");
        read_po(f, po);
        std::fclose(f);
        lines += po.lines.size();
    }
    return lines;
}

// `quorvane spend ARGS --root ROOT`, its standard output thrown away.
int run_spend(std::vector<std::string> args) {
    args.insert(args.begin(), "spend");
    args.push_back("--root");
    args.push_back(root());
    std::vector<char*> argv;
    // The pointers are taken after the last insertion, because growing the vector could move the
    // strings and leave them dangling.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Text already buffered must leave before descriptor 1 is switched, or it would be lost to
    // /dev/null.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    // The closing null is not counted: "--by vendor --format csv" gives argc 7.
    const int status = cmd::find_command("spend")->run(static_cast<int>(argv.size() - 1), argv.data());
    // Flushed while descriptor 1 is still /dev/null, so leftover command output can't reach the
    // real one.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return status;
}

void report(benchmark::State& state) {
    // Five iterations count as 1,000,000 lines, which the library divides by the measured time.
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(po_count) * lines_per_po * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["peak_growth_MiB"] = static_cast<double>(bench::peak_growth_kib()) / 1024;
    state.counters["peak_MiB"] = static_cast<double>(bench::peak_rss_kib()) / 1024;
}

void BM_read_po_documents(benchmark::State& state) {
    app_settings.root = root();
    bench::reset_peak_rss();
    for (auto _ : state)
        if (read_every_po() != static_cast<size_t>(po_count) * lines_per_po) state.SkipWithError("lines missing");
    report(state);
}

void spend_by(benchmark::State& state, const char* by) {
    // Builds the fixture before the peak is reset and the timed loop starts, since run_spend would
    // otherwise build it inside the first iteration.
    root();
    bench::reset_peak_rss();
    for (auto _ : state)
        if (run_spend({"--by", by, "--format", "csv"}) != 0) state.SkipWithError("spend failed");
    report(state);
}

void BM_spend_by_vendor(benchmark::State& state) { spend_by(state, "vendor"); }
void BM_spend_by_category(benchmark::State& state) { spend_by(state, "category"); }
void BM_spend_by_month(benchmark::State& state) { spend_by(state, "month"); }

BENCHMARK(BM_read_po_documents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_spend_by_vendor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_spend_by_category)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_spend_by_month)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out in place of BENCHMARK_MAIN so the shared directory is removed once the last
// benchmark has finished with it.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(root());
    return 0;
}
