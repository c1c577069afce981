#pragma once
// The totals of quorvane spend: lines, pieces and cost of the stored POs' lines per vendor,
// category or month, in one pass over the POs, holding one total a group.
#include <string>
#include <vector>

#include "commands/cli.h"
#include "commands/purchase_lines.h"

namespace qv::cmd {

enum class spend_by { vendor, category, month };

struct spend_total {
    std::string key;  // stored text of the vendor name or category code; "YYYY-MM"; may be empty
    long lines = 0;
    long long pieces = 0;
    double cost = 0;  // the sum of the line totals as the POs hold them
};

struct spend_result {
    std::vector<spend_total> groups;  // largest cost first (months: in order, undated last)
    spend_total total;
    long undated = 0;  // POs whose date parts make no date (left out of a bounded period)
};

// Totals the lines of every stored PO ordered within `window`; false when a PO was missing
// or damaged (said on standard error; the rest is counted).
bool total_spend(const cli& c, spend_by by, const date_window& window, const product_categories& products,
                 spend_result& result);

}  // namespace qv::cmd
