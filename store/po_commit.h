#pragma once
// The one step that makes a generation's POs count: a commit record names the new PO numbers
// and the new counter; only then are they listed in NEWPURCH.IDX, the counter advanced and
// ORDERITM.DAT emptied. Each of those steps can be redone from the record, so a generation
// cut short after the record is finished at the next start, and one cut short before it
// leaves only PO files that nothing lists.
#include <vector>

namespace qv {

// The record, under the data root.
constexpr const char* po_commit_dat = "data/pocommit.dat";

// Every PO file is complete and synced: record `numbers` and `new_counter`, then apply them.
// ORDERITM.DAT is open as limbo_items and is open again afterwards.
void commit_generation(const std::vector<float>& numbers, float new_counter);

// At start-up, before the file set is opened: finishes a generation that was committed but
// not completed. Does nothing when there is no commit record.
void complete_generation();

}  // namespace qv
