#pragma once
// A command run inside the benchmark's process, as `quorvane ARGS...` would run it, its
// standard output thrown away; its exit status.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands/command.h"

namespace bench {

inline int run_command(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const qv::cmd::command* c = qv::cmd::find_command(argv[0]);
    std::FILE* saved = stdout;
    stdout = std::fopen("/dev/null", "w");
    optind = 0;
    int status = c->run(static_cast<int>(argv.size() - 1), argv.data());
    std::fclose(stdout);
    stdout = saved;
    return status;
}

}  // namespace bench
