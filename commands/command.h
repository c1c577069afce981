#pragma once
// The non-interactive commands: `quorvane COMMAND [options]`. Each command is one file with
// one entry point; this table is how main() finds them. Options are parsed with getopt_long
// (see cli.h), messages go to standard error as "quorvane COMMAND: ...".

namespace qv::cmd {

// Exit statuses every command shares.
constexpr int status_ok = 0;
constexpr int status_problems = 1;  // problems found, input refused
constexpr int status_usage = 2;

struct command {
    const char* name;                   // the word after `quorvane`
    const char* summary;                // one line for `quorvane --help`
    int (*run)(int argc, char** argv);  // argv[0] is the command's name
};

// The command named `name`, or nullptr.
const command* find_command(const char* name);

// Every command, in the order `quorvane --help` lists them; ends with a null name.
extern const command commands[];

}  // namespace qv::cmd
