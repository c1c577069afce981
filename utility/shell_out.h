#pragma once
// Main-menu choice 12: the user's command interpreter.

namespace qv {

void shell_out();

}  // namespace qv
