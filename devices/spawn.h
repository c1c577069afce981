#pragma once
// Starting an outside program the one way the system does: without a shell, with the signals
// a program expects (whatever the console ignores or blocks), an empty signal mask and none
// of the program's open files above descriptor 2.
#include <sys/types.h>

#include <string>
#include <vector>

namespace qv {

struct spawn_request {
    std::vector<std::string> argv;        // argv[0] is the program: by path, or found on PATH
    const std::vector<std::string>* env;  // "NAME=value" entries; null: this program's environment
    std::string dir;                      // the child's working directory; empty: ours
    int input = -1;                       // becomes the child's standard input; -1: ours
    bool quiet = false;                   // standard output and error to /dev/null
    int output = -1;                      // becomes the child's standard output and error
    bool own_session = false;             // a session of its own: no terminal to read or signal it
};

// The child's process id, or -1 when it could not be started (errno says why).
pid_t spawn_program(const spawn_request& r);

// Waits for the child: its exit status, or 128 + the signal's number that ended it.
int wait_program(pid_t pid);

}  // namespace qv
