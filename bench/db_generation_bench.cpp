// PO generation of 1,000 POs (2,000 vendors, 100,000 products, 20,000 pending items) on the
// database store beside the same generation on the flat files, in the same run: the whole
// screen job, ship-to names typed by a small driver, commits and fsyncs included.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/typing.h"
#include "ordering/gen_purch.h"
#include "shell/console/console.h"
#include "store/data_set.h"
#include "store/db.h"
#include "store/db_data_set.h"
#include "store/db_schema.h"
#include "store/db_store.h"
#include "store/files.h"
#include "store/globals.h"
#include "store/settings.h"
#include "store/storage.h"
#include "tests/pg_cluster.h"

namespace {

using namespace qv;

// Product p comes from vendor p % 2000; twenty items for each of the first 1,000 vendors.
const data_set& purchasing() {
    // Built once, on the first call, and then shared by reference, so both benchmarks generate
    // from identical records and neither pays for building them again.
    static const data_set set = [] {
        data_set s;
        for (int v = 0; v < 2000; ++v) {
            struct vendor r {};
            std::snprintf(r.name, sizeof r.name, "VENDOR %05d", v);
            std::strcpy(r.city, "TOWN");
            s.vendors.push_back(r);
        }
        for (int p = 0; p < 100000; ++p) {
            inventory r{};
            std::snprintf(r.vend_code, sizeof r.vend_code, "P%07d", p);
            std::snprintf(r.supplier, sizeof r.supplier, "VENDOR %05d", p % 2000);
            std::strcpy(r.category, "HW");
            std::strcpy(r.description, "A PRODUCT OF SOME KIND");
            std::strcpy(r.unit_measure, "EA");
            // Prices run from 1.25 to 100.25 in whole steps, all of them exact in a float.
            r.price = 1.25f + static_cast<float>(p % 100);
            r.priority = 1;
            s.products.push_back(r);
            // Each block of 2,000 products gives 1,000 items, one for each of the first 1,000
            // vendors, so the cap is reached after 20 blocks, at product 38,999. Vendor 7, for
            // example, gets products 7, 2007 and so on up to 38007.
            if (p % 2000 < 1000 && s.ordered_items.size() < 20000) {
                ordered o{};
                std::strcpy(o.c_code, "HW");
                // The length is that of the destination, so v_code must not be longer than
                // vend_code.
                std::memcpy(o.v_code, r.vend_code, sizeof o.v_code);
                o.quant = static_cast<int16_t>(1 + p % 50);
                s.ordered_items.push_back(o);
            }
        }
        ship_to dock{};
        std::strcpy(dock.sname, "DOCK");
        std::strcpy(dock.special, "REAR DOOR");
        s.ship_tos.push_back(dock);
        return s;
    }();
    return set;
}

void start_round() {
    reset_globals();
    std::strcpy(po[0].originate, "BENCH");
    // Every ship-to prompt answered with DOCK and ENTER, the closing message with a key.
    bench::typing::type("DOCK\r");
}

// Generation uses up the pending items, so every round writes the whole root again with the clock
// stopped; only gen_purch is timed.
void flat_generation(benchmark::State& state) {
    bench::typing::install();
    use_store(make_flat_store());
    const std::string root = "/tmp/qv-dbgen-flat-" + std::to_string(getpid());
    for (auto _ : state) {
        state.PauseTiming();
        // The files of the round before are closed first, since their directory is about to be
        // removed.
        close_files_quietly();
        std::filesystem::remove_all(root);
        std::string why;
        if (!write_root(root, purchasing(), why)) state.SkipWithError(why.c_str());
        app_settings.root = root;
        start_round();
        store().open();
        state.ResumeTiming();
        gen_purch();
    }
    state.counters["POs"] = static_cast<double>(current_po);
    close_files_quietly();
    std::filesystem::remove_all(root);
}
// Real time is used because waiting for fsync costs the process no CPU time and would otherwise
// not show.
BENCHMARK(flat_generation)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The master records are loaded once; each round puts back only what a generation changes,
// untimed.
void database_generation(benchmark::State& state) {
    bench::typing::install();
    test::pg_cluster& pg = test::pg_cluster::shared(true);
    if (!pg.ready()) return state.SkipWithError(pg.why().c_str());
    const std::string db = pg.new_database();
    std::string why;
    auto admin = db::connection::connect(pg.conninfo(db), why);
    data_set masters = purchasing();
    masters.ordered_items.clear();
    bool refused;
    // The steps stop at the first failure, so a null connection is never dereferenced.
    if (!admin || !db::ensure_schema(*admin, why) || !db::write_data_set(*admin, masters, refused, why))
        return state.SkipWithError(why.c_str());
    std::string pending;
    // The items are packed back to back as raw ordered records, ready to be appended in one call
    // each round.
    for (const ordered& o : purchasing().ordered_items) pending.append(reinterpret_cast<const char*>(&o), sizeof o);
    for (auto _ : state) {
        state.PauseTiming();
        // Vendors, products and ship-to addresses stay in place; only the documents and the
        // pending items are cleared.
        admin->exec("TRUNCATE po_line, po_document, new_po, ordered_item");
        admin->exec("UPDATE po_counter SET next_po = NULL");
        db::append_records(*admin, "data/orderitm.dat", pending, why);
        // A new store each round, made while the clock is stopped, keeps the cost of connecting
        // out of the result.
        auto clerk = make_database_store(pg.conninfo(db), false, why);
        use_store(std::move(clerk));
        start_round();
        store().open();
        state.ResumeTiming();
        gen_purch();
    }
    state.counters["POs"] = static_cast<double>(current_po);
    // The database store is not left as the current one when the benchmark returns.
    use_store(make_flat_store());
}
BENCHMARK(database_generation)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
