/*
 * Adds up the lines of stored POs into one total per vendor, category or month. The callback given
 * to for_each_stored_po filters each PO by date, finds its group in the table and adds the lines
 * there. Afterwards the groups move into the result, are summed into the grand total and sorted.
 */
#include "commands/spend_totals.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <unordered_map>

namespace qv::cmd {

namespace {

// The groups met so far, found by key; their number bounds the memory.
class group_table {
  public:
    // The reference holds only until a call adds another group, which may move the vector's
    // elements.
    spend_total& at(std::string_view key) {
        auto found = index_.find(key);
        if (found != index_.end()) return groups_[found->second];
        groups_.push_back({std::string(key)});
        keys_.emplace_back(key);
        // The view points into keys_, not at the group's own key: a growing vector moves its
        // strings, and a short string's characters with them.
        index_.emplace(keys_.back(), groups_.size() - 1);
        return groups_.back();
    }
    std::vector<spend_total>& groups() { return groups_; }

  private:
    std::vector<spend_total> groups_;
    std::deque<std::string> keys_;  // the index's keys, which must not move
    std::unordered_map<std::string_view, size_t> index_;
};

void add(spend_total& t, const struct line& l) {
    t.lines += 1;
    t.pieces += l.q;
    t.cost += l.t_l;
}

}  // namespace

bool total_spend(const cli& c, spend_by by, const date_window& window, const product_categories& products,
                 spend_result& result) {
    group_table table;
    result = {};
    const bool ok = for_each_stored_po(c, [&](float, const po_document& po) {
        calendar_date date;
        // Counted before the filter, so a PO that is then left out still counts here.
        if (!order_date(po.posting, date)) result.undated += 1;
        if (!window.contains(date) || po.lines.empty()) return;
        if (by == spend_by::category) {
            // The group is looked up for each line, as one PO may hold several categories.
            for (const struct line& l : po.lines) add(table.at(products.category_of(text_view(l.vend_c))), l);
            return;
        }
        char month[16] = "";
        if (by == spend_by::month && date.key() != 0)
            std::snprintf(month, sizeof month, "%04d-%02d", date.year, date.month);
        spend_total& t = table.at(by == spend_by::vendor ? text_view(po.vendor.name) : std::string_view(month));
        for (const struct line& l : po.lines) add(t, l);
    });
    result.groups = std::move(table.groups());
    for (const spend_total& g : result.groups) {
        result.total.lines += g.lines;
        result.total.pieces += g.pieces;
        result.total.cost += g.cost;
    }
    if (by == spend_by::month) {
        // Months in order; lines of POs without a date after them.
        std::sort(result.groups.begin(), result.groups.end(), [](const spend_total& a, const spend_total& b) {
            return a.key.empty() != b.key.empty() ? b.key.empty() : a.key < b.key;
        });
    } else {
        std::sort(result.groups.begin(), result.groups.end(), [](const spend_total& a, const spend_total& b) {
            // Equal costs fall back to the key, so the order does not depend on which PO came
            // first.
            return a.cost != b.cost ? a.cost > b.cost : a.key < b.key;
        });
    }
    return ok;
}

}  // namespace qv::cmd
