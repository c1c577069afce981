// export, import and check on a PostgreSQL database (a private server, fsync on), each beside
// its floor in the same run: the same rows moved by libpq alone in one transaction, read from
// or written to a file once, with one fsync where the command makes its output durable (an
// export to a file; an import's commit). Sizes 10,000 and 100,000 products; QV_BENCH_MILLION=1
// adds 1,000,000. Each command case also reports the whole program's peak resident set
// (peak_MB), run once as its own process on the same database.
#include <benchmark/benchmark.h>
#include <fcntl.h>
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
#include "bench/run_command.h"
#include "store/data_set.h"
#include "store/db.h"
#include "store/db_data_set.h"
#include "store/db_rows.h"
#include "store/db_schema.h"
#include "tests/pg_cluster.h"

namespace {

using namespace qv;
namespace fsys = std::filesystem;

test::pg_cluster& cluster() {
    test::pg_cluster& pg = test::pg_cluster::shared(true);
    if (!pg.ready()) {
        std::fprintf(stderr, "no private server: %s\n", pg.why().c_str());
        std::exit(1);
    }
    return pg;
}

std::unique_ptr<db::connection> connect(const std::string& db) {
    std::string why;
    auto c = db::connection::connect(cluster().conninfo(db), why);
    if (!c) std::fprintf(stderr, "cannot connect: %s\n", why.c_str()), std::exit(1);
    return c;
}

// Two databases: `full` with `count` products and their category and vendors, `empty` with
// the category and vendors only; and the products exported as CSV.
struct databases {
    std::string full, empty;
    fsys::path base, csv;
    explicit databases(int count) {
        char tmpl[] = "/tmp/qv-bench-dbio-XXXXXX";
        base = mkdtemp(tmpl);
        csv = base / "products.csv";
        data_set masters;
        masters.categories.push_back(cat_code{"AB", "HARDWARE"});
        for (int v = 0; v < 50; ++v) {
            struct vendor r {};
            std::snprintf(r.name, sizeof r.name, "VENDOR %d", v);
            masters.vendors.push_back(r);
        }
        data_set all = masters;
        for (int i = 0; i < count; ++i) all.products.push_back(bench::numbered_product(i));
        full = fill(all);
        empty = fill(masters);
        if (bench::run_command({"export", "products", "-o", csv.string(), "--database", conninfo(full)}) != 0) {
            std::fprintf(stderr, "cannot export the products\n");
            std::exit(1);
        }
    }
    ~databases() { fsys::remove_all(base); }
    static std::string conninfo(const std::string& db) { return cluster().conninfo(db); }
    static std::string fill(const data_set& set) {
        const std::string db = cluster().new_database();
        auto c = connect(db);
        std::string why;
        bool refused;
        if (!db::ensure_schema(*c, why) || !db::write_data_set(*c, set, refused, why) || !c->exec("VACUUM ANALYZE")) {
            std::fprintf(stderr, "cannot fill the database: %s\n", why.c_str());
            std::exit(1);
        }
        return db;
    }
};

databases& data(int count) {
    static std::unique_ptr<databases> d;
    static int made = -1;
    if (made != count) {
        d.reset();
        d = std::make_unique<databases>(count);
        made = count;
    }
    return *d;
}

void finish(benchmark::State& state, double peak) {
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_MB"] = peak;
}

// The rows `sql` (a COPY ... TO STDOUT) gives, appended to the file `fd` in blocks of 1 MiB.
void copy_out(db::connection& c, const std::string& sql, int fd, benchmark::State& state) {
    db::result start(PQexec(c.raw(), sql.c_str()));
    if (PQresultStatus(start.raw()) != PGRES_COPY_OUT) return state.SkipWithError(PQerrorMessage(c.raw()));
    std::string block;
    block.reserve(1 << 20);
    char* row;
    for (int n; (n = PQgetCopyData(c.raw(), &row, 0)) > 0;) {
        block.append(row, static_cast<size_t>(n));
        PQfreemem(row);
        if (block.size() >= (1 << 20)) {
            if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) std::abort();
            block.clear();
        }
    }
    if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) std::abort();
    while (PGresult* r = PQgetResult(c.raw())) PQclear(r);
}

void BM_db_export(benchmark::State& state) {
    databases& d = data(static_cast<int>(state.range(0)));
    const std::string out = (d.base / "out.csv").string(), uri = databases::conninfo(d.full);
    const double peak = bench::peak_mb({"export", "products", "-o", out, "--database", uri});
    for (auto _ : state)
        if (bench::run_command({"export", "products", "-o", out, "--database", uri}) != 0)
            state.SkipWithError("export failed");
    finish(state, peak);
}

