// The product screen's code check on 100,000 products, typed through the screen: an add
// refused because the code of the last product exists, and an edit finding it; beside them
// the scans of a delete's in-use checks that find nothing. The floor in the same run: the
// file read with read() in 64 KiB blocks.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/product_root.h"
#include "bench/typing.h"
#include "master/product_fields.h"
#include "shell/console/console.h"
#include "store/globals.h"
#include "store/lookup.h"
#include "store/paths.h"

namespace {

using namespace qv;

constexpr int product_count = bench::numbered_count;

// The code field of the product screen in `mode`, typed from the start to its ENTER.
void type_code(char mode) {
    const std::string code = bench::numbered_product(product_count - 1).vend_code;
    // The last product's code and ENTER, then a key for the message the add shows.
    bench::typing::type(code + "\rx");
    prods[0] = inventory{};
    field = 7;
    int x = 0;
    for (size_t k = 0; k <= code.size(); ++k) x = prod_vcode(x, mode);
}

void code_check(benchmark::State& state, char mode) {
    bench::numbered_root();
    bench::typing::install();
    for (auto _ : state) {
        type_code(mode);
        benchmark::DoNotOptimize(prods[1]);
    }
    state.SetBytesProcessed(state.iterations() * product_count * sizeof(inventory));
}
// Refused as existing: the add's check.
void product_add_code_exists(benchmark::State& state) { code_check(state, 'A'); }
// Found and loaded: the edit's look-up.
void product_edit_code_found(benchmark::State& state) { code_check(state, 'E'); }
BENCHMARK(product_add_code_exists)->Unit(benchmark::kMillisecond);
BENCHMARK(product_edit_code_found)->Unit(benchmark::kMillisecond);

// A category or a vendor no product has: the delete's check reads the whole file.
void category_in_use_none(benchmark::State& state) {
    bench::numbered_root();
    for (auto _ : state) {
        std::strcpy(legal_codes[0].cat, "ZZ");
        benchmark::DoNotOptimize(check_cats());
    }
    state.SetBytesProcessed(state.iterations() * product_count * sizeof(inventory));
}
void vendor_in_use_none(benchmark::State& state) {
    bench::numbered_root();
    for (auto _ : state) {
        std::strcpy(vends[0].name, "NOBODY");
        benchmark::DoNotOptimize(check_vend());
    }
    state.SetBytesProcessed(state.iterations() * product_count * sizeof(inventory));
}
BENCHMARK(category_in_use_none)->Unit(benchmark::kMillisecond);
BENCHMARK(vendor_in_use_none)->Unit(benchmark::kMillisecond);

// The floor: INVITEMS.DAT read with read() in 64 KiB blocks.
void read_blocks(benchmark::State& state) {
    const std::string path = data_path(invitems_dat);
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) benchmark::DoNotOptimize(bench::read_through(path, buffer));
    state.SetBytesProcessed(state.iterations() * product_count * sizeof(inventory));
}
BENCHMARK(read_blocks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
