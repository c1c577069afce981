#pragma once
// The one step that makes a run of new POs printed: once the printer has taken every byte,
// a commit record names the printed numbers; then they are appended to PORDERS.IDX and
// NEWPURCH.IDX is emptied. Both steps can be redone from the record, so a run cut short
// after the record is finished at the next start, and one cut short before it leaves the
// POs new, to be printed again.
#include <vector>

#include "store/paths.h"

namespace qv {

// The printer stream is closed without error: record `numbers` as printed, then apply it.
// PORDERS.IDX is open as purchos and stays open.
void commit_printing(const std::vector<float>& numbers);

// At start-up, before the file set is opened: finishes a printing run that was committed but
// not completed. Does nothing when there is no commit record.
void complete_printing();

}  // namespace qv
