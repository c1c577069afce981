/*
 * Turns a spawn_request into posix_spawn's file actions and attributes, starts the child with
 * them, and reaps it by process id. The file actions run in the child in the order they were
 * added, so the directory and standard streams are settled before the higher descriptors, r.input
 * and r.output perhaps among them, are closed. A child that has ended stays a zombie until it is
 * waited for, as wait_program does.
 */
#include "devices/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace qv {

namespace {

// The pointers borrow the strings' own storage, so the vector passed in must outlive the result
// unchanged; the closing null marks the end of the list for exec.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const auto& s : strings) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

pid_t spawn_program(const spawn_request& r) {
    if (r.argv.empty()) return -1;
    std::vector<char*> argv = pointers(r.argv);
    std::vector<char*> envp;
    if (r.env) envp = pointers(*r.env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!r.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, r.dir.c_str());
    if (r.input >= 0) posix_spawn_file_actions_adddup2(&actions, r.input, 0);
    if (r.quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else if (r.output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, r.output, 1);
        posix_spawn_file_actions_adddup2(&actions, r.output, 2);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so each of these is put back to its default
    // action.
    for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGTERM, SIGXFSZ})
        sigaddset(&defaults, s);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (r.own_session) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = -1;
    const char* program = r.argv[0].c_str();
    char** env = r.env ? envp.data() : environ;
    const bool by_name = r.argv[0].find('/') == std::string::npos;
    int failed = by_name ? posix_spawnp(&pid, program, &actions, &attr, argv.data(), env)
                         : posix_spawn(&pid, program, &actions, &attr, argv.data(), env);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno, and the destroy calls come
    // before this so they cannot overwrite it.
    if (failed != 0) errno = failed;
    return failed == 0 ? pid : -1;
}

int wait_program(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return 128;
    // An exit with 3 gives 3; death by SIGKILL (9) gives 137.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 128;
}

}  // namespace qv
