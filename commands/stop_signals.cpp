/*
 * Keeps the first stop signal in one process-wide atomic, set by the handler and read through
 * caught() and name(); a second guard blocks signals for the calling thread.
 */
#include "commands/stop_signals.h"

#include <pthread.h>

#include <atomic>
#include <cstring>

namespace qv::cmd {

namespace {

constexpr int handled[3] = {SIGINT, SIGTERM, SIGHUP};
// Atomic, not only volatile: an import's reading thread asks for it too.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only set a lock-free atomic");

void note(int signal) {
    int none = 0;
    // Succeeds only from 0: after SIGINT, a later SIGTERM leaves SIGINT in place.
    received.compare_exchange_strong(none, signal);
}

}  // namespace

stop_signals::stop_signals() {
    // Cleared before the handlers go in; clearing afterwards could wipe out a signal just caught.
    received = 0;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = note;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < 3; ++i) sigaction(handled[i], &sa, &old_[i]);
}

stop_signals::~stop_signals() {
    for (int i = 0; i < 3; ++i) sigaction(handled[i], &old_[i], nullptr);
}

int stop_signals::caught() { return received; }

const char* stop_signals::name() {
    switch (received) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    }
    return "a signal";
}

signals_held::signals_held() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&stops, s);
    // Threads started from here on inherit this mask; the earlier one is kept for the destructor.
    pthread_sigmask(SIG_BLOCK, &stops, &before_);
}

signals_held::~signals_held() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace qv::cmd
