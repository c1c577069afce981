/*
 * Runs one outside program and blocks until it ends. The console is handed over or refreshed,
 * buffered output flushed and the keyboard signals ignored before the start; afterwards the
 * signals and the console are put back in the reverse order.
 */
#include "devices/child_program.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "devices/spawn.h"
#include "shell/console/console.h"

extern char** environ;

namespace qv {

namespace {

// The child's environment: ours, with the entries of `extra` in place of any of the same name.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // The "=" is part of the comparison, so an extra "PATHS=x" does not replace our PATH.
        for (const auto& x : extra) replaced = replaced || x.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced) out.push_back(entry);
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

}  // namespace

child_outcome run_child(const std::string& path, const std::vector<std::string>& args, const std::string& dir,
                        const std::vector<std::string>& env, int output) {
    std::vector<std::string> argv_strings{path};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = child_environment(env);
    // With its output captured the child leaves the screen to us.
    const bool hand_over = output < 0;
    if (hand_over)
        console_suspend();
    else
        console_refresh();
    // Text still in our buffers would otherwise come out after the child's own output.
    std::fflush(nullptr);
    struct sigaction ignore {
    }, old_int{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Set before the start, so that no Ctrl-C can end us while the child is running; the old
    // handlers are kept for restoring.
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);

    spawn_request request{argv_strings, &env_strings, dir};
    request.output = output;
    pid_t pid = spawn_program(request);
    // errno is taken at once, before the calls below can change it. When `started` is false, the
    // status of 0 means nothing.
    child_outcome outcome{pid > 0, 0, pid > 0 ? 0 : errno};
    if (outcome.started) outcome.status = wait_program(pid);

    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    if (hand_over) console_resume();
    return outcome;
}

}  // namespace qv
