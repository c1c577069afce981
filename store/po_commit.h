#pragma once
// The one step that makes a generation's POs count: a commit record names the new PO numbers
// and the new counter; only then are they listed in NEWPURCH.IDX, the counter advanced and
// ORDERITM.DAT emptied. Each of those steps can be redone from the record, so a generation
// cut short after the record is finished at the next start. Before its first PO file a
// generation notes the numbers it is about to write, so one cut short before the record is
// rolled back at the next start: the PO files it wrote, which nothing lists, are removed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "store/paths.h"
#include "store/po_numbers.h"

namespace qv {

// Before the first PO file of a generation is created: notes the numbers it will write.
void begin_generation(const std::vector<float>& numbers);
// ESC at the first PO: the note goes, the empty file of the first PO stays.
void abandon_generation();

// Every PO file is complete and synced: record `numbers` and `new_counter`, then apply them.
// ORDERITM.DAT is open as limbo_items and is open again afterwards.
void commit_generation(const std::vector<float>& numbers, float new_counter);

// At start-up, before the file set is opened: finishes a generation that was committed but
// not completed, or rolls back one cut short before its commit. Does nothing otherwise.
void complete_generation();

// For the commit records: `f` (open for update) keeps its first `before` bytes (rounded to
// whole numbers, or all of it when it is shorter) and then holds `numbers`, synced. False on
// a failed write.
bool put_numbers_after(FILE* f, uint64_t before, const std::vector<float>& numbers);
// Reads a record of `head_size` bytes that begins with `magic` and ends with a count of the
// numbers that follow it; false when it is missing, cut short or not one this program wrote.
bool read_numbers_record(const char* relative, const char (&magic)[8], void* head, size_t head_size,
                         std::vector<float>& numbers);
// The length of the file at `relative` in whole numbers' bytes (0 when it is missing).
uint64_t numbers_length(const char* relative);

}  // namespace qv
