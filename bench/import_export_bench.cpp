// export, import and check of a large product file, each against its floor in the same run:
// reading the input once and writing the same bytes once, with one fsync where the command
// makes its output durable (an export to a file, an import); for the check, reading every file
// of the root once. Sizes 10,000 and 100,000 products; QV_BENCH_MILLION=1 adds 1,000,000.
// Formats: 0 CSV, 1 JSON, 2 a workbook (whose goal is four times the CSV's time); a workbook
// has a second floor, what its libraries alone take: libxlsxwriter writing the same cells, and
// libzip with expat inflating and parsing the sheet.
// Each case also reports the whole program's peak resident set (peak_MB), run once as its own
// process on the same root (started from a fresh copy of this program, so that the benchmark's
// own memory is not counted).
#include <benchmark/benchmark.h>
#include <expat.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/peak_rss.h"
#include "bench/run_command.h"
#include "commands/command.h"
#include "store/paths.h"
#include "store/records.h"

extern char** environ;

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

// Reads a whole file in 1 MiB blocks, as a command reading its input once.
size_t read_once(const fsys::path& p) {
    static std::vector<char> block(1 << 20);
    int fd = open(p.c_str(), O_RDONLY);
    size_t total = 0;
    for (ssize_t n; (n = read(fd, block.data(), block.size())) > 0;) total += static_cast<size_t>(n);
    close(fd);
    benchmark::DoNotOptimize(total);
    return total;
}

// Writes `size` bytes in 1 MiB blocks (synced when asked), as a command writing its output once.
void write_once(const fsys::path& p, size_t size, bool sync) {
    static const std::vector<char> block(1 << 20, 'x');
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (size_t done = 0; done < size;) {
        const size_t n = std::min(block.size(), size - done);
        if (write(fd, block.data(), n) != static_cast<ssize_t>(n)) std::abort();
        done += n;
    }
    if (sync) fsync(fd);
    close(fd);
}

void spill(const fsys::path& p, const std::string& bytes) {
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(fd);
}

