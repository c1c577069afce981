#pragma once
// Running an outside program in place of the screen (the back-up archiver, the command
// interpreter): the console handed over, the program waited for, the console taken back.
#include <string>
#include <vector>

namespace qv {

struct child_outcome {
    bool started;   // false: the program could not be started at all
    int status;     // its exit status; 128 + the signal's number when a signal ended it
    int error = 0;  // why it could not be started (an errno value)
};

// Starts `path` with `args` (argv[1] on), without a shell, and waits for it. `dir` (when not
// empty) is the child's working directory; the program's own never changes. `env` entries
// ("NAME=value") are added to the child's environment. Ctrl-C and Ctrl-\ reach the child
// alone while it runs. With `output` (an open descriptor) the child's standard output and
// error go there, and the screen stays as it is instead of being handed over.
child_outcome run_child(const std::string& path, const std::vector<std::string>& args, const std::string& dir = "",
                        const std::vector<std::string>& env = {}, int output = -1);

}  // namespace qv
