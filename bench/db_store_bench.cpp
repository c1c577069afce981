// The database store on a private server (fsync on, as an office's would be): the look-up of
// the last of 100,000 products and a product add with its commit, each beside its floor (a
// bare round trip, a bare one-row commit), and eight clerks adding at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/peak_rss.h"
#include "bench/product_root.h"
#include "store/data_set.h"
#include "store/db.h"
#include "store/db_data_set.h"
#include "store/db_schema.h"
#include "store/db_store.h"
#include "store/globals.h"
#include "store/storage.h"
#include "tests/pg_cluster.h"

namespace {

using namespace qv;

constexpr int product_count = 100000;

// A database holding 100,000 products, made once.
const std::string& database() {
    static const std::string name = [] {
        test::pg_cluster& pg = test::pg_cluster::shared(true);
        if (!pg.ready()) {
            std::fprintf(stderr, "no private server: %s\n", pg.why().c_str());
            std::exit(1);
        }
        const std::string db = pg.new_database();
        std::string why;
        auto c = db::connection::connect(pg.conninfo(db), why);
        data_set set;
        for (int i = 0; i < product_count; ++i) set.products.push_back(bench::numbered_product(i));
        bool refused;
        if (!c || !db::ensure_schema(*c, why) || !db::write_data_set(*c, set, refused, why) ||
            !c->exec("CREATE TABLE floor_row (n integer)")) {
            std::fprintf(stderr, "cannot fill the database: %s\n", why.c_str());
            std::exit(1);
        }
        return db;
    }();
    return name;
}

std::unique_ptr<storage> clerk() {
    std::string why;
    auto s = make_database_store(test::pg_cluster::shared(true).conninfo(database()), false, why);
    if (!s) std::fprintf(stderr, "%s\n", why.c_str()), std::exit(1);
    return s;
}

std::unique_ptr<db::connection> raw() {
    std::string why;
    return db::connection::connect(test::pg_cluster::shared(true).conninfo(database()), why);
}

void db_look_up_last_product(benchmark::State& state) {
    auto s = clerk();
    const inventory last = bench::numbered_product(product_count - 1);
    bench::reset_peak_rss();
    for (auto _ : state) {
        inventory into;
        benchmark::DoNotOptimize(s->find(record_set::products, key_of(&inventory::vend_code, last.vend_code), &into));
    }
    state.counters["peak_growth_kib"] = static_cast<double>(bench::peak_growth_kib());
}
BENCHMARK(db_look_up_last_product)->Unit(benchmark::kMicrosecond);

// A scan of all 100,000 products (the product list, the reports, generation's plan): rows
// come a batch at a time, so the memory it takes stays flat in the number of products.
void db_scan_all_products(benchmark::State& state) {
    auto s = clerk();
    bench::reset_peak_rss();
    size_t seen = 0;
    for (auto _ : state) {
        seen = 0;
        s->scan(record_set::products, [&](const void*, size_t count) -> size_t {
            seen += count;
            return count;
        });
    }
    state.counters["products"] = static_cast<double>(seen);
    state.counters["peak_growth_kib"] = static_cast<double>(bench::peak_growth_kib());
}
BENCHMARK(db_scan_all_products)->Unit(benchmark::kMillisecond);

// The floor: one statement's round trip on the same socket.
void db_round_trip_floor(benchmark::State& state) {
    auto c = raw();
    for (auto _ : state) benchmark::DoNotOptimize(c->exec("SELECT 1"));
}
BENCHMARK(db_round_trip_floor)->Unit(benchmark::kMicrosecond);

void db_add_product(benchmark::State& state) {
    auto s = clerk();
    static int next = product_count;
    for (auto _ : state) {
        const inventory p = bench::numbered_product(next++);
        benchmark::DoNotOptimize(s->add(record_set::products, key_of(&inventory::vend_code, p.vend_code), &p));
    }
}
BENCHMARK(db_add_product)->Unit(benchmark::kMicrosecond);

// The floor: a bare transaction inserting one row and committing it (the WAL flush).
void db_commit_floor(benchmark::State& state) {
    auto c = raw();
    for (auto _ : state) {
        c->exec("BEGIN");
        c->exec("INSERT INTO floor_row VALUES (1)");
        benchmark::DoNotOptimize(c->exec("COMMIT"));
    }
}
BENCHMARK(db_commit_floor)->Unit(benchmark::kMicrosecond);

// Eight clerks adding 1,000 products each at once: throughput, and the latency of one add.
void db_eight_clerks_adding(benchmark::State& state) {
    constexpr int clerks = 8, adds = 1000;
    static int base = 2 * product_count;
    std::vector<double> latencies;
    for (auto _ : state) {
        std::vector<std::unique_ptr<storage>> stores;
        for (int i = 0; i < clerks; ++i) stores.push_back(clerk());
        std::vector<std::vector<double>> each(clerks);
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < clerks; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < adds; ++i) {
                    const inventory p = bench::numbered_product(base + t * adds + i);
                    const auto before = std::chrono::steady_clock::now();
                    stores[t]->add(record_set::products, key_of(&inventory::vend_code, p.vend_code), &p);
                    each[t].push_back(
                        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - before).count());
                }
            });
        for (auto& th : threads) th.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        base += clerks * adds;
        for (auto& v : each) latencies.insert(latencies.end(), v.begin(), v.end());
        state.counters["adds_per_s"] = clerks * adds / seconds;
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["p50_us"] = latencies[latencies.size() / 2];
    state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
}
BENCHMARK(db_eight_clerks_adding)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
