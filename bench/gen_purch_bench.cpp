// PO generation at scale: 2,000 vendors, 100,000 products and 20,000 pending items spread
// over 1,000 vendors (1,000 POs of 20 lines), and the same at a tenth of the size. The
// ship-to name of every PO is typed by a small driver. The whole job is timed (real time,
// fsyncs included) against its floor in the same run: reading the three input files once,
// writing the same output bytes and making them durable with one batch of fsyncs. Reports
// the peak resident size of the process (ru_maxrss).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/typing.h"
#include "ordering/gen_purch.h"
#include "shell/console/console.h"
#include "store/files.h"
#include "store/globals.h"
#include "store/paths.h"
#include "store/settings.h"

namespace {

using namespace qv;

template <class R>
void put(FILE* f, const R& r) {
    std::fwrite(&r, sizeof r, 1, f);
}

// A data root for `divisor` = 1 (full size) or 10 (a tenth), written record by record.
struct generation_root {
    std::filesystem::path root;
    std::string pending;  // ORDERITM.DAT, written again before every round

    explicit generation_root(int divisor) {
        const int vendor_count = 2000 / divisor, product_count = 100000 / divisor, item_count = 20000 / divisor;
        const int ordering_vendors = vendor_count / 2;
        char tmpl[] = "/tmp/qv-genbench-XXXXXX";
        root = mkdtemp(tmpl);
        std::filesystem::create_directories(root / "data");
        std::filesystem::create_directories(root / "purch");

        FILE* f = std::fopen((root / vendor_dat).c_str(), "wb");
        for (int v = 0; v < vendor_count; ++v) {
            struct vendor r {};
            std::snprintf(r.name, sizeof r.name, "VENDOR %05d", v);
            std::strcpy(r.city, "TOWN");
            put(f, r);
        }
        std::fclose(f);

        // Product p comes from vendor p % vendor_count.
        f = std::fopen((root / invitems_dat).c_str(), "wb");
        for (int p = 0; p < product_count; ++p) {
            inventory r{};
            std::snprintf(r.vend_code, sizeof r.vend_code, "P%07d", p);
            std::snprintf(r.supplier, sizeof r.supplier, "VENDOR %05d", p % vendor_count);
            std::strcpy(r.category, "HW");
            std::strcpy(r.description, "A PRODUCT OF SOME KIND");
            std::strcpy(r.unit_measure, "EA");
            r.price = 1.25f + static_cast<float>(p % 100);
            r.priority = 1;
            put(f, r);
        }
        std::fclose(f);

        // Twenty items for each of the first half of the vendors, in a scrambled order.
        std::vector<int> chosen;
        for (int p = 0; p < product_count && static_cast<int>(chosen.size()) < item_count; ++p)
            if (p % vendor_count < ordering_vendors) chosen.push_back(p);
        unsigned seed = 12345;
        for (size_t i = chosen.size(); i > 1; --i) {
            seed = seed * 1103515245u + 12345u;
            std::swap(chosen[i - 1], chosen[seed % i]);
        }
        for (int p : chosen) {
            ordered r{};
            std::strcpy(r.c_code, "HW");
            std::snprintf(r.v_code, sizeof r.v_code, "P%07d", p);
            r.quant = static_cast<int16_t>(1 + p % 50);
            pending.append(reinterpret_cast<const char*>(&r), sizeof r);
        }

        f = std::fopen((root / shipaddr_dat).c_str(), "wb");
        ship_to dock{};
        std::strcpy(dock.sname, "DOCK");
        std::strcpy(dock.special, "REAR DOOR");
        put(f, dock);
        std::fclose(f);
    }
    ~generation_root() {
        close_files_quietly();
        std::filesystem::remove_all(root);
    }

    // Untimed: the same pending items, counter and lists before every round.
    void prepare() {
        close_files_quietly();
        FILE* f = std::fopen((root / orderitm_dat).c_str(), "wb");
        std::fwrite(pending.data(), 1, pending.size(), f);
        std::fclose(f);
        std::filesystem::remove(root / postart_dat);
        std::filesystem::remove(root / newpurch_idx);
        app_settings.root = root.string();
        reset_globals();
        open_files();
        std::strcpy(po[0].originate, "BENCH");
        // Every ship-to prompt answered with DOCK and ENTER, the closing message with a key.
        bench::typing::type("DOCK\r");
    }
};

double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void generate_purchase_orders(benchmark::State& state) {
    bench::typing::install();
    generation_root data(static_cast<int>(state.range(0)));
    const double rss_before = peak_rss_mb();
    for (auto _ : state) {
        state.PauseTiming();
        data.prepare();
        state.ResumeTiming();
        gen_purch();
    }
    state.counters["POs"] = static_cast<double>(current_po);
    state.counters["items"] = static_cast<double>(data.pending.size() / sizeof(ordered));
    state.counters["peak_rss_MB"] = peak_rss_mb();
    state.counters["rss_before_MB"] = rss_before;
}
std::string whole_file(const std::filesystem::path& p) {
    std::string bytes;
    FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return bytes;
    bytes.resize(std::filesystem::file_size(p));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    return bytes;
}

void durable_write(const std::filesystem::path& p, const std::string& bytes, std::vector<int>& open_fds) {
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
    open_fds.push_back(fd);
}

// The floor: the three input files read once, the output of one generation (PO files, the
// lists, the counter, the emptied items) written, then one batch of fsyncs and the directories.
void generation_floor(benchmark::State& state) {
    bench::typing::install();
    generation_root data(static_cast<int>(state.range(0)));
    data.prepare();
    gen_purch();
    std::vector<std::pair<std::filesystem::path, std::string>> outputs;
    for (const auto& entry : std::filesystem::directory_iterator(data.root / "purch"))
        outputs.emplace_back(entry.path(), whole_file(entry.path()));
    for (const char* f : {newpurch_idx, postart_dat, orderitm_dat})
        outputs.emplace_back(data.root / f, whole_file(data.root / f));
    close_files_quietly();
    std::vector<int> fds;
    for (auto _ : state) {
        for (const char* f : {vendor_dat, invitems_dat, orderitm_dat})
            benchmark::DoNotOptimize(whole_file(data.root / f));
        fds.clear();
        for (const auto& [p, bytes] : outputs) durable_write(p, bytes, fds);
        for (int fd : fds) {
            fsync(fd);
            close(fd);
        }
        for (const char* dir : {"purch", "data", "."}) {
            int fd = open((data.root / dir).c_str(), O_RDONLY | O_DIRECTORY);
            fsync(fd);
            close(fd);
        }
    }
    state.counters["POs"] = static_cast<double>(outputs.size() - 3);
    state.counters["peak_rss_MB"] = peak_rss_mb();
}

// The tenth first, so that its peak is not hidden by the full size's.
BENCHMARK(generate_purchase_orders)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(generation_floor)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
