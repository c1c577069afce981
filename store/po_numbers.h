#pragma once
// The numbers the program hands out to POs.

namespace qv {

// The counters the program hands out from: whole numbers the starting-number screen can set.
constexpr float max_counter = 999999;
bool usable_counter(float counter);

// True when a number from `first` to `last` is listed as unprinted or printed.
bool numbers_listed(float first, float last);

}  // namespace qv
