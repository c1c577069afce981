#pragma once
// The management report menu.

namespace qv {

void print_report();

}  // namespace qv
