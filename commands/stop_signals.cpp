#include "commands/stop_signals.h"

#include <cstring>

namespace qv::cmd {

namespace {

constexpr int handled[3] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t received = 0;

void note(int signal) {
    if (!received) received = signal;
}

}  // namespace

stop_signals::stop_signals() {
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

}  // namespace qv::cmd
