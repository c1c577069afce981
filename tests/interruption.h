#pragma once
// Commands interrupted on purpose: the built program run with fault-seam settings in its
// environment, or sent a signal after a delay, and how it ended.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

struct ending {
    int status = -1;  // the exit status, or -1 when a signal ended it
    int signal = 0;   // the signal that ended it, or 0
};

// `quorvane ARGS` with `env` added to the environment (NAME=VALUE), its output to `log`
// (appended). With `sig`, the signal is sent `after` the start (to the whole process group
// when `group`). The fault seam's stop ends the program with status 99.
inline ending run_program(const std::vector<std::string>& args, const std::vector<std::string>& env,
                          const std::string& log, int sig = 0, std::chrono::microseconds after = {},
                          bool group = false) {
    std::vector<std::string> argv_text = {QV_BINARY};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = env;
    for (char** e = environ; *e; ++e) env_text.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    setpgid(pid, pid);
    if (sig) {
        std::this_thread::sleep_for(after);
        kill(group ? -pid : pid, sig);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (group) kill(-pid, SIGKILL);  // nothing of the group outlives the test
    ending e;
    if (WIFEXITED(status)) e.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    return e;
}

}  // namespace qv::test