// The products' rows read in one read-only transaction with COPY and written to a file once, synced.
void BM_db_export_floor(benchmark::State& state) {
    databases& d = data(static_cast<int>(state.range(0)));
    auto c = connect(d.full);
    const std::string path = (d.base / "floor.csv").string();
    const std::string product_columns = db::layout<inventory>().column_list();
    for (auto _ : state) {
        c->exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        copy_out(*c, "COPY (SELECT " + product_columns + " FROM product ORDER BY pos) TO STDOUT (FORMAT csv)", fd,
                 state);
        fsync(fd);
        close(fd);
        c->exec("COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void empty_products(const std::string& db) {
    auto c = connect(db);
    c->exec("TRUNCATE product");
}

void BM_db_import(benchmark::State& state) {
    databases& d = data(static_cast<int>(state.range(0)));
    const std::string uri = databases::conninfo(d.empty), in = d.csv.string();
    empty_products(d.empty);
    const double peak = bench::peak_mb({"import", "products", in, "--database", uri});
    for (auto _ : state) {
        state.PauseTiming();
        empty_products(d.empty);
        state.ResumeTiming();
        if (bench::run_command({"import", "products", in, "--database", uri}) != 0)
            state.SkipWithError("import failed");
    }
    finish(state, peak);
}

// The CSV file read once and sent with COPY ... FROM STDIN into the same table in one
// transaction, committed (the server's WAL flush).
void BM_db_import_floor(benchmark::State& state) {
    databases& d = data(static_cast<int>(state.range(0)));
    auto c = connect(d.empty);
    const std::string sql =
        "COPY product (category, supplier, vend_code, priority, description, unit_measure, "
        "price, rop, roq) FROM STDIN (FORMAT csv, HEADER true)";
    static std::vector<char> block(1 << 20);
    for (auto _ : state) {
        state.PauseTiming();
        c->exec("TRUNCATE product");
        state.ResumeTiming();
        c->exec("BEGIN");
        db::result start(PQexec(c->raw(), sql.c_str()));
        if (PQresultStatus(start.raw()) != PGRES_COPY_IN) return state.SkipWithError(PQerrorMessage(c->raw()));
        const int fd = open(d.csv.c_str(), O_RDONLY);
        for (ssize_t n; (n = read(fd, block.data(), block.size())) > 0;)
            PQputCopyData(c->raw(), block.data(), static_cast<int>(n));
        close(fd);
        PQputCopyEnd(c->raw(), nullptr);
        bool ok = true;
        while (PGresult* r = PQgetResult(c->raw())) {
            ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
        }
        if (!ok || !c->exec("COMMIT")) state.SkipWithError(c->error().c_str());
    }
    c->exec("TRUNCATE product");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_db_check(benchmark::State& state) {
    databases& d = data(static_cast<int>(state.range(0)));
    const std::string uri = databases::conninfo(d.full);
    const double peak = bench::peak_mb({"check", "--database", uri});
    for (auto _ : state)
        if (bench::run_command({"check", "--database", uri}) != 0) state.SkipWithError("check found problems");
    finish(state, peak);
}

// Every table's rows read in one read-only transaction with COPY and written to a file once.
void BM_db_check_floor(benchmark::State& state) {
    databases& d = data(static_cast<int>(state.range(0)));
    auto c = connect(d.full);
    const std::string path = (d.base / "floor.check").string();
    for (auto _ : state) {
        c->exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (const char* table : {"category", "vendor", "product", "ship_to", "ordered_item", "po_document", "po_line",
                                  "new_po", "printed_po", "po_counter", "printer_port"})
            copy_out(*c, std::string("COPY (SELECT * FROM ") + table + ") TO STDOUT", fd, state);
        close(fd);
        c->exec("COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Each size's cases one after another, so that its databases are made once.
void register_all() {
    const std::pair<const char*, void (*)(benchmark::State&)> cases[] = {
        {"db_export", BM_db_export}, {"db_export_floor", BM_db_export_floor},
        {"db_import", BM_db_import}, {"db_import_floor", BM_db_import_floor},
        {"db_check", BM_db_check},   {"db_check_floor", BM_db_check_floor}};
    std::vector<int64_t> counts = {10000, 100000};
    if (const char* m = std::getenv("QV_BENCH_MILLION"); m && *m == '1') counts.push_back(1000000);
    for (int64_t n : counts)
        for (const auto& [name, run] : cases)
            benchmark::RegisterBenchmark(name, run)
                ->Arg(n)
                ->ArgName("products")
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5);
}

}  // namespace

int main(int argc, char** argv) { return bench::main_measuring_peaks(argc, argv, register_all); }
