#pragma once
// The datafile sort menu.

namespace qv {

void sort_menu();

}  // namespace qv
