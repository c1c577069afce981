/*
 * Counts file operations and named steps down to an injected failure or an abrupt exit, and is
 * compiled only with QV_FAULT_HOOKS. The checks share one set of counters under a mutex and load
 * the environment on first use. Settings made by call mark the environment as read, so that a
 * later check does not overwrite them.
 */
#include "store/fault.h"

#ifdef QV_FAULT_HOOKS

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace qv::fault {

namespace {

int left[op_count];  // by op; 0: no fault
std::string stop_step;
int stops_left;
bool env_read;
int injected_errno = EIO;
// Blocks may be written on a thread of their own: the counts are taken one at a time.
std::mutex counting;

void read_environment() {
    if (!env_read) load_environment();
}

}  // namespace

void load_environment() {
    env_read = true;
    for (int& n : left) n = 0;
    stop_step.clear();
    stops_left = 0;
    const char* names[op_count] = {"QV_FAULT_WRITE", "QV_FAULT_SYNC", "QV_FAULT_RENAME", "QV_FAULT_TRUNCATE",
                                   "QV_FAULT_OPEN",  "QV_FAULT_READ", "QV_FAULT_UNLINK"};
    for (int i = 0; i < op_count; ++i)
        if (const char* n = std::getenv(names[i])) left[i] = std::atoi(n);
    injected_errno = EIO;
    // Text that is not a positive number falls back to EIO.
    if (const char* e = std::getenv("QV_FAULT_ERRNO")) injected_errno = std::atoi(e) > 0 ? std::atoi(e) : EIO;
    if (const char* s = std::getenv("QV_FAULT_STOP")) {
        std::string spec = s;
        auto colon = spec.find(':');
        stop_step = spec.substr(0, colon);
        // "records.closed:2" stops at the second arrival; without a colon the whole text is the
        // step and the count is 1.
        stops_left = colon == std::string::npos ? 1 : std::atoi(spec.c_str() + colon + 1);
    }
}

void fail(op which, int n) {
    env_read = true;
    left[static_cast<int>(which)] = n;
}

void fail_write(int n) { fail(op::write, n); }

void stop_at(const char* step, int occurrence) {
    env_read = true;
    stop_step = step ? step : "";
    stops_left = step ? occurrence : 0;
}

void clear() {
    for (int o = 0; o < op_count; ++o) fail(static_cast<op>(o), 0);
    stop_at(nullptr);
}

bool fails(op which) {
    std::lock_guard<std::mutex> lock(counting);
    read_environment();
    int& n = left[static_cast<int>(which)];
    // With n = 3 two calls pass and the third fails; the count then rests at 0, so the fault fires
    // once.
    if (n <= 0 || --n != 0) return false;
    errno = injected_errno;
    return true;
}

bool write_fails() { return fails(op::write); }

void reached(const char* step) {
    std::lock_guard<std::mutex> lock(counting);
    read_environment();
    if (stops_left <= 0 || stop_step != step) return;
    if (--stops_left == 0) _exit(fault_stop_status);
}

}  // namespace qv::fault

#endif  // QV_FAULT_HOOKS
