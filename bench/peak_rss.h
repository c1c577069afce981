#pragma once
// The process's peak resident set over a stretch of a benchmark: the peak is reset at the
// start (Linux /proc/self/clear_refs) and read from /proc/self/status (VmHWM) at the end.
// And the whole program's peak, run once as its own process (peak_mb).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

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

// The program `quorvane` beside this benchmark, run once with `args` as its own process: its
// peak resident set in MB. The program is started by a fresh copy of this benchmark, because
// a child started straight from here would count this process's own peak as its first: the
// benchmark's main answers "--peak-rss-of PROGRAM ARGS..." with peak_rss_of first.
inline double peak_mb(std::vector<std::string> args) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string program = (std::filesystem::path(self).parent_path() / "quorvane").string();
    args.insert(args.begin(), {self, "--peak-rss-of", program});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid;
    const int failed = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char text[64] = {};
    if (!failed) {
        for (size_t got = 0; got + 1 < sizeof text;) {
            const ssize_t n = read(out[0], text + got, sizeof text - 1 - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        waitpid(pid, nullptr, 0);
    }
    close(out[0]);
    return failed ? -1 : std::atof(text) / 1024.0;
}

// Runs argv[0] with its arguments as a child of this small process; prints its peak (KiB).
inline int peak_rss_of(char** argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv);
        _exit(127);
    }
    int status;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}

// The main of a benchmark that measures the program's peak with peak_mb: as the fresh copy
// peak_mb starts, it runs the program; otherwise it registers its cases and runs them.
inline int main_measuring_peaks(int argc, char** argv, void (*register_all)()) {
    if (argc >= 3 && std::strcmp(argv[1], "--peak-rss-of") == 0) return peak_rss_of(argv + 2);
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
