#include <cstring>

#include "commands/command.h"

namespace qv::cmd {

const command commands[] = {
    {nullptr, nullptr, nullptr},
};

const command* find_command(const char* name) {
    for (const command* c = commands; c->name; ++c)
        if (std::strcmp(c->name, name) == 0) return c;
    return nullptr;
}

}  // namespace qv::cmd