// Two data roots: `full` with `count` products and their category and vendors, `empty` with
// the category and vendors only; and the products exported as CSV and as JSON.
struct roots {
    fsys::path base, full, empty, csv, json, xlsx;
    explicit roots(int count) {
        char tmpl[] = "/tmp/qv-bench-io-XXXXXX";
        base = mkdtemp(tmpl);
        full = base / "full";
        empty = base / "empty";
        csv = base / "products.csv";
        json = base / "products.json";
        xlsx = base / "products.xlsx";
        std::string masters_c, masters_v;
        cat_code c{"AB", "HARDWARE"};
        masters_c.assign(reinterpret_cast<const char*>(&c), sizeof c);
        for (const char* name : {"ACME, \"BEST\" CO", "BOLT CO"}) {
            struct vendor v {};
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
        {
            std::string products;
            products.reserve(static_cast<size_t>(count) * sizeof(inventory));
            for (int i = 0; i < count; ++i) {
                inventory p = product(i);
                products.append(reinterpret_cast<const char*>(&p), sizeof p);
            }
            spill(full / invitems_dat, products);
        }
        run({"export", "products", "-o", csv.string(), "--root", full.string()});
        run({"export", "products", "-f", "json", "-o", json.string(), "--root", full.string()});
        run({"export", "products", "-f", "xlsx", "-o", xlsx.string(), "--root", full.string()});
    }
    const fsys::path& file(int64_t format) const { return format == 2 ? xlsx : format == 1 ? json : csv; }
    ~roots() { fsys::remove_all(base); }
    static int run(std::vector<std::string> args) { return bench::run_command(std::move(args)); }
};

// One set of roots at a time, made again when the count changes.
roots& data(int count) {
    static std::unique_ptr<roots> r;
    static int made = -1;
    if (made != count) {
        r.reset();
        r = std::make_unique<roots>(count);
        made = count;
    }
    return *r;
}

// Measured before the timed runs: a command run in this process keeps the root's lock.
double peak_before(std::vector<std::string> args) { return bench::peak_mb(std::move(args)); }

void finish(benchmark::State& state, double peak) {
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_MB"] = peak;
}

const char* format_of(benchmark::State& state) {
    return state.range(1) == 2 ? "xlsx" : state.range(1) ? "json" : "csv";
}

void BM_export(benchmark::State& state) {
    roots& r = data(static_cast<int>(state.range(0)));
    const std::string out = (r.base / "out").string();
    const double peak =
        peak_before({"export", "products", "-f", format_of(state), "-o", out, "--root", r.full.string()});
    for (auto _ : state)
        if (roots::run({"export", "products", "-f", format_of(state), "-o", out, "--root", r.full.string()}) != 0)
            state.SkipWithError("export failed");
    finish(state, peak);
}

// Reading the product file and writing as many bytes as the export gives, synced, once.
void BM_export_floor(benchmark::State& state) {
    roots& r = data(static_cast<int>(state.range(0)));
    const size_t size = fsys::file_size(r.file(state.range(1)));
    for (auto _ : state) {
        read_once(r.full / invitems_dat);
        write_once(r.base / "floor", size, true);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_import(benchmark::State& state) {
    roots& r = data(static_cast<int>(state.range(0)));
    const std::string in = r.file(state.range(1)).string();
    // A root of its own: the runs in this process hold the lock of `empty`.
    const fsys::path fresh = r.base / "peak-root";
    fsys::remove_all(fresh);
    fsys::copy(r.empty, fresh, fsys::copy_options::recursive);
    spill(fresh / invitems_dat, "");
    const double peak = peak_before({"import", "products", in, "--root", fresh.string()});
    fsys::remove_all(fresh);
    for (auto _ : state) {
        state.PauseTiming();
        spill(r.empty / invitems_dat, "");
        state.ResumeTiming();
        if (roots::run({"import", "products", in, "--root", r.empty.string()}) != 0)
            state.SkipWithError("import failed");
    }
    finish(state, peak);
}

// Reading the input file and writing the product file's bytes, synced, once.
void BM_import_floor(benchmark::State& state) {
    roots& r = data(static_cast<int>(state.range(0)));
    const size_t size = fsys::file_size(r.full / invitems_dat);
    for (auto _ : state) {
        read_once(r.file(state.range(1)));
        write_once(r.empty / invitems_dat, size, true);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// libxlsxwriter writing the products' cells as the export does, nothing else.
void BM_export_library_floor(benchmark::State& state) {
    roots& r = data(static_cast<int>(state.range(0)));
    const std::string out = (r.base / "floor.xlsx").string();
    std::vector<inventory> products;
    for (int i = 0; i < state.range(0); ++i) products.push_back(product(i));
    for (auto _ : state) {
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(out.c_str(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, "products");
        lxw_row_t row = 1;
        for (const inventory& p : products) {
            worksheet_write_string(sheet, row, 0, p.category, nullptr);
            worksheet_write_string(sheet, row, 1, p.supplier, nullptr);
            worksheet_write_string(sheet, row, 2, p.vend_code, nullptr);
            worksheet_write_number(sheet, row, 3, p.priority, nullptr);
            worksheet_write_string(sheet, row, 4, p.description, nullptr);
            worksheet_write_string(sheet, row, 5, p.unit_measure, nullptr);
            worksheet_write_number(sheet, row, 6, p.price, nullptr);
            worksheet_write_number(sheet, row, 7, p.rop, nullptr);
            worksheet_write_number(sheet, row++, 8, p.roq, nullptr);
        }
        if (workbook_close(book) != LXW_NO_ERROR) state.SkipWithError("libxlsxwriter failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// libzip inflating the exported sheet and expat parsing it without handlers.
void BM_import_library_floor(benchmark::State& state) {
    roots& r = data(static_cast<int>(state.range(0)));
    static char buffer[1 << 16];
    for (auto _ : state) {
        int error = 0;
        zip_t* z = zip_open(r.xlsx.c_str(), ZIP_RDONLY, &error);
        zip_file_t* f = z ? zip_fopen(z, "xl/worksheets/sheet1.xml", 0) : nullptr;
        if (!f) {
            state.SkipWithError("no sheet");
            if (z) zip_discard(z);
            break;
        }
        XML_Parser parser = XML_ParserCreate(nullptr);
        for (zip_int64_t n; (n = zip_fread(f, buffer, sizeof buffer)) > 0;)
            XML_Parse(parser, buffer, static_cast<int>(n), 0);
        XML_Parse(parser, buffer, 0, 1);
        XML_ParserFree(parser);
        zip_fclose(f);
        zip_discard(z);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_check(benchmark::State& state) {
    roots& r = data(static_cast<int>(state.range(0)));
    const double peak = peak_before({"check", "--root", r.full.string()});
    for (auto _ : state)
        if (roots::run({"check", "--root", r.full.string()}) != 0) state.SkipWithError("check found problems");
    finish(state, peak);
}

// The same on one processor: the check judges a large file with one thread for each
// processor it may run on, and a machine may have only one.
void BM_check_one_cpu(benchmark::State& state) {
    roots& r = data(static_cast<int>(state.range(0)));
    cpu_set_t all, one;
    sched_getaffinity(0, sizeof all, &all);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    sched_setaffinity(0, sizeof one, &one);
    for (auto _ : state)
        if (roots::run({"check", "--root", r.full.string()}) != 0) state.SkipWithError("check found problems");
    sched_setaffinity(0, sizeof all, &all);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Reading every file of the root once.
void BM_check_floor(benchmark::State& state) {
    roots& r = data(static_cast<int>(state.range(0)));
    std::vector<fsys::path> files;
    for (const auto& e : fsys::recursive_directory_iterator(r.full))
        if (e.is_regular_file()) files.push_back(e.path());
    for (auto _ : state)
        for (const fsys::path& f : files) read_once(f);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Each size's cases one after another, so that its roots are made once.
void register_all() {
    struct entry {
        const char* name;
        void (*run)(benchmark::State&);
        int64_t first, last;  // the formats
    };
    const entry cases[] = {{"export", BM_export, 0, 2},
                           {"export_floor", BM_export_floor, 0, 1},
                           {"export_library_floor", BM_export_library_floor, 2, 2},
                           {"import", BM_import, 0, 2},
                           {"import_floor", BM_import_floor, 0, 1},
                           {"import_library_floor", BM_import_library_floor, 2, 2},
                           {"check", BM_check, 0, 0},
                           {"check_one_cpu", BM_check_one_cpu, 0, 0},
                           {"check_floor", BM_check_floor, 0, 0}};
    std::vector<int64_t> counts = {10000, 100000};
    if (const char* m = std::getenv("QV_BENCH_MILLION"); m && *m == '1') counts.push_back(1000000);
    for (int64_t n : counts)
        for (const entry& e : cases)
            for (int64_t f = e.first; f <= e.last; ++f)
                benchmark::RegisterBenchmark(e.name, e.run)
                    ->Args({n, f})
                    ->ArgNames({"products", "format"})
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.5);
}

}  // namespace

int main(int argc, char** argv) { return bench::main_measuring_peaks(argc, argv, register_all); }
