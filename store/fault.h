#pragma once
// Injected faults for crash-safety tests: fail the Nth write, or end the process abruptly
// (_exit(fault_stop_status), nothing flushed) when a named step of a whole-file change is
// reached. Set by tests, or at the first check from the environment:
//   QV_FAULT_WRITE=N          the Nth write from start fails
//   QV_FAULT_SYNC=N, QV_FAULT_RENAME=N, QV_FAULT_TRUNCATE=N   the same for flushes and syncs,
//                             renames and truncations
//   QV_FAULT_OPEN=N, QV_FAULT_READ=N, QV_FAULT_UNLINK=N       and for opens, reads and removals
//   QV_FAULT_STOP=STEP[:K]    stop the Kth time STEP is reached (default the first)

namespace qv::fault {

constexpr int fault_stop_status = 99;

// The steps, in the order a delete passes them (a delete runs replace_records, which runs
// replace_file, in between).
constexpr const char* delete_steps[] = {
    "delete.scratch_written",  // SYSMAINT.TMP holds the remaining records, flushed
    "records.closed",          // the data stream is closed
    "replace.new_written",     // the new file beside the data file is written and synced
    "replace.renamed",         // the new file has taken the data file's name
    "records.reopened",        // the data stream is open again on the new file
};
constexpr const char* rewrite_steps[] = {
    "rewrite.closed",     // the data stream is closed
    "rewrite.reopened",   // reopened "rb+"
    "rewrite.overwrote",  // one matching record overwritten (reached once per match)
    "rewrite.synced",     // every match overwritten and synced
};

// The file operations a fault can fail.
enum class op { write, sync, rename, truncate, open, read, unlink };
constexpr int op_count = 7;

// 0 clears; n fails the nth write from now on (1 = the next one).
void fail_write(int n);
// The same for any operation.
void fail(op which, int n);
// nullptr clears; otherwise stop the `occurrence`th time `step` is reached.
void stop_at(const char* step, int occurrence = 1);
void clear();
// Takes the settings from the environment again (done once by itself at the first check).
void load_environment();

// For the file layer: true when this write (this operation) is to fail.
bool write_fails();
bool fails(op which);
// For the protocols: stops the process here when the test asked for it.
void reached(const char* step);

}  // namespace qv::fault
