#pragma once
// Handing a message to the system's mail submission program (sendmail -t -oi, or msmtp or
// any MTA's program of that interface), started without a shell, the message on its input.
#include <string>
#include <vector>

namespace qv {

struct submit_outcome {
    bool started = false;  // false: the program could not be started (error says why)
    int status = 0;        // its exit status, 128 + the signal's number when one ended it
    int error = 0;         // an errno value
    bool fed = false;      // the whole message reached its input
    std::string output;    // what it wrote on its output and error, at most 8 KiB of it
};

// Starts `argv` and writes `message` to its standard input, then waits for it. With
// `own_session` the program has no terminal (it cannot ask for a password over the screens).
submit_outcome submit_message(const std::vector<std::string>& argv, const std::string& message,
                              bool own_session = false);

}  // namespace qv
