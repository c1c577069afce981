#include <cstring>

#include "commands/command.h"

namespace qv::cmd {

int run_po(int argc, char** argv);

const command commands[] = {
    {"po", "render stored purchase orders as PDF or as the printed form's text", run_po},
    {nullptr, nullptr, nullptr},
};

const command* find_command(const char* name) {
    for (const command* c = commands; c->name; ++c)
        if (std::strcmp(c->name, name) == 0) return c;
    return nullptr;
}

}  // namespace qv::cmd
