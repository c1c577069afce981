#pragma once
// The process's peak resident set over a stretch of a benchmark: the peak is reset at the
// start (Linux /proc/self/clear_refs) and read from /proc/self/status (VmHWM) at the end.
#include <cstdio>
#include <cstring>

namespace bench {

// A line of /proc/self/status in KiB ("VmHWM:", "VmRSS:"); 0 when unknown.
inline long status_kib(const char* name) {
    long kib = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t length = std::strlen(name);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, name, length) == 0) std::sscanf(line + length, "%ld", &kib);
        std::fclose(f);
    }
    return kib;
}

inline long rss_at_reset = 0;

inline void reset_peak_rss() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    rss_at_reset = status_kib("VmRSS:");
}

// The peak since the reset, KiB.
inline long peak_rss_kib() { return status_kib("VmHWM:"); }
// How far the peak rose above the resident set at the reset, KiB.
inline long peak_growth_kib() { return peak_rss_kib() - rss_at_reset; }

}  // namespace bench
