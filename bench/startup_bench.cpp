// Start-up: the program from exec to its whole first main-menu screen on a pseudo-terminal,
// against a plain ncurses program's first paint (bench/floor/first_paint.cpp, linked with
// ncurses alone: floor_ms, ratio; and the same program with the C++ library linked, as g++
// links any C++ program: floor_cxx_ms, ratio_cxx); and `quorvane --version` against
// /bin/true. Runs alternate; the counters are medians in milliseconds and the ratios of the
// medians. QV_STARTUP_PROGRAM=PATH times another build of
// the program (an older one, to compare).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int pairs = 41;

std::string program_path() {
    const char* other = std::getenv("QV_STARTUP_PROGRAM");
    return other && *other ? other : QV_BINARY;
}

struct scratch {
    std::filesystem::path dir;
    scratch() {
        char name[] = "/tmp/qv-startup-XXXXXX";
        if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
        dir = name;
        std::filesystem::create_directories(dir / "config");
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    }
    ~scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Starts `argv` on a new 80 x 25 pty and reads what it writes until `until` has been seen
// (or, with `until` empty, until it has been quiet for 300 ms); returns the bytes read and
// the time to them. The child is ended before returning.
std::string run_on_pty(const std::vector<std::string>& argv, const std::string& until, double& ms) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const auto start = clock_type::now();
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) throw std::runtime_error("forkpty");
    if (child == 0) {
        setenv("TERM", "xterm-256color", 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    std::string out;
    auto seen = clock_type::now();
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, until.empty() ? 300 : 10000) <= 0) break;
        char buffer[8192];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
        seen = clock_type::now();
        if (!until.empty() && out.size() >= until.size() &&
            out.find(until, out.size() - until.size() - std::min<size_t>(out.size() - until.size(), size_t(n))) !=
                std::string::npos)
            break;
    }
    ms = std::chrono::duration<double, std::milli>(seen - start).count();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(master);
    return out;
}

// The bytes that end a whole first screen: the last of what the program writes before it
// waits for a key, learnt from one run.
std::string last_bytes(const std::vector<std::string>& argv) {
    double ms = 0;
    std::string all = run_on_pty(argv, "", ms);
    if (all.size() < 64) throw std::runtime_error("no screen from " + argv[0]);
    return all.substr(all.size() - 64);
}

double run_to_exit(const std::vector<std::string>& argv) {
    const auto start = clock_type::now();
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    waitpid(child, nullptr, 0);
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Alternates `real` and each floor and reports their medians.
void compare(benchmark::State& state, const std::function<double()>& real,
             const std::vector<std::pair<std::string, std::function<double()>>>& floors) {
    for (auto _ : state) {
        std::vector<double> a;
        std::vector<std::vector<double>> b(floors.size());
        for (int i = 0; i < pairs; ++i) {
            a.push_back(real());
            for (size_t f = 0; f < floors.size(); ++f) b[f].push_back(floors[f].second());
        }
        state.counters["program_ms"] = median(a);
        for (size_t f = 0; f < floors.size(); ++f) {
            const std::string& name = floors[f].first;
            state.counters["floor" + name + "_ms"] = median(b[f]);
            state.counters["ratio" + name] = median(a) / median(b[f]);
        }
    }
}

// The time to the whole first screen of `argv`.
std::function<double()> first_screen(const std::vector<std::string>& argv) {
    const std::string end = last_bytes(argv);
    return [argv, end] {
        double ms = 0;
        run_on_pty(argv, end, ms);
        return ms;
    };
}

void BM_first_main_menu(benchmark::State& state) {
    scratch s;
    const std::string root = (s.dir / "root").string();
    compare(state, first_screen({program_path(), "--init", "--root", root}),
            {{"", first_screen({QV_FLOOR_PROGRAM})}, {"_cxx", first_screen({QV_FLOOR_CXX_PROGRAM})}});
}
BENCHMARK(BM_first_main_menu)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_version(benchmark::State& state) {
    scratch s;
    const std::string program = program_path();
    compare(state,
            [&] {
                return run_to_exit({program, "--version"});
            },
            {{"", [] { return run_to_exit({"/bin/true"}); }}});
}
BENCHMARK(BM_version)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
