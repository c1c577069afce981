// 1,000 POs printed as one PDF through a pdf: printer target, in each layout, against the text
// print of the same POs to a spool file, all through the screens' printing path. The argument
// is the lines a PO: the cost should grow with it linearly. Reports pages a second and the
// peak resident memory of the run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/po_root.h"
#include "devices/printer_device.h"
#include "output/po_print.h"
#include "store/globals.h"
#include "store/paths.h"
#include "store/settings.h"

namespace {

using namespace qv;

constexpr int po_count = 1000;
constexpr float first_po = 100000;

std::string make_root(int lines_per_po) { return bench::make_po_root(po_count, lines_per_po, first_po); }

// The peak resident set since the last reset, in MiB.
double peak_rss_mib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void print_run() {
    printer_port = 1;
    printer_initialize();
    for (int n = 0; n < po_count; ++n) po_print_process(first_po, n);
    if (!close_printer(fs)) std::abort();
    fs = nullptr;
    PRINTER_STATUS = 0;
}

int pages_of(int lines, const std::string& layout) {
    // 25 lines a page; the printed form also turns the page after exactly 25 lines.
    if (layout == "document") return lines == 0 ? 1 : (lines + 24) / 25;
    return lines / 25 + 1;
}

// `target` empty: the text print to the spool file.
void run(benchmark::State& state, const std::string& layout) {
    const int lines = static_cast<int>(state.range(0));
    std::string root = make_root(lines);
    std::string out = layout.empty() ? root + "/LPT1.PRN" : root + "/job.pdf";
    if (!layout.empty()) {
        app_settings.lpt[1] = "pdf:" + out;
        app_settings.pdf_layout = layout;
        app_settings.paper = "a4";
    }
    reset_peak_rss();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(out);
        state.ResumeTiming();
        print_run();
    }
    const int pages = po_count * pages_of(lines, layout.empty() ? "form" : layout);
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(pages) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = peak_rss_mib();
    state.counters["out_MiB"] = static_cast<double>(std::filesystem::file_size(out)) / (1 << 20);
    state.SetItemsProcessed(state.iterations() * po_count * lines);
    state.SetComplexityN(lines);
    std::filesystem::remove_all(root);
}

void BM_text_print(benchmark::State& state) { run(state, ""); }
void BM_pdf_document(benchmark::State& state) { run(state, "document"); }
void BM_pdf_form(benchmark::State& state) { run(state, "form"); }

BENCHMARK(BM_text_print)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_pdf_document)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_pdf_form)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
