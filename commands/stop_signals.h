#pragma once
// Ctrl-C, SIGTERM and SIGHUP during a command that changes files: the handlers only note the
// signal, and the command stops at its next safe point, undoes what it began and exits with
// 128 + the signal's number. The earlier handlers come back when the guard ends.
#include <signal.h>

#include <csignal>

namespace qv::cmd {

class stop_signals {
  public:
    stop_signals();
    ~stop_signals();
    stop_signals(const stop_signals&) = delete;
    stop_signals& operator=(const stop_signals&) = delete;

    // The signal caught since the guard began, or 0.
    static int caught();
    // 128 + the caught signal (130 for Ctrl-C, 143 for SIGTERM, 129 for SIGHUP).
    static int exit_status() { return 128 + caught(); }
    // The caught signal's name: SIGINT, SIGTERM or SIGHUP.
    static const char* name();

  private:
    struct sigaction old_[3];
};

// While it lives, the signals that stop a command (and SIGQUIT, SIGPIPE) are held back from
// this thread, so that the threads it starts meanwhile leave them to the one that answers them.
class signals_held {
  public:
    signals_held();
    ~signals_held();
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;

  private:
    sigset_t before_;
};

}  // namespace qv::cmd
