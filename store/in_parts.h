#pragma once
// A pass over many items cut into parts, the parts run at once on threads of the system's own
// (they free nothing of the heap's as they end, so none makes a heap of its own): up to one a
// processor this process may run on, at most eight, and none for a pass too short to gain.
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cstddef>

namespace qv {

constexpr unsigned most_parts = 8;

// The processors this process may run on (1 when that cannot be told).
inline unsigned usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// How many parts `n` items make, each at least `least` of them.
inline unsigned parts_for(size_t n, size_t least) {
    const size_t cpus = usable_processors();
    return static_cast<unsigned>(
        std::max<size_t>(1, std::min<size_t>({most_parts, cpus, n / std::max<size_t>(least, 1)})));
}

// `run(begin, end, part)` for each of `parts` runs of [0, n), part 0 on this thread; returns
// when every part has. A part the system gives no thread for runs here after the others.
// `run` must not throw.
template <class Run>
void in_parts(size_t n, unsigned parts, Run&& run) {
    parts = std::clamp(parts, 1u, most_parts);
    struct job {
        Run* run;
        size_t begin, end;
        unsigned part;
        pthread_t thread;
        bool started;
    } jobs[most_parts];
    for (unsigned p = 0; p < parts; ++p) jobs[p] = {&run, n * p / parts, n * (p + 1) / parts, p, {}, false};
    // The signals that stop a command stay with the thread that answers them.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    for (unsigned p = 1; p < parts; ++p)
        jobs[p].started = pthread_create(
                              &jobs[p].thread, nullptr,
                              [](void* at) -> void* {
                                  job& j = *static_cast<job*>(at);
                                  (*j.run)(j.begin, j.end, j.part);
                                  return nullptr;
                              },
                              &jobs[p]) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    run(jobs[0].begin, jobs[0].end, 0u);
    for (unsigned p = 1; p < parts; ++p) {
        if (jobs[p].started)
            pthread_join(jobs[p].thread, nullptr);
        else
            run(jobs[p].begin, jobs[p].end, p);
    }
}

}  // namespace qv
