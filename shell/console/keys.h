#pragma once
// Key codes as getch() returns them. An extended key arrives as 0 followed by its scan code.

namespace qv {

constexpr int k_extended = 0;
constexpr int k_backspace = 8;
constexpr int k_tab = 9;
constexpr int k_enter = 13;
constexpr int k_shift_tab = 15;  // the scan code that follows 0 for SHIFT+TAB
constexpr int k_esc = 27;
constexpr int k_tilde = 126;

// Scan codes of the other extended keys the terminal driver reports.
constexpr int scan_up = 72, scan_down = 80, scan_left = 75, scan_right = 77;
constexpr int scan_home = 71, scan_end = 79, scan_pgup = 73, scan_pgdn = 81;
constexpr int scan_insert = 82, scan_delete = 83;
constexpr int scan_f1 = 59;  // F1-F10 are 59-68; F11, F12 are 133, 134

}  // namespace qv
