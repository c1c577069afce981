// Every screen's first draw as a whole-screen snapshot, beside the cell checks of each
// screen's own tests: a stray cell anywhere on the screen fails here.
#include "master/categories.h"
#include "master/products.h"
#include "master/ship_to.h"
#include "master/vendors.h"
#include "ordering/entry_menu.h"
#include "ordering/gen_purch.h"
#include "ordering/order_items.h"
#include "output/po_number.h"
#include "output/po_print.h"
#include "output/po_view.h"
#include "shell/main_menu.h"
#include "tests/harness.h"
#include "tests/snapshot.h"
#include "utility/back_up.h"
#include "utility/printer_config.h"
#include "utility/reports.h"
#include "utility/sorts.h"

namespace qv::test {
namespace {

struct first_draw {
    const char* name;
    void (*screen)();
};

// Unwinds the screen once its first draw is taken.
struct first_draw_taken {};

class screen_snapshot_test : public data_root, public ::testing::WithParamInterface<first_draw> {};

TEST_P(screen_snapshot_test, first_draw) {
    at_key([] { throw first_draw_taken{}; });
    bool waited = false;
    try {
        GetParam().screen();
    } catch (const first_draw_taken&) {
        waited = true;
    }
    EXPECT_TRUE(waited) << "the screen returned without waiting for a key";
    expect_snapshot(GetParam().name);
}

const first_draw screens[] = {
    {"main_menu",
     [] {
         menu(static_cast<char>(176), static_cast<char>(176), static_cast<char>(176));
         input_1();
     }},
    {"categories", categories},
    {"vendors", vendor},
    {"products", product},
    {"ship_to", ship_address},
    {"entry_menu", [] { entry_menu(); }},
    {"order_items", order},
    {"gen_purch", [] { gen_purch(); }},
    {"set_po", set_po},
    {"print_po", [] { print_po(); }},
    {"view_po", view_po},
    {"printer_config", [] { CONFIG_PRINTER(); }},
    {"reports", print_report},
    {"sorts", sort_menu},
    {"back_up", back_up},
};

INSTANTIATE_TEST_SUITE_P(screens, screen_snapshot_test, ::testing::ValuesIn(screens),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::test
