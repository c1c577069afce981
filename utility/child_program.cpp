/*
 * Runs another program and waits for it, telling apart a program that could not be started from
 * one that ended badly. run_child builds the argument and environment lists, prepares the child's
 * directory, output and signals, and puts the console and the signals of this program back
 * afterwards. A negative output descriptor gives the child the terminal; otherwise its output goes
 * to that descriptor and the screen stays up.
 */
#include "utility/child_program.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "shell/console.h"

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
        // The "=" is part of the comparison, so an extra PATHX=1 does not push out PATH.
        for (const auto& x : extra) replaced = replaced || x.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced) out.push_back(entry);
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

// The pointers lead into the strings themselves, so the vector given must outlive the result and
// stay unchanged. The null at the end is what the spawn calls stop at.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Waits again when a signal interrupts it. A child killed by signal 9 gives 137, and 128 alone
// means that no status was to be had.
int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return 128;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 128;
}

}  // namespace

child_outcome run_child(const std::string& path, const std::vector<std::string>& args, const std::string& dir,
                        const std::vector<std::string>& env, int output) {
    std::vector<std::string> argv_strings{path};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = child_environment(env);
    std::vector<char*> argv = pointers(argv_strings);
    std::vector<char*> envp = pointers(env_strings);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The directory changes before the program is started, so a relative path with a slash is
    // looked up from dir.
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    if (output >= 0) {
        // The actions run in the order added: output has to be copied to 1 and 2 before everything
        // from 3 up is closed.
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    }
    // The data files the program holds open are not the child's.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The child starts with the signals a program expects, whatever the console's driver
    // ignores or blocks.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGTERM}) sigaddset(&defaults, s);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    // Without these flags the two signal sets above would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    const bool hand_over = output < 0;
    // The terminal has to be released before the child starts drawing on it.
    if (hand_over) console_suspend();
    else console_refresh();
    std::fflush(nullptr);
    struct sigaction ignore {}, old_int {}, old_quit {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // An interrupt typed at the terminal may end the child but not this program. The child would
    // inherit the ignoring if SIGINT and SIGQUIT were not among its defaults above.
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);

    pid_t pid = -1;
    bool by_name = path.find('/') == std::string::npos;
    int failed = by_name ? posix_spawnp(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data())
                         : posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
    // The spawn calls return the error number, which is kept for the caller; status counts only if
    // started is true.
    child_outcome outcome{failed == 0, 0, failed};
    if (outcome.started) outcome.status = wait_for(pid);

    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    if (hand_over) console_resume();
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return outcome;
}

}  // namespace qv
