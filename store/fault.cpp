#include "store/fault.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace qv::fault {

namespace {

int writes_left;   // 0: no write fault
std::string stop_step;
int stops_left;
bool env_read;

void read_environment() {
    if (!env_read) load_environment();
}

}  // namespace

void load_environment() {
    env_read = true;
    writes_left = 0;
    stop_step.clear();
    stops_left = 0;
    if (const char* n = std::getenv("QV_FAULT_WRITE")) writes_left = std::atoi(n);
    if (const char* s = std::getenv("QV_FAULT_STOP")) {
        std::string spec = s;
        auto colon = spec.find(':');
        stop_step = spec.substr(0, colon);
        stops_left = colon == std::string::npos ? 1 : std::atoi(spec.c_str() + colon + 1);
    }
}

void fail_write(int n) {
    env_read = true;
    writes_left = n;
}

void stop_at(const char* step, int occurrence) {
    env_read = true;
    stop_step = step ? step : "";
    stops_left = step ? occurrence : 0;
}

void clear() {
    fail_write(0);
    stop_at(nullptr);
}

bool write_fails() {
    read_environment();
    if (writes_left <= 0) return false;
    return --writes_left == 0;
}

void reached(const char* step) {
    read_environment();
    if (stops_left <= 0 || stop_step != step) return;
    if (--stops_left == 0) _exit(fault_stop_status);
}

}  // namespace qv::fault
