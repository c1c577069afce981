// Workbooks against CSV in the same run: export and import of a large product file in either
// format, each with the peak resident set it took (the goal: a workbook within four times the
// CSV's time, memory bounded as the CSV's is). Two floors show what the libraries alone take:
// libxlsxwriter writing the same cells, and libzip with expat inflating and parsing the sheet.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <stdlib.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/peak_rss.h"
#include "commands/command.h"
#include "store/paths.h"
#include "store/records.h"

namespace {

using namespace qv;
namespace fsys = std::filesystem;

// Row i is the same on each call, so both formats and both floors work on equal data. The record
// starts zeroed, which ends the texts and blanks the fields left unset. For i = 1234: code
// "0001234", supplier BOLT CO, price "234.34", priority 2, rop 1234.
inventory product(int i) {
    inventory p{};
    std::snprintf(p.vend_code, sizeof p.vend_code, "%07d", i);  // digits with leading zeros
    // Odd rows carry a comma and quotes, which a CSV writer has to quote and escape. Both names
    // must match the vendor masters that roots writes.
    std::strcpy(p.supplier, i % 2 ? "ACME, \"BEST\" CO" : "BOLT CO");
    std::strcpy(p.category, "AB");
    std::strcpy(p.description, "A PRODUCT OF SOME KIND, 12 MM");
    std::strcpy(p.unit_measure, "EA");
    char price[16];
    std::snprintf(price, sizeof price, "%d.%02d", i % 1000, i % 100);
    p.price = std::strtof(price, nullptr);
    p.priority = static_cast<int16_t>(1 + i % 9);
    // The remainder keeps the value within 0 to 9999, which an int16_t holds; a bare i of 99999
    // would not fit.
    p.rop = static_cast<int16_t>(i % 10000);
    p.roq = 12;
    return p;
}

// Replaces the whole file; an empty string leaves an empty file. A failed open or a short write
// ends the process, so nothing is measured on partial data.
void spill(const fsys::path& p, const std::string& bytes) {
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

// Runs a command inside this process, so its time and memory count in the benchmark. The arguments
// come by value because argv points into them and a command may write there, as cli::start and the
// hiding of a password do.
int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // The closing null that argv needs; argc below leaves it out by passing size() - 1.
    argv.push_back(nullptr);
    const cmd::command* c = cmd::find_command(argv[0]);
    // The command's messages on standard output would mix with the benchmark's own report, so the
    // stream is swapped for the length of the call and put back after it.
    std::FILE* saved = stdout;
    stdout = std::fopen("/dev/null", "w");
    const int status = c->run(static_cast<int>(argv.size() - 1), argv.data());
    std::fclose(stdout);
    stdout = saved;
    return status;
}

// A root with `count` products and their masters, one with the masters only, and the
// products exported in both formats.
struct roots {
    // Exports read `full` and imports write into `empty`. Both lie under `base`, as do the
    // exported files, so removing `base` clears everything.
    fsys::path base, full, empty;
    // All of this happens before the timed loops, as each benchmark builds its roots first.
    explicit roots(int count) {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/qv-bench-book-XXXXXX";
        base = mkdtemp(tmpl);
        full = base / "full";
        empty = base / "empty";
        cat_code c{"AB", "HARDWARE"};
        std::string vendors;
        for (const char* name : {"ACME, \"BEST\" CO", "BOLT CO"}) {
            // Zeroed before the copy, so the bytes after the name are known. The file is these
            // record images laid end to end.
            struct vendor v{};
            std::strcpy(v.name, name);
            vendors.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
        // Both roots get the same masters, because the imported products name a category and
        // vendors that must be found in `empty` too.
        for (const fsys::path& r : {full, empty}) {
            fsys::create_directories(r / "data");
            fsys::create_directories(r / "purch");
            spill(r / categor_dat, std::string(reinterpret_cast<const char*>(&c), sizeof c));
            spill(r / vendor_dat, vendors);
            spill(r / invitems_dat, "");
        }
        std::string products;
        for (int i = 0; i < count; ++i) {
            inventory p = product(i);
            products.append(reinterpret_cast<const char*>(&p), sizeof p);
        }
        // Overwrites the empty products file that the loop above put into `full`.
        spill(full / invitems_dat, products);
        // The import benchmarks and the import floor read these files back through file().
        for (const char* format : {"csv", "xlsx"})
            run({"export", "products", "--format", format, "-o", file(format), "--root", full.string()});
    }
    ~roots() { fsys::remove_all(base); }
    std::string file(const char* format) const { return (base / (std::string("products.") + format)).string(); }
};

// Must run while the roots still exist, since the file's size is read from disk. Items are
// iterations times products, so the rate shown is products per second. Bytes are divided by 1 <<
// 20 and KiB by 1024 to give MiB.
void report(benchmark::State& state, const std::string& file) {
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["file_MiB"] = static_cast<double>(fsys::file_size(file)) / (1 << 20);
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(bench::peak_growth_kib()) / 1024;
}

void export_products(benchmark::State& state, const char* format) {
    roots r(static_cast<int>(state.range(0)));
    const std::string out = (r.base / (std::string("out.") + format)).string();
    // Comes after the roots are built, so the memory used for the setup and its two exports is not
    // charged to the loop.
    bench::reset_peak_rss();
    for (auto _ : state)
        if (run({"export", "products", "--format", format, "-o", out, "--root", r.full.string()}) != 0)
            state.SkipWithError("export failed");
    report(state, out);
}

void import_products(benchmark::State& state, const char* format) {
    roots r(static_cast<int>(state.range(0)));
    bench::reset_peak_rss();
    for (auto _ : state) {
        // Each pass must start with no products, or the second would meet those the first
        // imported. The emptying is kept out of the measured time.
        state.PauseTiming();
        spill(r.empty / invitems_dat, "");
        state.ResumeTiming();
        if (run({"import", "products", r.file(format), "--root", r.empty.string()}) != 0) state.SkipWithError("import failed");
    }
    report(state, r.file(format));
}

// libxlsxwriter writing the texts and numbers of the products' cells, nothing else.
void BM_export_xlsx_floor(benchmark::State& state) {
    roots r(static_cast<int>(state.range(0)));
    const std::string out = (r.base / "floor.xlsx").string();
    std::vector<inventory> products;
    // Built before the peak is reset, so the floor's figure leaves out this list.
    for (int i = 0; i < state.range(0); ++i) products.push_back(product(i));
    bench::reset_peak_rss();
    for (auto _ : state) {
        lxw_workbook_options options = {};
        // In this mode libxlsxwriter keeps only the current row in memory, so the cells must be
        // written row by row in rising order, as the loop below does.
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(out.c_str(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, "products");
        // Row 0, where a heading would stand, stays empty.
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
            // The increment sits in the ninth and last cell, so the eight writes before it still
            // use the same row.
            worksheet_write_number(sheet, row++, 8, p.roq, nullptr);
        }
        // Closing is what assembles the file and frees the book; report() can read the size only
        // after it.
        if (workbook_close(book) != LXW_NO_ERROR) state.SkipWithError("libxlsxwriter failed");
    }
    report(state, out);
}

// libzip inflating the exported sheet and expat parsing it without handlers.
void BM_import_xlsx_floor(benchmark::State& state) {
    roots r(static_cast<int>(state.range(0)));
    bench::reset_peak_rss();
    for (auto _ : state) {
        int error = 0;
        zip_t* z = zip_open(r.file("xlsx").c_str(), ZIP_RDONLY, &error);
        // The usual place of a workbook's first sheet inside the archive. A failed zip_open leaves
        // z null and falls into the same error branch.
        zip_file_t* f = z ? zip_fopen(z, "xl/worksheets/sheet1.xml", 0) : nullptr;
        if (!f) {
            state.SkipWithError("no sheet");
            // The rest of the body needs an open sheet, so the loop is left at once.
            break;
        }
        XML_Parser parser = XML_ParserCreate(nullptr);
        static char buffer[1 << 16];
        // A count of 0 is the end of the sheet and a negative one an error; both end the loop. The
        // fixed 64 KiB buffer keeps memory the same however long the sheet is.
        for (zip_int64_t n; (n = zip_fread(f, buffer, sizeof buffer)) > 0;) XML_Parse(parser, buffer, static_cast<int>(n), 0);
        // An empty last piece with the final flag set tells expat that the document is complete.
        XML_Parse(parser, buffer, 0, 1);
        XML_ParserFree(parser);
        zip_fclose(f);
        // Closes the archive without writing anything back to it.
        zip_discard(z);
    }
    report(state, r.file("xlsx"));
}

// BENCHMARK takes a function of the state alone, so these four bind the format and give each case
// its name in the report.
void BM_export_csv(benchmark::State& state) { export_products(state, "csv"); }
void BM_export_xlsx(benchmark::State& state) { export_products(state, "xlsx"); }
void BM_import_csv(benchmark::State& state) { import_products(state, "csv"); }
void BM_import_xlsx(benchmark::State& state) { import_products(state, "xlsx"); }

// The argument comes back as state.range(0), the number of products; all six cases use the same
// one so their times can be compared.
BENCHMARK(BM_export_csv)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_export_xlsx)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_export_xlsx_floor)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_import_csv)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_import_xlsx)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_import_xlsx_floor)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
