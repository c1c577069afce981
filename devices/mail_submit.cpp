/*
 * Runs a program with the message on its standard input and reports how it ended and what it
 * wrote. The message goes through a pipe but the output into a temporary file, so a talkative
 * program cannot block on a full output pipe while it is still being fed.
 */
#include "devices/mail_submit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "devices/spawn.h"
#include "store/record_io.h"

namespace qv {

namespace {

constexpr size_t most_output = 8192;

// The rewind is needed because the program's writes moved the file position it shares with us.
std::string first_bytes(FILE* f) {
    std::string out(most_output, '\0');
    std::rewind(f);
    out.resize(std::fread(out.data(), 1, out.size(), f));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out;
}

}  // namespace

submit_outcome submit_message(const std::vector<std::string>& argv, const std::string& message, bool own_session) {
    submit_outcome o;
    int feed[2];
    FILE* output = std::tmpfile();
    if (!output || pipe2(feed, O_CLOEXEC) != 0) {
        o.error = errno;
        if (output) std::fclose(output);
        return o;
    }
    spawn_request r{argv, nullptr, ""};
    r.input = feed[0];
    r.output = fileno(output);
    r.own_session = own_session;
    const pid_t pid = spawn_program(r);
    // errno is saved before close can change it.
    o.error = pid > 0 ? 0 : errno;
    close(feed[0]);
    if (pid > 0) {
        o.started = true;
        // A program that stops reading early must not end us: its status says what happened.
        struct sigaction ignore {
        }, old{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        // Ignored only after the spawn, since an ignored signal stays ignored across exec.
        sigaction(SIGPIPE, &ignore, &old);
        o.fed = write_all(feed[1], message.data(), message.size());
        // Must come before the wait: a program reading to the end of its input would otherwise
        // never finish.
        close(feed[1]);
        sigaction(SIGPIPE, &old, nullptr);
        o.status = wait_program(pid);
        o.output = first_bytes(output);
    } else {
        close(feed[1]);
    }
    std::fclose(output);
    return o;
}

}  // namespace qv
