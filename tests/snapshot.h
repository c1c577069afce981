#pragma once
// Whole-screen snapshots: the 25 text rows and the attribute layer compared at once with a
// file in tests/snapshots/, so a stray cell anywhere fails. QV_UPDATE_SNAPSHOTS=1 writes the
// files instead (review the difference before committing one).
#include <string>

namespace qv::test {

// The screen as text rows (code page 437 shown as UTF-8) followed by one row of
// attribute bytes (two hex digits a cell) per screen row.
std::string screen_snapshot();

// Compares the screen with tests/snapshots/NAME.screen; on a difference names the first
// differing row of each layer.
void expect_snapshot(const std::string& name);

}  // namespace qv::test
