// export and import of a large product file, each against its floor: reading and writing the
// same bytes once (the import's floor syncs its write as the import does).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/command.h"
#include "store/paths.h"
#include "store/records.h"

namespace {

using namespace qv;
namespace fsys = std::filesystem;

inventory product(int i) {
    inventory p{};
    std::snprintf(p.vend_code, sizeof p.vend_code, "CODE%07d", i);
    std::strcpy(p.supplier, i % 2 ? "ACME, \"BEST\" CO" : "BOLT CO");
    std::strcpy(p.category, "AB");
    std::strcpy(p.description, "A PRODUCT OF SOME KIND, 12 MM");
    std::strcpy(p.unit_measure, "EA");
    char price[16];  // as typed: digits and a point
    std::snprintf(price, sizeof price, "%d.%02d", i % 1000, i % 100);
    p.price = std::strtof(price, nullptr);
    p.priority = static_cast<int16_t>(1 + i % 9);
    p.rop = static_cast<int16_t>(i % 10000);
    p.roq = 12;
    return p;
}

std::string slurp(const fsys::path& p) {
    std::string s;
    FILE* f = std::fopen(p.c_str(), "rb");
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
    std::fclose(f);
    return s;
}

void spill(const fsys::path& p, const std::string& bytes, bool sync = false) {
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    if (sync) fsync(fd);
    close(fd);
}

// Two data roots: `full` with `count` products and their category and vendors, `empty` with
// the category and vendors only; and the products exported as CSV.
struct roots {
    fsys::path base, full, empty, csv;
    explicit roots(int count) {
        char tmpl[] = "/tmp/qv-bench-io-XXXXXX";
        base = mkdtemp(tmpl);
        full = base / "full";
        empty = base / "empty";
        csv = base / "products.csv";
        std::string masters_c, masters_v;
        cat_code c{"AB", "HARDWARE"};
        masters_c.assign(reinterpret_cast<const char*>(&c), sizeof c);
        for (const char* name : {"ACME, \"BEST\" CO", "BOLT CO"}) {
            struct vendor v{};
            std::strcpy(v.name, name);
            masters_v.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
        for (const fsys::path& r : {full, empty}) {
            fsys::create_directories(r / "data");
            fsys::create_directories(r / "purch");
            spill(r / categor_dat, masters_c);
            spill(r / vendor_dat, masters_v);
            spill(r / invitems_dat, "");
        }
        std::string products;
        for (int i = 0; i < count; ++i) {
            inventory p = product(i);
            products.append(reinterpret_cast<const char*>(&p), sizeof p);
        }
        spill(full / invitems_dat, products);
        run({"export", "products", "-o", csv.string(), "--root", full.string()});
    }
    ~roots() { fsys::remove_all(base); }
    static int run(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const cmd::command* c = cmd::find_command(argv[0]);
        std::FILE* saved = stdout;
        stdout = std::fopen("/dev/null", "w");
        int status = c->run(static_cast<int>(argv.size() - 1), argv.data());
        std::fclose(stdout);
        stdout = saved;
        return status;
    }
};

void BM_export_products(benchmark::State& state) {
    roots r(static_cast<int>(state.range(0)));
    const std::string out = (r.base / "out.csv").string();
    for (auto _ : state)
        if (roots::run({"export", "products", "-o", out, "--root", r.full.string()}) != 0) state.SkipWithError("export failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fsys::file_size(out)));
}

// Reading the product file and writing as many bytes as the export gives, once.
void BM_export_floor(benchmark::State& state) {
    roots r(static_cast<int>(state.range(0)));
    const std::string csv_bytes(fsys::file_size(r.csv), 'x');
    for (auto _ : state) {
        std::string bytes = slurp(r.full / invitems_dat);
        benchmark::DoNotOptimize(bytes.data());
        spill(r.base / "floor.csv", csv_bytes);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_import_products(benchmark::State& state) {
    roots r(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        spill(r.empty / invitems_dat, "");
        state.ResumeTiming();
        if (roots::run({"import", "products", r.csv.string(), "--root", r.empty.string()}) != 0)
            state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Reading the CSV file and writing the product file's bytes, synced, once.
void BM_import_floor(benchmark::State& state) {
    roots r(static_cast<int>(state.range(0)));
    const std::string records = slurp(r.full / invitems_dat);
    for (auto _ : state) {
        std::string bytes = slurp(r.csv);
        benchmark::DoNotOptimize(bytes.data());
        spill(r.empty / invitems_dat, records, true);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_export_products)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_export_floor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_import_products)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_import_floor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
