/*
 * Joins the pending items to products and vendors in memory and returns the purchase orders that
 * result. plan_purchase_orders() first copies the vendors and pending items and indexes them by
 * name and by code, then walks the products once and turns each match into a line through
 * line_for(). Both indexes hold views of text inside those copies, so neither vector may change
 * once its index is being built.
 */
#include "ordering/po_plan.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "store/globals.h"
#include "store/storage.h"
#include "store/text.h"

namespace qv {

namespace {

line line_for(const ordered& item, const inventory& product) {
    line l{};
    copy_text(l.vend_c, item.v_code);
    copy_text(l.i_des, product.description);
    copy_text(l.u_m, product.unit_measure);
    l.q = item.quant;
    l.pr = product.price;
    // Multiplied in double and rounded to float once: 3 pieces at 2.50 give 7.50.
    l.t_l = static_cast<float>(static_cast<double>(l.q) * static_cast<double>(l.pr));
    return l;
}

}  // namespace

po_plan plan_purchase_orders() {
    // All vendors, and the first record of each name: a name stored twice (only possible in a
    // file written elsewhere) still gets one PO, not two POs listing the same lines.
    std::vector<struct vendor> all_vendors;
    scan_records(vends[1], [&] {
        all_vendors.push_back(vends[1]);
        return false;
    });
    std::unordered_map<std::string_view, int> vendor_by_name;
    vendor_by_name.reserve(all_vendors.size());
    for (size_t i = 0; i < all_vendors.size(); ++i)
        vendor_by_name.try_emplace(all_vendors[i].name, static_cast<int>(i));

    // The pending items of each code, chained in file order.
    std::vector<ordered> pending;
    scan_records(select[1], [&] {
        pending.push_back(select[1]);
        return false;
    });
    struct chain {
        int first, last;
    };
    std::unordered_map<std::string_view, chain> items_by_code;
    items_by_code.reserve(pending.size());
    // Items sharing a code are linked by index, with -1 as the end: if items 0, 2 and 5 share one,
    // next_item[0] is 2, next_item[2] is 5, and the chain holds first 0 and last 5.
    std::vector<int> next_item(pending.size(), -1);
    for (size_t i = 0; i < pending.size(); ++i) {
        auto [at, fresh] =
            items_by_code.try_emplace(pending[i].v_code, chain{static_cast<int>(i), static_cast<int>(i)});
        if (!fresh) {
            next_item[at->second.last] = static_cast<int>(i);
            at->second.last = static_cast<int>(i);
        }
    }

    std::vector<std::vector<line>> lines_of(all_vendors.size());
    po_plan plan;
    if (!pending.empty()) {
        scan_records(prods[1], [&] {
            auto item = items_by_code.find(prods[1].vend_code);
            if (item == items_by_code.end()) return false;
            auto supplier = vendor_by_name.find(prods[1].supplier);
            if (supplier == vendor_by_name.end()) return false;
            auto& lines = lines_of[supplier->second];
            for (int i = item->second.first; i >= 0; i = next_item[i]) lines.push_back(line_for(pending[i], prods[1]));
            return false;
        });
    }
    for (size_t v = 0; v < all_vendors.size(); ++v) {
        if (lines_of[v].empty()) continue;
        // Counted here because the move below takes the lines out of lines_of[v].
        plan.item_matches += static_cast<int>(lines_of[v].size());
        plan.vendors.push_back(all_vendors[v]);
        plan.lines.push_back(std::move(lines_of[v]));
    }
    return plan;
}

}  // namespace qv
